// The animation graph model: the node kind table, labels and lookups, and
// validation.
//
// Validation guarantees what the evaluation relies on: unique positive ids,
// references that resolve, well-formed state machines, cached poses that are
// saved somewhere, no node depending on its own pose, and an output node. It
// runs in three passes (ids, references, loops) and stops at the first fault,
// so exactly one sentence comes out. Graphs from files may be large (a tool
// may write a chain of a hundred thousand nodes), so ids are looked up in a
// map and the loop search keeps its own stack instead of recursing.

#include "anim/AnimGraphRecords.h"
#include "anim/AnimFileRead.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace Anim {

const Graph::NodeKindInfo Graph::nodeKinds[17] = {
    {0, "clip", "Clip"},
    {1, "rest", "Rest Pose"},
    {2, "blend_space", "Blend Space"},
    {3, "aim_offset", "Aim Offset"},
    {4, "blend", "Blend"},
    {5, "select", "Blend Poses by Int / Bool"},
    {6, "additive", "Apply Additive"},
    {7, "layered", "Layered Blend per Bone"},
    {8, "slot", "Slot"},
    {9, "state_machine", "State Machine"},
    {10, "save_pose", "Save Cached Pose"},
    {11, "use_pose", "Use Cached Pose"},
    {12, "mirror", "Mirror"},
    {13, "pose_asset", "Pose Asset"},
    {14, "composite", "Composite"},
    {15, "control_rig", "Control Rig"},
    {16, "motion_matching", "Motion Matching"},
};

const char* nodeKindName(int32_t kind) {
    return kind >= 0 && kind < 17 ? Graph::nodeKinds[kind].typeName : "clip";
}

const char* nodeKindTitle(int32_t kind) {
    return kind >= 0 && kind < 17 ? Graph::nodeKinds[kind].title : "Clip";
}

int32_t Graph::nodeKindFromName(const std::string& name) {
    for (const NodeKindInfo& info : nodeKinds)
        if (name == info.typeName)
            return info.value;
    return -1;
}

const char* rootMotionName(int32_t mode) {
    switch (mode) {
    case RootMotionNone:
        return "none";
    case RootMotionIgnore:
        return "ignore";
    case RootMotionEverything:
        return "everything";
    default:
        return "montages";
    }
}

bool parseRootMotion(const std::string& text, int32_t& mode) {
    if (text == "none")
        mode = RootMotionNone;
    else if (text == "ignore")
        mode = RootMotionIgnore;
    else if (text == "montages" || text == "montages_only")
        mode = RootMotionMontages;
    else if (text == "everything")
        mode = RootMotionEverything;
    else
        return false;
    return true;
}

std::string Graph::nodeLabel(const Node& node) {
    if (!node.name.empty())
        return node.name;
    return std::string(nodeKindTitle(node.kind)) + " " + std::to_string(node.id);
}

const Graph::Node* Graph::findNode(int32_t id) const {
    for (const Node& node : nodes)
        if (node.id == id)
            return &node;
    return nullptr;
}

int32_t Graph::nodeIndex(int32_t id) const {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].id == id)
            return int32_t(i);
    return -1;
}

int32_t Graph::nextNodeId() const {
    int32_t largest = 0;
    for (const Node& node : nodes)
        largest = std::max(largest, node.id);
    return largest < std::numeric_limits<int32_t>::max() ? largest + 1 : largest;
}

int32_t Graph::parameterIndex(const std::string& parameterName) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == parameterName)
            return int32_t(i);
    return -1;
}

int32_t Graph::Node::stateIndex(const std::string& stateName) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == stateName)
            return int32_t(i);
    return -1;
}

namespace {

using Dependencies = std::vector<std::vector<int32_t>>;

// The state machine's own checks; appends the nodes its states show.
bool checkStateMachine(const Graph::Node& node, const std::string& label,
                       const std::unordered_map<int32_t, int32_t>& positions, std::vector<int32_t>& dependencies,
                       std::string* error) {
    if (node.states.empty())
        return fail(error, label + " has no states");
    std::unordered_set<std::string> names;
    for (const Graph::State& state : node.states) {
        if (state.name.empty() || !names.insert(state.name).second)
            return fail(error, label + ": two states are called \"" + state.name + "\"");
        if (state.node != 0) {
            auto found = positions.find(state.node);
            if (found == positions.end())
                return fail(error, label + ": the state " + state.name + " shows node " + std::to_string(state.node) +
                                       ", which is not there");
            dependencies.push_back(found->second);
        }
    }
    if (!node.entry.empty() && !names.count(node.entry))
        return fail(error, label + ": the entry state \"" + node.entry + "\" is not there");
    for (const Graph::Transition& transition : node.transitions) {
        if (transition.from != "*" && !names.count(transition.from))
            return fail(error, label + ": a transition leaves \"" + transition.from + "\", which is not a state");
        if (!names.count(transition.to))
            return fail(error, label + ": a transition goes to \"" + transition.to + "\", which is not a state");
    }
    return true;
}

// Depth-first search from `start` with an explicit stack; false when it
// reaches a node whose search is still in progress.
enum Mark : uint8_t { Unvisited, InProgress, Done };

bool searchFrom(int32_t start, const Dependencies& dependencies, std::vector<uint8_t>& marks) {
    std::vector<std::pair<int32_t, size_t>> stack; // node, next dependency
    marks[start] = InProgress;
    stack.emplace_back(start, 0);
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next == dependencies[node].size()) {
            marks[node] = Done;
            stack.pop_back();
            continue;
        }
        int32_t dependency = dependencies[node][next++];
        if (marks[dependency] == InProgress)
            return false;
        if (marks[dependency] == Unvisited) {
            marks[dependency] = InProgress;
            stack.emplace_back(dependency, 0);
        }
    }
    return true;
}

} // namespace

bool Graph::validate(std::string* error) const {
    std::unordered_map<int32_t, int32_t> positions; // id -> position
    positions.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node& node = nodes[i];
        if (node.id <= 0)
            return fail(error, "a node has no id");
        if (!positions.emplace(node.id, int32_t(i)).second)
            return fail(error, "two nodes have the id " + std::to_string(node.id));
    }

    std::unordered_map<std::string, std::vector<int32_t>> savedPoses; // cache name -> save_pose positions
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].kind == SavePose)
            savedPoses[nodes[i].cache].push_back(int32_t(i));

    Dependencies dependencies(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node& node = nodes[i];
        std::vector<int32_t>& list = dependencies[i];
        for (int32_t input : node.inputs) {
            if (input == 0)
                continue;
            auto found = positions.find(input);
            if (found == positions.end())
                return fail(error,
                            nodeLabel(node) + " reads from node " + std::to_string(input) + ", which is not there");
            list.push_back(found->second);
        }
        if (node.kind == StateMachine && !checkStateMachine(node, nodeLabel(node), positions, list, error))
            return false;
        if (node.kind == UsePose) {
            auto found = savedPoses.find(node.cache);
            if (found == savedPoses.end())
                return fail(error, nodeLabel(node) + ": no pose is saved as \"" + node.cache + "\"");
            list.insert(list.end(), found->second.begin(), found->second.end());
        }
    }

    std::vector<uint8_t> marks(nodes.size(), Unvisited);
    for (size_t i = 0; i < nodes.size(); ++i)
        if (marks[i] == Unvisited && !searchFrom(int32_t(i), dependencies, marks))
            return fail(error, nodeLabel(nodes[i]) + " is part of a loop: a node cannot read its own pose");

    if (!nodes.empty() && !positions.count(output))
        return fail(error, "the graph has no output node");
    return true;
}

} // namespace Anim
