// The gameplay camera as the game world's placement drives it for its player actor: mode choice by tags and
// requested names, blends between modes, pitch limits, lag, first-person placement, the arm on a real physics
// world, and the view of actors without a gameplay camera.

#include "physics/Physics.h"
#include "render/renderer/Camera.h"
#include "scene/CameraComponents.h"
#include "scene/GameplayComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "sequencer/camera/CameraManager.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

using namespace CameraSystem;

namespace {

/// The game world's player camera: one actor with a gameplay camera, its view angles and the frame's call.
struct PlayerHost {
    Scene scene;
    CameraManager manager;
    entt::entity player = scene.createEntity("Player");
    float viewYaw = 0.0f;
    float viewPitch = 0.0f;
    Camera camera;
    const Physics* world = nullptr;
    entt::entity vehicle = entt::null;

    PlayerHost() {
        scene.registry.emplace<GameplayCameraComponent>(player);
        manager.begin(scene);
    }

    GameplayCameraComponent& component() { return scene.registry.get<GameplayCameraComponent>(player); }

    void frame(float dt, const std::vector<std::string>& tags = {}, glm::vec2 look = {0.0f, 0.0f}) {
        manager.updateGameplayCamera(scene, player, look, dt, viewYaw, viewPitch, world, tags, vehicle, camera);
    }
};

CameraMode customMode(float lag, float rotationLag, float maxLag) {
    CameraMode mode;
    mode.name = "Custom";
    mode.collision = false;
    mode.lag = lag;
    mode.rotationLag = rotationLag;
    mode.maxLag = maxLag;
    return mode;
}

} // namespace

TEST(GameplayCamera, ModesFollowTagsAndBlendTheirSettings) {
    PlayerHost host;
    host.frame(0.016f);
    EXPECT_EQ(host.manager.gameplay.activeName, "ThirdPerson");
    EXPECT_EQ(host.manager.gameplay.blendedMode.armLength, 3.2f);
    EXPECT_EQ(host.camera.fov, 70.0f);

    host.frame(0.075f, {"Aiming"});
    EXPECT_EQ(host.manager.gameplay.activeName, "Aim");
    EXPECT_NEAR(host.manager.gameplay.blendedMode.armLength, 2.275f, 1e-5f);
    EXPECT_NEAR(host.manager.gameplay.blendedMode.fov, 61.0f, 1e-4f);
    EXPECT_NEAR(host.camera.fov, 61.0f, 1e-4f);
    EXPECT_EQ(host.manager.gameplay.blendedMode.maxLag, 1.5f);
    EXPECT_EQ(host.manager.gameplay.blendedMode.tag, "Aiming") << "names and flags switch at once";

    // A change in mid-blend starts from the half-blended values.
    host.scene.registry.emplace<TagsComponent>(host.player).tags = {"InVehicle"};
    host.frame(0.0f, {"Aiming"});
    EXPECT_EQ(host.manager.gameplay.activeName, "Vehicle");
    EXPECT_NEAR(host.manager.gameplay.fromMode.armLength, 2.275f, 1e-5f);
    EXPECT_NEAR(host.manager.gameplay.blendedMode.armLength, 2.275f, 1e-5f);
    EXPECT_EQ(host.manager.gameplay.blendedMode.maxLag, 3.0f);

    host.component().requestedMode = "Aim";
    host.frame(1.0f, {"Aiming"});
    EXPECT_EQ(host.manager.gameplay.activeName, "Aim");
    EXPECT_EQ(host.manager.gameplay.blendedMode.armLength, 1.35f);

    CameraMode instant;
    instant.name = "Instant";
    instant.blendTime = 0.0f;
    instant.armLength = 5.0f;
    instant.tag = "Instant";
    instant.priority = 99;
    host.component().modes = {CameraMode(), instant};
    host.component().requestedMode.clear();
    host.frame(0.016f);
    host.frame(0.0f, {"Instant"});
    EXPECT_EQ(host.manager.gameplay.blendedMode.armLength, 5.0f) << "a blend time of 0 applies at once";
}

TEST(GameplayCamera, PitchStaysWithinTheBlendedLimits) {
    PlayerHost host;
    host.viewPitch = 60.0f;
    host.frame(0.016f);
    EXPECT_EQ(host.viewPitch, 45.0f);
    EXPECT_EQ(host.camera.pitch, 45.0f);

    host.component().requestedMode = "FirstPerson";
    host.frame(1.0f);
    host.viewPitch = 60.0f;
    host.frame(0.016f);
    EXPECT_EQ(host.viewPitch, 60.0f);
    host.viewPitch = 100.0f;
    host.frame(0.016f);
    EXPECT_EQ(host.viewPitch, 85.0f);

    host.frame(0.016f, {}, {10.0f, 100.0f});
    EXPECT_FLOAT_EQ(host.viewYaw, -1.5f);
    EXPECT_FLOAT_EQ(host.viewPitch, 73.0f);
}

TEST(GameplayCamera, LagTrailsTheTargetWithinMaxLagAndTurnsTheShortWay) {
    PlayerHost host;
    host.component().modes = {customMode(1.0f, 5.0f, 1.5f)};
    host.viewYaw = 170.0f;
    host.frame(0.016f);
    EXPECT_EQ(host.manager.gameplay.pivot, glm::vec3(0.0f, 1.55f, 0.0f)) << "the first frame snaps";
    EXPECT_EQ(host.manager.gameplay.yaw, 170.0f);

    host.scene.registry.get<TransformComponent>(host.player).position = {10.0f, 0.0f, 0.0f};
    host.viewYaw = -170.0f;
    host.frame(0.016f);
    const glm::vec3 target(10.0f, 1.55f, 0.0f);
    EXPECT_NEAR(glm::distance(host.manager.gameplay.pivot, target), 1.5f, 1e-4f);
    const float k = 1.0f - std::exp(-5.0f * 0.016f);
    EXPECT_NEAR(host.manager.gameplay.yaw, 170.0f + 20.0f * k, 1e-3f);

    // A vehicle's position takes over the pivot while it lives.
    host.vehicle = host.scene.createEntity("Car");
    host.scene.registry.get<TransformComponent>(host.vehicle).position = {10.0f, 0.0f, 0.5f};
    host.component().modes = {customMode(0.0f, 0.0f, 1.5f)};
    host.frame(0.016f);
    EXPECT_EQ(host.manager.gameplay.pivot, glm::vec3(10.0f, 1.55f, 0.5f));
    host.scene.destroyEntity(host.vehicle);
    host.frame(0.016f);
    EXPECT_EQ(host.manager.gameplay.pivot, target);
}

TEST(GameplayCamera, ShortArmsArePlacedAtTheEye) {
    struct Case {
        float armLength;
        float nearPlane;
        bool eye;
    };
    const Case cases[] = {{0.04f, 0.03f, true}, {0.05f, 0.03f, false}, {0.3f, 0.05f, false}};
    for (const Case& c : cases) {
        PlayerHost host;
        CameraMode mode = customMode(0.0f, 0.0f, 0.0f);
        mode.armLength = c.armLength;
        mode.offset = {0.5f, 0.25f, 0.125f};
        host.component().modes = {mode};
        host.frame(0.016f);
        EXPECT_EQ(host.camera.nearPlane, c.nearPlane) << c.armLength;
        if (c.eye) {
            const glm::vec3 eye = glm::vec3(0.5f, 1.55f + 0.25f, -0.125f);
            EXPECT_NEAR(glm::distance(host.camera.position, eye), 0.0f, 1e-6f);
            EXPECT_EQ(host.manager.gameplay.arm.length, 0.0f);
        } else {
            EXPECT_EQ(host.manager.gameplay.arm.minLength, std::min(c.armLength, 0.35f));
        }
    }
}

TEST(GameplayCamera, TheArmProbesTheWorldOnlyForCollidingModes) {
    Physics world;
    world.addBox({5.0f, 5.0f, 0.5f}, {0.0f, 1.65f, 2.5f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), BodyDesc{});
    world.step(0.0f);
    PlayerHost host;
    host.world = &world;
    CameraMode mode;
    mode.offset = {0.0f, 0.1f, 0.0f};
    mode.armLength = 4.0f;
    host.component().modes = {mode};
    host.frame(0.016f);
    EXPECT_NEAR(host.manager.gameplay.arm.length, 1.75f, 1e-3f);
    EXPECT_NEAR(host.camera.position.z, 1.75f, 1e-3f);

    host.component().modes[0].collision = false;
    host.frame(1.0f);
    EXPECT_NEAR(host.manager.gameplay.arm.length, 4.0f, 1e-4f);
}

TEST(GameplayCamera, ActorsWithoutTheComponentLeaveTheCameraAlone) {
    PlayerHost host;
    host.scene.registry.remove<GameplayCameraComponent>(host.player);
    host.camera.position = {7.0f, 8.0f, 9.0f};
    host.frame(0.016f);
    EXPECT_EQ(host.camera.position, glm::vec3(7.0f, 8.0f, 9.0f));
    EXPECT_EQ(host.manager.gameplay.activeIndex, -1);
}

TEST(CameraFromActor, TakesTheActorsOwnViewOrItsLens) {
    Scene scene;
    Camera camera;
    const entt::entity plain = scene.createEntity("Plain");
    ASSERT_TRUE(cameraFromActor(scene, plain, camera));
    EXPECT_FLOAT_EQ(camera.yaw, -180.0f) << "zero rotation looks along +Z";
    EXPECT_FLOAT_EQ(camera.pitch, 0.0f);
    EXPECT_FLOAT_EQ(camera.roll, 0.0f);
    EXPECT_EQ(camera.fov, 70.0f);
    EXPECT_EQ(camera.farPlane, 5000.0f);

    auto& transform = scene.registry.get<TransformComponent>(plain);
    struct Case {
        glm::vec3 rotation;
        float yaw;
        float pitch;
        float roll;
    };
    const Case cases[] = {{{30.0f, 0.0f, 0.0f}, -180.0f, -30.0f, 0.0f},
                          {{0.0f, 90.0f, 0.0f}, -90.0f, 0.0f, 0.0f},
                          {{0.0f, 0.0f, 20.0f}, -180.0f, 0.0f, 20.0f},
                          {{0.0f, -45.0f, 0.0f}, 135.0f, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        transform.rotation = c.rotation;
        ASSERT_TRUE(cameraFromActor(scene, plain, camera));
        EXPECT_NEAR(camera.yaw, c.yaw, 1e-3f) << c.rotation.x << " " << c.rotation.y << " " << c.rotation.z;
        EXPECT_NEAR(camera.pitch, c.pitch, 1e-3f) << c.rotation.x << " " << c.rotation.y << " " << c.rotation.z;
        EXPECT_NEAR(camera.roll, c.roll, 1e-3f) << c.rotation.x << " " << c.rotation.y << " " << c.rotation.z;
    }
    transform.position = {1.0f, 2.0f, 3.0f};
    scene.registry.emplace<CharacterComponent>(plain);
    ASSERT_TRUE(cameraFromActor(scene, plain, camera));
    EXPECT_NEAR(camera.position.y, 2.0f + 1.62f, 1e-6f);

    auto& lens = scene.registry.emplace<CameraComponent>(plain);
    lens.fov = 500.0f;
    lens.nearPlane = 0.0f;
    lens.farPlane = 0.0f;
    lens.orthoSize = 0.0f;
    ASSERT_TRUE(cameraFromActor(scene, plain, camera));
    EXPECT_EQ(camera.position.y, 2.0f) << "a camera component takes no eye height";
    EXPECT_EQ(camera.fov, 170.0f);
    EXPECT_EQ(camera.nearPlane, 0.001f);
    EXPECT_NEAR(camera.farPlane, 0.101f, 1e-6f);
    EXPECT_EQ(camera.orthoHalfHeight, 0.01f);

    const entt::entity cine = scene.createEntity("Cine");
    scene.registry.emplace<CineCameraComponent>(cine).focalLength = 35.0f;
    ASSERT_TRUE(cameraFromActor(scene, cine, camera));
    EXPECT_NEAR(camera.fov, 32.3f, 0.05f);

    scene.registry.remove<TransformComponent>(cine);
    camera.fov = 12.0f;
    EXPECT_FALSE(cameraFromActor(scene, cine, camera));
    scene.destroyEntity(plain);
    EXPECT_FALSE(cameraFromActor(scene, plain, camera));
    EXPECT_FALSE(cameraFromActor(scene, entt::null, camera));
    EXPECT_EQ(camera.fov, 12.0f);
}
