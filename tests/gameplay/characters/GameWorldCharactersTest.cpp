// Characters in play: path following, fall damage, click-to-move and the get-up lock of the movement step; facing,
// the jump clip, emotes and footsteps of the character's look;
// ragdolls of a humanoid model (the built-in table, the physics-asset road, degenerate bones, getting up facing the
// way the body lay); wanderers (turning, slowing, arriving, two alike) and move orders; the third-person arm, camera
// cuts, the free camera, the active camera and camera placement; view models pulled back from walls; sequences in
// play (wrapping loops, ends, skips); gamepads driven by a client's world only.

#include "../GameplayTestSupport.h"
#include "LogSupport.h"
#include "TestSupport.h"

#include "core/input/Gamepad.h"
#include "core/input/InputMap.h"
#include "gameplay/GameNet.h"
#include "physics/Physics.h"
#include "scene/CameraComponents.h"
#include "scene/GameplayComponents.h"
#include "scene/ScriptComponent.h"
#include "script/ScriptSystem.h"
#include "scene/gameplay/AbilityComponents.h"
#include "scene/gameplay/ItemComponents.h"
#include "scene/gameplay/MovementComponents.h"

#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace GameplayTest;

constexpr float kPi = 3.14159265358979f;

/// A humanoid skeleton with every bone of the ragdoll table, published under `name`. `hipsRotation` turns the whole
/// body (x, y, z, w); `leaveOut` names a bone left out; `footDrop` is the shin's length (metres).
void publishHumanoid(const std::string& name, const glm::quat& hipsRotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                     const std::string& leaveOut = "", float footDrop = 0.45f) {
    struct Bone {
        const char* name;
        const char* parent;
        glm::vec3 offset;
    };
    const Bone bones[] = {
        {"Hips", "", {0.0f, 1.0f, 0.0f}},
        {"Spine", "Hips", {0.0f, 0.1f, 0.0f}},
        {"Spine1", "Spine", {0.0f, 0.15f, 0.0f}},
        {"Neck1", "Spine1", {0.0f, 0.3f, 0.0f}},
        {"Head", "Neck1", {0.0f, 0.1f, 0.0f}},
        {"LeftArm", "Spine1", {0.2f, 0.25f, 0.0f}},
        {"LeftForeArm", "LeftArm", {0.28f, 0.0f, 0.0f}},
        {"LeftHand", "LeftForeArm", {0.25f, 0.0f, 0.0f}},
        {"RightArm", "Spine1", {-0.2f, 0.25f, 0.0f}},
        {"RightForeArm", "RightArm", {-0.28f, 0.0f, 0.0f}},
        {"RightHand", "RightForeArm", {-0.25f, 0.0f, 0.0f}},
        {"LeftUpLeg", "Hips", {0.1f, -0.05f, 0.0f}},
        {"LeftLeg", "LeftUpLeg", {0.0f, -0.45f, 0.0f}},
        {"LeftFoot", "LeftLeg", {0.0f, -footDrop, 0.0f}},
        {"RightUpLeg", "Hips", {-0.1f, -0.05f, 0.0f}},
        {"RightLeg", "RightUpLeg", {0.0f, -0.45f, 0.0f}},
        {"RightFoot", "RightLeg", {0.0f, -footDrop, 0.0f}},
    };
    auto model = std::make_shared<ModelAsset>();
    model->name = name;
    model->path = name;
    for (const Bone& bone : bones) {
        if (leaveOut == bone.name) {
            continue;
        }
        ModelNode node;
        node.name = bone.name;
        node.translation = bone.offset;
        node.parent = model->findNode(bone.parent);
        if (node.parent < 0) {
            node.rotation = glm::vec4(hipsRotation.x, hipsRotation.y, hipsRotation.z, hipsRotation.w);
        }
        model->nodes.push_back(node);
        const auto index = static_cast<std::int32_t>(model->nodes.size() - 1);
        if (node.parent >= 0) {
            model->nodes[std::size_t(node.parent)].children.push_back(index);
        } else {
            model->roots.push_back(index);
        }
    }
    Scene::cacheModel(name, model);
}

class GameWorldCharactersTest : public ::testing::Test {
protected:
    void SetUp() override {
        useAnimators();
        Log::clear();
        InputMap::stopSimulating();
    }

    /// A 40 m floor with its top at height 0.
    void addFloor() { shape(scene_, "Cube", {0.0f, -0.5f, 0.0f}, {40.0f, 1.0f, 40.0f}); }

    Scene scene_;
    PlayingWorld play_;
    GameWorld& world_ = play_.world;
};

// ---- movement ------------------------------------------------------------------------------------------------------

TEST_F(GameWorldCharactersTest, PathsAreFollowedSlowingAtTheEndAndClearedWithinAQuarterMetre) {
    struct Case {
        std::vector<glm::vec3> path;
        glm::vec3 move; // expected
        bool walking;
        std::size_t left; // points left after the step
        std::int32_t index;
    };
    const Case cases[] = {
        {{{0.3f, 0.0f, 0.0f}}, {0.35f, 0.0f, 0.0f}, true, 1, 0},   // crept to at 0.35
        {{{0.24f, 0.0f, 0.0f}}, {0.0f, 0.0f, 0.0f}, false, 0, 0},  // within 0.25: done
        {{{0.0f, 0.0f, 0.6f}}, {0.0f, 0.0f, 0.5f}, true, 1, 0},    // last 1.2 m: d / 1.2
        {{{-3.0f, 0.0f, 0.0f}}, {-1.0f, 0.0f, 0.0f}, true, 1, 0},  // full speed
        {{{0.3f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}}, {0.0f, 0.0f, 1.0f}, true, 2, 1}, // earlier points pass at 0.35
        {{}, {0.0f, 0.0f, 0.0f}, false, 0, 0},
    };
    for (const Case& c : cases) {
        CharacterComponent character;
        character.pathPoints = c.path;
        glm::vec3 move(9.0f);
        EXPECT_EQ(GameWorld::followCharacterPath(character, glm::vec3(0.0f, 0.4f, 0.0f), move), c.walking);
        if (c.walking || !c.path.empty()) {
            EXPECT_NEAR(glm::length(move - c.move), 0.0f, 1e-5f) << c.path.size() << " " << c.path.front().x;
        }
        EXPECT_EQ(character.pathPoints.size(), c.left);
        EXPECT_EQ(character.pathIndex, c.index);
    }
}

TEST_F(GameWorldCharactersTest, LandingsDealFallDamageAboveTheFreeHeight) {
    struct Case {
        float freeHeight, perMetre, fatal, fall, damage;
    };
    const Case cases[] = {
        {3.0f, 10.0f, 0.0f, 12.0f, 90.0f},      {3.0f, 10.0f, 10.0f, 12.0f, 1000000.0f},
        {0.0f, 10.0f, 10.0f, 10.0f, 1000000.0f}, {0.0f, 10.0f, 10.0f, 9.9f, 0.0f},
        {3.0f, 10.0f, 0.0f, 3.0f, 0.0f},        {0.0f, 10.0f, 0.0f, 50.0f, 0.0f}, // the defaults: no damage
        {3.0f, -5.0f, 0.0f, 12.0f, 0.0f},
    };
    for (const Case& c : cases) {
        CharacterComponent character;
        character.fallDamageHeight = c.freeHeight;
        character.fallDamagePerMetre = c.perMetre;
        character.fatalFallHeight = c.fatal;
        EXPECT_FLOAT_EQ(GameWorld::fallDamage(character, c.fall), c.damage) << c.fall << " " << c.fatal;
    }
}

TEST_F(GameWorldCharactersTest, ATwelveMetreDropLandsAsDamageOfTypeFall) {
    struct Case {
        float freeHeight, fatal;
        float health; // after the landing, from 100
    };
    const Case cases[] = {{3.0f, 0.0f, 10.0f}, {3.0f, 20.0f, 10.0f}, {3.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 100.0f}};
    for (const Case& c : cases) {
        Scene scene;
        PlayingWorld play;
        shape(scene, "Cube", {0.0f, -0.5f, 0.0f}, {40.0f, 1.0f, 40.0f});
        const entt::entity faller = character(scene, "Faller", {0.0f, 12.0f, 0.0f});
        auto& component = scene.registry.get<CharacterComponent>(faller);
        component.fallDamageHeight = c.freeHeight;
        component.fatalFallHeight = c.fatal;
        auto& system = scene.registry.emplace<AbilitySystemComponent>(faller);
        system.attributes = {Attribute{}};
        system.ragdollOnDeath = false;
        play.world.begin(scene);
        // 2.5 s: down in about 1.6; the contact skin and the first step take a few centimetres off the 12 m.
        for (int frame = 0; frame < 150; ++frame) {
            play.world.tick(scene, GameInput::neutral(), 1.0f / 60.0f);
        }
        EXPECT_TRUE(component.onGround);
        EXPECT_NEAR(system.attributes[0].current, c.health, 0.5f) << c.freeHeight << " " << c.fatal;
        EXPECT_NEAR(component.fallStartHeight, scene.registry.get<TransformComponent>(faller).position.y, 1e-4f);
    }
}

TEST_F(GameWorldCharactersTest, StickInputEndsAClickedWalkAndAFreshGetUpHoldsTheCharacterStill) {
    addFloor();
    const entt::entity hero = character(scene_, "Hero", {0.0f, 0.0f, 0.0f});
    world_.begin(scene_);
    for (int i = 0; i < 30; ++i) {
        world_.tick(scene_, GameInput::neutral(), 1.0f / 60.0f);
    }
    auto& component = scene_.registry.get<CharacterComponent>(hero);
    component.pathPoints = {{5.0f, 0.0f, 0.0f}};
    GameInput push;
    push.moveY = 1.0f;
    world_.tickMovement(scene_, hero, push, 1.0f / 60.0f);
    EXPECT_TRUE(component.pathPoints.empty());

    // Getting up: 1.35 s without moving, then free again.
    component.getUpTime = -1.35f;
    const glm::vec3 start = scene_.registry.get<TransformComponent>(hero).position;
    for (int i = 0; i < 78; ++i) { // 1.3 s
        world_.tick(scene_, push, 1.0f / 60.0f);
    }
    const glm::vec3 held = scene_.registry.get<TransformComponent>(hero).position;
    EXPECT_LT(glm::length(glm::vec2(held.x - start.x, held.z - start.z)), 0.01f);
    EXPECT_LT(component.getUpTime, 0.0f);
    for (int i = 0; i < 30; ++i) {
        world_.tick(scene_, push, 1.0f / 60.0f);
    }
    EXPECT_FLOAT_EQ(component.getUpTime, 0.0f);
    const glm::vec3 moved = scene_.registry.get<TransformComponent>(hero).position;
    EXPECT_GT(glm::length(glm::vec2(moved.x - start.x, moved.z - start.z)), 0.1f);
}

TEST_F(GameWorldCharactersTest, AShortClickWalksAPathAndAHoldFollowsTheCursorUntilReleased) {
    addFloor();
    const entt::entity hero = character(scene_, "Hero", {0.0f, 0.0f, 0.0f});
    scene_.registry.get<CharacterComponent>(hero).view = CharacterComponent::ViewTopDown;
    world_.begin(scene_);
    world_.tickCamera(scene_, GameInput::neutral(), 1.0f); // settles the top-down view over the player
    auto& component = scene_.registry.get<CharacterComponent>(hero);
    GameInput press;
    press.cursorX = 0.5f;
    press.cursorY = 0.5f;
    press.pointerHeld = true;
    const GameInput release = GameInput::neutral();

    world_.clickToMove(scene_, press, 0.1f);
    EXPECT_TRUE(component.pathPoints.empty());
    world_.clickToMove(scene_, release, 0.1f);
    ASSERT_FALSE(component.pathPoints.empty()); // the grid's path to the point under the cursor
    EXPECT_FALSE(world_.followCursor);
    EXPECT_LT(glm::length(glm::vec2(component.pathPoints.back().x - world_.clickTarget.x,
                                    component.pathPoints.back().z - world_.clickTarget.z)),
              0.75f);
    EXPECT_NEAR(world_.clickTarget.y, 0.0f, 0.01f);
    EXPECT_FLOAT_EQ(world_.clickHoldTime, 0.0f);

    component.pathPoints.clear();
    for (int i = 0; i < 3; ++i) {
        world_.clickToMove(scene_, press, 0.1f);
    }
    EXPECT_TRUE(world_.followCursor);
    ASSERT_EQ(component.pathPoints.size(), 1u);
    EXPECT_EQ(component.pathPoints[0], world_.clickTarget);
    world_.clickToMove(scene_, release, 0.1f);
    EXPECT_TRUE(component.pathPoints.empty());
    EXPECT_FALSE(world_.followCursor);

    GameInput nowhere = press;
    nowhere.cursorX = -1.0f;
    world_.clickToMove(scene_, nowhere, 0.1f);
    EXPECT_FLOAT_EQ(world_.clickHoldTime, 0.0f);
}

// ---- ragdolls ------------------------------------------------------------------------------------------------------

TEST_F(GameWorldCharactersTest, AHumanoidFallsAsElevenCapsulesAndGetsUpAfterFourSeconds) {
    addFloor();
    publishHumanoid("Humanoid");
    const entt::entity hero = character(scene_, "Hero", {0.0f, 0.0f, 0.0f}, "Humanoid");
    world_.begin(scene_);
    auto& component = scene_.registry.get<CharacterComponent>(hero);
    ASSERT_TRUE(world_.ragdoll(scene_, hero, glm::vec3(0.0f, 0.0f, 3.0f)));
    EXPECT_GE(component.ragdollId, 0);
    EXPECT_EQ(component.ragdollParts.size(), 11u);
    EXPECT_EQ(TestSupport::countLogged("Hero ragdolls"), 1);
    EXPECT_FALSE(world_.ragdoll(scene_, hero, glm::vec3(0.0f))); // already one

    for (int i = 0; i < 4; ++i) {
        world_.physics->step(1.0f / 60.0f);
        world_.tickRagdoll(scene_, hero, 1.0f);
    }
    EXPECT_GE(component.ragdollId, 0); // 4 s is not past 4 s
    world_.tickRagdoll(scene_, hero, 0.05f);
    EXPECT_EQ(component.ragdollId, -1);
    EXPECT_FLOAT_EQ(component.getUpTime, -1.35f);
    EXPECT_TRUE(component.onGround);
    const glm::vec3 feet = world_.physics->characterPosition(component.controllerId);
    EXPECT_NEAR(feet.y, scene_.registry.get<TransformComponent>(hero).position.y + 0.05f, 1e-4f);
}

TEST_F(GameWorldCharactersTest, AGettingUpCharacterFacesItsHeadFromItsFrontAndItsFeetFromItsBack) {
    struct Case {
        const char* model;
        glm::quat lying;
        float yaw;
    };
    const glm::quat faceDown = glm::angleAxis(kPi / 2.0f, glm::vec3(1.0f, 0.0f, 0.0f)); // head toward +z
    const glm::quat faceUp =
        glm::angleAxis(kPi, glm::vec3(0.0f, 1.0f, 0.0f)) * glm::angleAxis(-kPi / 2.0f, glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::quat faceDownHeadX = glm::angleAxis(-kPi / 2.0f, glm::vec3(0.0f, 0.0f, 1.0f)) *
                                    glm::angleAxis(kPi / 2.0f, glm::vec3(0.0f, 1.0f, 0.0f)); // front down, head +x
    const Case cases[] = {{"FaceDown", faceDown, 0.0f}, {"FaceUp", faceUp, 180.0f}, {"Sideways", faceDownHeadX, 90.0f}};
    for (const Case& c : cases) {
        Scene scene;
        PlayingWorld play;
        shape(scene, "Cube", {0.0f, -0.5f, 0.0f}, {40.0f, 1.0f, 40.0f});
        publishHumanoid(c.model, c.lying);
        const entt::entity hero = character(scene, "Hero", {0.0f, 0.0f, 0.0f}, c.model);
        play.world.begin(scene);
        ASSERT_TRUE(play.world.ragdoll(scene, hero, glm::vec3(0.0f))) << c.model;
        play.world.getUp(scene, hero);
        const float yaw = scene.registry.get<CharacterComponent>(hero).yaw;
        EXPECT_NEAR(std::fabs(GameWorld::wrap180(yaw - c.yaw)), 0.0f, 1.0f) << c.model << " " << yaw;
    }
}

TEST_F(GameWorldCharactersTest, AModelWithoutALeftHandTakesThePhysicsAssetAndADegenerateBoneMakesNoRagdoll) {
    addFloor();
    publishHumanoid("NoLeftHand", glm::quat(1.0f, 0.0f, 0.0f, 0.0f), "LeftHand");
    publishHumanoid("FlatFeet", glm::quat(1.0f, 0.0f, 0.0f, 0.0f), "", 0.01f);
    const entt::entity handless = character(scene_, "Handless", {0.0f, 0.0f, 0.0f}, "NoLeftHand");
    const entt::entity flat = character(scene_, "Flat", {3.0f, 0.0f, 0.0f}, "FlatFeet");
    world_.begin(scene_);

    ASSERT_TRUE(world_.ragdoll(scene_, handless, glm::vec3(0.0f)));
    const auto& parts = scene_.registry.get<CharacterComponent>(handless).ragdollParts;
    EXPECT_FALSE(parts.empty());
    const ModelAsset& model = *scene_.registry.get<SkeletalMeshComponent>(handless).animator->model;
    std::vector<std::uint32_t> table;
    for (const HumanoidBody& row : Animator::humanoidBodies()) {
        table.push_back(std::uint32_t(std::max(model.findNode(row.bone), 0)));
    }
    EXPECT_NE(parts, table);

    EXPECT_FALSE(world_.ragdoll(scene_, flat, glm::vec3(0.0f)));
    EXPECT_EQ(scene_.registry.get<CharacterComponent>(flat).ragdollId, -1);
    EXPECT_EQ(TestSupport::countLogged("Ragdoll: bone LeftLeg is degenerate"), 1);
}

TEST_F(GameWorldCharactersTest, TheKeyBodiesOfGettingUpComeFromTheRigUnlessItCannotTellThemApart) {
    publishHumanoid("KeyBodies");
    const std::shared_ptr<ModelAsset> model = Scene::loadModel("KeyBodies");
    ASSERT_TRUE(model);
    auto bones = [&model](std::initializer_list<const char*> names) {
        std::vector<std::uint32_t> list;
        for (const char* name : names) {
            list.push_back(std::uint32_t(model->findNode(name)));
        }
        return list;
    };
    struct Case {
        std::vector<std::uint32_t> bodies;
        std::array<int, 4> expected; // pelvis, spine, left leg, right leg
    };
    const Case cases[] = {
        {bones({"LeftUpLeg", "Hips", "Spine1", "RightUpLeg"}), {1, 2, 0, 3}},
        {bones({"Hips", "Spine1", "Head"}), {0, 1, 3, 5}},             // both legs hang on the hips' body
        {bones({"Hips", "LeftUpLeg", "RightUpLeg"}), {0, 1, 3, 5}},    // the spine is the pelvis's body
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GameWorld::ragdollKeyBodies(model, c.bodies), c.expected) << c.bodies.size();
    }
    EXPECT_EQ(GameWorld::ragdollKeyBodies(nullptr, bones({"Hips"})), (std::array<int, 4>{0, 1, 3, 5}));
}

// ---- wanderers and move orders -------------------------------------------------------------------------------------

TEST_F(GameWorldCharactersTest, AWandererTurnsAtMost22DegreesATenthAndSlowsInTurnsAndOnArrival) {
    struct Case {
        glm::vec3 target;
        float yaw;         // after one 0.1 s frame, from heading 0 (+z)
        float speedFactor; // of the target speed the speed heads for
    };
    const float endFactor = 1.0f; // every target is beyond 1.2 m
    const Case cases[] = {
        {{0.0f, 0.0f, -10.0f}, -22.0f, 0.2f},                                     // straight behind
        {{10.0f * std::sin(0.1745329f), 0.0f, 10.0f * std::cos(0.1745329f)}, 10.0f, 1.0f - 10.0f / 120.0f},
        {{10.0f, 0.0f, 0.0f}, 22.0f, 0.25f},                                      // 90 degrees to the right
        {{0.0f, 0.0f, 1.0f}, 0.0f, 1.0f / 1.2f},                                   // near the end: 1 m / 1.2
    };
    for (const Case& c : cases) {
        const entt::entity animal = actor(scene_, "Animal", {0.0f, 0.0f, 0.0f});
        scene_.registry.emplace<SkeletalMeshComponent>(animal);
        auto& wander = scene_.registry.emplace<WanderAIComponent>(animal);
        wander.pathPoints = {c.target};
        wander.targetSpeed = 2.0f;
        world_.tickWander(scene_, animal, 0.1f);
        EXPECT_NEAR(wander.yaw, c.yaw, 1e-3f) << c.target.x << " " << c.target.z;
        const float factor = c.target.z == 1.0f ? c.speedFactor : c.speedFactor * endFactor;
        EXPECT_NEAR(wander.speed, 2.0f * factor * (1.0f - std::exp(-0.3f)), 1e-4f) << c.target.x;
        scene_.destroyEntity(animal);
    }
}

TEST_F(GameWorldCharactersTest, AWandererArrivesBelow45CentimetresAndPassesOtherPointsBelow80) {
    struct Case {
        std::vector<glm::vec3> path;
        bool arrived;
        std::uint64_t index;
    };
    const Case cases[] = {
        {{{0.0f, 0.0f, 0.44f}}, true, 0},
        {{{0.0f, 0.0f, 0.46f}}, false, 0},
        {{{0.0f, 0.0f, 0.79f}, {0.0f, 0.0f, 5.0f}}, false, 1},
        {{{0.0f, 0.0f, 0.81f}, {0.0f, 0.0f, 5.0f}}, false, 0},
    };
    for (const Case& c : cases) {
        const entt::entity animal = actor(scene_, "Animal", {0.0f, 0.0f, 0.0f});
        scene_.registry.emplace<SkeletalMeshComponent>(animal);
        auto& wander = scene_.registry.emplace<WanderAIComponent>(animal);
        wander.pathPoints = c.path;
        wander.nextWanderTimer = 0.0f;
        world_.tickWander(scene_, animal, 0.01f);
        EXPECT_EQ(wander.pathPoints.empty(), c.arrived) << c.path.front().z;
        if (c.arrived) {
            // A fresh wait of 1.5 + 4u s, u the generator's first draw from 12345, less this frame.
            const float u = static_cast<float>(87628868u >> 8) / 16777216.0f;
            EXPECT_FLOAT_EQ(wander.nextWanderTimer, 1.5f + 4.0f * u - 0.01f);
            EXPECT_EQ(wander.randomState, 87628868u);
        } else {
            EXPECT_EQ(wander.pathIndex, c.index);
        }
        scene_.destroyEntity(animal);
    }
}

TEST_F(GameWorldCharactersTest, TwoWanderersOfOneLevelWanderAlikeAroundTheirHomes) {
    addFloor();
    const glm::vec3 homes[2] = {{-8.0f, 0.0f, -8.0f}, {8.0f, 0.0f, 6.0f}};
    entt::entity animals[2];
    for (int i = 0; i < 2; ++i) {
        animals[i] = actor(scene_, "Animal", homes[i]);
        scene_.registry.emplace<SkeletalMeshComponent>(animals[i]);
        scene_.registry.emplace<WanderAIComponent>(animals[i]);
    }
    world_.begin(scene_);
    bool walked = false;
    for (int frame = 0; frame < 400; ++frame) {
        world_.tick(scene_, GameInput::neutral(), 0.05f);
        const auto& a = scene_.registry.get<WanderAIComponent>(animals[0]);
        const auto& b = scene_.registry.get<WanderAIComponent>(animals[1]);
        const glm::vec3 offsetA = scene_.registry.get<TransformComponent>(animals[0]).position - homes[0];
        const glm::vec3 offsetB = scene_.registry.get<TransformComponent>(animals[1]).position - homes[1];
        ASSERT_NEAR(glm::length(offsetA - offsetB), 0.0f, 1e-3f) << frame;
        ASSERT_EQ(a.nextWanderTimer, b.nextWanderTimer);
        ASSERT_EQ(a.randomState, b.randomState);
        walked = walked || glm::length(glm::vec2(offsetA.x, offsetA.z)) > 0.5f;
    }
    EXPECT_TRUE(walked);
}

TEST_F(GameWorldCharactersTest, MoveOrdersWithoutAGridWalkStraightAndStopOrdersStopBothKinds) {
    const entt::entity animal = actor(scene_, "Animal", {0.0f, 0.0f, 0.0f});
    scene_.registry.emplace<SkeletalMeshComponent>(animal);
    auto& wander = scene_.registry.emplace<WanderAIComponent>(animal);
    for (const bool run : {false, true}) {
        EXPECT_FALSE(world_.moveTo(scene_, animal, {4.0f, 0.0f, 0.0f}, run)); // no path was searched
        ASSERT_EQ(wander.pathPoints.size(), 1u);
        EXPECT_EQ(wander.pathPoints[0], glm::vec3(4.0f, 0.0f, 0.0f));
        EXPECT_FLOAT_EQ(wander.targetSpeed, run ? wander.runSpeed : wander.walkSpeed);
        EXPECT_TRUE(wander.moveRequested);
    }
    EXPECT_FALSE(world_.moveTo(scene_, actor(scene_, "Rock", glm::vec3(0.0f)), glm::vec3(1.0f), false));

    scene_.registry.emplace<CharacterComponent>(animal);
    EXPECT_TRUE(world_.moveCharacterTo(scene_, animal, {2.0f, 0.0f, 2.0f}, true));
    EXPECT_EQ(scene_.registry.get<CharacterComponent>(animal).pathPoints.size(), 1u);
    EXPECT_TRUE(scene_.registry.get<CharacterComponent>(animal).pathRun);
    world_.stopMoving(scene_, animal);
    EXPECT_TRUE(scene_.registry.get<CharacterComponent>(animal).pathPoints.empty());
    EXPECT_TRUE(wander.pathPoints.empty());
    EXPECT_GT(wander.nextWanderTimer, 1e8f);

    // The player's own (clicked) path is not the stop order's.
    const entt::entity hero = character(scene_, "Hero", glm::vec3(0.0f));
    world_.player = hero;
    EXPECT_TRUE(world_.moveCharacterTo(scene_, hero, {2.0f, 0.0f, 2.0f}, false));
    world_.stopMoving(scene_, hero);
    EXPECT_EQ(scene_.registry.get<CharacterComponent>(hero).pathPoints.size(), 1u);
}

TEST_F(GameWorldCharactersTest, OnAClientAWandererOnlyMeasuresTheSpeedTheServerMovedItAt) {
    GameNet::hooks().isClientSide = [](const GameWorld&) { return true; };
    const entt::entity animal = actor(scene_, "Animal", {0.0f, 0.0f, 0.0f});
    scene_.registry.emplace<SkeletalMeshComponent>(animal);
    auto& wander = scene_.registry.emplace<WanderAIComponent>(animal);
    wander.nextWanderTimer = 0.0f; // would pick at once on a server
    struct Case {
        glm::vec3 step; // moved by a snapshot since the last frame
        float measured; // the speed the smoothing heads for
    };
    const Case cases[] = {{{0.1f, 0.0f, 0.0f}, 1.0f}, {{0.0f, 3.0f, 0.0f}, 0.0f}, {{1.0f, 0.0f, 0.0f}, 3.9f},
                          {{5.0f, 0.0f, 0.0f}, 0.0f}}; // limited to 1.5 x run; a jump of 5 m is a teleport
    auto& transform = scene_.registry.get<TransformComponent>(animal);
    for (const Case& c : cases) {
        wander.destination = transform.position;
        wander.speed = 0.0f;
        transform.position += c.step;
        world_.tickWander(scene_, animal, 0.1f);
        EXPECT_NEAR(wander.speed, c.measured * (1.0f - std::exp(-0.8f)), 1e-4f) << c.step.x << " " << c.step.y;
        EXPECT_EQ(wander.destination, transform.position);
        EXPECT_TRUE(wander.pathPoints.empty());
    }
    GameNet::hooks().isClientSide = nullptr;
}

TEST_F(GameWorldCharactersTest, ThePlayersViewsClampTheirPitchAndSitAtTheEyesOrBehindTheShoulder) {
    addFloor();
    const entt::entity hero = character(scene_, "Hero", {0.0f, 0.0f, 0.0f});
    auto& component = scene_.registry.get<CharacterComponent>(hero);
    world_.begin(scene_);
    struct Case {
        std::uint8_t view;
        float lookY;
        float pitch;
        int mode;
    };
    const Case cases[] = {
        {CharacterComponent::ViewThirdPerson, 10000.0f, -70.0f, 0}, {CharacterComponent::ViewThirdPerson, -10000.0f, 45.0f, 0},
        {CharacterComponent::ViewFirstPerson, 10000.0f, -85.0f, 1}, {CharacterComponent::ViewFirstPerson, -10000.0f, 85.0f, 1},
        {CharacterComponent::ViewTopDown, 10000.0f, -58.0f, 2}, // the top-down view ignores look input
    };
    for (const Case& c : cases) {
        component.view = c.view;
        GameInput look;
        look.lookY = c.lookY;
        world_.tickCamera(scene_, look, 1.0f);
        EXPECT_FLOAT_EQ(world_.camera.pitch, c.pitch) << int(c.view);
        EXPECT_EQ(world_.viewMode(), c.mode);
    }
    component.view = CharacterComponent::ViewFirstPerson;
    world_.tickCamera(scene_, GameInput::neutral(), 10.0f); // long enough for the eye height to settle
    const glm::vec3 feet = scene_.registry.get<TransformComponent>(hero).position;
    EXPECT_NEAR(glm::length(world_.camera.position - feet - glm::vec3(0.0f, component.eyeHeight, 0.0f)), 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(world_.camera.nearPlane, 0.03f);
    EXPECT_FLOAT_EQ(world_.camera.fov, 90.0f);
    world_.freeCamera = true;
    EXPECT_EQ(world_.viewMode(), 3);
}

// ---- cameras -------------------------------------------------------------------------------------------------------

TEST_F(GameWorldCharactersTest, AWallBehindTheShoulderPullsTheEyeInButNeverCloserThan30Centimetres) {
    const glm::vec3 full(0.3f, 0.0f, 3.6f); // yaw 0, pitch 0, arm 3.6: right 0.3, back 3.6
    const glm::vec3 along = glm::normalize(full);
    struct Case {
        float wall; // distance along the arm; 0: none
        float eye;
    };
    const Case cases[] = {{1.0f, 0.8f}, {0.4f, 0.3f}, {0.45f, 0.3f}, {2.0f, 1.8f}, {0.0f, glm::length(full)}};
    for (const Case& c : cases) {
        Scene scene;
        PlayingWorld play;
        if (c.wall > 0.0f) {
            shape(scene, "Cube", {0.0f, 0.0f, along.z * c.wall + 0.5f}, {20.0f, 20.0f, 1.0f});
        }
        play.world.begin(scene);
        const glm::vec3 eye = play.world.shoulderOffset(glm::vec3(0.0f), 0.0f, 0.0f, 3.6f);
        EXPECT_NEAR(glm::length(eye), c.eye, 1e-3f) << c.wall;
        EXPECT_NEAR(glm::length(glm::normalize(eye) - along), 0.0f, 1e-4f);
    }
}

TEST_F(GameWorldCharactersTest, JumpsOfTheEyeAndSharpTurnsAreCameraCuts) {
    world_.begin(scene_); // no character: the free camera
    ASSERT_TRUE(world_.freeCamera);
    struct Case {
        glm::vec3 move;
        float turn;
        float dt;
        bool cut;
    };
    const Case cases[] = {
        {{3.1f, 0.0f, 0.0f}, 0.0f, 1.0f / 60.0f, true},  {{2.9f, 0.0f, 0.0f}, 0.0f, 1.0f / 60.0f, false},
        {{0.0f, 0.0f, 0.0f}, 51.0f, 1.0f / 60.0f, true}, {{0.0f, 0.0f, 0.0f}, 49.0f, 1.0f / 60.0f, false},
        {{4.0f, 0.0f, 0.0f}, 0.0f, 0.05f, false}, // 150 x 0.05 = 7.5 m is a plain move at 20 frames a second
    };
    const GameInput still = GameInput::neutral();
    world_.tickCamera(scene_, still, 1.0f / 60.0f);
    for (const Case& c : cases) {
        world_.tickCamera(scene_, still, c.dt);
        world_.viewPivot += c.move;
        world_.viewYaw += c.turn;
        world_.tickCamera(scene_, still, c.dt);
        EXPECT_EQ(world_.cameraCut, c.cut) << c.move.x << " " << c.turn;
    }
}

TEST_F(GameWorldCharactersTest, TheFreeCameraFliesAtItsSpeedsAndStopsPitchingAt89Degrees) {
    world_.begin(scene_);
    const float dt = 0.1f;
    struct Case {
        float pitch;
        GameInput input;
        glm::vec3 moved;
    };
    auto input = [](float x, float y, bool sprint, bool walk, bool jump) {
        GameInput made;
        made.moveX = x;
        made.moveY = y;
        made.sprint = sprint;
        made.walk = walk;
        made.jump = jump;
        return made;
    };
    const float s45 = std::sin(kPi / 4.0f);
    const Case cases[] = {
        {0.0f, input(0.0f, 1.0f, false, false, false), {0.0f, 0.0f, -0.6f}},
        {0.0f, input(0.0f, 1.0f, true, true, false), {0.0f, 0.0f, -1.8f}},      // sprint wins
        {0.0f, input(0.0f, 1.0f, false, true, false), {0.0f, 0.0f, -0.2f}},
        {45.0f, input(0.0f, 1.0f, false, false, false), {0.0f, 0.6f * s45, -0.6f * s45}},
        {45.0f, input(1.0f, 0.0f, false, false, false), {0.6f, 0.0f, 0.0f}},     // strafing stays level
        {0.0f, input(0.0f, 0.0f, false, false, true), {0.0f, 0.6f, 0.0f}},
        {0.0f, input(0.0f, 1.0f, false, false, true), {0.0f, 0.6f * s45, -0.6f * s45}}, // limited to length 1
    };
    for (const Case& c : cases) {
        world_.viewYaw = 0.0f;
        world_.viewPitch = c.pitch;
        const glm::vec3 before = world_.viewPivot;
        world_.tickFreeCamera(c.input, dt);
        EXPECT_NEAR(glm::length(world_.viewPivot - before - c.moved), 0.0f, 1e-4f) << c.pitch;
        EXPECT_EQ(world_.camera.position, world_.viewPivot);
        EXPECT_FLOAT_EQ(world_.camera.fov, 90.0f);
    }
    GameInput down;
    down.lookY = 10000.0f;
    world_.tickFreeCamera(down, dt);
    EXPECT_FLOAT_EQ(world_.viewPitch, -89.0f);
}

TEST_F(GameWorldCharactersTest, TheActiveCameraHasTheHighestPriorityAndPlacesTheView) {
    EXPECT_EQ(GameWorld::activeCamera(scene_), entt::null);
    const entt::entity low = actor(scene_, "Low", {1.0f, 2.0f, 3.0f});
    const entt::entity high = actor(scene_, "High", {4.0f, 5.0f, 6.0f});
    scene_.registry.emplace<CameraComponent>(low).priority = 1;
    auto& second = scene_.registry.emplace<CameraComponent>(high);
    second.priority = 5;
    second.nearPlane = 0.0f;
    second.farPlane = 0.0f;
    EXPECT_EQ(GameWorld::activeCamera(scene_), high);

    world_.begin(scene_);
    world_.tickCamera(scene_, GameInput::neutral(), 1.0f / 60.0f);
    EXPECT_EQ(world_.viewTarget, high);
    EXPECT_EQ(world_.camera.position, glm::vec3(4.0f, 5.0f, 6.0f));
    EXPECT_FLOAT_EQ(world_.camera.nearPlane, 0.001f);
    EXPECT_NEAR(world_.camera.farPlane, 0.101f, 1e-6f);
    EXPECT_NEAR(world_.camera.yaw, 180.0f, 1e-3f); // unrotated: looking along +z
    EXPECT_NEAR(world_.camera.pitch, 0.0f, 1e-3f);

    // Of equal priorities the first met walking from the last camera to the first stays.
    const entt::entity tie = actor(scene_, "Tie", glm::vec3(0.0f));
    scene_.registry.emplace<CameraComponent>(tie).priority = 5;
    EXPECT_EQ(GameWorld::activeCamera(scene_), tie);
    scene_.registry.get<CameraComponent>(tie).active = false;

    second.active = false;
    EXPECT_EQ(GameWorld::activeCamera(scene_), low);
    scene_.registry.get<CameraComponent>(low).active = false;
    EXPECT_EQ(GameWorld::activeCamera(scene_), entt::null);
}

TEST_F(GameWorldCharactersTest, AViewModelIsPulledBackAndTiltedByAWallAndHiddenOutsideFirstPerson) {
    shape(scene_, "Cube", {0.0f, 0.0f, -1.0f}, {20.0f, 20.0f, 1.0f}); // near face 0.5 m ahead of the camera
    const entt::entity hero = character(scene_, "Hero", {0.0f, 0.0f, 30.0f});
    auto& heroCharacter = scene_.registry.get<CharacterComponent>(hero);
    heroCharacter.view = CharacterComponent::ViewFirstPerson;
    const entt::entity gun = actor(scene_, "Gun", glm::vec3(0.0f));
    auto& model = scene_.registry.emplace<ViewModelComponent>(gun);
    model.offset = {0.0f, 0.0f, 0.5f};
    model.reach = 0.3f;
    scene_.registry.emplace<StaticMeshComponent>(gun).mesh = "Cube";
    world_.begin(scene_);
    world_.camera.position = glm::vec3(0.0f);
    world_.camera.yaw = 0.0f;
    world_.camera.pitch = 0.0f;
    world_.camera.roll = 0.0f;

    struct Case {
        float dt;
        float pulled;
    };
    const Case cases[] = {{1.0f / 60.0f, 0.34f * 0.3f}, {1.0f / 18.0f, 0.34f}, {0.07f, 0.34f}, {0.2f, 0.34f}};
    for (const Case& c : cases) {
        model.pulled = 0.0f;
        world_.tickViewModels(scene_, c.dt);
        EXPECT_NEAR(model.pulled, c.pulled, 1e-3f) << c.dt;
    }
    const auto& transform = scene_.registry.get<TransformComponent>(gun);
    EXPECT_NEAR(glm::length(transform.position - glm::vec3(0.0f, 0.0f, -(0.5f - 0.34f))), 0.0f, 1e-3f);
    const glm::quat camera = glm::quat_cast(glm::mat3(glm::vec3(-1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f),
                                                      glm::vec3(0.0f, 0.0f, -1.0f)));
    const glm::quat relative = glm::inverse(camera) * glm::quat(glm::radians(transform.rotation));
    EXPECT_NEAR(glm::degrees(glm::angle(relative)), 23.8f, 0.05f);

    heroCharacter.view = CharacterComponent::ViewThirdPerson;
    const glm::vec3 kept = transform.position;
    world_.tickViewModels(scene_, 0.1f);
    EXPECT_FALSE(scene_.registry.get<StaticMeshComponent>(gun).visible);
    EXPECT_EQ(transform.position, kept);
    heroCharacter.view = CharacterComponent::ViewFirstPerson;
    world_.tickViewModels(scene_, 0.1f);
    EXPECT_TRUE(scene_.registry.get<StaticMeshComponent>(gun).visible);
}

// ---- the character's look ------------------------------------------------------------------------------------------

TEST_F(GameWorldCharactersTest, CharactersTurnAtTheirRateScaledBelowWalkingSpeedWithoutOvershooting) {
    struct Case {
        float yaw;     // before
        float heading; // of the velocity, degrees
        float speed;
        float dt;
        float after;
    };
    const Case cases[] = {
        {0.0f, 180.0f, 1.5f, 0.01f, -6.0f},  // full 600 degrees a second; 180 reads as -180: the left way
        {0.0f, 90.0f, 3.0f, 0.01f, 6.0f},
        {0.0f, 90.0f, 0.3f, 0.01f, 2.1f},    // 35 % at 0.3 m/s
        {0.0f, 90.0f, 0.15f, 0.01f, 0.0f},   // standing: the yaw stays
        {170.0f, -170.0f, 2.0f, 0.01f, 176.0f}, // the short way over 180
        {170.0f, -170.0f, 2.0f, 1.0f, -170.0f}, // a long frame stops on the target
    };
    for (const Case& c : cases) {
        const entt::entity walker = character(scene_, "Walker", glm::vec3(0.0f));
        auto& component = scene_.registry.get<CharacterComponent>(walker);
        component.yaw = c.yaw;
        const float heading = glm::radians(c.heading);
        component.velocity = glm::vec3(std::sin(heading), 0.0f, std::cos(heading)) * c.speed;
        world_.animateCharacter(scene_, walker, GameInput::neutral(), c.dt);
        EXPECT_NEAR(GameWorld::wrap180(component.yaw - c.after), 0.0f, 1e-3f) << c.yaw << " " << c.heading;
        EXPECT_FLOAT_EQ(scene_.registry.get<TransformComponent>(walker).rotation.y, component.yaw);
        scene_.destroyEntity(walker);
    }
}

TEST_F(GameWorldCharactersTest, TheJumpClipStartsOnTakeOffAndEmotesEndWhenTheCharacterMoves) {
    publishBox("test:jumper", glm::vec3(1.0f), 1, {{"Idle", 0.0f}, {"JumpLoop", 0.0f}, {"Wave", 0.0f}});
    const entt::entity hero = character(scene_, "Hero", glm::vec3(0.0f), "test:jumper");
    world_.player = hero;
    auto& component = scene_.registry.get<CharacterComponent>(hero);
    component.emotes = {"Wave", "Missing"};
    const float dt = 1.0f / 60.0f;
    world_.animateCharacter(scene_, hero, GameInput::neutral(), dt);
    Animator& animator = *scene_.registry.get<SkeletalMeshComponent>(hero).animator;
    const std::int32_t jump = animator.model->findClip("JumpLoop");

    component.onGround = false; // the first airborne frame
    component.wasGrounded = true;
    world_.animateCharacter(scene_, hero, GameInput::neutral(), dt);
    EXPECT_EQ(animator.mode, Animator::Mode::Clip);
    EXPECT_EQ(animator.clip, jump);
    component.onGround = true;
    world_.animateCharacter(scene_, hero, GameInput::neutral(), dt);
    EXPECT_EQ(animator.mode, Animator::Mode::Locomotion);
    EXPECT_FLOAT_EQ(animator.fadeDuration, 0.18f);

    GameInput wave;
    wave.emote = 0;
    component.onGround = false;
    component.wasGrounded = false;
    world_.animateCharacter(scene_, hero, wave, dt);
    EXPECT_EQ(component.emoteIndex, -1); // not in the air
    component.onGround = true;
    wave.emote = 1;
    world_.animateCharacter(scene_, hero, wave, dt);
    EXPECT_EQ(component.emoteIndex, -1); // the model has no such clip
    wave.emote = 0;
    world_.animateCharacter(scene_, hero, wave, dt);
    EXPECT_EQ(component.emoteIndex, 0);
    EXPECT_EQ(animator.clip, animator.model->findClip("Wave"));
    world_.animateCharacter(scene_, hero, GameInput::neutral(), dt);
    EXPECT_EQ(component.emoteIndex, 0); // standing: it plays on
    component.velocity = glm::vec3(0.0f, 0.0f, 1.0f);
    world_.animateCharacter(scene_, hero, GameInput::neutral(), dt);
    EXPECT_EQ(component.emoteIndex, -1);
    EXPECT_EQ(animator.mode, Animator::Mode::Locomotion);
    EXPECT_FLOAT_EQ(animator.fadeDuration, 0.3f);
}

TEST_F(GameWorldCharactersTest, AFootstepsNoiseDependsOnlyOnWhereAndWhichFoot) {
    const glm::vec3 at(1.25f, 0.0f, -3.5f);
    const float left = GameWorld::footstepNoise(at, 0);
    EXPECT_EQ(GameWorld::footstepNoise(at, 0), left);
    EXPECT_EQ(GameWorld::footstepNoise(at + glm::vec3(0.0f, 7.0f, 0.0f), 0), left); // height plays no part
    EXPECT_NE(GameWorld::footstepNoise(at, 1), left);
    EXPECT_NE(GameWorld::footstepNoise(at + glm::vec3(0.5f, 0.0f, 0.0f), 0), left);
    for (const float x : {-100.0f, -1.0f, 0.0f, 3.3f, 1000.0f}) {
        const float r = GameWorld::footstepNoise(glm::vec3(x, 0.0f, x * 0.5f), 1);
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, 1.0f);
    }
}

// ---- sequences -----------------------------------------------------------------------------------------------------

class SequencesInPlayTest : public GameWorldCharactersTest {
protected:
    void SetUp() override {
        GameWorldCharactersTest::SetUp();
        ASSERT_TRUE(TestSupport::writeFile(folder_.path() / "Scripts/cue.lua", R"(
local P = {}
function P:late() heard = (heard or '') .. 'late,' end
function P:early() heard = (heard or '') .. 'early,' end
function P:middle() heard = (heard or '') .. 'middle,' end
return P
)"));
        ScriptSystem::setContentRoot(folder_.path().string());
        cue_ = actor(scene_, "Cue", glm::vec3(0.0f));
        scene_.registry.emplace<ScriptComponent>(cue_).file = "Scripts/cue.lua";
    }
    void TearDown() override { ScriptSystem::setContentRoot("."); }

    /// A sequence actor whose one track calls the cue's functions at the given times.
    entt::entity film(const std::string& name, float length, bool loop,
                      const std::vector<std::pair<float, std::string>>& events) {
        const entt::entity made = actor(scene_, name, glm::vec3(0.0f));
        auto& sequence = scene_.registry.emplace<SequenceComponent>(made);
        sequence.length = length;
        sequence.loop = loop;
        Sequence::Track track;
        track.actor = scene_.registry.get<IdComponent>(cue_).uid;
        for (const auto& [time, function] : events) {
            track.events.push_back({time, function});
        }
        sequence.tracks.push_back(track);
        return made;
    }

    /// Whether the scripts heard exactly `expected`.
    bool heardExactly(const std::string& expected) {
        std::string error;
        return world_.scripts.runString("assert((heard or '') == '" + expected + "')", "check", error);
    }

    TestSupport::TempDir folder_;
    entt::entity cue_ = entt::null;
};

TEST_F(SequencesInPlayTest, ALoopWrappingInAFrameFiresTheEventsBeforeAndAfterTheWrapInOrder) {
    const entt::entity loop = film("Loop", 2.0f, true, {{1.95f, "late"}, {0.1f, "early"}, {0.5f, "middle"}});
    world_.begin(scene_);
    world_.playSequence(scene_, loop);
    EXPECT_EQ(TestSupport::countLogged("Sequence Loop plays (2.0 s)"), 1);
    EXPECT_EQ(world_.sequenceActor, entt::null); // no camera cuts: the view stays
    auto& sequence = scene_.registry.get<SequenceComponent>(loop);
    sequence.time = 1.9f;
    sequence.eventTime = 1.9f;
    world_.tickSequences(scene_, GameInput::neutral(), 0.3f);
    EXPECT_NEAR(sequence.time, 0.2f, 1e-5f);
    EXPECT_NEAR(sequence.eventTime, 0.2f, 1e-5f);
    EXPECT_TRUE(sequence.playing);
    EXPECT_TRUE(heardExactly("late,early,"));

    const entt::entity still = film("Still", 0.0f, true, {});
    world_.playSequence(scene_, still);
    world_.tickSequences(scene_, GameInput::neutral(), 0.013f);
    EXPECT_NEAR(scene_.registry.get<SequenceComponent>(still).time, 0.003f, 1e-5f); // a period of 0.01 s
}

TEST_F(SequencesInPlayTest, AnEndingSequenceFiresItsLastEventsAndAJumpSkipsOnlyTheOneThatHasTheView) {
    const entt::entity once = film("Once", 1.0f, false, {{0.95f, "late"}});
    const entt::entity hero = character(scene_, "Hero", glm::vec3(0.0f));
    world_.begin(scene_);
    scene_.registry.get<CharacterComponent>(hero).yaw = 30.0f;
    world_.playSequence(scene_, once);
    auto& sequence = scene_.registry.get<SequenceComponent>(once);
    sequence.time = 0.9f;
    sequence.eventTime = 0.9f;
    world_.tickSequences(scene_, GameInput::neutral(), 0.2f);
    EXPECT_FLOAT_EQ(sequence.time, 1.0f);
    EXPECT_FALSE(sequence.playing);
    EXPECT_TRUE(sequence.stopped);
    EXPECT_TRUE(heardExactly("late,"));

    GameInput jump;
    jump.jump = true;
    const entt::entity background = film("Background", 10.0f, true, {});
    const entt::entity shot = film("Shot", 10.0f, true, {});
    scene_.registry.get<SequenceComponent>(shot).cuts.push_back({0.0f, 0});
    world_.playSequence(scene_, background);
    world_.playSequence(scene_, shot);
    EXPECT_EQ(world_.sequenceActor, shot);
    world_.viewYaw = 0.0f;
    world_.tickSequences(scene_, jump, 0.1f);
    EXPECT_FALSE(scene_.registry.get<SequenceComponent>(shot).playing);
    EXPECT_TRUE(scene_.registry.get<SequenceComponent>(background).playing);
    EXPECT_EQ(world_.sequenceActor, entt::null);
    EXPECT_FLOAT_EQ(world_.viewYaw, -150.0f); // behind the player: 180 + 30
}

// ---- gamepads ------------------------------------------------------------------------------------------------------

TEST_F(GameWorldCharactersTest, OnlyAWorldThatDrivesGamepadsScansThemTimesTheirRumbleAndStopsItsEffects) {
    static int scans = 0;
    static std::vector<std::pair<std::uint16_t, std::uint16_t>> motors;
    scans = 0;
    motors.clear();
    Gamepad::Backend backend;
    backend.isGamepad = [](int joystick) {
        ++scans;
        return joystick == 0;
    };
    backend.guid = [](int) { return std::string("030000005e0400008e02000010010000"); };
    backend.name = [](int) { return std::string("Pad"); };
    backend.addMappings = [](const char*) {};
    backend.openSony = [](Gamepad::Sony&) { return false; };
    backend.write = [](Gamepad::Sony&, const std::uint8_t*, std::size_t) {};
    backend.systemRumble = [](std::uint16_t low, std::uint16_t high) {
        motors.emplace_back(low, high);
        return true;
    };
    backend.closeSystemRumble = [] {};
    Gamepad::setBackend(backend);

    world_.begin(scene_); // a dedicated server's world: gamepads off
    for (int frame = 0; frame < 30; ++frame) {
        world_.tick(scene_, GameInput::neutral(), 0.1f);
    }
    world_.stop();
    EXPECT_EQ(scans, 0);
    EXPECT_TRUE(motors.empty());

    world_.gamepads = true; // the client's
    world_.begin(scene_);
    ASSERT_TRUE(Gamepad::rumble(1.0f, 1.0f, 0.25f));
    for (int frame = 0; frame < 3; ++frame) {
        world_.tick(scene_, GameInput::neutral(), 0.1f);
    }
    EXPECT_GT(scans, 0);
    using Speeds = std::pair<std::uint16_t, std::uint16_t>;
    EXPECT_EQ(motors, (std::vector<Speeds>{{65535, 65535}, {0, 0}})); // the 0.25 s ran out in the third frame
    ASSERT_TRUE(Gamepad::rumble(0.5f, 0.0f, 10.0f));
    world_.stop();
    EXPECT_EQ(motors.back(), Speeds(0, 0)); // play's end stops the rumble
    EXPECT_EQ(motors.size(), 4u);
    Gamepad::shutdown();
    Gamepad::setBackend(Gamepad::systemBackend());
}

} // namespace
