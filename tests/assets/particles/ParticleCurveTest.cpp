#include "assets/particles/ParticleCurve.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using nlohmann::json;

TEST(ParticleCurve, ReadingSkipsWhatIsMisshapen) {
    struct Case {
        const char* name;
        const char* text;
        bool smooth;
        std::vector<float> times;
    };
    const Case cases[] = {
        {"no smooth", R"({"keys": [[0, 1, 1, 1, 1]]})", true, {0.0f}},
        {"linear", R"({"smooth": false, "keys": []})", false, {}},
        {"number is no boolean", R"({"smooth": 0})", true, {}},
        {"null", "null", true, {}},
        {"number", "3", true, {}},
        {"array", "[[0, 1, 1, 1, 1]]", true, {}},
        {"keys not an array", R"({"keys": {"a": 1}})", true, {}},
        {"text entry skipped",
         R"({"keys": [[0, 1, 1, 1, 1], [0.5, "x", 1, 1, 1], [1, 0, 0, 0, 0]]})",
         true,
         {0.0f, 1.0f}},
        {"short entry skipped", R"({"keys": [[0.5, 1, 1, 1], [0.25, 1, 2, 3, 4, 9], 7, null]})", true, {0.25f}},
        {"booleans count", R"({"keys": [[true, false, 1, 1, 1]]})", true, {1.0f}},
        {"sorted stably",
         R"({"keys": [[1, 1, 1, 1, 1], [0.5, 1, 0, 0, 0], [0, 1, 1, 1, 1], [0.5, 2, 0, 0, 0]]})",
         true,
         {0.0f, 0.5f, 0.5f, 1.0f}},
    };
    for (const Case& c : cases) {
        const ParticleCurve curve = ParticleCurve::fromJson(json::parse(c.text));
        EXPECT_EQ(curve.smooth, c.smooth) << c.name;
        std::vector<float> times;
        for (const ParticleCurve::Key& key : curve.keys)
            times.push_back(key.time);
        EXPECT_EQ(times, c.times) << c.name;
    }
    const ParticleCurve extra = ParticleCurve::fromJson(json::parse(R"({"keys": [[0.5, 1, 2, 3, 4, 9]]})"));
    EXPECT_EQ(extra.keys.at(0).value, glm::vec4(1.0f, 2.0f, 3.0f, 4.0f));
    const ParticleCurve stable = ParticleCurve::fromJson(json::parse(cases[10].text));
    EXPECT_EQ(stable.keys[1].value.x, 1.0f);
    EXPECT_EQ(stable.keys[2].value.x, 2.0f);
    EXPECT_EQ(ParticleCurve::fromJson(json()).evaluate(0.3f), glm::vec4(1.0f));
}

TEST(ParticleCurve, EvaluatesLinearSmoothStepsAndEnds) {
    ParticleCurve c = ParticleCurve::between(glm::vec4(1.0f), glm::vec4(0.0f));
    EXPECT_EQ(c.evaluate(-1.0f), glm::vec4(1.0f));
    EXPECT_EQ(c.evaluate(2.0f), glm::vec4(0.0f));
    EXPECT_EQ(c.evaluate(0.25f), glm::vec4(0.75f));
    c.smooth = true;
    EXPECT_EQ(c.evaluate(0.25f), glm::vec4(0.84375f));

    const glm::vec4 a(1.0f), b(2.0f), cc(3.0f), d(5.0f);
    ParticleCurve step;
    step.keys = {{0.0f, a}, {0.5f, b}, {0.5f, cc}, {1.0f, d}};
    EXPECT_EQ(step.evaluate(0.5f), b);
    EXPECT_EQ(step.evaluate(0.75f), glm::vec4(4.0f));

    ParticleCurve close;
    close.keys = {{0.0f, a}, {0.0000005f, d}};
    EXPECT_EQ(close.evaluate(0.0000002f), d);

    ParticleCurve single;
    single.keys = {{0.3f, b}};
    for (float t : {-5.0f, 0.3f, 0.9f, std::nanf("")})
        EXPECT_EQ(single.evaluate(t), b) << t;
    EXPECT_EQ(step.evaluate(std::nanf("")), d);
}

TEST(ParticleCurve, WritingThenReadingGivesTheSameCurve) {
    ParticleCurve c;
    c.smooth = false;
    c.keys = {{0.1f, glm::vec4(0.1f, 0.2f, 0.3f, 0.7f)}, {0.9f, glm::vec4(1e-7f, -3.0f, 1e30f, 0.0f)}};
    const json j = ParticleCurve::toJson(c);
    EXPECT_EQ(j.dump(),
              R"({"keys":[[0.10000000149011612,0.10000000149011612,0.20000000298023224,0.30000001192092896,)"
              R"(0.699999988079071],[0.8999999761581421,1.0000000116860974e-07,-3.0,1.0000000150474662e+30,0.0]],)"
              R"("smooth":false})");
    const ParticleCurve back = ParticleCurve::fromJson(j);
    EXPECT_EQ(back.smooth, false);
    ASSERT_EQ(back.keys.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back.keys[i].time, c.keys[i].time);
        EXPECT_EQ(back.keys[i].value, c.keys[i].value);
    }
    std::swap(c.keys[0], c.keys[1]);
    EXPECT_EQ(ParticleCurve::fromJson(ParticleCurve::toJson(c)).keys[0].time, 0.1f) << "read back sorted";
}
