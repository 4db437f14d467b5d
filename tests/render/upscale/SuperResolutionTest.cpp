#include "render/upscale/SuperResolution.h"

#include "core/Console.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

/// Restores the process-wide tunables after each test.
class SuperResolutionTest : public testing::Test {
protected:
    void SetUp() override {
        saved_ = SuperResolution::settings();
        SuperResolution::Request drained;
        (void)SuperResolution::takeRequest(drained);
    }
    void TearDown() override { SuperResolution::settings() = saved_; }

private:
    SuperResolution::Settings saved_;
};

TEST_F(SuperResolutionTest, ModesAndNames) {
    EXPECT_EQ(SuperResolution::modePercent(5), 100.0f);
    EXPECT_EQ(SuperResolution::modePercent(-1), 100.0f);
    EXPECT_EQ(SuperResolution::modePercent(2), 58.0f);
    EXPECT_EQ(SuperResolution::modeForPercent(66.6f), 1);
    EXPECT_EQ(SuperResolution::modeForPercent(33.4f), 4);
    EXPECT_EQ(SuperResolution::modeForPercent(75.0f), 5);
    EXPECT_STREQ(SuperResolution::modeName(5), "Custom");
    EXPECT_STREQ(SuperResolution::modeName(9), "Custom");
    EXPECT_STREQ(SuperResolution::modeName(4), "Ultra Performance");
    EXPECT_STREQ(SuperResolution::upscalerName(1), "Kelmor Super Resolution");
    EXPECT_STREQ(SuperResolution::upscalerName(2), "FSR 1");
    EXPECT_STREQ(SuperResolution::upscalerName(0), "");

    struct Case {
        const char* text;
        int mode; ///< -1: refused
    };
    const Case cases[] = {{"Ultra-Performance", 4}, {"  native_AA ", 0}, {"AA", 0},    {"perf", -1},
                          {"Balanced", 2},          {"QUALITY", 1},      {"ultra", 4}, {"", -1},
                          {"performance\t", 3},     {"native aa x", -1}, {"Native", 0}};
    for (const Case& c : cases) {
        uint8_t mode = 77;
        EXPECT_EQ(SuperResolution::parseMode(c.text, mode), c.mode >= 0) << c.text;
        EXPECT_EQ(mode, c.mode >= 0 ? c.mode : 77) << c.text;
    }
}

TEST_F(SuperResolutionTest, RequestsMergeAndAreTakenOnce) {
    SuperResolution::Request out;
    EXPECT_FALSE(SuperResolution::takeRequest(out));

    SuperResolution::postRequest({2, -1.0f, -1});
    SuperResolution::postRequest({-1, 58.0f, 1});
    ASSERT_TRUE(SuperResolution::takeRequest(out));
    EXPECT_EQ(out.upscaler, 2);
    EXPECT_EQ(out.screenPercentage, 58.0f);
    EXPECT_EQ(out.frameGeneration, 1);
    EXPECT_FALSE(SuperResolution::takeRequest(out));

    // Posted from other threads while this one takes: every posted field arrives exactly once.
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([t] {
            for (int i = 0; i < 500; ++i) {
                SuperResolution::postRequest({t % 3, -1.0f, -1});
            }
        });
    }
    int taken = 0;
    for (int i = 0; i < 2000; ++i) {
        SuperResolution::Request r;
        if (SuperResolution::takeRequest(r)) {
            ++taken;
            EXPECT_GE(r.upscaler, 0);
            EXPECT_LE(r.upscaler, 2);
            EXPECT_EQ(r.frameGeneration, -1);
        }
    }
    for (std::thread& poster : posters) {
        poster.join();
    }
    SuperResolution::Request last;
    taken += SuperResolution::takeRequest(last) ? 1 : 0;
    EXPECT_GE(taken, 1);
    EXPECT_FALSE(SuperResolution::takeRequest(last));
}

TEST_F(SuperResolutionTest, DynamicResolutionSteps) {
    SuperResolution::Settings s; // budget 16.6 ms: target 15.272 ms
    struct Case {
        const char* name;
        float percent;
        float smoothed; ///< the controller's smoothed time before the sample
        int framesSinceChange;
        float sample;
        bool changed;
        float after;
    };
    const Case cases[] = {
        {"first sample over budget", 100.0f, 0.0f, 1000, 20.0f, true, 87.0f},
        {"growth capped at +5", 80.0f, 10.0f, 100, 10.0f, true, 85.0f},
        {"under target, step below 2", 80.0f, 15.0f, 100, 15.0f, false, 80.0f},
        {"bounded below by 50", 50.0f, 30.0f, 100, 30.0f, false, 50.0f},
        {"too soon after a change", 100.0f, 20.0f, 5, 20.0f, false, 100.0f},
        {"no sample", 80.0f, 10.0f, 100, 0.0f, false, 80.0f},
    };
    for (const Case& c : cases) {
        DynamicResolution controller;
        controller.percent = c.percent;
        controller.smoothedMs = c.smoothed;
        controller.framesSinceChange = c.framesSinceChange;
        EXPECT_EQ(controller.update(c.sample, s), c.changed) << c.name;
        EXPECT_EQ(controller.percent, c.after) << c.name;
        EXPECT_EQ(controller.framesSinceChange, c.changed ? 0 : c.framesSinceChange + 1) << c.name;
        if (c.changed) {
            EXPECT_EQ(controller.smoothedMs, 0.0f) << c.name;
        }
    }

    // Bounds given in the wrong order are swapped; bounds below 33 act as 33.
    s.minPercent = 90.0f;
    s.maxPercent = 40.0f;
    DynamicResolution heavy;
    EXPECT_TRUE(heavy.update(200.0f, s));
    EXPECT_EQ(heavy.percent, 40.0f);
    DynamicResolution light;
    EXPECT_TRUE(light.update(1.0f, s)); // would grow past 100: capped at +5 then by the upper bound 90
    EXPECT_EQ(light.percent, 90.0f);
    s.minPercent = 10.0f;
    DynamicResolution floor;
    EXPECT_TRUE(floor.update(1000.0f, s));
    EXPECT_EQ(floor.percent, 33.0f);
}

TEST_F(SuperResolutionTest, StatusText) {
    UpscalerStatus off;
    off.renderWidth = off.outputWidth = 1280;
    off.renderHeight = off.outputHeight = 720;
    EXPECT_EQ(SuperResolution::statusText(off), "Upscaler: Off, 1280x720 -> 1280x720 (100 %, Native AA), upscale 0.00 "
                                                "ms GPU, frame 0.00 ms GPU");

    UpscalerStatus ksr = off;
    ksr.upscaler = 1;
    ksr.compute = true;
    ksr.screenPercentage = 66.6f;
    ksr.renderWidth = 853;
    ksr.renderHeight = 480;
    ksr.upscaleMs = 1.234f;
    ksr.frameMs = 9.5f;
    ksr.frameGenerationActive = true;
    ksr.renderedFps = 59.6f;
    ksr.shownFps = 119.2f;
    ksr.generatedMs = 0.5f;
    ksr.latencyMs = 8.34f;
    SuperResolution::settings().dynamicResolution = true;
    SuperResolution::settings().budgetMs = 8.33f;
    EXPECT_EQ(SuperResolution::statusText(ksr),
              "Upscaler: Kelmor Super Resolution (compute), 853x480 -> 1280x720 (67 %, Quality), upscale 1.23 ms "
              "GPU, frame 9.50 ms GPU - dynamic resolution, budget 8.3 ms\nFrame generation: 60 FPS rendered, 119 "
              "shown; generated frame 0.50 ms GPU; latency +8.3 ms (the real frame is shown later)");

    UpscalerStatus fsr = off;
    fsr.upscaler = 2;
    fsr.compute = true;
    fsr.screenPercentage = 75.0f;
    fsr.frameGenerationText = "V-Sync is on and the monitor runs at 60 Hz";
    SuperResolution::settings().dynamicResolution = false;
    const std::string text = SuperResolution::statusText(fsr);
    EXPECT_EQ(text.rfind("Upscaler: FSR 1, ", 0), 0u) << text;
    EXPECT_NE(text.find("(75 %, Custom)"), std::string::npos) << text;
    EXPECT_NE(text.find("\nFrame generation: V-Sync is on and the monitor runs at 60 Hz"), std::string::npos);

    // A long reason is cut at the buffer's 639 characters.
    fsr.frameGenerationText = std::string(2000, 'x');
    EXPECT_EQ(SuperResolution::statusText(fsr).size(), 639u);
}

TEST_F(SuperResolutionTest, ConsoleVariables) {
    Console::Registry registry;
    SuperResolution::registerConsole(registry);
    const char* names[] = {"r.TSR.HistorySamples",
                           "r.TSR.VarianceClip",
                           "r.TSR.AntiGhosting",
                           "r.TSR.Reactive",
                           "r.TSR.Sharpness",
                           "r.TSR.Compute",
                           "r.TSR.DynamicResolution",
                           "r.TSR.DynamicResolution.BudgetMs",
                           "r.TSR.DynamicResolution.MinPercent",
                           "r.TSR.DynamicResolution.MaxPercent",
                           "r.FrameGen.OpticalFlow",
                           "r.FrameGen.FlowSearch",
                           "r.FrameGen.Pacing",
                           "r.FrameGen.MinRefresh"};
    const char* defaults[] = {"16", "1.25", "1", "1", "-1", "1", "0", "16.6", "50", "100", "1", "6", "1", "90"};
    for (size_t i = 0; i < std::size(names); ++i) {
        const Console::Variable* variable = registry.findVariable(names[i]);
        ASSERT_NE(variable, nullptr) << names[i];
        EXPECT_EQ(variable->getText(), defaults[i]) << names[i];
    }
    EXPECT_EQ(registry.findVariable("r.TSR.Sharpness")->help,
              "Kelmor Super Resolution: 0 .. 1 sharpening (RCAS) after the upscale; -1 the graphics settings' "
              "Sharpening");

    struct Set {
        const char* name;
        const char* value;
        bool accepted;
    };
    const Set sets[] = {
        {"r.TSR.HistorySamples", "40", false},
        {"r.TSR.HistorySamples", "2", true},
        {"r.FrameGen.FlowSearch", "9", false},
        {"r.FrameGen.FlowSearch", "3", true},
        {"r.TSR.Compute", "off", true},
        {"r.TSR.DynamicResolution.MinPercent", "90", true},
        {"r.TSR.DynamicResolution.MaxPercent", "40", true},
        {"r.TSR.Sharpness", "nan", false},
        {"r.FrameGen.MinRefresh", "501", false},
    };
    for (const Set& set : sets) {
        const Console::Variable* variable = registry.findVariable(set.name);
        EXPECT_EQ(variable->setText(set.value), set.accepted) << set.name << " " << set.value;
    }
    const SuperResolution::Settings& s = SuperResolution::settings();
    EXPECT_EQ(s.historySamples, 2.0f);
    EXPECT_EQ(s.flowSearch, 3);
    EXPECT_FALSE(s.compute);
    EXPECT_EQ(s.minPercent, 90.0f);
    EXPECT_EQ(s.maxPercent, 40.0f);
    EXPECT_EQ(s.sharpness, -1.0f);
    EXPECT_EQ(s.minRefresh, 90);
}

} // namespace
