// The game world's behaviour trees: each actor's tree runs at its interval with the whole interval as its step,
// through the world's action hook (generic moves first, then the game AI's tasks and the actor's script) and
// condition hook (the actor's script). A JSON type error raised by a hook ends that run with an Error line.

#include "gameplay/GameWorld.h"

#include "assets/Assets.h"
#include "core/Log.h"
#include "gameplay/ai/BehaviorTreeNode.h"
#include "scene/GameplayComponents.h"
#include "scene/Scene.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

/// The number as "%f" prints it in the C locale, whatever LC_NUMERIC says.
std::string fixedText(float value) {
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

AI::Status normalised(std::int32_t status) {
    return status == 2 ? AI::Status::Running : status == 1 ? AI::Status::Success : AI::Status::Failure;
}

/// The place a blackboard entry stands for: a stored point, or the position of the actor whose id it holds.
bool targetOf(const Scene& scene, const AI::Blackboard::Value& value, glm::vec3& target) {
    if (value.kind == AI::Blackboard::Value::Vec3) {
        target = value.vector;
        return true;
    }
    if (value.kind != AI::Blackboard::Value::Number || !(value.number >= 0.0) || value.number > 4294967295.0) {
        return false;
    }
    const auto actor = entt::entity(std::uint32_t(value.number));
    if (!scene.registry.valid(actor)) {
        return false;
    }
    const auto* transform = scene.registry.try_get<TransformComponent>(actor);
    if (transform == nullptr) {
        return false;
    }
    target = transform->position;
    return true;
}

std::string joined(const std::vector<std::string>& labels) {
    std::string text;
    for (const std::string& label : labels) {
        text += text.empty() ? label : ", " + label;
    }
    return text;
}

} // namespace

void GameWorld::tickBehaviorTrees(Scene& playScene, float dt) {
    entt::registry& registry = playScene.registry;
    for (auto [actor, component] : registry.view<BehaviorTreeComponent>().each()) {
        if (!component.enabled || component.tree.empty()) {
            continue;
        }
        BehaviorTreeState& state = treeStates[actor];
        state.countdown -= dt;
        if (state.countdown > 0.0f) {
            continue;
        }
        const float step = std::max(dt, component.interval);
        state.countdown = std::max(0.0f, state.countdown + step);
        std::string path;
        std::string refusal;
        if (!Assets::resolveContained(component.tree, path, &refusal)) {
            if (state.refusedTree != component.tree) {
                Log::print(2, "LogGame", "Behaviour tree %s: %s", component.tree.c_str(), refusal.c_str());
                state.refusedTree = component.tree;
            }
            continue;
        }
        const std::shared_ptr<AI::BehaviorTree> tree = AI::BehaviorTree::load(path);
        if (tree == nullptr) {
            continue;
        }
        AI::BehaviorTree::Hooks hooks;
        hooks.action = [&, actor = actor](const std::string& name, const nlohmann::json& params, float time,
                                          AI::Status& status) {
            return treeAction(playScene, actor, state, name, params, time, status);
        };
        hooks.condition = [this, actor = actor](const std::string& name, bool& value) {
            std::int32_t status = 0;
            if (scripts.runTask(actor, name, 0.0f, status)) {
                value = status == 1;
                return true;
            }
            return false; // no bot conditions are registered in this build
        };
        try {
            tree->tick(state.blackboard, state.nodes, step, hooks);
        } catch (const nlohmann::json::exception& error) {
            // A script may have removed the component meanwhile: name the file, not the component's text.
            Log::print(2, "LogGame", "Behaviour tree %s: %s", path.c_str(), error.what());
        }
        state.trace = joined(tree->running);
    }
}

bool GameWorld::treeAction(Scene& playScene, entt::entity actor, BehaviorTreeState& state, const std::string& name,
                           const nlohmann::json& params, float step, AI::Status& status) {
    entt::registry& registry = playScene.registry;
    if (name == "move_to") {
        const std::string key = params.value("key", std::string("target"));
        const auto entry = state.blackboard.find(key);
        const auto* transform = registry.try_get<TransformComponent>(actor);
        glm::vec3 target{0.0f};
        if (entry == state.blackboard.end() || transform == nullptr || !targetOf(playScene, entry->second, target)) {
            status = AI::Status::Failure;
            return true;
        }
        // In the positions' own precision, so a target stored 0.6 m away is within the default 0.6.
        const float within = params.value("within", 0.6f);
        const glm::vec3 position = transform->position;
        const float distance = std::hypot(target.x - position.x, target.z - position.z);
        if (within >= distance) {
            state.moveKey.clear();
            status = AI::Status::Success;
            return true;
        }
        auto* wander = registry.try_get<WanderAIComponent>(actor);
        if (wander == nullptr) {
            status = AI::Status::Failure;
            return true;
        }
        const std::string moveKey = key + ":" + fixedText(target.x) + "," + fixedText(target.z);
        if (moveKey != state.moveKey || wander->pathIndex >= wander->pathPoints.size()) {
            moveTo(playScene, actor, target, params.value("run", false));
            state.moveKey = moveKey;
        }
        status = AI::Status::Running;
        return true;
    }
    if (name == "stop") {
        stopMoving(playScene, actor);
        state.moveKey.clear();
        status = AI::Status::Success;
        return true;
    }
    std::int32_t code = 0;
    if (AI::GameAI::runTask(*this, playScene, actor, name, step, code)) {
        status = normalised(code);
        return true;
    }
    code = 0;
    if (scripts.runTask(actor, name, step, code)) {
        status = normalised(code);
        return true;
    }
    return false; // no bot actions are registered in this build
}
