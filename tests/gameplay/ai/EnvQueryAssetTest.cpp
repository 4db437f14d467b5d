// The environment query asset: its messages, the writer's dropped defaults, the cache on a real disk, and the
// vocabulary of test kinds, purposes, the test order and the item ranking.

#include "gameplay/ai/EnvQuery.h"

#include "core/Log.h"

#include "LogSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using json = nlohmann::json;
using namespace AI::EQS;

TEST(EnvQueryAsset, TheExampleReadsAndSavesWithoutDefaults) {
    Query query;
    std::string error;
    ASSERT_TRUE(query.parse(exampleQuery(), &error)) << error;
    ASSERT_EQ(query.generators.size(), 1u);
    EXPECT_EQ(query.generators[0].type, "ring");
    ASSERT_EQ(query.tests.size(), 3u);
    EXPECT_EQ(query.tests[0].purpose, Purpose::Filter);
    EXPECT_EQ(query.tests[1].weight, -1.0f);

    ASSERT_TRUE(query.parse(json::parse(R"({"version": 7, "name": "cover", "mode": "all", "generators": [
        {"type": "grid", "around": "querier", "halfSize": 4, "extra": [1]},
        {"type": "points", "around": "enemy", "points": [[1, 2, 3]]}],
        "tests": [{"type": "distance", "purpose": "score", "weight": 1, "curve": "linear", "to": "enemy"},
                  {"type": "trace", "purpose": "both", "weight": 0.25, "curve": "sqrt", "want": false}]})")));
    EXPECT_EQ(query.toJson(), json::parse(R"({"type": "EnvQuery", "version": 1, "name": "cover", "mode": "all",
        "generators": [{"type": "grid", "halfSize": 4, "extra": [1]},
                       {"type": "points", "around": "enemy", "points": [[1, 2, 3]]}],
        "tests": [{"type": "distance", "to": "enemy"},
                  {"type": "trace", "purpose": "both", "weight": 0.25, "curve": "sqrt", "want": false}]})"));
    Query bare;
    ASSERT_TRUE(bare.parse(json::parse(R"({"generators": [{}]})")));
    EXPECT_EQ(bare.toJson(), json::parse(R"({"type": "EnvQuery", "version": 1, "mode": "best",
        "generators": [{"type": "grid"}], "tests": []})"));

    TestSupport::TempDir dir;
    ASSERT_TRUE(query.save(dir.file("q.keqs"), &error)) << error;
    const std::string bytes = TestSupport::readFile(dir.file("q.keqs"));
    EXPECT_EQ(bytes.compare(0, 4, "{\n  "), 0);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "}\n");
    Query loaded;
    ASSERT_TRUE(loaded.load(dir.file("q.keqs"), &error)) << error;
    EXPECT_EQ(loaded.path, dir.file("q.keqs"));
    EXPECT_EQ(loaded.toJson(), query.toJson());
}

TEST(EnvQueryAsset, BadQueriesFailWithTheirMessage) {
    struct Case {
        std::string document;
        std::string message;
    };
    const Case cases[] = {
        {"[]", "a query must be a JSON object"},
        {R"({"type": "Env", "generators": [{}]})", "\"type\" must be \"EnvQuery\""},
        {R"({"type": 1, "generators": [{}]})", "\"type\" must be \"EnvQuery\""},
        {R"({"name": 2, "generators": [{}]})", "\"name\" must be text"},
        {R"({"mode": 3, "generators": [{}]})", "\"mode\" must be text"},
        {R"({"mode": "worst", "generators": [{}]})",
         "unknown mode \"worst\" (best, random_top_5, random_top_25, all)"},
        {R"({"generators": []})", "a query needs \"generators\" (a list)"},
        {R"({"generators": {}})", "a query needs \"generators\" (a list)"},
        {R"({})", "a query needs \"generators\" (a list)"},
        {R"({"generators": [1]})", "a generator must be an object"},
        {R"({"generators": [{"type": "cone"}]})",
         "unknown generator \"cone\" (grid, ring, actors, nav_points, cover_points, points)"},
        {R"({"generators": [{"type": 4}]})", "generator: \"type\" must be text"},
        {R"({"generators": [{"around": 5}]})", "generator grid: \"around\" must be text"},
        {R"({"generators": [{"type": "ring", "radius": "10"}]})", "generator ring: \"radius\" must be a number"},
        {R"({"generators": [{"type": "ring", "count": true}]})", "generator ring: \"count\" must be a number"},
        {R"({"generators": [{"type": "points"}]})", "generator points: \"points\" must be a list of [x, y, z]"},
        {R"({"generators": [{}], "tests": {}})", "\"tests\" must be a list"},
        {R"({"generators": [{}], "tests": [2]})", "a test must be an object"},
        {R"({"generators": [{}], "tests": [{"type": "smell"}]})",
         "unknown test \"smell\" (distance, dot, trace, path_length, reachable, tag, lua, random)"},
        {R"({"generators": [{}], "tests": [{"type": "dot", "purpose": "rank"}]})",
         "test dot: unknown purpose \"rank\" (score, filter, both)"},
        {R"({"generators": [{}], "tests": [{"purpose": 1}]})", "test distance: \"purpose\" must be text"},
        {R"({"generators": [{}], "tests": [{"min": "0"}]})", "test distance: \"min\" must be a number"},
        {R"({"generators": [{}], "tests": [{"weight": null}]})", "test distance: \"weight\" must be a number"},
        {R"({"generators": [{}], "tests": [{"curve": "cubic"}]})",
         "test distance: unknown curve \"cubic\" (linear, inverse, square, sqrt, constant)"},
        {R"({"generators": [{}], "tests": [{"type": "tag"}]})", "test tag needs a \"tag\""},
        {R"({"generators": [{}], "tests": [{"type": "tag", "tag": 3}]})", "test tag: \"tag\" must be text"},
        {R"({"generators": [{}], "tests": [{"type": "lua", "function": ""}]})", "test lua needs a \"function\""},
    };
    for (const Case& c : cases) {
        Query query;
        std::string error;
        EXPECT_FALSE(query.parse(json::parse(c.document), &error)) << c.document;
        EXPECT_EQ(error, c.message) << c.document;
    }
    TestSupport::TempDir dir;
    Query query;
    std::string error;
    EXPECT_FALSE(query.load(dir.file("none.keqs"), &error));
    EXPECT_EQ(error, "cannot open " + dir.file("none.keqs"));
    TestSupport::writeFile(dir.file("bad.keqs"), "{");
    EXPECT_FALSE(query.load(dir.file("bad.keqs"), &error));
    EXPECT_EQ(error, dir.file("bad.keqs") + " is not valid JSON");
}

TEST(EnvQueryAsset, TheCacheReloadsOnChangeAndLogsAFailureOnce) {
    TestSupport::TempDir dir;
    Log::clear();
    const std::string path = dir.file("find.keqs");
    EXPECT_EQ(query(path), nullptr);
    EXPECT_EQ(query(path), nullptr);
    EXPECT_EQ(TestSupport::countLogged("Environment query " + path + ": cannot open " + path), 1);
    TestSupport::writeFile(path, R"({"name": "first", "generators": [{}]})");
    const auto first = query(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "first");
    EXPECT_EQ(query(path), first);
    TestSupport::writeFile(path, R"({"name": "second", "generators": [{}]})");
    const auto second = query(path);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->name, "second");
    EXPECT_EQ(first->name, "first");
    TestSupport::writeFile(path, R"({"mode": 5, "generators": [{}]})");
    EXPECT_EQ(query(path), nullptr);
    EXPECT_EQ(query(path), nullptr);
    EXPECT_EQ(TestSupport::countLogged("Environment query " + path + ": \"mode\" must be text"), 1);
}

TEST(EnvQueryAsset, TestOrderAndRanking) {
    Query query;
    ASSERT_TRUE(query.parse(json::parse(R"({"generators": [{}], "tests": [{"type": "trace"}, {"type": "distance"},
        {"type": "lua", "function": "f"}, {"type": "dot"}, {"type": "reachable"}, {"type": "distance"}]})")));
    EXPECT_EQ(orderTests({0, 1, 2, 3, 4, 5}, query), (std::vector<std::int32_t>{1, 3, 5, 2, 0, 4}));
    EXPECT_EQ(testCost("tag"), 0);
    EXPECT_EQ(testCost("random"), 0);
    EXPECT_EQ(testCost("path_length"), 3);
    EXPECT_EQ(testCost("other"), 3);
    EXPECT_TRUE(isYesNoTest("tag"));
    EXPECT_FALSE(isYesNoTest("distance"));
    EXPECT_EQ(std::string(purposeName(7)), "score");
    EXPECT_EQ(std::string(purposeName(2)), "both");

    std::vector<Item> items(4);
    const float scores[] = {0.5f, 0.9f, 0.5f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        items[std::size_t(i)].score = scores[i];
        items[std::size_t(i)].filteredBy = i; // marks the generation order
    }
    items[1].alive = false;
    rankItems(items);
    std::vector<std::int32_t> order;
    for (const Item& item : items) {
        order.push_back(item.filteredBy);
    }
    EXPECT_EQ(order, (std::vector<std::int32_t>{3, 0, 2, 1}));
    std::vector<Item> none(3);
    for (int i = 0; i < 3; ++i) {
        none[std::size_t(i)].alive = false;
        none[std::size_t(i)].score = float(i);
        none[std::size_t(i)].filteredBy = i;
    }
    rankItems(none);
    EXPECT_EQ(none[0].filteredBy, 0);
    EXPECT_EQ(none[2].filteredBy, 2);
    // Scores of any sign: negative below positive, -0 equal to 0 (ties keep their order).
    std::vector<Item> signs(5);
    const float signed_[] = {-2.0f, 0.0f, 3.0f, -0.0f, -0.5f};
    for (int i = 0; i < 5; ++i) {
        signs[std::size_t(i)].score = signed_[i];
        signs[std::size_t(i)].filteredBy = i;
    }
    rankItems(signs);
    std::vector<std::int32_t> signOrder;
    for (const Item& item : signs) {
        signOrder.push_back(item.filteredBy);
    }
    EXPECT_EQ(signOrder, (std::vector<std::int32_t>{2, 1, 3, 4, 0}));
    // Lists longer than a run's cap rank by the same rule.
    for (const std::size_t count : {std::size_t(4096), std::size_t(9000)}) {
        std::vector<Item> many(count);
        for (std::size_t i = 0; i < count; ++i) {
            many[i].score = float(i % 3);
            many[i].alive = i % 5 != 0;
            many[i].filteredBy = std::int32_t(i);
        }
        rankItems(many);
        for (std::size_t i = 1; i < count; ++i) {
            const Item& a = many[i - 1];
            const Item& b = many[i];
            const bool ordered = a.alive != b.alive ? a.alive
                                 : !a.alive || a.score == b.score ? a.filteredBy < b.filteredBy
                                                                   : a.score > b.score;
            ASSERT_TRUE(ordered) << count << " " << i;
        }
    }
}

} // namespace
