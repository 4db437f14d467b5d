// The game world's behaviour trees: runs at the component's interval with the whole interval as the step, state
// kept while disabled, "move_to" by horizontal distance with its inclusive bound, move orders only when the printed
// target changes or the path ended, "stop", and the JSON library's type error for parameters of the wrong form.

#include "gameplay/GameWorld.h"

#include "assets/Assets.h"
#include "scene/GameplayComponents.h"
#include "scene/Scene.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace {

using nlohmann::json;

struct Level {
    TestSupport::TempDir dir;
    Scene scene;
    GameWorld world;
    Level() { Assets::setContentRoot(dir.path().string()); }
    entt::entity treeActor(const std::string& treeText, float interval) {
        EXPECT_TRUE(TestSupport::writeFile(dir.path() / "ai" / "bot.kbt", treeText));
        const entt::entity actor = scene.registry.create();
        scene.registry.emplace<TransformComponent>(actor);
        auto& component = scene.registry.emplace<BehaviorTreeComponent>(actor);
        component.tree = "ai/bot.kbt";
        component.interval = interval;
        return actor;
    }
};

TEST(GameWorldTrees, TreesRunAtTheirIntervalWithTheWholeStep) {
    struct Case {
        float interval;
        float dt;
        int frames;
        int runs;
    };
    const Case cases[] = {{0.25f, 1.0f / 64.0f, 63, 4}, {0.25f, 1.0f / 64.0f, 64, 5}, {0.0f, 0.02f, 10, 10}, {0.1f, 0.3f, 3, 3}};
    for (const Case& c : cases) {
        Level level;
        const entt::entity actor = level.treeActor(R"({"type": "wait", "seconds": 1000})", c.interval);
        for (int frame = 0; frame < c.frames; ++frame) {
            level.world.tickBehaviorTrees(level.scene, c.dt);
        }
        const auto& state = level.world.treeStates.at(actor);
        const double step = std::max(c.dt, c.interval);
        EXPECT_NEAR(state.nodes.clock, step * c.runs, 1e-5) << c.interval;
        EXPECT_EQ(state.trace, "wait");
    }

    Level level;
    const entt::entity actor = level.treeActor(R"({"type": "set", "key": "seen"})", 0.0f);
    level.world.tickBehaviorTrees(level.scene, 0.1f);
    EXPECT_TRUE(level.world.treeStates.at(actor).blackboard.getBool("seen"));
    level.scene.registry.get<BehaviorTreeComponent>(actor).enabled = false;
    level.world.treeStates.at(actor).blackboard.setNumber("kept", 3.0);
    level.world.tickBehaviorTrees(level.scene, 0.1f);
    EXPECT_DOUBLE_EQ(level.world.treeStates.at(actor).nodes.clock, 0.1f);
    level.scene.registry.get<BehaviorTreeComponent>(actor).enabled = true;
    level.world.tickBehaviorTrees(level.scene, 0.1f);
    EXPECT_EQ(level.world.treeStates.at(actor).blackboard.getNumber("kept"), 3.0);
}

TEST(GameWorldTrees, MoveToGoesByHorizontalDistance) {
    struct Case {
        glm::vec3 target;
        bool wanderer;
        AI::Status expected;
        bool ordered;
    };
    const Case cases[] = {
        {{0.5f, 0.0f, 0.0f}, true, AI::Status::Success, false},
        {{0.0f, 0.0f, 0.6f}, true, AI::Status::Success, false},
        {{0.61f, 0.0f, 0.0f}, true, AI::Status::Running, true},
        {{0.0f, 25.0f, 0.0f}, true, AI::Status::Success, false},
        {{0.61f, 0.0f, 0.0f}, false, AI::Status::Failure, false},
    };
    for (const Case& c : cases) {
        Level level;
        const entt::entity actor = level.scene.registry.create();
        level.scene.registry.emplace<TransformComponent>(actor);
        if (c.wanderer) {
            level.scene.registry.emplace<WanderAIComponent>(actor);
        }
        GameWorld::BehaviorTreeState state;
        state.blackboard.setVec3("goal", c.target);
        AI::Status status = AI::Status::Failure;
        EXPECT_TRUE(level.world.treeAction(level.scene, actor, state, "move_to", json{{"key", "goal"}}, 0.1f, status));
        EXPECT_EQ(status, c.expected) << c.target.x << " " << c.target.y << " " << c.target.z;
        EXPECT_EQ(!state.moveKey.empty(), c.ordered);
        if (c.ordered) {
            EXPECT_EQ(state.moveKey, "goal:0.610000,0.000000");
            EXPECT_TRUE(level.scene.registry.get<WanderAIComponent>(actor).moveRequested);
        }
    }
}

TEST(GameWorldTrees, MoveOrdersRepeatOnlyWhenTheTargetOrPathChanges) {
    Level level;
    const entt::entity actor = level.scene.registry.create();
    level.scene.registry.emplace<TransformComponent>(actor);
    auto& wander = level.scene.registry.emplace<WanderAIComponent>(actor);
    GameWorld::BehaviorTreeState state;
    state.blackboard.setVec3("target", glm::vec3(5.0f, 0.0f, 0.0f));
    AI::Status status = AI::Status::Failure;
    const json none = json::object();
    ASSERT_TRUE(level.world.treeAction(level.scene, actor, state, "move_to", none, 0.1f, status));
    ASSERT_FALSE(wander.pathPoints.empty());
    wander.pathPoints.push_back(glm::vec3(9.0f)); // marks the order that is walked
    ASSERT_TRUE(level.world.treeAction(level.scene, actor, state, "move_to", none, 0.1f, status));
    EXPECT_EQ(wander.pathPoints.back(), glm::vec3(9.0f)); // same target: no new order
    wander.pathIndex = wander.pathPoints.size();          // the walk ended
    ASSERT_TRUE(level.world.treeAction(level.scene, actor, state, "move_to", none, 0.1f, status));
    EXPECT_EQ(wander.pathIndex, 0u);
    EXPECT_EQ(status, AI::Status::Running);

    ASSERT_TRUE(level.world.treeAction(level.scene, actor, state, "stop", none, 0.1f, status));
    EXPECT_EQ(status, AI::Status::Success);
    EXPECT_TRUE(state.moveKey.empty());
    EXPECT_TRUE(wander.moveRequested); // stopped for good: it waits for the next order
    EXPECT_GT(wander.nextWanderTimer, 1e8f);

    EXPECT_FALSE(level.world.treeAction(level.scene, actor, state, "dance", none, 0.1f, status));
    try {
        level.world.treeAction(level.scene, actor, state, "move_to", json::array({1}), 0.1f, status);
        ADD_FAILURE() << "no type error";
    } catch (const json::type_error& error) {
        EXPECT_NE(std::string(error.what()).find("cannot use value() with array"), std::string::npos);
    }
    try {
        level.world.treeAction(level.scene, actor, state, "move_to", json{{"key", 3}}, 0.1f, status);
        ADD_FAILURE() << "no type error";
    } catch (const json::type_error& error) {
        EXPECT_NE(std::string(error.what()).find("type must be string, but is number"), std::string::npos);
    }
}

} // namespace
