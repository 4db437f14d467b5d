#pragma once
/// The moves message a client sends its server (after the kind byte 2): the snapshot it acknowledges, its clock, the
/// first sequence and the quantised inputs of consecutive moves. Plain value; any thread.

#include "scene/gameplay/MovementComponents.h"

#include <cstdint>
#include <vector>

namespace Net {
class Reader;
} // namespace Net

namespace GameNet {

struct MovesMessage {
    std::uint64_t acknowledged = 0; ///< snapshot sequence; 0 asks for a full snapshot
    std::uint32_t clientTimeMs = 0;
    std::uint64_t firstSequence = 0;
    std::vector<CharacterMovement::MoveInput> inputs; ///< oldest first, quantised
    bool headerRead = false; ///< the four header fields were read whole
};

/// Reads the message; false when it was cut or malformed (`inputs` holds the moves read whole before that).
bool readMovesMessage(Net::Reader& reader, MovesMessage& message);

} // namespace GameNet
