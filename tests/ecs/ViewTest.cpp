#include "ecs/Registry.h"

#include <gtest/gtest.h>

#include <cstdint>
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

// The three ways of walking a view (each with a callback, the iterators, each() as a range) must give the same
// entities in the same order, the order of the leading storage's packed list from the last to the first, keeping
// those the other storages hold with the same version and the excluded ones do not.
template <typename View, typename Lead> Entities expectedWalk(const View& view, const Lead& leading) {
    Entities out;
    for (std::size_t position = leading.size(); position > 0; --position) {
        const entt::entity e = leading.data()[position - 1];
        if (view.contains(e)) {
            out.push_back(e);
        }
    }
    return out;
}

template <typename View> void expectAllWalksEqual(const View& view, const Entities& expected) {
    EXPECT_EQ(walk(view), expected);
    Entities byEach;
    view.each([&](entt::entity e, auto&...) { byEach.push_back(e); });
    EXPECT_EQ(byEach, expected);
    Entities byRange;
    for (auto element : view.each()) {
        byRange.push_back(std::get<0>(element));
    }
    EXPECT_EQ(byRange, expected);
}

TEST(ViewTest, StaleHandlesAndMissingComponentsAreLeftOutByEveryWalk) {
    entt::registry reg;
    Entities e;
    for (int i = 0; i < 6; ++i) {
        e.push_back(reg.create());
        reg.emplace<Position>(e.back(), float(i));
        if (i != 2) {
            reg.emplace<Velocity>(e.back(), float(10 * i)); // e2 lacks Velocity
        }
    }
    // e3 dies and its slot comes back with the next version; the old handle is put back into Position only (as a
    // careless caller holding it could), the new one gets Velocity only.
    const entt::entity stale = e[3];
    reg.destroy(stale);
    const entt::entity reborn = reg.create();
    ASSERT_EQ(entt::to_entity(reborn), entt::to_entity(stale));
    ASSERT_NE(reborn, stale);
    reg.storage<Position>().emplace(stale, 3.0f);
    reg.emplace<Velocity>(reborn, 33.0f);

    // Position has 6 elements and Velocity 5: Velocity leads. Its packed list is e0 e1 e5 e4 reborn (destroying
    // e3 moved e5 into its place).
    auto view = reg.view<Position, Velocity>();
    EXPECT_EQ(view.handle(), &reg.storage<Velocity>());
    EXPECT_FALSE(view.contains(stale));
    EXPECT_FALSE(view.contains(reborn));
    EXPECT_FALSE(view.contains(e[2]));
    const Entities expected{e[4], e[5], e[1], e[0]};
    EXPECT_EQ(expectedWalk(view, reg.storage<Velocity>()), expected);
    expectAllWalksEqual(view, expected);

    reg.emplace<Velocity>(reg.create());
    reg.emplace<Velocity>(reg.create());
    auto positionLed = reg.view<Position, Velocity>();
    EXPECT_EQ(positionLed.handle(), &reg.storage<Position>());
    // Now Position leads, packed e0 e1 e2 e5 e4 stale.
    EXPECT_EQ(expectedWalk(positionLed, reg.storage<Position>()), expected);
    expectAllWalksEqual(positionLed, expected);

    // The components each walk hands out are the entity's own.
    positionLed.each([&](entt::entity entity, Position& p, Velocity& v) {
        EXPECT_EQ(&p, &reg.get<Position>(entity));
        EXPECT_EQ(&v, &reg.get<Velocity>(entity));
    });
    for (auto [entity, p, v] : positionLed.each()) {
        EXPECT_EQ(&p, &reg.get<Position>(entity));
        EXPECT_EQ(&v, &reg.get<Velocity>(entity));
    }
}

TEST(ViewTest, GettingAComponentAHandleLacksAssertsInDebugBuilds) {
#ifdef NDEBUG
    GTEST_SKIP() << "the precondition of get is only checked in debug builds";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    entt::registry reg;
    const entt::entity stale = reg.create();
    reg.emplace<Position>(stale, 1.0f);
    reg.emplace<Velocity>(stale, 2.0f);
    reg.destroy(stale);
    const entt::entity reborn = reg.create(); // same slot, next version, with a Position of its own
    reg.emplace<Position>(reborn, 3.0f);
    ASSERT_EQ(entt::to_entity(reborn), entt::to_entity(stale));
    auto view = reg.view<Position, Velocity>();
    // The slot holds a Position, but not for the old handle; the new handle has no Velocity.
    EXPECT_DEATH(reg.get<Position>(stale), "contains");
    EXPECT_DEATH(view.get<Position>(stale), "contains");
    EXPECT_DEATH(view.get<Velocity>(reborn), "contains");
    EXPECT_DEATH(reg.storage<Position>().get(stale), "contains");
    EXPECT_EQ(reg.get<Position>(reborn).x, 3.0f);
#endif
}

TEST(ViewTest, WalksAgreeWithThePackedOrderAfterAnyMixOfOperations) {
    entt::registry reg;
    Entities live;
    std::uint32_t seed = 99;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // Enough entities to span several component pages (1024) and sparse pages (4096 indices).
    for (int step = 0; step < 30000; ++step) {
        const std::uint32_t roll = next() % 8;
        if (roll < 4 || live.empty()) {
            live.push_back(reg.create());
            if (next() % 4 != 0) {
                reg.emplace<Position>(live.back(), float(step));
            }
            if (next() % 3 != 0) {
                reg.emplace<Velocity>(live.back(), float(step));
            }
            if (next() % 5 == 0) {
                reg.emplace<Frozen>(live.back());
            }
        } else {
            const std::size_t pick = next() % live.size();
            if (roll < 6) {
                reg.destroy(live[pick]);
                live[pick] = live.back();
                live.pop_back();
            } else if (roll < 7) {
                reg.remove<Position>(live[pick]);
            } else {
                reg.remove<Velocity>(live[pick]);
            }
        }
    }
    auto both = reg.view<Position, Velocity>();
    const auto& leading = *both.handle();
    const Entities expected = expectedWalk(both, leading);
    EXPECT_GT(expected.size(), 2000u);
    EXPECT_GT(entt::to_entity(expected.front()), 4096u);
    expectAllWalksEqual(both, expected);
    expectAllWalksEqual(reg.view<Velocity, Position>(), expected);

    auto unfrozen = reg.view<Position, Velocity>(entt::exclude<Frozen>);
    const Entities thawed = expectedWalk(unfrozen, *unfrozen.handle());
    EXPECT_LT(thawed.size(), expected.size());
    expectAllWalksEqual(unfrozen, thawed);

    float sum = 0;
    both.each([&](entt::entity e, const Position& p, const Velocity& v) {
        EXPECT_EQ(p.x, reg.get<Position>(e).x);
        sum += v.dx;
    });
    float reference = 0;
    for (const entt::entity e : expected) {
        reference += reg.get<Velocity>(e).dx;
    }
    EXPECT_EQ(sum, reference);
}

TEST(ViewTest, RemovingTheVisitedEntitysComponentKeepsTheOrder) {
    // For each storage of the view (leading or not), removing the visited entity's component during each walk
    // form visits every entity once, in the order of an untouched walk.
    enum class Walk { Callback, Range };
    for (const Walk form : {Walk::Callback, Walk::Range}) {
        for (const bool removeLeading : {true, false}) {
            SCOPED_TRACE(testing::Message() << "range " << (form == Walk::Range) << ", leading " << removeLeading);
            entt::registry reg;
            for (int i = 0; i < 8; ++i) {
                const entt::entity e = reg.create();
                reg.emplace<Position>(e, float(i));
                if (i % 3 != 1) {
                    reg.emplace<Velocity>(e, float(i));
                }
            }
            auto view = reg.view<Position, Velocity>();
            ASSERT_EQ(view.handle(), &reg.storage<Velocity>());
            const Entities untouched = walk(view);
            ASSERT_EQ(untouched.size(), 5u);

            Entities seen;
            auto visit = [&](entt::entity e, Position& p, Velocity& v) {
                seen.push_back(e);
                EXPECT_EQ(p.x, v.dx);
                if (removeLeading) {
                    reg.remove<Velocity>(e);
                } else {
                    reg.remove<Position>(e);
                }
            };
            if (form == Walk::Callback) {
                view.each(visit);
            } else {
                for (auto [e, p, v] : view.each()) {
                    visit(e, p, v);
                }
            }
            EXPECT_EQ(seen, untouched);
            EXPECT_TRUE(walk(reg.view<Position, Velocity>()).empty());
            EXPECT_EQ(reg.storage<Position>().size() + reg.storage<Velocity>().size(), 8u);
        }
    }
}

TEST(ViewTest, ClearingTheRegistryDuringAWalkEndsIt) {
    entt::registry reg;
    for (int i = 0; i < 5; ++i) {
        const entt::entity e = reg.create();
        reg.emplace<Position>(e);
        reg.emplace<Velocity>(e);
    }
    int calls = 0;
    reg.view<Position, Velocity>().each([&](Position&, Velocity&) {
        ++calls;
        reg.clear();
    });
    EXPECT_EQ(calls, 1);

    for (int i = 0; i < 5; ++i) {
        reg.emplace<Position>(reg.create());
    }
    calls = 0;
    for (const entt::entity e : reg.view<Position>()) {
        (void)e;
        ++calls;
        reg.clear();
    }
    EXPECT_EQ(calls, 1);
}

} // namespace
