// The camera system's shared vocabulary: blend curves, curve and kind names, view blends, view offsets and the
// rule that picks a gameplay camera mode.

#include "sequencer/camera/CameraView.h"
#include "render/renderer/Camera.h"
#include "sequencer/camera/CameraModes.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

using namespace CameraSystem;

namespace {

constexpr BlendCurve kCurves[] = {BlendCurve::Linear, BlendCurve::EaseIn, BlendCurve::EaseOut, BlendCurve::EaseInOut,
                                  BlendCurve::Cubic};

} // namespace

TEST(BlendCurves, ValuesAtTheTablePointsAndClampedOutside) {
    struct Case {
        BlendCurve curve;
        float t;
        float value;
    };
    const Case cases[] = {{BlendCurve::Linear, 0.5f, 0.5f},         {BlendCurve::EaseIn, 0.5f, 0.25f},
                          {BlendCurve::EaseOut, 0.5f, 0.75f},       {BlendCurve::EaseInOut, 0.5f, 0.5f},
                          {BlendCurve::Cubic, 0.5f, 0.5f},          {BlendCurve::Cubic, 0.25f, 0.0625f},
                          {BlendCurve::Cubic, 0.75f, 0.9375f},      {BlendCurve::EaseIn, 0.2f, 0.04f},
                          {BlendCurve::EaseInOut, 0.25f, 0.15625f}, {BlendCurve(17), 0.3f, 0.3f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(evaluateBlendCurve(c.curve, c.t), c.value, 1e-6f) << blendCurveName(c.curve) << " at " << c.t;
    }
    for (BlendCurve curve : kCurves) {
        EXPECT_EQ(evaluateBlendCurve(curve, -1.0f), 0.0f) << blendCurveName(curve);
        EXPECT_EQ(evaluateBlendCurve(curve, 2.0f), 1.0f) << blendCurveName(curve);
        EXPECT_NEAR(evaluateBlendCurve(curve, 1.0f), 1.0f, 1e-6f) << blendCurveName(curve);
    }
}

TEST(BlendCurves, NamesParseLooselyAndKindsExactly) {
    struct Case {
        const char* text;
        bool parses;
        BlendCurve curve;
    };
    const Case cases[] = {{"ease-out", true, BlendCurve::EaseOut},      {"ease_in_out", true, BlendCurve::EaseInOut},
                          {"Ease In Out", true, BlendCurve::EaseInOut}, {"EASEINOUT", true, BlendCurve::EaseInOut},
                          {"linear", true, BlendCurve::Linear},         {"Cubic", true, BlendCurve::Cubic},
                          {"bounce", false, BlendCurve::Cubic},         {"", false, BlendCurve::Cubic}};
    for (const Case& c : cases) {
        BlendCurve out = BlendCurve::Cubic;
        EXPECT_EQ(parseBlendCurve(c.text, out), c.parses) << c.text;
        EXPECT_EQ(out, c.curve) << c.text;
    }
    EXPECT_STREQ(blendCurveName(BlendCurve::EaseInOut), "EaseInOut");
    EXPECT_STREQ(blendCurveName(BlendCurve(5)), "?");
    EXPECT_STREQ(blendCurveName(BlendCurve(-1)), "?");

    CameraModeKind kind = CameraModeKind::Vehicle;
    EXPECT_TRUE(parseCameraModeKind("Aim", kind));
    EXPECT_EQ(kind, CameraModeKind::Aim);
    EXPECT_FALSE(parseCameraModeKind("aim", kind));
    EXPECT_EQ(kind, CameraModeKind::Aim);
    EXPECT_STREQ(cameraModeKindName(CameraModeKind::FirstPerson), "FirstPerson");
    EXPECT_STREQ(cameraModeKindName(CameraModeKind(4)), "?");
}

TEST(ViewBlend, YawAndRollTakeTheShortWayAndAreNotWrapped) {
    ViewPose from;
    from.position = {0.0f, 0.0f, 0.0f};
    from.yaw = 350.0f;
    from.roll = -170.0f;
    from.pitch = 10.0f;
    from.fov = 60.0f;
    ViewPose to;
    to.position = {2.0f, 4.0f, -6.0f};
    to.yaw = 10.0f;
    to.roll = 170.0f;
    to.pitch = 30.0f;
    to.fov = 90.0f;
    const ViewPose half = blendViews(from, to, 0.5f);
    EXPECT_FLOAT_EQ(half.yaw, 360.0f);
    EXPECT_FLOAT_EQ(half.roll, -180.0f);
    EXPECT_FLOAT_EQ(half.pitch, 20.0f);
    EXPECT_FLOAT_EQ(half.fov, 75.0f);
    EXPECT_EQ(half.position, glm::vec3(1.0f, 2.0f, -3.0f));
    EXPECT_FLOAT_EQ(blendViews(from, to, 1.0f).yaw, 370.0f);
    EXPECT_FLOAT_EQ(blendViews(to, from, 0.25f).yaw, 5.0f);
}

TEST(ViewOffset, MovesAlongTheCameraAxesAndClampsAngles) {
    Camera camera;
    camera.position = {1.0f, 2.0f, 3.0f};
    camera.yaw = 90.0f; // looks toward -X: right is -Z
    camera.pitch = 0.0f;
    camera.fov = 60.0f;
    ViewOffset offset;
    offset.x = 1.0f;
    offset.y = 2.0f;
    offset.z = 3.0f;
    offset.applyTo(camera);
    EXPECT_NEAR(camera.position.x, 1.0f - 3.0f, 1e-5f);
    EXPECT_NEAR(camera.position.y, 2.0f + 2.0f, 1e-5f);
    EXPECT_NEAR(camera.position.z, 3.0f - 1.0f, 1e-5f);

    ViewOffset turn;
    turn.pitch = 200.0f;
    turn.fov = 500.0f;
    turn.yaw = 400.0f;
    turn.applyTo(camera);
    EXPECT_EQ(camera.pitch, 89.5f);
    EXPECT_EQ(camera.fov, 170.0f);
    EXPECT_EQ(camera.yaw, 490.0f);
    (turn * -2.0f).applyTo(camera);
    EXPECT_EQ(camera.pitch, -89.5f);
    EXPECT_EQ(camera.fov, 5.0f);

    Camera ortho;
    ortho.orthographic = true;
    ortho.fov = 60.0f;
    turn.applyTo(ortho);
    EXPECT_EQ(ortho.fov, 60.0f);
}

TEST(ViewOffset, ForwardVectorTurnsMinusZByPitchThenYaw) {
    for (float yaw : {0.0f, 37.0f, -120.0f, 200.0f}) {
        for (float pitch : {0.0f, 25.0f, -60.0f}) {
            const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), glm::radians(yaw), glm::vec3(0.0f, 1.0f, 0.0f)) *
                                   glm::rotate(glm::mat4(1.0f), glm::radians(pitch), glm::vec3(1.0f, 0.0f, 0.0f));
            const glm::vec3 expected(turn * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f));
            EXPECT_NEAR(glm::distance(forwardVector(yaw, pitch), expected), 0.0f, 1e-5f) << yaw << " " << pitch;
            const glm::vec3 right(turn * glm::vec4(1.0f, 0.0f, 0.0f, 0.0f));
            EXPECT_NEAR(glm::distance(rightVector(yaw), right), 0.0f, 1e-5f) << yaw;
        }
    }
    EXPECT_NEAR(glm::distance(forwardVector(90.0f, 0.0f), glm::vec3(-1.0f, 0.0f, 0.0f)), 0.0f, 1e-6f);
}

TEST(ModeRule, RequestedNameThenTagsByPriorityThenFallback) {
    auto mode = [](const char* name, const char* tag, int priority) {
        CameraMode m;
        m.name = name;
        m.tag = tag;
        m.priority = priority;
        return m;
    };
    const std::vector<CameraMode> modes = {mode("Free", "", 0), mode("AimA", "Aiming", 10), mode("AimB", "Aiming", 10),
                                           mode("Car", "InVehicle", 30), mode("Free", "", 5)};
    struct Case {
        std::vector<std::string> tags;
        const char* requested;
        int index;
    };
    const Case cases[] = {{{}, "", 0},
                          {{"Aiming"}, "", 1},
                          {{"Aiming", "InVehicle"}, "", 3},
                          {{"Aiming", "InVehicle"}, "AimB", 2},
                          {{"Aiming"}, "NoSuchMode", 1},
                          {{"aiming"}, "", 0},
                          {{}, "Free", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(selectModeRule(modes, c.tags, c.requested), c.index) << c.requested;
    }
    const std::vector<CameraMode> allTagged = {mode("A", "X", 0), mode("B", "Y", 0)};
    EXPECT_EQ(selectModeRule(allTagged, {"Z"}, ""), 0);
    EXPECT_EQ(selectModeRule({}, {"X"}, "A"), -1);

    const std::vector<CameraMode> builtIn = defaultCameraModes();
    EXPECT_EQ(builtIn[std::size_t(selectModeRule(builtIn, {}, ""))].name, "ThirdPerson");
    EXPECT_EQ(builtIn[std::size_t(selectModeRule(builtIn, {"Aiming", "InVehicle"}, ""))].name, "Vehicle");
    EXPECT_EQ(builtIn[std::size_t(selectModeRule(builtIn, {"Aiming", "InVehicle"}, "Aim"))].name, "Aim");
}
