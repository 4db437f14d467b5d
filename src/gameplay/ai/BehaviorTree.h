#pragma once
/// A behaviour tree: how an AI-driven actor decides what to do from moment to
/// moment. Trees are JSON files (".kbt") of thirteen node types; a tree is
/// read once, numbered in pre-order and then shared by every agent that names
/// the same file, through the process-wide cache of `load`. A tree keeps no
/// agent's data: each agent's progress lives in its own `AgentState` and
/// `Blackboard`, owned by the caller, and a tick reaches the game through two
/// hooks. Main thread only; the cache has no lock, and the `running` list is
/// rewritten by every tick, so agents sharing a tree are ticked one at a time.

#include "gameplay/ai/Blackboard.h"
#include "gameplay/ai/Status.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace AI {

class BehaviorTree {
public:
    struct Node; // gameplay/ai/BehaviorTreeNode.h

    /// One agent's run state for one tree: per-node entries indexed by the node's `index`, and its clock.
    struct AgentState {
        std::vector<std::int32_t> cursor; ///< sequence, selector: the running child; cooldown: 1 while it runs
        std::vector<float> timer;         ///< wait, timeout: seconds spent; cooldown: the clock time it is ready
        std::vector<std::int32_t> count;  ///< repeat: repetitions finished
        std::vector<std::uint8_t> done;   ///< a parallel's child result: 0 not finished, 1 succeeded, 2 failed
        double clock = 0.0;               ///< the sum of the agent's tick times, seconds
    };

    /// The leaves' way into the game; either may be empty.
    struct Hooks {
        /// (action name, the node's params, dt, status out: Failure before the call) -> the hook knows the action.
        std::function<bool(const std::string&, const nlohmann::json&, float, Status&)> action;
        /// (key, value out: false before the call) -> the hook knows the key.
        std::function<bool(const std::string&, bool&)> condition;
    };

    BehaviorTree();
    ~BehaviorTree();
    BehaviorTree(const BehaviorTree&) = delete;
    BehaviorTree& operator=(const BehaviorTree&) = delete;

    std::unique_ptr<Node> root;          ///< none before a read and after a failed one
    std::int32_t nodeCount = 0;          ///< node indices run from 0 to nodeCount - 1
    std::vector<std::string> running;    ///< labels of the leaves that were Running in the last tick

    /// The cached tree of the path (compared as given), read again when its file stamp changes; none when it
    /// cannot be read (logged once per change of the file).
    static std::shared_ptr<BehaviorTree> load(const std::string& path);
    /// Reads the file into the tree; false with the first fault in `error` (when given and still empty).
    static bool loadFile(BehaviorTree& tree, const std::string& path, std::string* error = nullptr);
    /// Replaces the tree's nodes with those of the document ({"root": node} or the node itself); false leaves the
    /// tree empty.
    static bool parse(BehaviorTree& tree, const nlohmann::json& document, std::string* error = nullptr);
    /// Reads and checks one node and its children, numbering from the tree's `nodeCount`; none on a fault.
    static std::unique_ptr<Node> parseNode(BehaviorTree& tree, const nlohmann::json& value,
                                           std::string* error = nullptr);

    /// Runs the tree for one agent; rebuilds `state` when it does not fit the tree's node count.
    Status tick(Blackboard& blackboard, AgentState& state, float dt, const Hooks& hooks);
    Status tickNode(const Node& node, Blackboard& blackboard, AgentState& state, float dt, const Hooks& hooks);
    /// Clears the node's and its descendants' state (a cooldown keeps its ready time).
    void resetNode(const Node& node, AgentState& state) const;
    /// Four arrays of `nodeCount` zeros and clock 0.
    AgentState makeState() const;
};

} // namespace AI
