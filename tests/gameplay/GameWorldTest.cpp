// The game world's play of a level: begin and stop, the player and the starting view, the navigation grid's need,
// the frame's fixed steps, the jump latch and the pause, characters entering and leaving play, and the motion
// commands.

#include "GameplayTestSupport.h"
#include "LogSupport.h"
#include "TestSupport.h"

#include "core/input/InputMap.h"
#include "physics/Physics.h"
#include "scene/CameraComponents.h"
#include "scene/GameplayComponents.h"
#include "scene/ScriptComponent.h"
#include "scene/gameplay/MovementComponents.h"
#include "script/ScriptSystem.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace GameplayTest;

class GameWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        useAnimators();
        Log::clear();
        InputMap::stopSimulating();
    }
    void TearDown() override { InputMap::stopSimulating(); }

    Scene scene_;
    PlayingWorld play_;
    GameWorld& world_ = play_.world;
};

TEST_F(GameWorldTest, TheSmallerCharacterPlaysAndCharactersLeaveLayerZero) {
    shape(scene_, "Cube", {0.0f, -0.5f, 0.0f}, {40.0f, 1.0f, 40.0f});
    const entt::entity first = character(scene_, "First", {0.0f, 0.0f, 0.0f});
    const entt::entity second = character(scene_, "Second", {3.0f, 0.0f, 0.0f});
    scene_.registry.get<CharacterComponent>(second).collisionLayer = 3;
    world_.begin(scene_);
    EXPECT_EQ(world_.player, first);
    EXPECT_FALSE(world_.freeCamera);
    for (const entt::entity entity : {first, second}) {
        const auto& character = scene_.registry.get<CharacterComponent>(entity);
        EXPECT_GE(character.controllerId, 0);
        EXPECT_TRUE(scene_.registry.all_of<CharacterMovementComponent>(entity));
        EXPECT_EQ(scene_.registry.get<CharacterMovementComponent>(entity).standIndex, character.controllerId);
    }
    EXPECT_EQ(scene_.registry.get<CharacterComponent>(first).collisionLayer, 1);
    EXPECT_EQ(scene_.registry.get<CharacterComponent>(second).collisionLayer, 3);
    EXPECT_EQ(TestSupport::countLogged("Play In Editor started: 1 physics bodies"), 1);
    // No AI, scripts, links or click-to-move player: no navigation grid.
    EXPECT_EQ(world_.navGrid.size, 0);
    // A third-person player views from behind: 180 + its yaw, pitch -12, pivot 1.55 m up.
    EXPECT_FLOAT_EQ(world_.viewYaw, 180.0f);
    EXPECT_FLOAT_EQ(world_.viewPitch, -12.0f);
    EXPECT_FLOAT_EQ(world_.viewPivot.y, 1.55f);

    // Destroying the player leaves the world without one; the next frame plays on.
    world_.destroyActor(scene_, first);
    EXPECT_EQ(world_.player, entt::null);
    EXPECT_FALSE(scene_.registry.valid(first));
    world_.tick(scene_, GameInput::neutral(), 1.0f / 60.0f);
    world_.stop();
    world_.stop();
    EXPECT_EQ(TestSupport::countLogged("Play In Editor stopped"), 2);
    EXPECT_EQ(world_.physics, nullptr);
    EXPECT_EQ(world_.scene, nullptr);
}

TEST_F(GameWorldTest, WithoutACharacterTheFreeCameraStartsAtThePlayerStart) {
    world_.begin(scene_);
    EXPECT_TRUE(world_.freeCamera);
    EXPECT_EQ(TestSupport::countLogged("No character in the level: a free camera (WASD, mouse) at (0.0, 2.0, 8.0)"),
              1);
    world_.stop();

    const entt::entity start = actor(scene_, "Start", {10.0f, 0.0f, 5.0f});
    scene_.registry.get<TransformComponent>(start).rotation.y = 90.0f;
    scene_.registry.emplace<PlayerStartComponent>(start);
    Log::clear();
    world_.begin(scene_);
    EXPECT_EQ(world_.viewPivot, glm::vec3(10.0f, 1.7f, 5.0f));
    EXPECT_FLOAT_EQ(world_.viewYaw, 270.0f);
    EXPECT_FLOAT_EQ(world_.viewPitch, 0.0f);
    EXPECT_EQ(TestSupport::countLogged("a free camera (WASD, mouse) at (10.0, 1.7, 5.0)"), 1);
}

TEST_F(GameWorldTest, ThreeCubesMakeThreeBodiesAndWanderersWaitOneToThreeSeconds) {
    for (int i = 0; i < 3; ++i) {
        shape(scene_, "Cube", {static_cast<float>(4 * i), 0.0f, 0.0f});
    }
    std::vector<entt::entity> wanderers;
    for (int i = 0; i < 2; ++i) {
        const entt::entity wanderer = actor(scene_, "Wanderer", {static_cast<float>(i), 0.0f, 20.0f});
        scene_.registry.emplace<WanderAIComponent>(wanderer);
        scene_.registry.emplace<SkeletalMeshComponent>(wanderer);
        wanderers.push_back(wanderer);
    }
    world_.begin(scene_);
    EXPECT_EQ(TestSupport::countLogged("Play In Editor started: 3 physics bodies"), 1);
    const float wait = scene_.registry.get<WanderAIComponent>(wanderers[0]).nextWanderTimer;
    EXPECT_GE(wait, 1.0f);
    EXPECT_LT(wait, 3.0f);
    EXPECT_EQ(scene_.registry.get<WanderAIComponent>(wanderers[1]).nextWanderTimer, wait);
    const std::uint32_t rng = 12345u * 1664525u + 1013904223u;
    EXPECT_FLOAT_EQ(wait, 1.0f + 2.0f * static_cast<float>(rng >> 8) / 16777216.0f);
    // Wanderers need the navigation grid.
    EXPECT_GT(world_.navGrid.size, 0);
}

TEST_F(GameWorldTest, FixedStepsTakeAtMostSixAndDropTheRest) {
    world_.begin(scene_);
    struct Step {
        float accumulator; // before the frame
        float dt;
        float timeScale;
        int steps;
        float after;
    };
    const Step steps[] = {
        {0.01f, 0.1f, 1.0f, 6, 0.0f},        // six steps, and the rest dropped
        {0.0f, 0.25f, 1.0f, 6, 0.0f},        // capped to 0.1
        {0.0f, 0.01f, 1.0f, 0, 0.01f},       // no step
        {0.01f, 0.01f, 1.0f, 1, 0.02f - 1.0f / 60.0f},
        {0.0f, 1.0f / 30.0f, 0.5f, 1, 0.0f}, // half speed: one step
        {0.0f, std::nanf(""), 1.0f, 0, 0.0f},
        {0.0f, -1.0f, 1.0f, 0, 0.0f},
    };
    for (const Step& step : steps) {
        world_.stepAccumulator = step.accumulator;
        world_.timeScale = step.timeScale;
        world_.tick(scene_, GameInput::neutral(), step.dt);
        EXPECT_EQ(world_.stepsThisFrame, step.steps) << step.dt;
        EXPECT_NEAR(world_.stepAccumulator, step.after, 1e-6f) << step.dt;
    }
}

TEST_F(GameWorldTest, AJumpPressedBetweenStepsReachesOneStep) {
    shape(scene_, "Cube", {0.0f, -0.5f, 0.0f}, {40.0f, 1.0f, 40.0f});
    const entt::entity hero = character(scene_, "Hero", {0.0f, 0.0f, 0.0f});
    world_.begin(scene_);
    for (int frame = 0; frame < 30; ++frame) {
        world_.tick(scene_, GameInput::neutral(), 1.0f / 60.0f);
    }
    const auto& character = scene_.registry.get<CharacterComponent>(hero);
    ASSERT_TRUE(character.onGround);
    GameInput jump = GameInput::neutral();
    jump.jump = true;
    world_.stepAccumulator = 0.0f;
    world_.tick(scene_, jump, 0.005f); // no step: the press is kept
    EXPECT_EQ(world_.stepsThisFrame, 0);
    EXPECT_TRUE(world_.jumpLatch);
    const float before = scene_.registry.get<TransformComponent>(hero).position.y;
    world_.tick(scene_, GameInput::neutral(), 0.05f);
    EXPECT_EQ(world_.stepsThisFrame, 3);
    EXPECT_FALSE(world_.jumpLatch);
    EXPECT_FALSE(character.onGround);
    EXPECT_GT(scene_.registry.get<TransformComponent>(hero).position.y, before);
}

TEST_F(GameWorldTest, APausedWorldRunsOnlyThePausedScriptUpdate) {
    TestSupport::TempDir folder;
    ASSERT_TRUE(TestSupport::writeFile(folder.path() / "Scripts/p.lua", R"(
local P = {}
function P:update() updates = (updates or 0) + 1 end
function P:paused_update() paused = (paused or 0) + 1 end
return P
)"));
    ScriptSystem::setContentRoot(folder.path().string());
    const entt::entity scripted = actor(scene_, "Scripted", {0.0f, 0.0f, 0.0f});
    scene_.registry.emplace<ScriptComponent>(scripted).file = "Scripts/p.lua";
    const entt::entity box = shape(scene_, "Cube", {0.0f, 5.0f, 0.0f});
    scene_.registry.emplace<RigidBodyComponent>(box).mass = 1.0f;
    world_.begin(scene_);
    world_.tick(scene_, GameInput::neutral(), 0.05f);
    ASSERT_TRUE(InputMap::simulate("W:0-5"));
    world_.paused = true;
    const float height = scene_.registry.get<TransformComponent>(box).position.y;
    const float accumulator = world_.stepAccumulator;
    for (int frame = 0; frame < 3; ++frame) {
        world_.tick(scene_, GameInput::neutral(), 0.05f);
    }
    EXPECT_EQ(scene_.registry.get<TransformComponent>(box).position.y, height);
    EXPECT_EQ(world_.stepAccumulator, accumulator);
    EXPECT_NEAR(InputMap::simulationClock(), 0.15f, 1e-5f); // the press clock still runs
    std::string error;
    EXPECT_TRUE(world_.scripts.runString("assert(updates == 1 and paused == 3)", "check", error)) << error;
    world_.paused = false;
    world_.tick(scene_, GameInput::neutral(), 0.05f);
    EXPECT_LT(scene_.registry.get<TransformComponent>(box).position.y, height);
    ScriptSystem::setContentRoot(".");
}

TEST_F(GameWorldTest, LocomotionSpeedsComeFromTheClips) {
    publishBox("test:plain", glm::vec3(0.5f, 1.8f, 0.5f));
    publishBox("test:clips", glm::vec3(0.5f, 1.8f, 0.5f), 1, {{"Walk", 1.6f}, {"Run", 0.0f}});
    const entt::entity plain = character(scene_, "Plain", {0.0f, 0.0f, 0.0f}, "test:plain");
    const entt::entity clips = character(scene_, "Clips", {5.0f, 0.0f, 0.0f}, "test:clips");
    auto& settings = scene_.registry.get<CharacterComponent>(clips);
    settings.walkSpeed = 2.0f;
    settings.runSpeed = 4.5f;
    character(scene_, "Nothing", {9.0f, 0.0f, 0.0f}, "test:missing-model");
    world_.begin(scene_);
    EXPECT_EQ(TestSupport::countLogged("Plain: locomotion walk 1.30 m/s, run 3.10 m/s, foot IK off"), 1);
    EXPECT_EQ(TestSupport::countLogged("Clips: locomotion walk 1.60 m/s, run 4.50 m/s, foot IK off"), 1);
    EXPECT_EQ(TestSupport::countLogged("Nothing: locomotion"), 0); // no animator: no line
    const auto& animator = *scene_.registry.get<SkeletalMeshComponent>(plain).animator;
    EXPECT_EQ(animator.mode, Animator::Mode::Locomotion);
}

TEST_F(GameWorldTest, ActorsSpawnedInPlayGetTheirBodiesAndCharacters) {
    world_.begin(scene_);
    const int bodies = world_.physics->bodyCount();
    const entt::entity cube = shape(scene_, "Cube", {0.0f, 0.0f, 0.0f});
    const entt::entity hero = character(scene_, "Hero", {4.0f, 0.0f, 0.0f});
    publishBox("test:crate", glm::vec3(1.0f));
    const entt::entity crates = actor(scene_, "Crates", {0.0f, 0.0f, 0.0f});
    auto& instanced = scene_.registry.emplace<InstancedMeshComponent>(crates);
    instanced.model = "test:crate";
    instanced.collision = 1;
    instanced.instances.resize(1);
    world_.beginActors(scene_, {cube, hero, crates});
    EXPECT_EQ(world_.physics->bodyCount(), bodies + 1);
    EXPECT_GE(scene_.registry.get<CharacterComponent>(hero).controllerId, 0);
    EXPECT_FALSE(world_.instanceBodies.contains(crates)); // until loaded with addBodies
    world_.addBodies(scene_, {crates});
    EXPECT_EQ(world_.physics->bodyCount(), bodies + 2);
    world_.removeBodies(scene_, {crates, cube});
    world_.removeBodies(scene_, {crates, cube});
    EXPECT_EQ(world_.physics->bodyCount(), bodies);
    EXPECT_EQ(world_.bodyOf(cube), -1);

    // Destroying the actor of the playing sequence stops it first.
    const entt::entity film = actor(scene_, "Film", {0.0f, 0.0f, 0.0f});
    scene_.registry.emplace<SequenceComponent>(film).cuts.push_back({0.0f, 0}); // a camera sequence takes the view
    world_.playSequence(scene_, film);
    EXPECT_EQ(world_.sequenceActor, film);
    world_.destroyActor(scene_, film);
    EXPECT_EQ(world_.sequenceActor, entt::null);
    world_.destroyActor(scene_, hero);
    EXPECT_EQ(world_.physics->bodyCount(), bodies);
}

TEST_F(GameWorldTest, YawsWrapAndTheCameraFollowsThePlayersTurn) {
    const entt::entity hero = character(scene_, "Hero", {0.0f, 0.0f, 0.0f});
    const entt::entity other = character(scene_, "Other", {3.0f, 0.0f, 0.0f});
    world_.begin(scene_);
    ASSERT_EQ(world_.player, hero);
    world_.setCharacterYaw(scene_, other, 270.0f);
    EXPECT_FLOAT_EQ(scene_.registry.get<CharacterComponent>(other).yaw, -90.0f);
    EXPECT_EQ(scene_.registry.get<TransformComponent>(other).rotation, glm::vec3(0.0f, -90.0f, 0.0f));
    world_.setCharacterYaw(scene_, hero, 170.0f);
    world_.viewYaw = 10.0f;
    world_.setCharacterYaw(scene_, hero, -170.0f);
    EXPECT_FLOAT_EQ(world_.viewYaw, 30.0f); // +20, not -340
    EXPECT_FLOAT_EQ(GameWorld::wrap180(-540.0f), -180.0f);
    EXPECT_FLOAT_EQ(GameWorld::wrap180(180.0f), -180.0f);
}

TEST_F(GameWorldTest, LaunchesAndImpulses) {
    shape(scene_, "Cube", {0.0f, -0.5f, 0.0f}, {40.0f, 1.0f, 40.0f});
    const entt::entity swimmer = character(scene_, "Swimmer", {0.0f, 0.0f, 0.0f});
    const entt::entity ball = shape(scene_, "Sphere", {5.0f, 3.0f, 0.0f});
    scene_.registry.emplace<RigidBodyComponent>(ball).mass = 2.0f;
    const entt::entity wall = shape(scene_, "Cube", {-5.0f, 3.0f, 0.0f});
    scene_.registry.emplace<RigidBodyComponent>(wall).simulatePhysics = false;
    world_.begin(scene_);
    auto& movement = scene_.registry.get<CharacterMovementComponent>(swimmer);
    movement.state.mode = static_cast<std::uint8_t>(CharacterMovement::Mode::Swimming);
    world_.launch(scene_, swimmer, {1.0f, 6.0f, 2.0f});
    EXPECT_EQ(movement.state.mode, static_cast<std::uint8_t>(CharacterMovement::Mode::Falling));
    EXPECT_FLOAT_EQ(movement.state.launchTime, 0.4f);
    const auto& character = scene_.registry.get<CharacterComponent>(swimmer);
    EXPECT_EQ(character.velocity, glm::vec3(1.0f, 0.0f, 2.0f));
    EXPECT_FALSE(character.onGround);
    EXPECT_EQ(world_.physics->characterVelocity(character.controllerId), glm::vec3(1.0f, 6.0f, 2.0f));

    const auto ballBody = static_cast<std::uint32_t>(scene_.registry.get<RigidBodyComponent>(ball).bodyId);
    world_.launch(scene_, ball, {4.0f, 0.0f, 0.0f});
    EXPECT_NEAR(world_.physics->linearVelocity(ballBody).x, 2.0f, 1e-3f); // an impulse of 4 on 2 kg
    const auto wallBody = static_cast<std::uint32_t>(scene_.registry.get<RigidBodyComponent>(wall).bodyId);
    world_.addImpulse(scene_, wall, {4.0f, 0.0f, 0.0f});
    EXPECT_EQ(world_.physics->linearVelocity(wallBody), glm::vec3(0.0f));

    // A ragdoll is left alone by teleport.
    auto& ragdoll = scene_.registry.get<CharacterComponent>(swimmer);
    ragdoll.ragdollId = 0;
    const glm::vec3 held = world_.physics->characterPosition(ragdoll.controllerId);
    scene_.registry.get<TransformComponent>(swimmer).position = {20.0f, 0.0f, 0.0f};
    world_.teleport(scene_, swimmer);
    EXPECT_EQ(world_.physics->characterPosition(ragdoll.controllerId), held);
    ragdoll.ragdollId = -1;
}

TEST_F(GameWorldTest, AMovingPlatformCarriesTheCharactersOnIt) {
    const entt::entity platform = shape(scene_, "Cube", {0.0f, -0.5f, 0.0f}, {6.0f, 1.0f, 6.0f});
    shape(scene_, "Cube", {20.0f, -0.5f, 0.0f}, {6.0f, 1.0f, 6.0f});
    const entt::entity rider = character(scene_, "Rider", {0.0f, 0.05f, 0.0f});
    const entt::entity standing = character(scene_, "Standing", {20.0f, 0.05f, 0.0f});
    world_.begin(scene_);
    for (int frame = 0; frame < 20; ++frame) {
        world_.tick(scene_, GameInput::neutral(), 1.0f / 60.0f);
    }
    const int riderController = scene_.registry.get<CharacterComponent>(rider).controllerId;
    const int standingController = scene_.registry.get<CharacterComponent>(standing).controllerId;
    ASSERT_EQ(world_.physics->characterGroundBody(riderController), world_.bodyOf(platform));
    const glm::vec3 riderBefore = world_.physics->characterPosition(riderController);
    const glm::vec3 standingBefore = world_.physics->characterPosition(standingController);
    scene_.registry.get<TransformComponent>(platform).position.x += 1.0f;
    world_.teleport(scene_, platform);
    const glm::vec3 riderAfter = world_.physics->characterPosition(riderController);
    EXPECT_NEAR(riderAfter.x - riderBefore.x, 1.0f, 1e-4f);
    EXPECT_NEAR(riderAfter.y, riderBefore.y, 1e-4f);
    EXPECT_EQ(world_.physics->characterPosition(standingController), standingBefore);
    EXPECT_EQ(scene_.registry.get<CharacterMovementComponent>(rider).state.position, riderAfter);
    // A change below a micrometre carries nobody, but the body is still set.
    scene_.registry.get<TransformComponent>(platform).position.x += 1e-7f;
    world_.teleport(scene_, platform);
    EXPECT_EQ(world_.physics->characterPosition(riderController), riderAfter);
}

TEST_F(GameWorldTest, TimedPressesFoldIntoTheFrameInput) {
    // Nothing pending: the record comes back as it was, whatever the actions say.
    InputMap::update([] {
        InputSnapshot held;
        held.keys['E'] = 1;
        return held;
    }());
    GameInput input = GameInput::neutral();
    input.moveX = 0.3f;
    const GameInput same = GameWorld::mergeInputMap(input);
    EXPECT_EQ(std::memcmp(&same, &input, sizeof(GameInput)), 0);
    EXPECT_FALSE(same.interactHeld);

    struct Case {
        const char* presses;
        float moveX;
        float moveY;
        float wantX;
        float wantY;
    };
    const Case cases[] = {
        {"D:0-1", 0.5f, 0.0f, 1.0f, 0.0f},           // 1.5 shortened to 1
        {"E:0-1", 0.6f, 0.6f, 0.6f, 0.6f},           // length 0.85: unchanged
        {"D:0-1, W:0-1", 0.0f, 0.0f, 0.70710678f, 0.70710678f},
    };
    for (const Case& c : cases) {
        InputMap::stopSimulating();
        ASSERT_TRUE(InputMap::simulate(c.presses));
        InputMap::update(InputSnapshot{});
        GameInput record = GameInput::neutral();
        record.moveX = c.moveX;
        record.moveY = c.moveY;
        const GameInput merged = GameWorld::mergeInputMap(record);
        EXPECT_NEAR(merged.moveX, c.wantX, 1e-5f) << c.presses;
        EXPECT_NEAR(merged.moveY, c.wantY, 1e-5f) << c.presses;
    }
    // A held interact sets interactHeld, and interact only in the frame of the press; true fields stay true.
    InputMap::stopSimulating();
    ASSERT_TRUE(InputMap::simulate("E:0-1"));
    InputMap::update(InputSnapshot{});
    GameInput first = GameWorld::mergeInputMap(GameInput::neutral());
    EXPECT_TRUE(first.interact && first.interactHeld);
    InputMap::tickSimulation(0.1f);
    InputMap::update(InputSnapshot{});
    GameInput second = GameInput::neutral();
    second.sprint = true;
    second = GameWorld::mergeInputMap(second);
    EXPECT_FALSE(second.interact);
    EXPECT_TRUE(second.interactHeld && second.sprint);
    EXPECT_EQ(second.emote, -1);
    EXPECT_EQ(second.cursorX, -1.0f);
}

} // namespace
