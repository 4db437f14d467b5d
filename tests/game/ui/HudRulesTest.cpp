#include "game/ui/HudRules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(HudRules, StatusBannerRulesInOrder) {
    struct Case {
        const char* what;
        tavrok::StatusBannerInput in;
        const char* expected;
    } cases[] = {
        {"warm-up before arena", {true, false, 0, "arena", 0, false, 100, "1:00", 3}, "WARM-UP"},
        {"warm-up with bus", {true, true, 4.2f, "bt", -1, false, 100, "", 0}, "WARM-UP  -  BUS IN 5"},
        {"builder", {false, false, 0, "builder", 2, false, 100, "1:00", 3}, "BUILD PRACTICE"},
        {"arena", {false, false, 0, "arena", 2, false, 100, "1:00", 3}, "1V1 ARENA"},
        {"build falls through", {false, false, 0, "build", 1, false, 100, "1:00", 3}, "STORM SHRINKS IN 1:00"},
        {"arenas falls through", {false, false, 0, "arenas", 1, true, 100, "0:07", 3}, "STORM SHRINKING 0:07"},
        {"builders falls through", {false, false, 0, "builders", -1, false, 100, "", 1}, "STORM FORMING"},
        {"forming in the sky", {false, false, 0, "nobuild", -1, false, 100, "", 2}, "STORM FORMING"},
        {"forming on foot: none", {false, false, 0, "bt", -1, false, 100, "", 3}, ""},
        {"forming eliminated: none", {false, false, 0, "bt", -1, false, 100, "", 4}, ""},
        {"final circle at 0.5", {false, false, 0, "bt", 5, false, 0.5f, "0:00", 3}, "FINAL CIRCLE"},
        {"0.51 shrinks in", {false, false, 0, "bt", 5, false, 0.51f, "0:00", 3}, "STORM SHRINKS IN 0:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tavrok::statusBanner(c.in), c.expected) << c.what;
}

TEST(HudRules, SkyPrompts) {
    struct Case {
        int state;
        float doors, height;
        const char* expected;
    } cases[] = {{0, 0.2f, 0, "DOORS OPEN IN 1"}, {0, 0, 0, "PRESS [SPACE] TO JUMP"},
                 {0, -3, 0, "PRESS [SPACE] TO JUMP"}, {1, 0, 2.7f, "2 m   [SPACE] GLIDER"},
                 {1, 0, -4, "0 m   [SPACE] GLIDER"}, {2, 0, 130.9f, "130 m"}, {3, 0, 50, ""}, {4, 0, 50, ""},
                 {1, 0, NAN, "0 m   [SPACE] GLIDER"}};
    for (const auto& c : cases)
        EXPECT_EQ(tavrok::skyPrompt(c.state, c.doors, c.height), c.expected) << c.state << " " << c.height;
}

TEST(HudRules, VitalsColoursAndNumbers) {
    const ImU32 red = IM_COL32(255, 90, 60, 255), green = IM_COL32(111, 220, 74, 255);
    EXPECT_EQ(tavrok::healthFillColour(35), red);
    EXPECT_EQ(tavrok::healthFillColour(35.1f), green);
    EXPECT_EQ(tavrok::healthFillColour(-5), red);
    EXPECT_EQ(tavrok::healthFillColour(120), green);
    EXPECT_EQ(tavrok::vitalsNumber(100.2f), 101);
    EXPECT_EQ(tavrok::vitalsNumber(0), 0);
    EXPECT_EQ(tavrok::vitalsNumber(NAN), 0);
    EXPECT_FALSE(tavrok::staminaShown(99.6f, false));
    EXPECT_TRUE(tavrok::staminaShown(99.6f, true));
    EXPECT_TRUE(tavrok::staminaShown(99.4f, false));
    EXPECT_EQ(tavrok::staminaFillColour(15, 0.5f), IM_COL32(255, 155, 58, 255));
    EXPECT_EQ(tavrok::staminaFillColour(25, 0.5f), IM_COL32(255, 225, 74, 255));
    EXPECT_EQ(tavrok::staminaFillColour(15, 0), IM_COL32(255, 225, 74, 255));
}

TEST(HudRules, CrosshairGapNeverCloserThanFourScaled) {
    struct Case {
        bool aiming;
        float aim, hip, bloom, s, expected;
    } cases[] = {
        {true, 0.5f, 3, 0.04f, 1.5f, 6},           // steady aim: 4s
        {true, 0.0f, 3, 0.06f, 1, 4},              // tiny spread: still 4s
        {false, 0, 0, 0, 2, 8},                    // no spread at all
        {false, 3, 3, 0, 1, 540 * std::tan(3 * 0.017453292f) / std::tan(45 * 0.017453292f)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(tavrok::crosshairGap(c.s, 1080, 90, c.aiming, c.aim, c.hip, c.bloom), c.expected, 1e-3)
            << c.aiming << " " << c.bloom;
}

TEST(HudRules, HitMarkerColoursAndFade) {
    ImU32 colour = 0;
    float outer = 0;
    EXPECT_FALSE(tavrok::hitMarkerLook(0, 2, colour, outer));
    EXPECT_FALSE(tavrok::hitMarkerLook(0.2f, 0, colour, outer));
    ASSERT_TRUE(tavrok::hitMarkerLook(0.25f, 2, colour, outer));
    EXPECT_EQ(colour, IM_COL32(255, 216, 74, 255));
    EXPECT_NEAR(outer, 9.6f, 1e-4);
    ASSERT_TRUE(tavrok::hitMarkerLook(0.125f, 3, colour, outer));
    EXPECT_EQ(colour, IM_COL32(255, 74, 60, 127));
    ASSERT_TRUE(tavrok::hitMarkerLook(0.01f, 1, colour, outer));
    EXPECT_EQ(colour, IM_COL32(255, 255, 255, 10));
}

TEST(HudRules, GhostBehindTheCameraDrawsNothingAndACrossingOneIsCut) {
    int count = 0;
    const int(*edges)[2] = tavrok::ghostEdges(0, count);
    ASSERT_EQ(count, 12);
    glm::vec4 behind[8];
    for (int i = 0; i < 8; ++i)
        behind[i] = {float(i & 1), float((i >> 1) & 1), 0.5f, (i & 4) ? 0.06f : -1.0f};
    tavrok::GhostOutline none = tavrok::projectOutline(behind, 8, edges, count, 1920, 1080);
    EXPECT_TRUE(none.segments.empty());
    EXPECT_TRUE(none.hull.empty());

    // Corners 0..3 in front (w 2), 4..7 behind (w -2): the four near edges, four cut edges, a hull of 4 + 4 points.
    glm::vec4 crossing[8];
    for (int i = 0; i < 8; ++i)
        crossing[i] = {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, 0.5f, (i & 4) ? -2.0f : 2.0f};
    tavrok::GhostOutline cut = tavrok::projectOutline(crossing, 8, edges, count, 100, 100);
    EXPECT_EQ(cut.segments.size(), 16u);
    ASSERT_GE(cut.hull.size(), 4u);
    // Every cut point lies where w = 0.06: x / w = +-1 / 0.06 * (w-fraction) -> far outside the screen.
    float far = 0;
    for (glm::vec2 p : cut.hull)
        far = std::max(far, std::fabs(p.x - 50));
    EXPECT_GT(far, 500);

    // Seen edge-on: all corners project to one line: edges but no fill.
    glm::vec4 flat[8];
    for (int i = 0; i < 8; ++i)
        flat[i] = {float(i), 0, 0.5f, 1};
    tavrok::GhostOutline line = tavrok::projectOutline(flat, 8, edges, count, 100, 100);
    EXPECT_EQ(line.segments.size(), 24u);
    EXPECT_TRUE(line.hull.empty());
}

TEST(HudRules, ConvexHullDropsInnerAndCollinearPoints) {
    std::vector<glm::vec2> hull = tavrok::convexHull({{0, 0}, {2, 0}, {1, 0}, {2, 2}, {0, 2}, {1, 1}, {1, 1}});
    ASSERT_EQ(hull.size(), 4u);
    EXPECT_EQ(hull[0], glm::vec2(0, 0));
}

TEST(HudRules, NoticesTilesAndPrompts) {
    EXPECT_STREQ(tavrok::buildNoticeText("mats"), "NOT ENOUGH MATERIALS");
    EXPECT_STREQ(tavrok::buildNoticeText("occupied"), "");
    EXPECT_STREQ(tavrok::buildNoticeText(""), "");
    EXPECT_EQ(tavrok::editTiles(0).size(), 9u);
    EXPECT_EQ(tavrok::editTiles(1).size(), 4u);
    std::vector<int> stairs = tavrok::editTiles(2);
    EXPECT_EQ(std::count(stairs.begin(), stairs.end(), 4), 0);
    EXPECT_TRUE(tavrok::editTiles(3).empty());

    struct Case {
        const char* prompt;
        const char* label;
        int n;
    } cases[] = {{"[E] Open|9", "[E] Open", 9}, {"[E] Loot|4", "[E] Loot", 4}, {"[E] Ride", "[E] Ride", -1},
                 {"a|b|2", "a", 0}, {"|", "", 0}};
    for (const auto& c : cases) {
        std::string label;
        int n = 99;
        tavrok::splitPrompt(c.prompt, label, n);
        EXPECT_EQ(label, c.label) << c.prompt;
        EXPECT_EQ(n, c.n) << c.prompt;
    }
    EXPECT_NEAR(tavrok::carHealthFraction(1, 300), 0.3158f, 1e-4);
    EXPECT_NEAR(tavrok::carHealthFraction(0, 300), 0.4167f, 1e-4);
    EXPECT_EQ(tavrok::carHealthFraction(0, 2000), 1.0f);
}

TEST(HudRules, StormFadeAndScreenEffects) {
    tavrok::StormFade fade;
    EXPECT_FLOAT_EQ(fade.step(true, 0.2f), 0.5f);
    EXPECT_FLOAT_EQ(fade.step(true, 0.2f), 1.0f);
    EXPECT_FLOAT_EQ(fade.step(false, 0.1f), 0.75f);
    EXPECT_FLOAT_EQ(fade.step(true, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(fade.step(false, 1.0f), 0.0f);

    EXPECT_FALSE(tavrok::outsideStorm(1, {0, 0}, 100, {100, 0}, 3)); // on the radius: inside
    EXPECT_TRUE(tavrok::outsideStorm(1, {0, 0}, 100, {100.1f, 0}, 3));
    EXPECT_FALSE(tavrok::outsideStorm(1, {0, 0}, 100, {500, 0}, 0)); // on the bus
    EXPECT_FALSE(tavrok::outsideStorm(1, {0, 0}, 100, {500, 0}, 4)); // eliminated
    EXPECT_FALSE(tavrok::outsideStorm(-1, {0, 0}, 100, {500, 0}, 3));

    EXPECT_EQ(tavrok::damageFlashAlpha(0.5f), 120);
    EXPECT_EQ(tavrok::damageArcAlpha(0.5f), 173);
    EXPECT_EQ(tavrok::damageFlashAlpha(0.7f), 150);
    EXPECT_EQ(tavrok::damageFlashAlpha(0), 0);
    EXPECT_NEAR(tavrok::scopeRadius(1080), 453.6f, 1e-3);

    // The camera's yaw is the followed fighter's minus 180: a fighter looking along +z has view yaw -180.
    const float pi = 3.14159265f;
    float ahead = tavrok::damageArcAngle({0, 10}, -180);
    float behind = tavrok::damageArcAngle({0, -10}, -180);
    EXPECT_NEAR(std::sin(ahead), -1, 1e-4); // top of the circle
    EXPECT_NEAR(std::sin(behind), 1, 1e-4); // bottom
    (void)pi;
}

TEST(HudRules, FloatingTextsAndFeedFade) {
    struct Case {
        float age;
        bool shown;
        float opacity, size;
    } cases[] = {{0, true, 1, 1.4f}, {1.0f / 12, true, 1, 1.2f}, {1.0f / 6 + 1e-4f, true, 1, 1},
                 {0.85f, true, 0.5f, 1}, {1.1f + 1e-4f, false, 0, 1}};
    for (const auto& c : cases) {
        float opacity = -1, size = -1;
        EXPECT_EQ(tavrok::floatingTextLook(c.age, opacity, size), c.shown) << c.age;
        EXPECT_NEAR(opacity, c.opacity, 1e-3) << c.age;
        EXPECT_NEAR(size, c.size, 1e-3) << c.age;
    }
    EXPECT_EQ(tavrok::feedAlpha(5.9f), 255);
    EXPECT_EQ(tavrok::feedAlpha(6.5f), 127);
    EXPECT_EQ(tavrok::feedAlpha(7), -1);
}

TEST(HudRules, BytesOfFloatChannels) {
    struct Case {
        float value;
        int byte;
    } cases[] = {{0, 0}, {1, 255}, {0.5f, 127}, {2, 255}, {-1, 0}, {NAN, 0}, {INFINITY, 255}, {-INFINITY, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(tavrok::hudByte(c.value), c.byte) << c.value;
}

TEST(HudRules, EmoteLabelsCutAfterThirteen) {
    EXPECT_EQ(tavrok::emoteLabel("Floss Forever!"), "FLOSS FOREVE.");   // 14 characters
    EXPECT_EQ(tavrok::emoteLabel("Thirteen char"), "THIRTEEN CHAR");   // 13 kept whole
    EXPECT_EQ(tavrok::emoteLabel("caf\xc3\xa9"), "CAF\xc3\xa9");
}

TEST(HudRules, FrameRateMeter) {
    tavrok::FrameRateMeter meter;
    for (int i = 0; i < 29; ++i)
        meter.measure(1.0f / 60);
    EXPECT_EQ(meter.fps, 0); // nothing before 0.5 s
    meter.measure(1.0f / 60);
    EXPECT_NEAR(meter.fps, 60, 0.01);
    EXPECT_NEAR(meter.ms, 16.67f, 0.01);
    for (int i = 0; i < 40; ++i)
        meter.measure(0.001f * i);
    EXPECT_EQ(meter.count, 64);
    EXPECT_FLOAT_EQ(meter.samples[63], 39);
    EXPECT_FLOAT_EQ(meter.samples[0], 1000.0f / 60); // the oldest left at the front
    EXPECT_FLOAT_EQ(meter.samples[24], 0);

    meter.measure(NAN); // a broken frame time is not recorded
    meter.measure(-1);
    EXPECT_FLOAT_EQ(meter.samples[63], 39);
    EXPECT_EQ(meter.time, meter.time);

    EXPECT_EQ(tavrok::fpsGradeColour(54.6f), IM_COL32(255, 225, 74, 255));
    EXPECT_EQ(tavrok::fpsGradeColour(55), IM_COL32(111, 220, 74, 255));
    EXPECT_EQ(tavrok::fpsGradeColour(29.9f), IM_COL32(255, 90, 60, 255));
    struct Bar {
        float ms, height;
        ImU32 colour;
    } bars[] = {{100, 24, IM_COL32(255, 90, 60, 220)},     {1, 0.96f, IM_COL32(111, 220, 74, 220)},
                {18, 8.64f, IM_COL32(255, 225, 74, 220)},  {17.9f, 8.592f, IM_COL32(111, 220, 74, 220)},
                {34, 16.32f, IM_COL32(255, 90, 60, 220)},  {16.6667f, 8, IM_COL32(111, 220, 74, 220)}};
    for (const Bar& b : bars) {
        float height = 0;
        ImU32 colour = 0;
        tavrok::meterBar(b.ms, height, colour);
        EXPECT_NEAR(height, b.height, 1e-3) << b.ms;
        EXPECT_EQ(colour, b.colour) << b.ms;
    }
}

} // namespace
