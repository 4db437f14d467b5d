#pragma once
/// One node of a behaviour tree as read from its file: its type, the texts
/// every leaf needs, the whole JSON object it was read from, its children and
/// its pre-order number. The settings evaluation reads on every tick are
/// taken out of `params` once, when the node is read.

#include "gameplay/ai/BehaviorTree.h"

#include <nlohmann/json.hpp>

namespace AI {

struct BehaviorTree::Node {
    /// The thirteen types, as the evaluation tells them apart.
    enum class Kind : std::uint8_t {
        Sequence, Selector, Parallel,
        Inverter, Succeeder, Repeat, Cooldown, Timeout,
        Condition, Action, Wait, Set, Log,
        Unknown,
    };

    std::string type;
    std::string name; ///< an action's name
    std::string key;  ///< a condition's or set's blackboard key
    nlohmann::json params; ///< the node's whole object as written, "children" and "child" included
    std::vector<std::unique_ptr<Node>> children;
    std::int32_t index = 0;

    // Read from `params` with their defaults.
    Kind kind = Kind::Unknown;
    float seconds = 1.0f;
    std::int32_t times = 0; ///< saturated to the 32-bit range
    bool needOne = false;
    bool reactive = false;
    /// A condition's test: the first present of "equals", "above", "below"; none: the key's truth.
    enum class Test : std::uint8_t { Truth, Equals, Above, Below } test = Test::Truth;
};

} // namespace AI
