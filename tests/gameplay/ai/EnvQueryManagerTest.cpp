// The environment query manager: ids and seeds, names, order of completion, the caps on results and history,
// polling, cancelling and clearing, and budgets.

#include "gameplay/ai/EnvQueryManager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;
using namespace AI::EQS;

std::shared_ptr<Query> smallQuery(const std::string& name = "", const std::string& path = "") {
    auto query = std::make_shared<Query>();
    EXPECT_TRUE(query->parse(json{{"name", name}, {"generators", {{{"halfSize", 4}}}}, {"tests", {{{"type", "random"}}}}}));
    query->path = path;
    return query;
}

TEST(EnvQueryManager, IdsSeedsAndNames) {
    Manager manager;
    EXPECT_EQ(manager.request(smallQuery("named"), Environment{}), 1);
    EXPECT_EQ(manager.pending[0].run->seed, 2654435761u);
    EXPECT_EQ(manager.pending[0].name, "named");
    EXPECT_EQ(manager.request(smallQuery("", "Content/AI/find_cover.keqs"), Environment{}), 2);
    EXPECT_EQ(manager.pending[1].name, "find_cover");
    EXPECT_EQ(manager.pending[1].run->seed, (2u * 2654435761u) | 1u);
    std::vector<std::string> done;
    EXPECT_EQ(manager.request(nullptr, Environment{}, [&](const Result& result) { done.push_back(result.error); }), 3);
    EXPECT_EQ(manager.pending[2].name, "?");
    EXPECT_EQ(manager.pendingCount(), 3u);
    manager.tick(0.0);
    EXPECT_EQ(done, (std::vector<std::string>{"no query"}));
    EXPECT_EQ(manager.pendingCount(), 0u);
    EXPECT_EQ(manager.finishedCount, 3);
    ASSERT_EQ(manager.history.size(), 3u);
    EXPECT_EQ(manager.history[0].name, "named");
    EXPECT_EQ(manager.history[0].items, 25);
    EXPECT_EQ(manager.history[0].alive, 25);
    EXPECT_TRUE(manager.history[0].found);
    EXPECT_FALSE(manager.history[2].found);
    EXPECT_GE(manager.lastTickMilliseconds, 0.0);
}

TEST(EnvQueryManager, RunsFinishInRequestOrderWithinABudget) {
    Manager manager;
    std::vector<int> order;
    auto big = std::make_shared<Query>();
    ASSERT_TRUE(big->parse(json{{"generators", {{{"halfSize", 30}, {"spacing", 1}}}},
                                {"tests", {{{"type", "random"}}, {{"type", "distance"}}, {{"type", "dot"}}}}}));
    const int first = manager.request(big, Environment{}, [&](const Result&) { order.push_back(1); });
    const int second = manager.request(smallQuery(), Environment{}, [&](const Result&) { order.push_back(2); });
    int ticks = 0;
    while (manager.pendingCount() > 0) {
        manager.tick(0.01);
        ++ticks;
        if (manager.isPending(first)) {
            EXPECT_TRUE(order.empty());
            EXPECT_TRUE(manager.isPending(second));
            Result untouched;
            untouched.error = "mine";
            EXPECT_FALSE(manager.takeResult(first, untouched));
            EXPECT_EQ(untouched.error, "mine");
        }
        ASSERT_LT(ticks, 1000000);
    }
    EXPECT_GT(ticks, 1);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    const Result* peek = manager.findResult(first);
    ASSERT_NE(peek, nullptr);
    EXPECT_GT(peek->steps, 1);
    EXPECT_EQ(peek->items.size(), 3721u);
    Result taken;
    EXPECT_TRUE(manager.takeResult(first, taken));
    EXPECT_EQ(taken.items.size(), 3721u);
    EXPECT_FALSE(manager.takeResult(first, taken));
    EXPECT_FALSE(manager.isPending(first));
    EXPECT_EQ(manager.findResult(first), nullptr);
    EXPECT_NE(manager.findResult(second), nullptr);
}

TEST(EnvQueryManager, OnlyTheNewestResultsAndHistoryStay) {
    Manager manager;
    for (int i = 0; i < 300; ++i) {
        manager.request(smallQuery(), Environment{});
    }
    manager.tick(0.0);
    EXPECT_EQ(manager.finished.size(), 256u);
    EXPECT_EQ(manager.history.size(), 32u);
    EXPECT_EQ(manager.finishedCount, 300);
    Result result;
    EXPECT_FALSE(manager.takeResult(44, result));
    EXPECT_TRUE(manager.takeResult(45, result));
    EXPECT_TRUE(manager.takeResult(300, result));
    EXPECT_EQ(manager.finished.front().id, 46);
}

TEST(EnvQueryManager, CancelAndClear) {
    Manager manager;
    int called = 0;
    const int a = manager.request(smallQuery(), Environment{}, [&](const Result&) { ++called; });
    const int b = manager.request(smallQuery(), Environment{}, [&](const Result&) { ++called; });
    manager.cancel(a);
    manager.cancel(999);
    EXPECT_FALSE(manager.isPending(a));
    EXPECT_TRUE(manager.isPending(b));
    manager.tick(0.0);
    EXPECT_EQ(called, 1);
    EXPECT_EQ(manager.findResult(a), nullptr);
    EXPECT_NE(manager.findResult(b), nullptr);
    manager.cancel(b); // a finished result goes too
    EXPECT_EQ(manager.findResult(b), nullptr);

    const int c = manager.request(smallQuery(), Environment{}, [&](const Result&) { ++called; });
    manager.clear();
    manager.tick(0.0);
    EXPECT_EQ(called, 1);
    EXPECT_FALSE(manager.isPending(c));
    EXPECT_TRUE(manager.history.empty());
    EXPECT_EQ(manager.request(smallQuery(), Environment{}), c + 1); // ids go on
    EXPECT_EQ(manager.finishedCount, 1);
}

} // namespace
