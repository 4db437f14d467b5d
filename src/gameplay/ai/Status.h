#pragma once
/// The result of one run of an AI step (a behaviour-tree node, a state-tree
/// task): it failed, it succeeded, or it goes on and wants to run again.

#include <cstdint>

namespace AI {

enum class Status : std::int32_t {
    Failure = 0,
    Success = 1,
    Running = 2,
};

} // namespace AI
