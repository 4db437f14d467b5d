// Environment query runs against hand-made environments: generators (ring, grid and its cap, points, actors,
// projection), tests and their filters, scoring with weights and curves, the pick of each mode, runs in time
// slices against the run at once, and the same seed giving the same result.

#include "gameplay/ai/EnvQuery.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;
using namespace AI::EQS;

std::shared_ptr<Query> queryOf(const std::string& text) {
    auto query = std::make_shared<Query>();
    std::string error;
    EXPECT_TRUE(query->parse(json::parse(text), &error)) << error;
    return query;
}

float flatDistance(const glm::vec3& a, const glm::vec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}

TEST(EnvQueryRun, ANullQueryFinishesAtOnce) {
    const Result result = runQuery(nullptr, Environment{}, 7);
    EXPECT_TRUE(result.finished);
    EXPECT_FALSE(result.found);
    EXPECT_EQ(result.error, "no query");
    EXPECT_TRUE(result.items.empty());
    EXPECT_EQ(result.bestIndex, -1);
}

TEST(EnvQueryRun, TheExampleRingMakesFortyEightPoints) {
    auto query = std::make_shared<Query>();
    ASSERT_TRUE(query->parse(exampleQuery()));
    query->tests.clear(); // generation alone: every item scores 1 and keeps its order
    Environment environment;
    environment.querierPosition = glm::vec3(5, 1, -2);
    const Result result = runQuery(query, environment, 1);
    ASSERT_EQ(result.items.size(), 48u);
    const float radii[] = {3.0f, 6.5f, 10.0f};
    for (std::size_t i = 0; i < 48; ++i) {
        EXPECT_NEAR(flatDistance(result.items[i].position, environment.querierPosition), radii[i / 16], 1e-4f) << i;
        EXPECT_EQ(result.items[i].position.y, 1.0f);
    }
    // The middle ring is turned by half a step.
    const glm::vec3 d = result.items[16].position - environment.querierPosition;
    EXPECT_NEAR(std::atan2(d.x, d.z), 0.5f * 6.2831853f / 16.0f, 1e-5f);
    EXPECT_NEAR(result.items[0].position.x, 5.0f, 1e-5f);

    // With projection the reach is max(spacing, 1) and failed points are left out.
    std::vector<float> reaches;
    environment.project = [&](const glm::vec3& point, float reach, glm::vec3& out) {
        reaches.push_back(reach);
        out = point + glm::vec3(0, 0.5f, 0);
        return point.x > 5.0f;
    };
    const Result projected = runQuery(query, environment, 1);
    EXPECT_EQ(reaches.size(), 48u);
    EXPECT_EQ(reaches[0], 2.0f);
    EXPECT_LT(projected.items.size(), 48u);
    EXPECT_GT(projected.items.size(), 10u);
    EXPECT_EQ(projected.items[0].position.y, 1.5f);
}

TEST(EnvQueryRun, GridsAndTheirCap) {
    Environment environment;
    environment.querierPosition = glm::vec3(0, 2, 0);
    const Result one = runQuery(queryOf(R"({"generators": [{"halfSize": 0.2, "spacing": 2}]})"), environment, 1);
    ASSERT_EQ(one.items.size(), 1u);
    EXPECT_EQ(one.items[0].position, glm::vec3(0, 2, 0));

    const Result capped = runQuery(queryOf(R"({"generators": [{"halfSize": 1000, "spacing": 1}]})"), environment, 1);
    ASSERT_EQ(capped.items.size(), 4096u); // of 129 x 129: 31 whole rows and 97 of the 32nd
    EXPECT_EQ(capped.items[0].position, glm::vec3(-64, 2, -64));
    EXPECT_EQ(capped.items[128].position, glm::vec3(64, 2, -64));
    EXPECT_EQ(capped.items[31 * 129].position, glm::vec3(-64, 2, -33));
    EXPECT_EQ(capped.items[4095].position, glm::vec3(32, 2, -33));

    // A second generator adds nothing once the cap is reached.
    const Result full = runQuery(queryOf(R"({"generators": [{"halfSize": 1000, "spacing": 1},
        {"type": "points", "points": [[1, 1, 1]]}]})"), environment, 1);
    EXPECT_EQ(full.items.size(), 4096u);
}

TEST(EnvQueryRun, PointsActorsAndContexts) {
    Environment environment;
    environment.querier = entt::entity(7);
    int asked = 0;
    environment.context = [&](const std::string& name, Context& out) {
        ++asked;
        if (name != "pair") {
            return false;
        }
        out.positions = {glm::vec3(10, 0, 0), glm::vec3(20, 0, 0)};
        return true;
    };
    environment.actors = [&](const std::string& tag, const glm::vec3& centre, float radius, std::vector<Item>& out) {
        EXPECT_EQ(tag, "enemy");
        EXPECT_EQ(radius, 30.0f);
        for (std::uint32_t id : {7u, 8u}) {
            Item item;
            item.position = centre + glm::vec3(float(id), 0, 0);
            item.entity = entt::entity(id);
            out.push_back(item);
        }
    };
    const Result result = runQuery(queryOf(R"({"generators": [
        {"type": "points", "around": "pair", "points": [[1, 2, 3], [4, 5], "x", [7, 8, 9]]},
        {"type": "actors", "around": "pair", "tag": "enemy"},
        {"type": "points", "around": "nowhere", "points": [[0, 0, 0]]},
        {"type": "nav_points"}, {"type": "cover_points"}],
        "tests": [{"type": "distance", "to": "pair", "weight": 0}, {"type": "distance", "to": "nowhere"}]})"),
                                       environment, 1);
    ASSERT_EQ(result.items.size(), 4u); // two points once, one actor per position (never the querier)
    EXPECT_EQ(result.items[0].position, glm::vec3(1, 2, 3));
    EXPECT_EQ(result.items[1].position, glm::vec3(7, 8, 9));
    EXPECT_EQ(result.items[2].entity, entt::entity(8));
    EXPECT_EQ(result.items[3].position, glm::vec3(28, 0, 0));
    EXPECT_EQ(asked, 2); // "pair" and "nowhere", each once
    // A scoring test whose context does not resolve gives no value and changes no score.
    EXPECT_TRUE(std::isnan(result.items[0].values[1]));
    EXPECT_FLOAT_EQ(result.items[0].values[0], std::sqrt(94.0f)); // the nearer of the two positions
    for (const Item& item : result.items) {
        EXPECT_EQ(item.score, 1.0f);
    }
}

TEST(EnvQueryRun, FiltersWeightsAndCurves) {
    Environment environment;
    environment.pathLength = [](const glm::vec3&, const glm::vec3& to, float& length) {
        length = to.x;
        return to.x < 0.0f;
    };
    const std::string points = R"({"type": "points", "points": [[-2, 0, 0], [1, 0, 0], [-1, 0, 0], [3, 0, 0]]})";
    struct Case {
        std::string tests;
        std::vector<float> xs; // ranked
        std::vector<bool> alive;
    };
    const Case cases[] = {
        {R"([{"type": "distance", "weight": -1}])", {1, -1, -2, 3}, {true, true, true, true}},
        {R"([{"type": "distance"}])", {3, -2, 1, -1}, {true, true, true, true}},
        {R"([{"type": "distance", "curve": "inverse"}])", {1, -1, -2, 3}, {true, true, true, true}},
        {R"([{"type": "reachable", "purpose": "filter"}])", {-2, -1, 1, 3}, {true, true, false, false}},
        {R"([{"type": "reachable", "purpose": "filter", "want": false}])", {1, 3, -2, -1}, {true, true, false, false}},
        {R"([{"type": "distance", "purpose": "both", "min": 1.5}])", {3, -2, 1, -1}, {true, true, false, false}},
        {R"([{"type": "distance", "purpose": "filter", "max": 1.5}])", {1, -1, -2, 3}, {true, true, false, false}},
        {R"([{"type": "distance", "purpose": "filter", "to": "unknown"}])", {-2, 1, -1, 3}, {false, false, false, false}},
        {R"([{"type": "path_length", "weight": -1}, {"type": "tag", "tag": "t"}])", {-2, 1, -1, 3},
         {true, true, true, true}},
        {R"([{"type": "distance", "clampMax": 1, "curve": "constant"}])", {-2, 1, -1, 3}, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        const Result result = runQuery(queryOf(R"({"generators": [)" + points + R"(], "tests": )" + c.tests + "}"),
                                       environment, 5);
        ASSERT_EQ(result.items.size(), 4u) << c.tests;
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(result.items[i].position.x, c.xs[i]) << c.tests << " " << i;
            EXPECT_EQ(result.items[i].alive, c.alive[i]) << c.tests << " " << i;
        }
        EXPECT_EQ(result.found, c.alive[0]) << c.tests;
        if (result.found) {
            EXPECT_EQ(result.bestIndex, 0);
            EXPECT_EQ(result.bestPosition, result.items[0].position);
            EXPECT_EQ(result.items[0].score, 1.0f) << c.tests;
        }
        for (const Item& item : result.items) {
            if (!item.alive) {
                EXPECT_EQ(item.score, 0.0f);
                EXPECT_EQ(item.filteredBy, 0);
            }
        }
    }
}

TEST(EnvQueryRun, TestsRunCheapestFirstAndExpensiveOnesSeeOnlySurvivors) {
    Environment environment;
    std::vector<std::string> calls;
    environment.trace = [&](const glm::vec3&, const glm::vec3&) {
        calls.push_back("trace");
        return true;
    };
    environment.luaTest = [&](const std::string& function, const Item& item, float& value) {
        calls.push_back("lua " + function);
        value = item.position.x;
        return true;
    };
    const Result result = runQuery(queryOf(R"({"generators": [{"type": "points", "points":
        [[1, 0, 0], [5, 0, 0], [9, 0, 0]]}], "tests": [{"type": "trace"}, {"type": "distance", "purpose": "filter",
        "max": 6}, {"type": "lua", "function": "f", "purpose": "filter", "min": 2}, {"type": "dot"}]})"),
                                   environment, 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"lua f", "lua f", "trace"}));
    EXPECT_TRUE(result.found);
    EXPECT_EQ(result.items[0].position.x, 5.0f);
    EXPECT_EQ(result.items[1].filteredBy, 2);
    EXPECT_EQ(result.items[2].filteredBy, 1);
}

TEST(EnvQueryRun, RandomPicksAmongTheTop) {
    auto pickOf = [](int survivors, const char* mode, std::uint32_t seed) {
        json points = json::array();
        for (int i = 0; i < survivors; ++i) {
            points.push_back({float(i), 0, 0});
        }
        auto query = std::make_shared<Query>();
        json document = {{"mode", mode}, {"generators", {{{"type", "points"}, {"points", points}}}},
                         {"tests", {{{"type", "distance"}}}}};
        EXPECT_TRUE(query->parse(document));
        return runQuery(query, Environment{}, seed);
    };
    for (std::uint32_t seed = 1; seed < 40; ++seed) {
        EXPECT_EQ(pickOf(10, "random_top_5", seed).bestIndex, 0) << seed;
        EXPECT_EQ(pickOf(10, "best", seed).bestIndex, 0) << seed;
    }
    std::vector<int> seen(100, 0);
    for (std::uint32_t seed = 1; seed < 200; ++seed) {
        const Result result = pickOf(100, "random_top_5", seed);
        ASSERT_LT(result.bestIndex, 5);
        ++seen[std::size_t(result.bestIndex)];
        EXPECT_EQ(result.bestScore, result.items[std::size_t(result.bestIndex)].score);
        EXPECT_LT(pickOf(100, "random_top_25", seed).bestIndex, 25);
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_GT(seen[std::size_t(i)], 0) << i;
    }
    // An even seed gets its lowest bit: seeds 2 and 3 run alike.
    EXPECT_EQ(pickOf(100, "random_top_25", 2).bestIndex, pickOf(100, "random_top_25", 3).bestIndex);
}

TEST(EnvQueryRun, SlicesGiveTheSameResultAsOneRun) {
    const auto query = queryOf(R"({"mode": "random_top_25", "generators": [{"halfSize": 20, "spacing": 1}],
        "tests": [{"type": "lua", "function": "slow"}, {"type": "random", "weight": 0.5},
                  {"type": "dot", "a": "to:enemy"}, {"type": "distance", "purpose": "filter", "max": 15}]})");
    Environment environment;
    environment.querierForward = glm::vec3(1, 0, 0);
    environment.context = [](const std::string& name, Context& out) {
        out.positions = {glm::vec3(5, 0, 5)};
        return name == "enemy";
    };
    environment.luaTest = [](const std::string&, const Item& item, float& value) {
        value = std::sin(item.position.x) * std::cos(item.position.z);
        return true;
    };
    const Result once = runQuery(query, environment, 99);
    Runner runner(query, environment, 99);
    int calls = 0;
    while (!runner.step(0.01)) {
        ++calls;
        ASSERT_LT(calls, 1000000);
    }
    const Result sliced = runner.result();
    EXPECT_GT(sliced.steps, 1);
    EXPECT_EQ(once.steps, 1);
    ASSERT_EQ(sliced.items.size(), once.items.size());
    for (std::size_t i = 0; i < once.items.size(); ++i) {
        EXPECT_EQ(sliced.items[i].position, once.items[i].position) << i;
        EXPECT_EQ(sliced.items[i].score, once.items[i].score) << i;
        EXPECT_EQ(sliced.items[i].alive, once.items[i].alive) << i;
        for (std::size_t t = 0; t < once.items[i].values.size(); ++t) {
            const float a = sliced.items[i].values[t], b = once.items[i].values[t];
            EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << i << " " << t;
        }
    }
    EXPECT_EQ(sliced.bestIndex, once.bestIndex);
    EXPECT_EQ(sliced.bestPosition, once.bestPosition);
    EXPECT_TRUE(once.found);
    // Same seed, same result; another seed picks its random values differently.
    const Result again = runQuery(query, environment, 99);
    EXPECT_EQ(again.items[0].values, once.items[0].values);
    const Result other = runQuery(query, environment, 1234);
    EXPECT_NE(other.items[0].values[1], once.items[0].values[1]);
}

TEST(EnvQueryRun, WrongTypesAtRunTimeCountAsAbsent) {
    Environment environment;
    environment.querierPosition = glm::vec3(0);
    const Result result = runQuery(queryOf(R"({"generators": [{"type": "ring", "project": "yes", "rings": 1e30,
        "count": -1e30, "tag": 3}], "tests": [{"type": "distance", "to": 5, "mode": [], "clampMin": "x",
        "purpose": "filter", "max": 1e30}, {"type": "dot", "2d": 1, "a": {}}]})"),
                                   environment, 1);
    EXPECT_EQ(result.items.size(), 32u); // 32 rings of one point
    EXPECT_TRUE(result.found);
}

} // namespace
