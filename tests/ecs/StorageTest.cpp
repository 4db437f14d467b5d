#include "ecs/Registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Health {
    int value = 0;
};

std::vector<entt::entity> walk(const entt::basic_sparse_set& set) {
    return {set.begin(), set.end()};
}

class StorageTest : public testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 5; ++i) {
            e[i] = reg.create();
            reg.emplace<Health>(e[i], i * 10);
        }
    }
    entt::registry reg;
    entt::entity e[5];
};

TEST_F(StorageTest, WalksLastToFirstAndRemovesBySwapAndPop) {
    auto& pool = reg.storage<Health>();
    EXPECT_EQ(walk(pool), (std::vector<entt::entity>{e[4], e[3], e[2], e[1], e[0]}));

    // Removing e1 moves the last element (e4) into its place.
    EXPECT_EQ(reg.remove<Health>(e[1]), 1u);
    EXPECT_EQ(std::vector<entt::entity>(pool.data(), pool.data() + pool.size()),
              (std::vector<entt::entity>{e[0], e[4], e[2], e[3]}));
    EXPECT_EQ(walk(pool), (std::vector<entt::entity>{e[3], e[2], e[4], e[0]}));
    EXPECT_EQ(pool.index(e[4]), 1u);
    EXPECT_EQ(pool.element(1).value, 40);
    EXPECT_EQ(reg.get<Health>(e[4]).value, 40);
    EXPECT_EQ(reg.remove<Health>(e[1]), 0u); // already gone

    // Removing the last element moves nothing.
    reg.remove<Health>(e[3]);
    EXPECT_EQ(walk(pool), (std::vector<entt::entity>{e[2], e[4], e[0]}));

    std::vector<int> values;
    for (auto [entity, health] : pool.each()) {
        values.push_back(health.value);
        EXPECT_EQ(reg.get<Health>(entity).value, health.value);
    }
    EXPECT_EQ(values, (std::vector<int>{20, 40, 0}));
}

TEST_F(StorageTest, RemovingTheVisitedEntityDuringAWalkVisitsEveryEntityOnce) {
    auto& pool = reg.storage<Health>();
    std::vector<entt::entity> seen;
    for (const entt::entity visited : pool) {
        seen.push_back(visited);
        reg.remove<Health>(visited);
        if (visited == e[2]) {
            reg.emplace<Health>(reg.create(), 99); // added during the walk: not visited
        }
    }
    EXPECT_EQ(seen, (std::vector<entt::entity>{e[4], e[3], e[2], e[1], e[0]}));
    ASSERT_EQ(pool.size(), 1u);
    EXPECT_EQ(pool.element(0).value, 99);
}

TEST_F(StorageTest, ReferencesSurviveGrowthAndMoveOnlyComponentsSwap) {
    Health& first = reg.get<Health>(e[0]);
    for (int i = 0; i < 5000; ++i) {
        reg.emplace<Health>(reg.create(), i);
    }
    EXPECT_EQ(&first, &reg.get<Health>(e[0]));
    EXPECT_EQ(first.value, 0);

    using Owned = std::unique_ptr<std::string>;
    reg.emplace<Owned>(e[0], std::make_unique<std::string>("a"));
    reg.emplace<Owned>(e[1], std::make_unique<std::string>("b"));
    reg.emplace<Owned>(e[2], std::make_unique<std::string>("c"));
    reg.destroy(e[0]);
    EXPECT_EQ(*reg.get<Owned>(e[2]), "c");
    EXPECT_EQ(*reg.get<Owned>(e[1]), "b");
    EXPECT_EQ(reg.storage<Owned>().index(e[2]), 0u);
    // Type-erased copy of a move-only type is refused without a change.
    EXPECT_EQ(reg.storage<Owned>().push(e[3], reg.storage<Owned>().value(e[1])), reg.storage<Owned>().end());
    EXPECT_FALSE(reg.all_of<Owned>(e[3]));
}

struct Fragile {
    explicit Fragile(bool fail) {
        if (fail) {
            throw std::runtime_error("no");
        }
    }
};

TEST_F(StorageTest, ThrowingConstructionLeavesTheStorageAsItWas) {
    reg.emplace<Fragile>(e[0], false);
    EXPECT_THROW(reg.emplace<Fragile>(e[1], true), std::runtime_error);
    EXPECT_EQ(reg.storage<Fragile>().size(), 1u);
    EXPECT_FALSE(reg.all_of<Fragile>(e[1]));
    reg.emplace<Fragile>(e[1], false);
    EXPECT_EQ(walk(reg.storage<Fragile>()), (std::vector<entt::entity>{e[1], e[0]}));
}

} // namespace
