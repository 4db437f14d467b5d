#include "render/renderer/GraphicsSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

/// Sets environment variables for one scope and removes them afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            names_.emplace_back(name);
            setenv(name, value, 1);
        }
    }
    ~ScopedEnvironment() {
        for (const std::string& name : names_) {
            unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::string> names_;
};

TEST(GraphicsSettingsTest, PresetsAndNames) {
    for (int preset : {5, -1, 9}) {
        EXPECT_STREQ(GraphicsSettings::qualityName(preset), "Custom") << preset;
    }
    EXPECT_STREQ(GraphicsSettings::qualityName(0), "Performance Mode");
    EXPECT_STREQ(GraphicsSettings::qualityName(4), "Epic");

    GraphicsSettings defaults;
    defaults.occlusion = false;
    EXPECT_EQ(GraphicsSettings::forQuality(9), defaults);
    EXPECT_EQ(GraphicsSettings::forQuality(-3), defaults);

    const GraphicsSettings performance = GraphicsSettings::forQuality(0);
    EXPECT_EQ(performance.shadowQuality, 0);
    EXPECT_EQ(performance.upscaler, 2);
    EXPECT_EQ(performance.screenPercentage, 67.0f);
    EXPECT_EQ(performance.textureBudgetMB, 512);
    EXPECT_FALSE(performance.motionBlur);
    EXPECT_EQ(performance.viewDistance, 0.6f);
    EXPECT_EQ(GraphicsSettings::forQuality(1).screenPercentage, 77.0f);
    EXPECT_EQ(GraphicsSettings::forQuality(3).giMethod, 1);

    // Preset 5 differs from Epic only in the GI method and no ray tracing.
    GraphicsSettings epic = GraphicsSettings::forQuality(4);
    EXPECT_TRUE(epic.rtGI && epic.rtReflections);
    EXPECT_EQ(epic.giMethod, 4);
    epic.giMethod = 2;
    epic.rtGI = false;
    epic.rtReflections = false;
    EXPECT_EQ(epic, GraphicsSettings::forQuality(5));

    const GraphicsSettings maximum = GraphicsSettings::forScalabilityName("Maximum");
    EXPECT_EQ(maximum.giMethod, 4);
    EXPECT_EQ(maximum.textureBudgetMB, 2560);
    EXPECT_FALSE(maximum.occlusion);
    const GraphicsSettings scalable = GraphicsSettings::forScalabilityName("Scalable");
    EXPECT_EQ(scalable.antiAliasing, 1);
    EXPECT_FALSE(scalable.farShadows);
    EXPECT_EQ(GraphicsSettings::forScalabilityName("scalable"), GraphicsSettings());
}

TEST(GraphicsSettingsTest, WeakGpuFallback) {
    GraphicsSettings epic = GraphicsSettings::forQuality(4);
    epic.brightness = 1.7f;
    epic.outlines = true;
    const GraphicsSettings reduced = GraphicsSettings::weakGpuFallback(epic);
    EXPECT_EQ(reduced.shadowQuality, 1);
    EXPECT_EQ(reduced.antiAliasing, 1);
    EXPECT_EQ(reduced.textureQuality, 1);
    EXPECT_EQ(reduced.viewDistance, 0.8f);
    EXPECT_EQ(reduced.brightness, 1.7f);
    EXPECT_TRUE(reduced.outlines);
    EXPECT_FALSE(reduced.ambientOcclusion || reduced.bloom || reduced.rtGI || reduced.farShadows);
    EXPECT_EQ(reduced.giMethod, 0);
    EXPECT_EQ(reduced.upscaler, 2);
    EXPECT_EQ(reduced.screenPercentage, 77.0f);
    EXPECT_EQ(reduced.textureBudgetMB, 768);

    const GraphicsSettings low = GraphicsSettings::weakGpuFallback(GraphicsSettings::forQuality(0));
    EXPECT_EQ(low.shadowQuality, 0);
    EXPECT_EQ(low.viewDistance, 0.6f);
}

TEST(GraphicsSettingsTest, EnvironmentOverrides) {
    const GraphicsSettings base;
    struct Case {
        const char* name;
        const char* value;
        std::function<bool(const GraphicsSettings&)> check;
    };
    const Case cases[] = {
        {"KELMOR_MOTION_VECTORS", "Off", [](const GraphicsSettings& s) { return s.motionVectors; }},
        {"KELMOR_MOTION_VECTORS", "OFF", [](const GraphicsSettings& s) { return !s.motionVectors; }},
        {"KELMOR_OCCLUSION", "", [](const GraphicsSettings& s) { return s.occlusion; }},
        {"KELMOR_SCREEN_PERCENTAGE", "20", [](const GraphicsSettings& s) { return s.screenPercentage == 33.0f; }},
        {"KELMOR_SCREEN_PERCENTAGE", "250", [](const GraphicsSettings& s) { return s.screenPercentage == 100.0f; }},
        {"KELMOR_SCREEN_PERCENTAGE", "abc", [](const GraphicsSettings& s) { return s.screenPercentage == 33.0f; }},
        {"KELMOR_SCREEN_PERCENTAGE", "", [](const GraphicsSettings& s) { return s.screenPercentage == 100.0f; }},
        {"KELMOR_SCREEN_PERCENTAGE", " 50.5x", [](const GraphicsSettings& s) { return s.screenPercentage == 50.5f; }},
        {"KELMOR_SCREEN_PERCENTAGE", "1e999", [](const GraphicsSettings& s) { return s.screenPercentage == 100.0f; }},
        {"KELMOR_TEXTURE_BUDGET_MB", "-5", [](const GraphicsSettings& s) { return s.textureBudgetMB == 0; }},
        {"KELMOR_TEXTURE_BUDGET_MB", "99999999999999999999",
         [](const GraphicsSettings& s) { return s.textureBudgetMB == 2147483647; }},
        {"KELMOR_TEXTURE_BUDGET_MB", "4096MB", [](const GraphicsSettings& s) { return s.textureBudgetMB == 4096; }},
        {"KELMOR_SHARPENING", "2", [](const GraphicsSettings& s) { return s.sharpening == 1.0f; }},
        {"KELMOR_SHARPENING", "0.25", [](const GraphicsSettings& s) { return s.sharpening == 0.25f; }},
        {"KELMOR_UPSCALER", "Temporal", [](const GraphicsSettings& s) { return s.upscaler == 1; }},
        {"KELMOR_UPSCALER", "KSR", [](const GraphicsSettings& s) { return s.upscaler == 1; }},
        {"KELMOR_UPSCALER", "FSR1", [](const GraphicsSettings& s) { return s.upscaler == 2; }},
        {"KELMOR_UPSCALER", "dlss", [](const GraphicsSettings& s) { return s.upscaler == 0; }},
        {"KELMOR_AA", "FXAA", [](const GraphicsSettings& s) { return s.antiAliasing == 1; }},
        {"KELMOR_SHADOW_METHOD", "VSM", [](const GraphicsSettings& s) { return s.shadowMethod == 1; }},
        {"KELMOR_GI", "Voxels", [](const GraphicsSettings& s) { return s.giMethod == 4; }},
        {"KELMOR_SHADOWS", "1", [](const GraphicsSettings& s) { return s.shadowQuality == 1; }},
        {"KELMOR_FAR_SHADOWS", "off", [](const GraphicsSettings& s) { return !s.farShadows; }},
        {"KELMOR_LIGHTMAPS", "0", [](const GraphicsSettings& s) { return !s.lightmaps; }},
    };
    for (const Case& c : cases) {
        const ScopedEnvironment environment{{c.name, c.value}};
        EXPECT_TRUE(c.check(GraphicsSettings::withEnvironment(base))) << c.name << "=" << c.value;
    }

    // KELMOR_RT sets both; the later, narrower variables win.
    {
        const ScopedEnvironment environment{{"KELMOR_RT", "1"}, {"KELMOR_RT_REFLECTIONS", "0"}};
        const GraphicsSettings s = GraphicsSettings::withEnvironment(base);
        EXPECT_TRUE(s.rtGI);
        EXPECT_FALSE(s.rtReflections);
    }
    EXPECT_EQ(GraphicsSettings::withEnvironment(base), base);
}

TEST(GraphicsSettingsTest, QualityForGpuNames) {
    const std::pair<const char*, int> cases[] = {
        {"NVIDIA GeForce RTX 3060", 3},
        {"NVIDIA GeForce RTX 3050", 2},
        {"NVIDIA GeForce RTX", 2},
        {"NVIDIA GeForce GTX 1060", 2},
        {"NVIDIA GeForce GTX 1650", 1},
        {"NVIDIA GeForce GTX 960", 1},
        {"NVIDIA GeForce GTX 980", 2},
        {"NVIDIA GeForce GTX 650", 0},
        {"NVIDIA GeForce GT 730", 0},
        {"NVIDIA GeForce MX150", 0},
        {"NVIDIA Quadro P2000", 1},
        {"AMD Radeon RX 6700 XT", 3},
        {"AMD Radeon RX 6500 XT", 1},
        {"AMD Radeon RX 7600", 3},
        {"AMD Radeon RX 7500", 2},
        {"AMD Radeon RX 5700", 2},
        {"AMD Radeon RX 580", 2},
        {"AMD Radeon RX 460", 1},
        {"AMD Radeon Vega 8 Graphics", 0},
        {"Intel UHD Graphics 620", 0},
        {"Intel Arc A770", 2},
        {"Intel Arc A380", 1},
        {"Intel Arc", 2},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 0},
        {"Mystery Card 9000", 1},
        {"", 1},
    };
    for (const auto& [name, preset] : cases) {
        EXPECT_EQ(GraphicsSettings::qualityForGpu(name), preset) << name;
    }
}

} // namespace
