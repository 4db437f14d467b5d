#include "gpu/display/Display.h"
#include "gpu/display/DisplayJson.h"
#include "platform/TimerPeriod.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

namespace {

double steadyNow() {
    using namespace std::chrono;
    return double(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count()) / 1e9;
}

TEST(DisplaySettingsTest, JsonRoundTripAndDefaults) {
    Display::Settings defaults;
    EXPECT_EQ(nlohmann::json(defaults), nlohmann::json::parse(R"({"monitor":-1,"windowMode":2,"width":0,"height":0,
        "refreshRate":0,"vsync":0,"maxFps":250,"renderScale":1.0})"));

    Display::Settings edited{1, 0, 1600, 900, 144, 2, -1, 0.75f};
    Display::Settings read;
    nlohmann::json::parse(nlohmann::json(edited).dump()).get_to(read);
    EXPECT_EQ(read, edited);
    read.renderScale = 0.8f;
    EXPECT_FALSE(read == edited);
}

TEST(DisplaySettingsTest, ReadingAppliesOnlyKeysThatFit) {
    struct Case {
        const char* json;
        Display::Settings expected;
    };
    const Case cases[] = {
        {R"({"width": 1280, "vsync": 1})", {-1, 2, 1280, 0, 0, 1, 250, 1.0f}},
        {R"({"maxFps": 60.0, "renderScale": 2})", {-1, 2, 0, 0, 0, 0, 60, 2.0f}},
        {R"({"width": "1280", "height": true, "monitor": null, "vsync": [1], "renderScale": "0.5"})", {}},
        {R"({"maxFps": 1.5, "width": 3000000000, "height": -3000000000, "renderScale": 1e300})", {}},
        {R"({"windowMode": 7, "unknown": 3})", {-1, 7, 0, 0, 0, 0, 250, 1.0f}},
        {R"([1, 2, 3])", {}},
        {R"("display")", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Display::Settings settings;
        Display::from_json(nlohmann::json::parse(c.json), settings);
        EXPECT_EQ(settings, c.expected);
    }
}

TEST(DisplayTest, ResolutionChoicesFitTheMonitor) {
    auto labels = [](int width, int height) {
        Display::Monitor monitor;
        monitor.width = width;
        monitor.height = height;
        std::vector<std::string> result;
        for (const Display::Resolution& r : Display::resolutionChoices(monitor))
            result.push_back(r.label);
        return result;
    };
    using List = std::vector<std::string>;
    EXPECT_EQ(labels(1600, 900), (List{"Native", "1280 x 720  HD", "1366 x 768", "1600 x 900"}));
    EXPECT_EQ(labels(1279, 2000), List{"Native"});
    EXPECT_EQ(labels(2560, 1080), (List{"Native", "1280 x 720  HD", "1366 x 768", "1600 x 900", "1920 x 1080  Full HD",
                                        "2560 x 1080  Ultrawide"}));
    EXPECT_EQ(labels(3840, 2160).size(), 9u);
    Display::Monitor native;
    auto choices = Display::resolutionChoices(native);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].width, 0);
    EXPECT_EQ(choices[0].height, 0);
}

TEST(DisplayTest, FrameRateCapWithoutMonitors) {
    // GLFW is not started here, so the system has no monitors.
    Display::Settings settings;
    EXPECT_EQ(Display::frameRateCap(nullptr, settings), 250);
    settings.maxFps = 0;
    EXPECT_EQ(Display::frameRateCap(nullptr, settings), 0);
    settings.maxFps = -1;
    EXPECT_EQ(Display::frameRateCap(nullptr, settings), 60);
    settings.refreshRate = 75;
    EXPECT_EQ(Display::frameRateCap(nullptr, settings), 75);
}

TEST(DisplayTest, DeadlinesKeepTheRhythmAndRestartAfterStalls) {
    Display::TimerResolution timer;
    EXPECT_EQ(timer.nextDeadline, 0);

    const double start = 5000.0;
    double deadline = Display::advanceDeadline(timer, start, 100);
    EXPECT_NEAR(deadline, start + 0.010, 1e-9);
    // Frames of 2 ms that each end a little after the deadline keep the rhythm
    // exactly: every deadline is one period after the previous one.
    for (int frame = 1; frame <= 5; ++frame) {
        double next = Display::advanceDeadline(timer, deadline + 0.002, 100);
        EXPECT_NEAR(next - deadline, 0.010, 1e-9);
        deadline = next;
    }
    // Up to a quarter of a second late still catches up.
    EXPECT_NEAR(Display::advanceDeadline(timer, deadline + 0.25, 100), deadline + 0.010, 1e-9);
    deadline = timer.nextDeadline;
    // A 300 ms stall starts afresh from now.
    double afterStall = deadline + 0.300;
    EXPECT_NEAR(Display::advanceDeadline(timer, afterStall, 100), afterStall + 0.010, 1e-9);

    for (int cap : {0, -5}) {
        timer.nextDeadline = afterStall;
        EXPECT_EQ(Display::advanceDeadline(timer, afterStall, cap), 0);
        EXPECT_EQ(timer.nextDeadline, 0);
    }
}

TEST(DisplayTest, LimiterPacesTheLoopAndHoldsTheTimerPeriod) {
    EXPECT_EQ(Platform::timerPeriod(), 0u);
    {
        Display::TimerResolution timer;
        EXPECT_EQ(Platform::timerPeriod(), 1u);

        double begin = steadyNow();
        for (int frame = 0; frame < 20; ++frame)
            Display::limitFrameRate(timer, 100);
        double elapsed = steadyNow() - begin;
        EXPECT_GE(elapsed, 0.19);
        EXPECT_LT(elapsed, 0.5);
        EXPECT_GE(steadyNow(), timer.nextDeadline);

        begin = steadyNow();
        Display::limitFrameRate(timer, 0);
        EXPECT_EQ(timer.nextDeadline, 0);
        EXPECT_LT(steadyNow() - begin, 0.005);
    }
    EXPECT_EQ(Platform::timerPeriod(), 0u);
}

} // namespace
