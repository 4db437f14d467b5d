#include "core/input/InputMap.h"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <clocale>
#include <string>

namespace {

class SimulatedPressesTest : public ::testing::Test {
protected:
    void SetUp() override { InputMap::stopSimulating(); }
    void TearDown() override { InputMap::stopSimulating(); }

    /// The snapshot the presses make of an empty one at the clock.
    static InputSnapshot applied() {
        InputSnapshot snapshot;
        InputMap::applySimulation(snapshot);
        return snapshot;
    }
};

TEST_F(SimulatedPressesTest, ListsScheduleRangesAndSingleTimes) {
    ASSERT_TRUE(InputMap::simulate(" W:0-2s , Space:1s,,"));
    const auto& presses = InputMap::simulatedPresses();
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].code, 'W');
    EXPECT_FLOAT_EQ(presses[0].start, 0.0f);
    EXPECT_FLOAT_EQ(presses[0].end, 2.0f);
    EXPECT_FLOAT_EQ(presses[1].start, 1.0f);
    EXPECT_FLOAT_EQ(presses[1].end, 1.1f);

    struct Step {
        float dt;
        bool w;
        bool space;
    };
    const Step steps[] = {{0.0f, true, false}, {1.0f, true, true}, {0.05f, true, true}, {0.1f, true, false},
                          {1.0f, false, false}};
    for (const Step& step : steps) {
        InputMap::tickSimulation(step.dt);
        const InputSnapshot s = applied();
        EXPECT_EQ(s.keys['W'] != 0, step.w) << InputMap::simulationClock();
        EXPECT_EQ(s.keys[GLFW_KEY_SPACE] != 0, step.space) << InputMap::simulationClock();
    }
}

TEST_F(SimulatedPressesTest, DurationsAndStartsFollowTheirRules) {
    struct Case {
        const char* list;
        float start;
        float end;
    };
    const Case cases[] = {
        {"W:2-1", 2.0f, 2.1f},   // an end before its start: 0.1 s
        {"W:-3", 0.0f, 0.1f},    // a negative start is now
        {"W:-1-2", 0.0f, 3.0f},  // a range from a negative start: the delay is now, the length is kept
        {"W:1-", 1.0f, 1.1f},    // no end number: 0
        {"W:1.5e0-2.5s", 1.5f, 2.5f},
        {"W:+1x", 1.0f, 1.1f},   // the longest number at the start counts
        {"W:1e999", 1e30f, 1e30f},
    };
    for (const Case& c : cases) {
        InputMap::stopSimulating();
        ASSERT_TRUE(InputMap::simulate(c.list)) << c.list;
        EXPECT_FLOAT_EQ(InputMap::simulatedPresses()[0].start, c.start) << c.list;
        EXPECT_FLOAT_EQ(InputMap::simulatedPresses()[0].end, c.end) << c.list;
    }
    InputMap::stopSimulating();
    ASSERT_TRUE(InputMap::simulatePress("W", 0.5f, 0.0f));
    EXPECT_FLOAT_EQ(InputMap::simulatedPresses()[0].end, 0.52f);
    ASSERT_TRUE(InputMap::simulatePress("W", std::nanf(""), std::nanf("")));
    EXPECT_FLOAT_EQ(InputMap::simulatedPresses()[1].start, 0.0f);
    EXPECT_FLOAT_EQ(InputMap::simulatedPresses()[1].end, 0.02f);
}

TEST_F(SimulatedPressesTest, BadListsFailWithTheirTexts) {
    struct Case {
        const char* list;
        const char* error;
    };
    const Case cases[] = {
        {" , ,", "nothing to press"},
        {"", "nothing to press"},
        {"W", "\"W\": write control:start-end (W:0-2s) or control:time (Space:1s)"},
        {":1s", "\":1s\": write control:start-end (W:0-2s) or control:time (Space:1s)"},
        {"W:nan", "\"W:nan\": no time"},
        {"W:inf", "\"W:inf\": no time"},
        {"W:x10", "\"W:x10\": no time"},
        {"W:.s", "\"W:.s\": no time"},
        {"W:", "\"W:\": no time"},
        {"Bogus:1", "\"Bogus\" is not a control (W, Space, LeftShift, Mouse1, PadA, ...)"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(InputMap::simulate(c.list, &error)) << c.list;
        EXPECT_EQ(error, c.error) << c.list;
    }
    // Pieces before a failing one stay scheduled.
    InputMap::stopSimulating();
    EXPECT_FALSE(InputMap::simulate("W:0, Bogus:1"));
    EXPECT_EQ(InputMap::simulatedPresses().size(), 1u);
}

TEST_F(SimulatedPressesTest, NumbersIgnoreTheNumericLocale) {
    const char* had = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = had != nullptr ? had : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no comma-decimal locale installed";
    }
    const bool ok = InputMap::simulate("W:0.5-1.5");
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(ok);
    EXPECT_FLOAT_EQ(InputMap::simulatedPresses()[0].start, 0.5f);
    EXPECT_FLOAT_EQ(InputMap::simulatedPresses()[0].end, 1.5f);
}

TEST_F(SimulatedPressesTest, PressesAreDeviceInputAndListedHalfASecondPastTheirEnd) {
    ASSERT_TRUE(InputMap::simulate("-PadLeftY:0-3, WheelDown:0-1, PadA:0-1"));
    const InputSnapshot s = applied();
    EXPECT_TRUE(s.padPresent);
    EXPECT_EQ(s.padAxes[1], -1.0f);
    EXPECT_EQ(s.wheel, -1.0f);
    EXPECT_EQ(s.padButtons[0], 1);
    InputMap::update(InputSnapshot{});
    EXPECT_TRUE(InputMap::isDown("move_forward")); // the stick held up, although no pad is attached
    EXPECT_TRUE(InputMap::isPressed("jump"));

    InputMap::tickSimulation(3.0f);
    EXPECT_TRUE(InputMap::isSimulating());
    EXPECT_FALSE(applied().padPresent);
    InputMap::tickSimulation(0.5f);
    EXPECT_TRUE(InputMap::isSimulating()); // 3.5: the end lies exactly 0.5 s back
    InputMap::tickSimulation(0.01f);
    EXPECT_FALSE(InputMap::isSimulating());
    InputMap::tickSimulation(-5.0f); // nothing pending: the clock stays
    InputMap::update(InputSnapshot{});
    EXPECT_FALSE(InputMap::isDown("move_forward"));

    // Stopping releases a held press from the next frame on and sets the clock back.
    ASSERT_TRUE(InputMap::simulate("W:0-5"));
    InputMap::tickSimulation(1.0f);
    InputMap::stopSimulating();
    EXPECT_EQ(InputMap::simulationClock(), 0.0f);
    EXPECT_EQ(applied().keys['W'], 0);
}

} // namespace
