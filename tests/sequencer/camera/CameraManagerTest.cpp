// The camera manager's frame as the game world drives it: a host places the camera for the viewed entity afresh
// every frame, raises the cut flag when that entity changes, and hands the camera to `update`.

#include "sequencer/camera/CameraManager.h"
#include "ChildProcess.h"
#include "render/renderer/Camera.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace CameraSystem;

namespace {

/// The game world's part: one scene, two viewpoints, and the frame's camera placement and camera tick.
struct ViewHost {
    Scene scene;
    CameraManager manager;
    entt::entity a = scene.createEntity("A");
    entt::entity b = scene.createEntity("B");
    entt::entity previous = entt::null;
    Camera camera;
    bool cut = false;

    ViewHost() {
        scene.registry.get<TransformComponent>(a).position = {0.0f, 0.0f, 0.0f};
        scene.registry.get<TransformComponent>(b).position = {10.0f, 0.0f, 0.0f};
        manager.begin(scene);
    }

    /// Places the camera at the entity's position with yaw 0 (A) or 90 (B), then runs the manager.
    void frame(entt::entity view, float dt) {
        camera = Camera();
        camera.position = scene.registry.get<TransformComponent>(view).position;
        camera.yaw = view == a ? 0.0f : 90.0f;
        camera.fov = view == a ? 60.0f : 90.0f;
        cut = view != previous;
        previous = view;
        manager.update(scene, camera, view, cut, dt);
    }
};

} // namespace

TEST(CameraManager, AChangeOfViewBlendsWhenArmedAndCutsOtherwise) {
    ViewHost host;
    host.frame(host.a, 0.1f);
    host.frame(host.b, 0.1f);
    EXPECT_FALSE(host.manager.blending);
    EXPECT_EQ(host.camera.position.x, 10.0f) << "no blend armed: a cut";
    EXPECT_TRUE(host.cut);

    host.manager.blendNext(1.0f, BlendCurve::Linear);
    for (int i = 0; i < 30; ++i) {
        host.frame(host.b, 0.1f); // the armed blend waits for a change of view entity
    }
    EXPECT_FALSE(host.manager.blending);
    EXPECT_EQ(host.manager.pendingBlendTime, 1.0f);

    host.frame(host.a, 0.25f);
    EXPECT_TRUE(host.manager.blending);
    EXPECT_FALSE(host.cut);
    EXPECT_NEAR(host.camera.position.x, 7.5f, 1e-5f);
    EXPECT_NEAR(host.camera.yaw, 67.5f, 1e-4f);
    EXPECT_NEAR(host.camera.fov, 82.5f, 1e-4f);
    EXPECT_EQ(host.manager.pendingBlendTime, 0.0f);
    host.frame(host.a, 0.5f);
    EXPECT_NEAR(host.camera.position.x, 2.5f, 1e-5f);
    EXPECT_FALSE(host.cut);
    host.frame(host.a, 0.25f);
    EXPECT_FALSE(host.manager.blending);
    EXPECT_NEAR(host.camera.position.x, 0.0f, 1e-5f);
    host.frame(host.a, 0.25f);
    EXPECT_EQ(host.camera.position.x, 0.0f);
}

TEST(CameraManager, ASecondChangeRestartsFromTheLastSteadyPoseOrCuts) {
    ViewHost host;
    host.frame(host.a, 0.1f);
    host.manager.blendNext(1.0f, BlendCurve::Linear);
    host.frame(host.b, 0.5f);
    EXPECT_NEAR(host.camera.position.x, 5.0f, 1e-5f);

    host.manager.blendNext(2.0f, BlendCurve::Linear);
    host.frame(host.a, 1.0f);
    EXPECT_TRUE(host.manager.blending);
    EXPECT_NEAR(host.manager.blendFrom.position.x, 5.0f, 1e-5f);
    EXPECT_NEAR(host.camera.position.x, 2.5f, 1e-5f);

    host.frame(host.b, 0.1f); // nothing armed: the running blend is abandoned
    EXPECT_FALSE(host.manager.blending);
    EXPECT_EQ(host.camera.position.x, 10.0f);
}

TEST(CameraManager, ShortPendingBlendsCutAndViewTargetsFollowTheScene) {
    ViewHost host;
    host.frame(host.a, 0.1f);
    host.manager.blendNext(0.0001f, BlendCurve::Linear);
    host.frame(host.b, 0.1f);
    EXPECT_FALSE(host.manager.blending);

    host.manager.setViewTarget(host.b, 2.0f, BlendCurve::Cubic);
    EXPECT_EQ(host.manager.viewTarget(), host.b);
    EXPECT_EQ(host.manager.pendingBlendTime, 2.0f);
    host.manager.pendingBlendTime = 0.0f;
    host.manager.setViewTarget(host.b, 3.0f, BlendCurve::Linear); // already targeted: nothing armed
    EXPECT_EQ(host.manager.pendingBlendTime, 0.0f);
    EXPECT_EQ(host.manager.pendingBlendCurve, BlendCurve::Cubic);
    host.manager.setViewTarget(host.a, -4.0f, BlendCurve::Linear);
    EXPECT_EQ(host.manager.pendingBlendTime, 0.0f);

    host.scene.destroyEntity(host.a);
    EXPECT_EQ(host.manager.viewTarget(), entt::null);
    host.manager.setViewTarget(host.b, 0.0f, BlendCurve::Linear);
    host.manager.reset();
    EXPECT_EQ(host.manager.viewTarget(), entt::null) << "no scene outside play";
}

TEST(CameraManager, ResetClearsPlayStateButKeepsIdsRising) {
    ViewHost host;
    host.frame(host.a, 0.1f);
    host.manager.blendNext(1.0f, BlendCurve::Linear);
    host.frame(host.b, 0.1f);
    CameraShake shake;
    const std::int32_t first = host.manager.playShake(shake, 1.0f);
    host.manager.blendNext(0.5f, BlendCurve::EaseIn);
    host.manager.reset();
    EXPECT_FALSE(host.manager.blending);
    EXPECT_FALSE(host.manager.hasLastView);
    EXPECT_FALSE(host.manager.hasLastViewPose);
    EXPECT_TRUE(host.manager.shakes.empty());
    EXPECT_EQ(host.manager.scene, nullptr);
    EXPECT_EQ(host.manager.pendingBlendCurve, BlendCurve::EaseIn);
    EXPECT_EQ(host.manager.blendFrom.fov, 60.0f);
    EXPECT_TRUE(host.scene.registry.storage<PostProcessComponent>().empty())
        << "a play without modifiers adds no environment to the level";

    host.manager.begin(host.scene);
    EXPECT_EQ(host.manager.playShake(shake, 1.0f), first + 1);
    host.manager.blendNext(1.0f, BlendCurve::Linear);
    host.frame(host.b, 0.1f); // the first update after a reset drops the armed blend
    EXPECT_EQ(host.manager.pendingBlendTime, 0.0f);
}

namespace {

/// A fixed run of the manager with a view blend, shakes of the three patterns and a modifier, as 32-bit words of
/// the final camera and post-process values.
std::string scriptedCameraRun() {
    ViewHost host;
    CameraShake noise;
    noise.duration = 0.0f;
    noise.locationAmplitude = {0.2f, 0.1f, 0.3f};
    noise.fovAmplitude = 2.0f;
    CameraShake wave = noise;
    wave.pattern = ShakePattern::Wave;
    CameraShake keyed;
    keyed.pattern = ShakePattern::Sequence;
    keyed.keys = {{0.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f},
                  {2.0f, {1.0f, 0.5f, 0.0f}, {3.0f, 1.0f, 0.0f}, 4.0f}};
    keyed.duration = 0.0f;
    CameraModifier modifier;
    modifier.name = "Hit";
    modifier.blendIn = 0.3f;
    modifier.offset.roll = 5.0f;
    modifier.settings["Exposure"] = glm::vec3(2.5f, 0.0f, 0.0f);
    host.manager.playShake(noise, 0.7f);
    host.manager.playShake(wave, 1.3f);
    host.manager.playShakeAt(keyed, {3.0f, 0.0f, 0.0f}, 1.0f, 20.0f, 2.0f, 1.0f, entt::null);
    host.manager.addModifier(modifier);
    host.frame(host.a, 1.0f / 60.0f);
    host.manager.blendNext(0.8f, BlendCurve::Cubic);
    std::ostringstream words;
    for (int i = 0; i < 120; ++i) {
        host.frame(i < 40 ? host.a : host.b, 1.0f / 60.0f);
        const float values[] = {
            host.camera.position.x, host.camera.position.y, host.camera.position.z, host.camera.yaw,
            host.camera.pitch,      host.camera.roll,       host.camera.fov,        host.scene.postProcess().exposure};
        for (float value : values) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            words << std::hex << bits << ' ';
        }
    }
    return words.str();
}

} // namespace

TEST(CameraManager, TheSameCallsGiveBitIdenticalCamerasInAnotherProcess) {
    const std::string ours = scriptedCameraRun();
    if (const char* out = std::getenv("KELMOR_CAMERA_RUN_OUT")) {
        std::ofstream(out) << ours;
        return;
    }
    const std::string dir = KELMOR_TEST_BINARY_DIR;
    const std::string outPath = dir + "/camera_run_child.txt";
    std::remove(outPath.c_str());
    setenv("KELMOR_CAMERA_RUN_OUT", outPath.c_str(), 1);
    const pid_t child = ChildProcess::start(
        "/proc/self/exe", {"--gtest_filter=CameraManager.TheSameCallsGiveBitIdenticalCamerasInAnotherProcess"},
        dir + "/camera_run_child.out", dir + "/camera_run_child.err");
    unsetenv("KELMOR_CAMERA_RUN_OUT");
    ASSERT_GT(child, 0);
    const int status = ChildProcess::wait(child, std::chrono::seconds(60));
    ASSERT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(outPath);
    std::stringstream theirs;
    theirs << in.rdbuf();
    EXPECT_EQ(theirs.str(), ours);
    EXPECT_GT(ours.size(), 1000u);
}
