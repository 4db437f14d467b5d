#include "anim/AnimRecords.h"

#include <gtest/gtest.h>

using namespace Anim;

namespace {

// Events as "type:name" strings, for compact tables.
std::vector<std::string> collect(const std::vector<Notify>& notifies, float from, float to, float length = 0,
                                 bool loop = false) {
    std::vector<Event> events{{int32_t(EventType::MontageStarted), "kept", "x", 1}};
    collectNotifies(notifies, from, to, length, loop, "Src", 0.5f, events);
    EXPECT_EQ(events[0].name, "kept");
    std::vector<std::string> out;
    for (size_t i = 1; i < events.size(); ++i) {
        EXPECT_EQ(events[i].source, "Src");
        EXPECT_EQ(events[i].weight, 0.5f);
        out.push_back(std::string(eventTypeName(uint32_t(events[i].type))) + ":" + events[i].name);
    }
    return out;
}

using List = std::vector<std::string>;

} // namespace

TEST(CollectNotifies, OrderTable) {
    const std::vector<Notify> notifies = {{"a", 1.0f, 0}, {"b", 2.0f, 0}, {"w", 1.2f, 0.3f}, {"c", 1.5f, 0}};
    struct Case {
        float from, to, length;
        bool loop;
        List want;
    } cases[] = {
        {1.0f, 1.0f, 0, false, {}},
        {1.0f, 2.0f, 0, false, {"begin:w", "end:w", "notify:c", "notify:b"}}, // w ends at 1.5 before c
        {2.0f, 1.0f, 0, false, {"begin:w", "notify:c", "end:w", "notify:a"}},
        {0.5f, 1.0f, 0, false, {"notify:a"}},
        {1.0f, 0.5f, 0, false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(collect(notifies, c.from, c.to, c.length, c.loop), c.want) << c.from << " -> " << c.to;
}

TEST(CollectNotifies, LoopsAcrossTheSeamAndBackward) {
    // An instant at 0.05 seen across the seam; a window begun in the cycle before.
    EXPECT_EQ(collect({{"n", 0.05f, 0}}, 0.9f, 1.1f, 1, true), (List{"notify:n"}));
    EXPECT_EQ(collect({{"w", 0.8f, 0.3f}}, 1.0f, 1.2f, 1, true), (List{"end:w"}));
    // Backward across the seam: the window's end is met first.
    EXPECT_EQ(collect({{"w", 0.9f, 0.2f}, {"n", 0.05f, 0}}, 1.2f, 0.8f, 1, true),
              (List{"begin:w", "notify:n", "end:w"}));
    // Loop on but no length: times used as they are.
    EXPECT_EQ(collect({{"n", 0.5f, 0}}, 0.0f, 3.0f, 0, true), (List{"notify:n"}));
    // Equal times keep list order.
    EXPECT_EQ(collect({{"x", 0.5f, 0}, {"y", 0.5f, 0}}, 0, 1), (List{"notify:x", "notify:y"}));
    EXPECT_STREQ(eventTypeName(99), "notify");
    EXPECT_STREQ(eventTypeName(4), "montage_blending_out");
}

TEST(CollectNotifies, LongStepsScanTheLast65Cycles) {
    std::vector<Event> events;
    collectNotifies({{"n", 0.5f, 0}}, 0.0f, 100.7f, 1.0f, true, "S", 1, events); // 101 cycles touched
    EXPECT_EQ(events.size(), 65u);
    // A tiny cycle and a long clock: the cycle numbers saturate instead of
    // overflowing, and nothing is reported from the saturated cycles.
    events.clear();
    collectNotifies({{"n", 0.0f, 0}}, 1e9f, 2e9f, 1e-30f, true, "S", 1, events);
    EXPECT_LE(events.size(), 65u);
    events.clear();
    collectNotifies({{"n", 0.0f, 0}}, -3e9f, -1e9f, 1e-3f, true, "S", 1, events);
    EXPECT_LE(events.size(), 65u);
}

TEST(Curves, EvaluateClampsAndInterpolates) {
    Curve c{"c", {0, 1, 1, 3}, {0, 10, 20, 40}};
    EXPECT_EQ(evaluateCurve(c, -1), 0);
    EXPECT_EQ(evaluateCurve(c, 5), 40);
    EXPECT_NEAR(evaluateCurve(c, 0.5f), 5, 1e-5f);
    EXPECT_NEAR(evaluateCurve(c, 2), 30, 1e-5f);
    EXPECT_EQ(evaluateCurve(Curve{"short", {0, 1}, {1}}, 0.5f), 0);
}
