#include "AnimIsland.h"

#include "assets/mesh/Mesh.h"
#include "game/poses/FighterClips.h"
#include "game/poses/HoldFrames.h"
#include "game/poses/PoseRig.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace animtest;
using tavrok::FighterInput;
using tavrok::FighterClips;
using tavrok::FighterSkeleton;

namespace {

uint64_t poseHash(const Pose& pose) {
    uint64_t h = 1469598103934665603ull;
    auto fold = [&](const void* data, size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < bytes; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    };
    fold(pose.rotations.data(), pose.rotations.size() * sizeof(glm::vec4));
    fold(pose.translations.data(), pose.translations.size() * sizeof(glm::vec3));
    return h;
}

float maxDifference(const glm::mat4& a, const glm::mat4& b) {
    float d = 0.0f;
    for (int c = 0; c < 4; ++c)
        d = std::max(d, glm::length(a[c] - b[c]));
    return d;
}

} // namespace

TEST(SkySteps, GlideSpeedsFollowTheStick) {
    Island island;
    const struct {
        float forward, pitch, speed, sink;
    } cases[] = {{-1.0f, 0.0f, 8.4f, -7.0f}, {0.0f, 0.0f, 11.76f, -7.0f}, {0.4f, 0.0f, 14.0f, -7.0f},
                 {0.5f, -30.0f, 16.1f, -13.0f}};
    for (const auto& c : cases) {
        tavrok::Fighter& f = island.fighter();
        f.velocity = glm::vec3(0.0f);
        f.pitch = c.pitch;
        FighterInput input;
        input.moveForward = c.forward;
        island.match->glideStep(f, input, kDt);
        EXPECT_NEAR(f.velocity.z, 16.0f * kDt, 1e-5f);
        for (int i = 0; i < 200; ++i)
            island.match->glideStep(f, input, kDt);
        EXPECT_NEAR(f.velocity.z, c.speed, 1e-4f);
        EXPECT_NEAR(f.velocity.y, c.sink, 1e-4f);
    }
    tavrok::Fighter& f = island.fighter();
    f.velocity = glm::vec3(0.0f);
    f.pitch = -40.0f;
    FighterInput input;
    input.moveForward = 0.5f;
    island.match->skydiveStep(f, input, {1.0f, 0.0f, 0.0f}, kDt);
    EXPECT_NEAR(f.velocity.x, 0.3f, 1e-5f);
    EXPECT_NEAR(f.velocity.y, -0.5f, 1e-5f);
    for (int i = 0; i < 200; ++i)
        island.match->skydiveStep(f, input, {1.0f, 0.0f, 0.0f}, kDt);
    EXPECT_NEAR(f.velocity.x, 22.0f, 1e-4f);
    EXPECT_NEAR(f.velocity.y, -38.0f, 1e-4f);
}

TEST(SkySteps, HeightLooksAheadAndIsMeasuredEveryThirdCall) {
    Island island;
    island.world.physics->addBox({2.0f, 20.0f, 2.0f}, {12.0f, 20.0f, 0.0f}, glm::quat(1, 0, 0, 0), BodyDesc{});
    island.world.physics->step(0.0f);
    tavrok::Fighter& f = island.fighter();
    f.position = {0.0f, 150.0f, 0.0f};
    f.velocity = {0.0f, -20.0f, 0.0f};
    EXPECT_NEAR(island.match->heightAboveGround(f, true), 150.0f, 1e-3f);
    f.velocity = {10.0f, -20.0f, 0.0f}; // at 1.2 s it is over the tower
    EXPECT_NEAR(island.match->heightAboveGround(f, true), 110.0f, 1e-3f);
    f.velocity = {0.0f, -20.0f, 0.0f};
    f.position.y = 120.0f;
    EXPECT_NEAR(island.match->heightAboveGround(f, false), 80.0f, 1e-3f); // the tower's floor, cached
    EXPECT_NEAR(island.match->heightAboveGround(f, false), 80.0f, 1e-3f);
    EXPECT_NEAR(island.match->heightAboveGround(f, false), 120.0f, 1e-3f); // measured again
}

TEST(SkySteps, TheGliderOpensOnceAndHidesOnLanding) {
    Island island;
    island.publish("tavrok/props/glider_classic.glb");
    island.publish("tavrok/weapons/pick_ironbeak.glb");
    tavrok::Fighter& f = island.fighter();
    f.state = tavrok::StateSkydive;
    f.position.y = 90.0f;
    island.match->openGlider(f);
    EXPECT_EQ(f.state, tavrok::StateGlide);
    const entt::entity glider = f.gliderEntity;
    ASSERT_NE(glider, tavrok::kNoEntity);
    EXPECT_TRUE(island.mesh(glider).visible);
    EXPECT_GE(f.gliderGrip, 0.18f);
    EXPECT_GT(f.gliderHeight, 1.0f);
    island.match->placeHeldItems(f);
    EXPECT_TRUE(island.mesh(glider).visible);
    EXPECT_NEAR(island.mesh(glider).modelMatrix[3].y, 90.0f + f.gliderHeight, 1e-4f);
    f.state = tavrok::StateSkydive;
    island.match->openGlider(f);
    EXPECT_EQ(f.gliderEntity, glider);
    f.velocity = {3.0f, -7.0f, 1.0f};
    island.match->land(f);
    EXPECT_EQ(f.state, tavrok::StateOnFoot);
    EXPECT_FLOAT_EQ(f.landTime, 0.45f);
    EXPECT_EQ(f.velocity.y, 0.0f);
    EXPECT_FALSE(island.mesh(glider).visible);
    island.match->placeHeldItems(f);
    EXPECT_FALSE(island.mesh(glider).visible);
}

TEST(HeldItems, TheBookWhileBuildingAndThePickaxeOtherwise) {
    Island island;
    for (const char* relative : {"tavrok/weapons/ar.glb", "tavrok/weapons/pick_default.glb"})
        island.publish(relative);
    tavrok::Fighter& f = island.fighter();
    f.pickaxe = "pick_default";
    f.slots[0] = {1, "ar", 0, 30, 1};
    f.selectedSlot = 0;
    island.animate(1);
    const std::string root = Scene::assetRoot() + "/";
    const struct {
        int building, selected, car, state;
        std::string model;
        bool shown;
    } steps[] = {
        {0, 0, -1, tavrok::StateOnFoot, root + "tavrok/weapons/ar.glb", true},
        {1, 0, -1, tavrok::StateOnFoot, "Tavrok/SchematicBook", true},
        {0, 0, -1, tavrok::StateOnFoot, root + "tavrok/weapons/ar.glb", true},
        {0, -1, -1, tavrok::StateOnFoot, root + "tavrok/weapons/pick_default.glb", true},
        {0, 0, 2, tavrok::StateOnFoot, root + "tavrok/weapons/pick_default.glb", false},
        {0, 0, -1, tavrok::StateGlide, root + "tavrok/weapons/pick_default.glb", false},
    };
    for (const auto& s : steps) {
        f.building = uint8_t(s.building);
        f.selectedSlot = s.selected;
        f.car = s.car;
        f.state = s.state;
        island.match->placeHeldItems(f);
        ASSERT_NE(f.heldEntity, tavrok::kNoEntity);
        EXPECT_EQ(island.mesh(f.heldEntity).model, s.model);
        EXPECT_EQ(island.mesh(f.heldEntity).visible, s.shown) << s.model;
    }
    // The pickaxe sits in the hand's grip frame tilted 55 degrees.
    f.car = -1;
    f.state = tavrok::StateOnFoot;
    f.selectedSlot = -1;
    island.match->placeHeldItems(f);
    const ModelAsset& body = *island.animator().model;
    const FighterSkeleton& skeleton = tavrok::fighterSkeletonFor(body);
    const glm::mat4 hand = island.animator().boneMatrices[size_t(skeleton.hand[1])];
    const glm::mat4 expected = island.scene.registry.get<TransformComponent>(f.modelEntity).matrix() *
                               tavrok::itemHoldFrame(body, skeleton, hand, 1, 0.9599311f, 0.0f);
    EXPECT_LT(maxDifference(island.mesh(f.heldEntity).modelMatrix, expected), 1e-5f);
}

TEST(HeldItems, ItemsAreScaledByKind) {
    Island island;
    tavrok::Fighter& f = island.fighter();
    island.animate(1);
    const struct {
        const char* id;
        float scale;
    } items[] = {{"bandages", 1.6f}, {"grenade", 1.4f}, {"medkit", 1.0f}, {"mini_shield", 1.5f}};
    for (const auto& item : items) {
        const tavrok::ItemDef* def = island.catalog.findItem(item.id);
        ASSERT_NE(def, nullptr) << item.id;
        island.publish(def->model);
        f.slots[1] = {2, item.id, 0, 0, 1};
        f.selectedSlot = 1;
        island.match->placeHeldItems(f);
        const glm::mat4& m = island.mesh(f.heldEntity).modelMatrix;
        EXPECT_NEAR(glm::length(glm::vec3(m[0])), item.scale, 1e-5f) << item.id;
    }
}

TEST(HeldItems, WithoutHandFramesTheWeaponFollowsTheAimAndTheToolSwings) {
    Island island(bodyModel({"middle_01_r"}));
    island.publish("tavrok/weapons/ar.glb");
    island.publish("tavrok/weapons/pick_ironbeak.glb");
    tavrok::Fighter& f = island.fighter();
    f.slots[0] = {1, "ar", 0, 30, 1};
    f.selectedSlot = 0;
    f.yaw = 30.0f;
    f.pitch = 10.0f;
    island.animate(1);
    island.match->placeHeldItems(f);
    const glm::vec3 rest(island.mesh(f.heldEntity).modelMatrix[3]);
    f.muzzleFlash = 0.22f;
    island.match->placeHeldItems(f);
    const glm::vec3 kicked(island.mesh(f.heldEntity).modelMatrix[3]);
    const float yaw = glm::radians(30.0f), pitch = glm::radians(10.0f);
    const glm::vec3 forward(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch));
    EXPECT_NEAR(glm::length(rest - kicked - 0.055f * forward), 0.0f, 1e-5f);

    f.selectedSlot = -1;
    f.bodyYaw = 0.0f;
    f.swingCooldown = 0.25f;
    island.match->placeHeldItems(f);
    const glm::mat4& m = island.mesh(f.heldEntity).modelMatrix;
    const float tilt = std::atan2(m[1].z, m[1].y); // the tool's up axis turned about x
    EXPECT_NEAR(glm::degrees(tilt), 80.0f, 1e-3f);
}

TEST(HeldItems, OneBoxIsTwentyFourVerticesAndThirtySixIndices) {
    ModelAsset model;
    model.boundsMin = glm::vec3(1e9f);
    model.boundsMax = glm::vec3(-1e9f);
    tavrok::appendBoxMesh(model, {1, 0, 0, 1}, 0.3f, {{{-0.1f, 0.0f, 0.2f}, {0.3f, 0.5f, 0.4f}}});
    ASSERT_EQ(model.meshes.size(), 1u);
    ASSERT_EQ(model.meshes[0].parts.size(), 1u);
    const Mesh& mesh = *model.meshes[0].parts[0].mesh;
    EXPECT_EQ(mesh.vertices.size(), 24u);
    EXPECT_EQ(mesh.indices.size(), 36u);
    EXPECT_EQ(model.materials.size(), 1u);
    EXPECT_EQ(model.materials[0].roughness, 0.3f);
    EXPECT_EQ(model.boundsMin, glm::vec3(-0.1f, 0.0f, 0.2f));
    EXPECT_EQ(model.boundsMax, glm::vec3(0.3f, 0.5f, 0.4f));
    EXPECT_EQ(model.triangleCount, 12u);
    // Counter-clockwise seen from outside: every triangle's winding agrees with its normal.
    for (size_t i = 0; i < mesh.indices.size(); i += 3) {
        const MeshVertex& a = mesh.vertices[mesh.indices[i]];
        const glm::vec3 n = glm::cross(mesh.vertices[mesh.indices[i + 1]].position - a.position,
                                       mesh.vertices[mesh.indices[i + 2]].position - a.position);
        EXPECT_GT(glm::dot(n, a.normal), 0.0f);
    }
}

TEST(FighterAnimation, BodyTransformLayersAndPoseWeights) {
    Island island;
    tavrok::Fighter& f = island.fighter();
    f.position = {4.0f, 0.0f, -2.0f};
    f.meshOffsetY = 0.1f;
    f.bodyYaw = 45.0f;
    f.slots[0] = {1, "ar", 0, 30, 1};
    f.selectedSlot = 0;
    island.animate(1);
    const TransformComponent& t = island.scene.registry.get<TransformComponent>(f.modelEntity);
    EXPECT_EQ(t.position, glm::vec3(4.0f, 0.1f, -2.0f));
    EXPECT_EQ(t.rotation, glm::vec3(0.0f, 45.0f, 0.0f));
    EXPECT_NEAR(f.weaponPose, 0.14f, 1e-5f);
    EXPECT_NEAR(f.upperWeight, 1.0f / 6.0f, 1e-5f);
    island.animate(29);
    EXPECT_GT(f.upperWeight, 0.99f);
    EXPECT_EQ(f.weaponPose, 1.0f);
    EXPECT_EQ(f.handPosed, 1);
    const FighterClips& clips = tavrok::fighterClipsFor(*island.animator().model);
    EXPECT_GT(f.baseMixer.weights.at(clips.idleRifle), 0.9f);
    EXPECT_GT(f.upperMixer.weights.at(clips.idleRifle), 0.9f);

    // Firing: the fire clip joins the upper layer, 0.33 s of clip over the 0.22 s after a shot.
    f.muzzleFlash = 0.11f;
    island.animate(1);
    EXPECT_NEAR(f.upperMixer.times.at(clips.fireRifle), 0.165f, 1e-5f);

    // Skydiving: the skydive weight climbs 0.07 per frame and the freefall clip takes over.
    f.state = tavrok::StateSkydive;
    island.animate(5);
    EXPECT_NEAR(f.skydivePose, 0.35f, 1e-5f);
    EXPECT_GT(f.baseMixer.weights.at(clips.freefall), 0.5f);
    EXPECT_NEAR(f.weaponPose, 0.0f, 1e-6f);

    // Eliminated fighter 4 falls with death_b; death_a plays from 1.7 s at 1.6 times the speed.
    f.state = tavrok::StateEliminated;
    f.id = 4;
    f.eliminatedTime = 0.5f;
    island.animate(1);
    EXPECT_EQ(f.deathClip, clips.death[1]);
    EXPECT_EQ(f.baseMixer.times.at(clips.death[1]), 0.5f);
    f.deathClip = -1;
    f.id = 3;
    island.animate(1);
    EXPECT_EQ(f.deathClip, clips.death[0]);
    EXPECT_FLOAT_EQ(f.baseMixer.times.at(clips.death[0]), 0.5f * 1.6f + 1.7f);
}

TEST(FighterAnimation, TheCyclePhaseWrapsAndRunsRepeat) {
    uint64_t hashes[2] = {0, 0};
    for (uint64_t& hash : hashes) {
        Island island(bodyModel(), 2);
        island.match->viewPoint = {0.0f, 1.6f, -3.0f};
        island.match->viewPointValid = 1;
        for (int frame = 0; frame < 90; ++frame) {
            for (int i = 0; i < 2; ++i) {
                tavrok::Fighter& f = island.fighter(i);
                const float a = 0.05f * float(frame);
                f.velocity = {3.0f * std::sin(a + float(i)), 0.0f, -3.0f * std::cos(a)}; // forward and back
                f.bodyYaw = 10.0f * float(i);
                island.match->animateFighter(f, kDt);
                EXPECT_GE(f.cyclePhase, 0.0f);
                EXPECT_LT(f.cyclePhase, 1.0f);
            }
        }
        hash = poseHash(island.animator(0).pose) ^ (poseHash(island.animator(1).pose) << 1);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}
