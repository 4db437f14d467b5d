// Behaviour tree evaluation: one tick of one agent. Every per-agent value lives in the agent's state arrays,
// indexed by the node's pre-order number; the tree itself only collects the labels of its running leaves.

#include "gameplay/ai/BehaviorTreeNode.h"

#include "core/Log.h"

namespace AI {
namespace {

using nlohmann::json;
using Node = BehaviorTree::Node;
using Kind = Node::Kind;

bool conditionHolds(const Node& node, const Blackboard& blackboard, const BehaviorTree::Hooks& hooks) {
    const json& params = node.params;
    const std::string& key = node.key;
    if (node.test == Node::Test::Truth) {
        if (const auto entry = blackboard.find(key); entry != blackboard.end()) {
            return blackboard.getBool(key);
        }
        bool value = false;
        return hooks.condition && hooks.condition(key, value) && value;
    }
    if (const auto it = params.find("equals"); it != params.end()) {
        if (it->is_string()) {
            const auto entry = blackboard.find(key);
            return entry != blackboard.end() && entry->second.kind == Blackboard::Value::Text &&
                   entry->second.text == it->get_ref<const std::string&>();
        }
        if (it->is_boolean()) {
            return blackboard.getBool(key) == it->get<bool>();
        }
        return blackboard.isNumber(key) && blackboard.getNumber(key) == it->get<double>();
    }
    if (const auto it = params.find("above"); it != params.end()) {
        return blackboard.isNumber(key) && blackboard.getNumber(key) > it->get<double>();
    }
    if (const auto it = params.find("below"); it != params.end()) {
        return blackboard.isNumber(key) && blackboard.getNumber(key) < it->get<double>();
    }
    if (blackboard.has(key)) {
        return blackboard.getBool(key);
    }
    bool value = false;
    return hooks.condition && hooks.condition(key, value) && value;
}

void setValue(const Node& node, Blackboard& blackboard) {
    const auto it = node.params.find("value");
    if (it == node.params.end()) {
        blackboard.setBool(node.key, true);
    } else if (it->is_null()) {
        blackboard.remove(node.key);
    } else if (it->is_array()) {
        blackboard.setVec3(node.key, glm::vec3((*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()));
    } else if (it->is_string()) {
        blackboard.setText(node.key, it->get<std::string>());
    } else if (it->is_boolean()) {
        blackboard.setBool(node.key, it->get<bool>());
    } else {
        blackboard.setNumber(node.key, it->get<double>());
    }
}

std::string logText(const Node& node) {
    const auto it = node.params.find("text");
    return it != node.params.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

BehaviorTree::AgentState BehaviorTree::makeState() const {
    const auto n = std::size_t(nodeCount > 0 ? nodeCount : 0);
    AgentState state;
    state.cursor.assign(n, 0);
    state.timer.assign(n, 0.0f);
    state.count.assign(n, 0);
    state.done.assign(n, 0);
    return state;
}

void BehaviorTree::resetNode(const Node& node, AgentState& state) const {
    const auto i = std::size_t(node.index);
    state.cursor[i] = 0;
    state.count[i] = 0;
    state.done[i] = 0;
    if (node.kind != Kind::Cooldown) {
        state.timer[i] = 0.0f;
    }
    for (const auto& child : node.children) {
        resetNode(*child, state);
    }
}

Status BehaviorTree::tick(Blackboard& blackboard, AgentState& state, float dt, const Hooks& hooks) {
    running.clear();
    if (root == nullptr) {
        return Status::Failure;
    }
    const auto n = std::size_t(nodeCount);
    if (state.cursor.size() != n || state.done.size() != n || state.timer.size() != n || state.count.size() != n) {
        state = makeState();
    }
    state.clock += double(dt);
    return tickNode(*root, blackboard, state, dt, hooks);
}

Status BehaviorTree::tickNode(const Node& node, Blackboard& blackboard, AgentState& state, float dt,
                              const Hooks& hooks) {
    const auto i = std::size_t(node.index);
    switch (node.kind) {
    case Kind::Sequence:
    case Kind::Selector: {
        const bool sequence = node.kind == Kind::Sequence;
        const auto n = std::int32_t(node.children.size());
        const std::int32_t saved = state.cursor[i];
        for (std::int32_t c = node.reactive ? 0 : saved; c < n; ++c) {
            const Status status = tickNode(*node.children[std::size_t(c)], blackboard, state, dt, hooks);
            if (status == Status::Running) {
                if (node.reactive && c < saved && saved < n) {
                    resetNode(*node.children[std::size_t(saved)], state);
                }
                state.cursor[i] = c;
                return Status::Running;
            }
            if ((sequence && status == Status::Failure) || (!sequence && status == Status::Success)) {
                resetNode(node, state);
                return status;
            }
        }
        resetNode(node, state);
        return sequence ? Status::Success : Status::Failure;
    }
    case Kind::Parallel: {
        std::size_t successes = 0;
        std::size_t failures = 0;
        for (const auto& child : node.children) {
            std::uint8_t& done = state.done[std::size_t(child->index)];
            if (done == 0) {
                const Status status = tickNode(*child, blackboard, state, dt, hooks);
                if (status != Status::Running) {
                    done = status == Status::Success ? 1 : 2;
                }
            }
            successes += done == 1 ? 1 : 0;
            failures += done == 2 ? 1 : 0;
        }
        const std::size_t n = node.children.size();
        Status status = Status::Running;
        if (node.needOne) {
            status = successes > 0 ? Status::Success : failures < n ? Status::Running : Status::Failure;
        } else {
            status = successes == n ? Status::Success : failures == 0 ? Status::Running : Status::Failure;
        }
        if (status != Status::Running) {
            resetNode(node, state);
        }
        return status;
    }
    case Kind::Inverter: {
        const Status status = tickNode(*node.children[0], blackboard, state, dt, hooks);
        return status == Status::Running ? status
               : status == Status::Success ? Status::Failure
                                           : Status::Success;
    }
    case Kind::Succeeder: {
        const Status status = tickNode(*node.children[0], blackboard, state, dt, hooks);
        return status == Status::Running ? status : Status::Success;
    }
    case Kind::Repeat: {
        const Status status = tickNode(*node.children[0], blackboard, state, dt, hooks);
        if (status == Status::Running) {
            return status;
        }
        if (status == Status::Failure) {
            resetNode(node, state);
            return status;
        }
        if (node.times <= 0) {
            return Status::Running;
        }
        if (++state.count[i] >= node.times) {
            resetNode(node, state);
            return Status::Success;
        }
        return Status::Running;
    }
    case Kind::Cooldown: {
        if (state.cursor[i] == 0 && double(state.timer[i]) > state.clock) {
            return Status::Failure;
        }
        const Status status = tickNode(*node.children[0], blackboard, state, dt, hooks);
        state.cursor[i] = status == Status::Running ? 1 : 0;
        if (status == Status::Running) {
            return status;
        }
        state.timer[i] = float(state.clock) + node.seconds;
        return status;
    }
    case Kind::Timeout: {
        state.timer[i] += dt;
        if (state.timer[i] > node.seconds) {
            resetNode(node, state);
            return Status::Failure;
        }
        const Status status = tickNode(*node.children[0], blackboard, state, dt, hooks);
        if (status != Status::Running) {
            resetNode(node, state);
        }
        return status;
    }
    case Kind::Wait:
        state.timer[i] += dt;
        if (state.timer[i] >= node.seconds) {
            state.timer[i] = 0.0f;
            return Status::Success;
        }
        running.emplace_back("wait");
        return Status::Running;
    case Kind::Condition:
        return conditionHolds(node, blackboard, hooks) ? Status::Success : Status::Failure;
    case Kind::Action: {
        if (!hooks.action) {
            return Status::Failure;
        }
        Status status = Status::Failure;
        if (!hooks.action(node.name, node.params, dt, status)) {
            return Status::Failure;
        }
        if (status == Status::Running) {
            running.push_back(node.name);
        }
        return status;
    }
    case Kind::Set:
        setValue(node, blackboard);
        return Status::Success;
    case Kind::Log:
        Log::print(0, "LogGame", "Behaviour tree: %s", logText(node).c_str());
        return Status::Success;
    case Kind::Unknown:
        break;
    }
    return Status::Failure;
}

} // namespace AI
