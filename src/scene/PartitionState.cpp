#include "scene/PartitionState.h"

#include <nlohmann/json.hpp>

namespace World {

// Out of line, where the JSON type of the held cell documents is complete.
PartitionState::PartitionState() = default;
PartitionState::PartitionState(const PartitionState& other) = default;
PartitionState& PartitionState::operator=(const PartitionState& other) = default;
PartitionState::~PartitionState() = default;

} // namespace World
