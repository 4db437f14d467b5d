#include "anim/Montage.h"

#include "AnimTestModels.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Anim;

namespace {

using List = std::vector<std::string>;

// A model with one 1 s clip "Clip" (the montage timelines below are made of it).
std::shared_ptr<ModelAsset> model() {
    auto m = AnimTest::threeBones();
    m->clips[0].name = "Clip";
    return m;
}

std::shared_ptr<Montage> montage(int seconds, std::vector<Section> sections, std::vector<Notify> notifies = {}) {
    auto m = std::make_shared<Montage>();
    m->name = "M";
    for (int i = 0; i < seconds; ++i)
        m->segments.push_back({"Clip"});
    m->sections = std::move(sections);
    m->notifies = std::move(notifies);
    m->blendIn = 0;
    m->blendOut = 0;
    return m;
}

List names(const std::vector<Event>& events) {
    List out;
    for (const Event& e : events)
        out.push_back(std::string(eventTypeName(uint32_t(e.type))) + ":" + e.name);
    return out;
}

// Ticks until finished (at most `ticks`), returning every event.
List run(MontagePlayback& p, const ModelAsset& m, float dt, int ticks) {
    std::vector<Event> events;
    for (int i = 0; i < ticks && !p.finished; ++i)
        p.tick(m, dt, events);
    return names(events);
}

} // namespace

TEST(MontageAsset, ReadsDefaultsSortsSectionsAndWritesBack) {
    Montage m;
    std::string error;
    EXPECT_FALSE(m.fromJson(nlohmann::json::parse(R"({"name": "x"})"), &error));
    EXPECT_EQ(error, "a montage needs a \"segments\" list");
    ASSERT_TRUE(m.fromJson(nlohmann::json::parse(R"({"segments": []})")));
    EXPECT_EQ(m.slot, "DefaultSlot");
    EXPECT_EQ(m.blendIn, 0.25f);
    EXPECT_EQ(m.blendCurve, int32_t(BlendCurve::Smooth));
    EXPECT_TRUE(m.mask.bone.empty());

    auto j = nlohmann::json::parse(
        R"({"segments": ["A", {"clip": "B", "loops": 0, "end": -0.5}, {"clip": "C", "loops": 1e12, "end": 0}],
        "sections": [{"name": "s2", "start": 2}, {"name": "s0"}, {"name": "t2", "start": 2, "next": "s0"}, {"name": "s1", "start": 1}],
        "blendCurve": "EASE_IN", "mask": {"bone": "Hips", "depth": 2.9}, "curves": [{"name": "c", "keys": [[0.5, 2, 9], [1], ["x", 1], [true, 1]]}],
        "notifies": [3, {"name": "n", "time": 0.5, "duration": 0}]})");
    ASSERT_TRUE(m.fromJson(j));
    ASSERT_EQ(m.segments.size(), 3u);
    EXPECT_EQ(m.segments[0].clip, "A");
    EXPECT_EQ(m.segments[1].loops, 1);
    EXPECT_EQ(m.segments[2].loops, 2147483647); // saturated
    List order;
    for (const Section& s : m.sections)
        order.push_back(s.name);
    EXPECT_EQ(order, (List{"s0", "s1", "s2", "t2"}));
    EXPECT_EQ(m.blendCurve, int32_t(BlendCurve::Smooth));
    EXPECT_EQ(m.mask.depth, 2);
    ASSERT_EQ(m.curves.size(), 1u);
    EXPECT_EQ(m.curves[0].times, std::vector<float>{0.5f});
    EXPECT_EQ(m.notifies.size(), 1u);

    nlohmann::json out = m.toJson();
    EXPECT_EQ(out["segments"][0], nlohmann::json({{"clip", "A"}}));
    EXPECT_EQ(out["segments"][1], nlohmann::json({{"clip", "B"}}));
    EXPECT_EQ(out["segments"][2]["end"], 0.0);
    EXPECT_FALSE(out["sections"][0].contains("next"));
    EXPECT_EQ(out["sections"][3]["next"], "s0");
    EXPECT_EQ(out["notifies"][0], nlohmann::json({{"name", "n"}, {"time", 0.5}}));
    m.blendCurve = 7;
    m.curves.clear();
    m.mask.bone.clear();
    out = m.toJson();
    EXPECT_EQ(out["blendCurve"], "linear");
    EXPECT_FALSE(out.contains("curves"));
    EXPECT_FALSE(out.contains("mask"));
    EXPECT_EQ(out.size(), 10u);

    // Wrong types raise the library's type error.
    EXPECT_THROW(m.fromJson(nlohmann::json::parse(R"({"segments": [3]})")), nlohmann::json::type_error);
    EXPECT_THROW(m.fromJson(nlohmann::json::parse(R"({"segments": [], "rate": "x"})")), nlohmann::json::type_error);
}

TEST(MontageAsset, BlendCurves) {
    EXPECT_EQ(blendCurveValue(1, 0.5f), 0.5f);
    EXPECT_EQ(blendCurveValue(2, 0.5f), 0.25f);
    EXPECT_EQ(blendCurveValue(3, 0.5f), 0.75f);
    EXPECT_EQ(blendCurveValue(4, 0.25f), 0.0625f);
    EXPECT_EQ(blendCurveValue(4, 0.75f), 0.9375f);
    EXPECT_EQ(blendCurveValue(9, 0.3f), 0.3f);
    EXPECT_EQ(blendCurveValue(0, -1), 0);
    EXPECT_EQ(blendCurveValue(2, 2), 1);
    EXPECT_STREQ(blendCurveName(4), "ease_in_out");
    EXPECT_EQ(blendCurveFromName("ease_out"), BlendCurve::EaseOut);
}

TEST(MontagePlayback, EventOrderTable) {
    auto m = model();
    const std::vector<Section> abc = {{"A", 0, ""}, {"B", 1, ""}, {"C", 2, ""}};
    const std::vector<Notify> notes = {{"start", 0, 0}, {"w", 0.5f, 0.8f}, {"b", 1.5f, 0}, {"c", 2.5f, 0}};
    struct Case {
        const char* what;
        std::vector<Section> sections;
        List want;
    } cases[] = {
        {"straight through",
         abc,
         {"montage_started:M", "notify:start", "begin:w", "end:w", "notify:b", "notify:c", "montage_blending_out:M",
          "montage_ended:M"}},
        {"A jumps to C: the open window ends at the jump",
         {{"A", 0, "C"}, {"B", 1, ""}, {"C", 2, ""}},
         {"montage_started:M", "notify:start", "begin:w", "end:w", "notify:c", "montage_blending_out:M",
          "montage_ended:M"}},
        {"next names a missing section: ends there",
         {{"A", 0, "Nope"}, {"B", 1, ""}, {"C", 2, ""}},
         {"montage_started:M", "notify:start", "begin:w", "montage_blending_out:M", "end:w", "montage_ended:M"}},
    };
    for (const Case& c : cases) {
        MontagePlayback p;
        p.start(montage(3, c.sections, notes), 1, "");
        EXPECT_EQ(p.weight, 1.0f);
        EXPECT_EQ(run(p, *m, 0.25f, 40), c.want) << c.what;
        EXPECT_TRUE(p.finished) << c.what;
        EXPECT_EQ(p.weight, 0.0f);
    }
}

TEST(MontagePlayback, LoopingSectionStopAtTimeZeroAndNegativeRate) {
    auto m = model();
    const std::vector<Notify> notes = {{"start", 0, 0}, {"w", 2.2f, 0.5f}};
    // C loops on itself and never blends out on its own.
    MontagePlayback p;
    p.start(montage(3, {{"A", 0, ""}, {"B", 1, ""}, {"C", 2, "C"}}, notes), 1, "C");
    EXPECT_EQ(p.position, 2.0f);
    std::vector<Event> events;
    for (int i = 0; i < 40; ++i)
        p.tick(*m, 0.1f, events);
    EXPECT_FALSE(p.blendingOut);
    EXPECT_GE(p.position, 2.0f);
    EXPECT_LT(p.position, 3.0f);
    // A stop with time 0 ends it in the next tick: blending out, the open
    // window's end, ended.
    p.jumpToSection("C");
    events.clear();
    p.tick(*m, 0.25f, events); // re-enters C: the window begins at 2.2
    EXPECT_EQ(names(events), (List{"begin:w"}));
    p.blendOut(0);
    p.blendOut(5); // ignored: already blending out
    events.clear();
    p.tick(*m, 0.01f, events);
    EXPECT_EQ(names(events), (List{"montage_blending_out:M", "end:w", "montage_ended:M"}));
    EXPECT_TRUE(p.finished);

    // A negative rate does not move the playhead; notifies at the start only.
    MontagePlayback back;
    auto slow = montage(2, {}, notes);
    slow->blendIn = 0.25f;
    back.start(slow, -1, "");
    EXPECT_EQ(back.weight, 0.0f);
    events.clear();
    back.tick(*m, 0.125f, events);
    EXPECT_EQ(names(events), (List{"montage_started:M", "notify:start"}));
    EXPECT_EQ(back.position, 0.0f);
    EXPECT_NEAR(back.weight, 0.5f, 1e-6f); // smooth blend-in half way
    back.tick(*m, 0.125f, events);
    EXPECT_EQ(back.position, 0.0f);
    EXPECT_EQ(events.size(), 2u);
}

TEST(MontagePlayback, AutomaticBlendOutAndPassLimit) {
    auto m = model();
    // 2 s montage with blendOut 0.5: blending out once 0.5 s or less remain.
    auto two = montage(2, {});
    two->blendOut = 0.5f;
    MontagePlayback p;
    p.start(two, 1, "");
    std::vector<Event> events;
    int blendOuts = 0;
    for (int i = 0; i < 30 && !p.finished; ++i) {
        p.tick(*m, 0.25f, events);
        if (i == 4) {
            EXPECT_FALSE(p.blendingOut); // 0.75 s left
        }
        if (i == 5) {
            EXPECT_TRUE(p.blendingOut); // 0.5 s left
        }
    }
    for (const Event& e : events)
        blendOuts += e.type == int32_t(EventType::MontageBlendingOut);
    EXPECT_EQ(blendOuts, 1);
    EXPECT_TRUE(p.finished);

    // Twenty empty sections jumping in a ring: 16 passes, the rest dropped.
    auto ring = montage(1, {});
    for (int i = 0; i < 20; ++i)
        ring->sections.push_back({"S" + std::to_string(i), 0.01f * float(i), "S" + std::to_string((i + 1) % 20)});
    ring->notifies = {{"n", 0.005f, 0}};
    MontagePlayback r;
    r.start(ring, 1, "");
    events.clear();
    r.tick(*m, 10.0f, events);
    EXPECT_FALSE(r.finished);
    EXPECT_EQ(r.playedRanges.size(), 16u);
    EXPECT_NEAR(r.position, 0.16f, 1e-5f);
    // setNextSection with an empty name lets a section flow on by time.
    MontagePlayback flow;
    flow.start(montage(3, {{"A", 0, "C"}, {"B", 1, ""}, {"C", 2, ""}}), 1, "");
    flow.setNextSection("A", "");
    events.clear();
    flow.tick(*m, 1.5f, events);
    EXPECT_NEAR(flow.position, 1.5f, 1e-6f);
    EXPECT_FALSE(flow.jumpToSection("Nope"));
}
