#include "ecs/Registry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Position {
    float x = 0;
};
struct Velocity {
    float dx = 0;
};
struct Frozen {}; // tag: no data

using Entities = std::vector<entt::entity>;

template <typename View> Entities walk(const View& view) {
    return {view.begin(), view.end()};
}

TEST(ViewTest, LedByTheSmallestStorageWalkedLastToFirst) {
    entt::registry reg;
    entt::entity e[6];
    for (auto& entity : e) {
        entity = reg.create();
        reg.emplace<Position>(entity);
    }
    // Velocity holds e4, e1, e2 in that packed order: the view walks e2, e1, e4.
    reg.emplace<Velocity>(e[4]);
    reg.emplace<Velocity>(e[1]);
    reg.emplace<Velocity>(e[2]);
    auto view = reg.view<Position, Velocity>();
    EXPECT_EQ(view.handle(), &reg.storage<Velocity>());
    EXPECT_EQ(view.size_hint(), 3u);
    EXPECT_EQ(walk(view), (Entities{e[2], e[1], e[4]}));
    EXPECT_EQ(walk(reg.view<Velocity, Position>()), (Entities{e[2], e[1], e[4]}));

    // Make Position the smaller one: the view now follows Position's packed order.
    for (const entt::entity gone : {e[0], e[3], e[5], e[1]}) {
        reg.remove<Position>(gone);
    }
    for (const entt::entity more : {e[0], e[3], e[5]}) {
        reg.emplace<Velocity>(more);
    }
    // Position packed: e4 (moved into e0's place), e2.
    auto second = reg.view<Position, Velocity>();
    EXPECT_EQ(second.handle(), &reg.storage<Position>());
    EXPECT_EQ(walk(second), (Entities{e[2], e[4]}));

    // Equal sizes: the type named first leads.
    entt::registry tie;
    const entt::entity a = tie.create(), b = tie.create();
    tie.emplace<Position>(a);
    tie.emplace<Position>(b);
    tie.emplace<Velocity>(b);
    tie.emplace<Velocity>(a);
    EXPECT_EQ(walk(tie.view<Position, Velocity>()), (Entities{b, a}));
    EXPECT_EQ(walk(tie.view<Velocity, Position>()), (Entities{a, b}));
}

TEST(ViewTest, ExcludeEachFormsAndSingleComponentViews) {
    entt::registry reg;
    entt::entity e[4];
    for (int i = 0; i < 4; ++i) {
        e[i] = reg.create();
        reg.emplace<Position>(e[i], float(i));
        reg.emplace<Velocity>(e[i], float(10 * i));
    }
    reg.emplace<Frozen>(e[1]);

    auto moving = reg.view<Position, Velocity>(entt::exclude<Frozen>);
    EXPECT_EQ(walk(moving), (Entities{e[3], e[2], e[0]}));
    EXPECT_FALSE(moving.contains(e[1]));
    EXPECT_TRUE(moving.contains(e[2]));

    moving.each([](Position& p, const Velocity& v) { p.x += v.dx; });
    std::vector<float> xs;
    moving.each([&](entt::entity entity, const Position& p, const Velocity&) {
        xs.push_back(p.x);
        EXPECT_EQ(&reg.get<Position>(entity), &p);
    });
    EXPECT_EQ(xs, (std::vector<float>{33, 22, 0}));
    EXPECT_EQ(reg.get<Position>(e[1]).x, 1.0f);

    // Tags are left out of the arguments; structured bindings over each().
    int frozen = 0;
    reg.view<Position, Frozen>().each([&](entt::entity entity, Position&) { frozen += entity == e[1]; });
    EXPECT_EQ(frozen, 1);
    Entities bound;
    for (auto [entity, p, v] : reg.view<Position, Velocity>().each()) {
        bound.push_back(entity);
        EXPECT_EQ(v.dx, reg.get<Velocity>(entity).dx);
        (void)p;
    }
    EXPECT_EQ(bound, (Entities{e[3], e[2], e[1], e[0]}));

    auto positions = reg.view<Position>();
    EXPECT_EQ(positions.size(), 4u);
    EXPECT_EQ(walk(positions), (Entities{e[3], e[2], e[1], e[0]}));
    EXPECT_EQ(positions.get<Position>(e[2]).x, 22.0f);
    auto [p2, v2] = reg.view<Position, Velocity>().get(e[2]);
    EXPECT_EQ(p2.x + v2.dx, 42.0f);
}

TEST(ViewTest, RemovingDuringEachAndConstViewsOverMissingStorages) {
    entt::registry reg;
    Entities made;
    for (int i = 0; i < 6; ++i) {
        made.push_back(reg.create());
        reg.emplace<Position>(made.back(), float(i));
        reg.emplace<Velocity>(made.back());
    }
    // Removing the visited entity's components while walking visits each entity once.
    Entities seen;
    reg.view<Position, Velocity>().each([&](entt::entity entity, Position&, Velocity&) {
        seen.push_back(entity);
        reg.destroy(entity);
    });
    EXPECT_EQ(seen, (Entities{made[5], made[4], made[3], made[2], made[1], made[0]}));
    EXPECT_TRUE(reg.storage<Position>().empty());

    const entt::registry& constant = reg;
    EXPECT_TRUE(constant.view<Frozen>().empty());
    EXPECT_TRUE((constant.view<Position, Frozen>().empty()));
    EXPECT_EQ(constant.storage<Frozen>(), nullptr); // a const view makes no storage
    const entt::entity e = reg.create();
    reg.emplace<Position>(e, 5.0f);
    int count = 0;
    constant.view<Position>(entt::exclude<Frozen>).each([&](const Position& p) { count += p.x == 5.0f; });
    EXPECT_EQ(count, 1);
}

} // namespace
