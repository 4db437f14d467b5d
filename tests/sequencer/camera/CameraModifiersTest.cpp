// Post-process and view modifiers through the manager's frame: weights, stacking by priority, the settings table
// with its clamps, fading back, and the exact restore at the end of play.

#include "render/renderer/Camera.h"
#include "scene/Scene.h"
#include "sequencer/camera/CameraManager.h"

#include <gtest/gtest.h>

using namespace CameraSystem;

namespace {

struct ModifierHost {
    Scene scene;
    CameraManager manager;
    Camera camera;
    bool cut = false;

    ModifierHost() { manager.begin(scene); }

    PostProcessComponent& post() { return scene.postProcess(); }

    void frame(float dt) {
        camera = Camera();
        manager.update(scene, camera, entt::null, cut, dt);
    }
};

CameraModifier modifier(const char* name, int priority, float blendIn, float blendOut,
                        std::map<std::string, glm::vec3> settings) {
    CameraModifier m;
    m.name = name;
    m.priority = priority;
    m.blendIn = blendIn;
    m.blendOut = blendOut;
    m.settings = std::move(settings);
    return m;
}

glm::vec3 scalar(float value) {
    return {value, 0.0f, 0.0f};
}

} // namespace

TEST(Modifiers, WeightsRiseOverTheBlendInAndDriveTheSetting) {
    ModifierHost host;
    host.post().exposure = 1.0f;
    host.manager.addModifier(modifier("Flash", 0, 0.5f, 0.5f, {{"Exposure", scalar(3.0f)}}));
    EXPECT_EQ(host.manager.modifiers[0].weight, 0.0f);
    host.frame(0.25f);
    EXPECT_EQ(host.manager.modifiers[0].weight, 0.5f);
    EXPECT_EQ(host.post().exposure, 2.0f);
    host.frame(0.25f);
    EXPECT_EQ(host.manager.modifiers[0].weight, 1.0f);
    EXPECT_EQ(host.post().exposure, 3.0f);

    host.manager.addModifier(modifier("Now", 0, 0.0f, 0.0f, {}));
    EXPECT_EQ(host.manager.findModifier("Now")->weight, 1.0f);
}

TEST(Modifiers, HigherPrioritiesStackOnTheLowerOnes) {
    ModifierHost host;
    host.post().saturation = 1.0f;
    host.manager.addModifier(modifier("Half", 10, 0.0f, 0.0f, {{"Saturation", scalar(2.0f)}}));
    host.manager.addModifier(modifier("Grey", 0, 0.0f, 0.0f, {{"Saturation", scalar(0.0f)}}));
    host.manager.addModifier(modifier("Late", 10, 0.0f, 0.0f, {}));
    ASSERT_EQ(host.manager.modifiers.size(), 3u);
    EXPECT_EQ(host.manager.modifiers[0].name, "Grey");
    EXPECT_EQ(host.manager.modifiers[1].name, "Half");
    EXPECT_EQ(host.manager.modifiers[2].name, "Late") << "equal priorities keep their order";
    host.manager.modifiers[1].weight = 0.5f;
    host.manager.modifiers[1].blendIn = 100.0f; // holds near 0.5 for the frame
    host.frame(0.0f);
    EXPECT_FLOAT_EQ(host.post().saturation, 1.0f);
}

TEST(Modifiers, SettingsClampWhenWrittenAndUnknownNamesDoNothing) {
    ModifierHost host;
    host.post().vignette = 0.22f;
    const PostProcessComponent before = host.post();
    host.manager.addModifier(modifier("Wild", 0, 0.0f, 0.0f,
                                      {{"Vignette", scalar(3.0f)},
                                       {"MotionBlur", scalar(1.5f)},
                                       {"Temperature", scalar(25000.0f)},
                                       {"Exposure", scalar(-1.0f)},
                                       {"exposure", scalar(9.0f)},
                                       {"Sharpness", scalar(9.0f)},
                                       {"SceneColorTint", glm::vec3(-1.0f, 0.5f, 2.0f)}}));
    host.frame(0.016f);
    EXPECT_EQ(host.post().vignette, 2.0f);
    EXPECT_EQ(host.post().motionBlur, 1.0f);
    EXPECT_EQ(host.post().temperature, 20000.0f);
    EXPECT_EQ(host.post().exposure, 0.0f);
    EXPECT_EQ(host.post().sceneColorTint, glm::vec3(0.0f, 0.5f, 2.0f));
    EXPECT_EQ(host.manager.savedSettings.size(), 5u);
    EXPECT_EQ(host.manager.savedSettings.count("exposure"), 0u);

    struct Case {
        const char* name;
        float PostProcessComponent::*field;
        float value;
        float written;
    };
    const Case cases[] = {{"Saturation", &PostProcessComponent::saturation, -2.0f, 0.0f},
                          {"Contrast", &PostProcessComponent::contrast, 1.5f, 1.5f},
                          {"Gain", &PostProcessComponent::gain, -0.5f, 0.0f},
                          {"Bloom", &PostProcessComponent::bloomIntensity, 4.0f, 4.0f},
                          {"Temperature", &PostProcessComponent::temperature, 500.0f, 1000.0f},
                          {"ChromaticAberration", &PostProcessComponent::chromaticAberration, 0.3f, 0.3f},
                          {"FilmGrain", &PostProcessComponent::filmGrain, -1.0f, 0.0f}};
    PostProcessComponent post;
    for (const Case& c : cases) {
        ASSERT_TRUE(setPostProcessSetting(post, c.name, scalar(c.value))) << c.name;
        EXPECT_EQ(post.*c.field, c.written) << c.name;
        glm::vec3 read;
        ASSERT_TRUE(getPostProcessSetting(post, c.name, read));
        EXPECT_EQ(read, scalar(c.written));
    }
    glm::vec3 untouched(7.0f);
    EXPECT_FALSE(getPostProcessSetting(post, "exposure", untouched));
    EXPECT_FALSE(setPostProcessSetting(post, "Tint", scalar(1.0f)));
    EXPECT_EQ(untouched, glm::vec3(7.0f));
    EXPECT_EQ(postProcessSettingNames().size(), 11u);
    EXPECT_EQ(postProcessSettingNames().front(), "Exposure");
    EXPECT_EQ(postProcessSettingNames().back(), "SceneColorTint");

    host.manager.reset();
    EXPECT_EQ(host.post().vignette, before.vignette);
    EXPECT_EQ(host.post().exposure, before.exposure);
}

TEST(Modifiers, RemovalFadesBackToTheSavedValueAndForgetsIt) {
    ModifierHost host;
    host.post().exposure = 1.0f;
    host.manager.addModifier(modifier("Flash", 0, 0.0f, 0.5f, {{"Exposure", scalar(3.0f)}}));
    host.frame(0.1f);
    EXPECT_EQ(host.post().exposure, 3.0f);
    EXPECT_TRUE(host.manager.removeModifier("Flash", false));
    EXPECT_EQ(host.manager.findModifier("Flash"), nullptr) << "a fading modifier is not found";
    host.frame(0.25f);
    EXPECT_EQ(host.post().exposure, 2.0f);
    host.manager.addModifier(modifier("Flash", 0, 1.0f, 0.5f, {{"Exposure", scalar(3.0f)}}));
    EXPECT_EQ(host.manager.modifiers[0].weight, 0.5f) << "taking over keeps the weight";
    EXPECT_FALSE(host.manager.modifiers[0].stopping);
    host.frame(0.25f);
    EXPECT_EQ(host.post().exposure, 2.5f);
    EXPECT_TRUE(host.manager.removeModifier("Flash", false));
    host.frame(0.125f);
    EXPECT_EQ(host.post().exposure, 2.0f);
    ASSERT_EQ(host.manager.modifiers.size(), 1u);
    host.frame(0.25f);
    EXPECT_EQ(host.post().exposure, 1.0f) << "the saved value is written as the modifier leaves";
    EXPECT_TRUE(host.manager.modifiers.empty());
    EXPECT_EQ(host.manager.savedSettings.size(), 1u);
    host.post().exposure = 4.0f; // another change in between
    host.frame(0.25f);
    EXPECT_EQ(host.post().exposure, 1.0f) << "written once more, then forgotten";
    EXPECT_TRUE(host.manager.savedSettings.empty());
    host.post().exposure = 4.0f;
    host.frame(0.25f);
    EXPECT_EQ(host.post().exposure, 4.0f);
    EXPECT_FALSE(host.manager.removeModifier("Flash", false));
}

TEST(Modifiers, ImmediateRemovalAndResetRestoreExactly) {
    ModifierHost host;
    host.post().exposure = 1.1f;
    host.post().saturation = 0.9f;
    const PostProcessComponent before = host.post();
    host.manager.addModifier(modifier("A", 0, 0.0f, 2.0f, {{"Exposure", scalar(2.0f)}}));
    host.manager.addModifier(modifier("B", 5, 0.0f, 2.0f, {{"Saturation", scalar(1.0f)}}));
    host.frame(0.016f);
    EXPECT_EQ(host.post().exposure, 2.0f);
    EXPECT_EQ(host.post().saturation, 1.0f);

    EXPECT_TRUE(host.manager.removeModifier("B", true));
    EXPECT_EQ(host.manager.modifiers[1].weight, 0.0f);
    host.frame(0.016f);
    EXPECT_EQ(host.post().saturation, before.saturation);
    EXPECT_EQ(host.manager.modifiers.size(), 1u);

    host.manager.reset();
    EXPECT_EQ(host.post().exposure, before.exposure);
    EXPECT_EQ(host.post().saturation, before.saturation);
    EXPECT_TRUE(host.manager.modifiers.empty());
    EXPECT_TRUE(host.manager.savedSettings.empty());
}

TEST(Modifiers, OffsetsAddWithTheirWeightAndShakesOnTop) {
    ModifierHost host;
    CameraModifier tilt = modifier("Tilt", 0, 1.0f, 0.0f, {});
    tilt.offset.roll = 10.0f;
    tilt.offset.fov = -20.0f;
    host.manager.addModifier(tilt);
    host.frame(0.5f);
    EXPECT_FLOAT_EQ(host.camera.roll, 5.0f);
    EXPECT_FLOAT_EQ(host.camera.fov, 50.0f);
    EXPECT_EQ(host.manager.lastView.roll, 0.0f) << "offsets never enter the steady view";
}
