#include "ecs/Registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

struct A {
    int value = 0;
};
struct B {
    int value = 0;
};
struct C {
    std::string text;
};

using Entities = std::vector<entt::entity>;

Entities aliveOf(const entt::registry& reg) {
    Entities out;
    reg.each([&](entt::entity e) { out.push_back(e); });
    return out;
}

TEST(RegistryTest, IndicesAreReusedLastReleasedFirstWithTheNextVersion) {
    entt::registry reg;
    const entt::entity e0 = reg.create(), e1 = reg.create(), e2 = reg.create();
    EXPECT_EQ(entt::to_integral(e0), 0u);
    EXPECT_EQ(entt::to_integral(e2), 2u);
    EXPECT_EQ(aliveOf(reg), (Entities{e2, e1, e0}));

    reg.destroy(e0);
    reg.destroy(e2);
    EXPECT_EQ(reg.alive(), 1u);
    EXPECT_EQ(reg.storage<entt::entity>().size(), 3u);
    struct Case {
        entt::entity handle;
        bool valid;
    };
    const Case validity[] = {{e0, false},
                             {e1, true},
                             {e2, false},
                             {entt::null, false},
                             {entt::make_entity(1, 1), false},
                             {entt::make_entity(3, 0), false}};
    for (const Case& c : validity) {
        EXPECT_EQ(reg.valid(c.handle), c.valid) << entt::to_integral(c.handle);
    }
    EXPECT_EQ(reg.current(e0), entt::make_entity(0, 1));

    // e2 was released last, so it comes back first.
    EXPECT_EQ(reg.create(), entt::make_entity(2, 1));
    EXPECT_EQ(reg.create(), entt::make_entity(0, 1));
    EXPECT_EQ(reg.create(), entt::make_entity(3, 0));
    EXPECT_FALSE(reg.valid(e0));
}

TEST(RegistryTest, VersionWrapsWithinTwelveBitsAndNeverTakesAllOnes) {
    entt::registry reg;
    reg.create(); // index 0 stays live so index 1 is the one cycled
    entt::entity e = reg.create();
    const entt::entity first = e;
    for (std::uint32_t i = 0; i < entt::VersionMask; ++i) {
        ASSERT_NE(entt::to_version(e), entt::VersionMask);
        reg.destroy(e);
        e = reg.create();
        ASSERT_EQ(entt::to_entity(e), 1u);
    }
    // 4095 releases: versions 1 .. 0xFFE, then back to 0.
    EXPECT_EQ(entt::to_version(e), 0u);
    EXPECT_EQ(e, first);
    EXPECT_TRUE(reg.valid(first));
}

TEST(RegistryTest, StoragesMadeOnFirstUseWalkedInRegistryOrder) {
    entt::registry reg;
    EXPECT_EQ(reg.storage().begin(), reg.storage().end());
    const entt::entity e = reg.create(), f = reg.create();
    reg.emplace<B>(e, 2);
    EXPECT_EQ(std::as_const(reg).storage<A>(), nullptr);
    (void)reg.view<A>(); // a (non-const) view makes the storage
    reg.emplace<C>(e, "c");
    reg.emplace<A>(e, 1);

    std::vector<std::string> types;
    for (auto [id, pool] : reg.storage()) {
        types.push_back(pool.type().name());
        EXPECT_EQ(id, entt::type_hash_of(pool.type()));
    }
    EXPECT_EQ(types, (std::vector<std::string>{typeid(B).name(), typeid(A).name(), typeid(C).name()}));

    // Type-erased copy of every component of e onto f (construction signals run), then removal from e.
    int constructed = 0;
    struct Counter {
        int* count;
        void hit(entt::registry&, entt::entity) { ++*count; }
    } counter{&constructed};
    reg.on_construct<C>().connect<&Counter::hit>(counter);
    for (auto [id, pool] : reg.storage()) {
        if (pool.contains(e)) {
            EXPECT_NE(pool.push(f, pool.value(e)), pool.end());
            EXPECT_TRUE(pool.remove(e));
        }
    }
    EXPECT_EQ(constructed, 1);
    EXPECT_TRUE(reg.orphan(e));
    EXPECT_EQ(reg.get<C>(f).text, "c");
    auto [fa, fb] = reg.get<A, B>(f);
    EXPECT_EQ(fa.value * 10 + fb.value, 12);
    EXPECT_TRUE((reg.all_of<A, B, C>(f)));
    EXPECT_FALSE((reg.any_of<A, B>(e)));
    auto [pa, pb] = reg.try_get<A, B>(e);
    EXPECT_EQ(pa, nullptr);
    EXPECT_EQ(pb, nullptr);
    EXPECT_EQ((reg.remove<A, B>(f)), 2u);
    EXPECT_EQ((reg.remove<A, B>(f)), 0u);
}

TEST(RegistryTest, ClearEmptiesStoragesReleasesEntitiesKeepsContextAndListeners) {
    entt::registry reg;
    struct Log {
        std::vector<std::string> lines;
        void cGone(entt::registry& r, entt::entity e) { lines.push_back("C " + r.get<C>(e).text); }
        void aGone(entt::registry& r, entt::entity e) { lines.push_back("A " + std::to_string(r.get<A>(e).value)); }
        void entityGone(entt::registry&, entt::entity e) { lines.push_back("E " + std::to_string(entt::to_entity(e))); }
    };
    Log& log = reg.ctx().emplace<Log>();
    reg.on_destroy<A>().connect<&Log::aGone>(log);
    reg.on_destroy<C>().connect<&Log::cGone>(log);
    reg.on_destroy<entt::entity>().connect<&Log::entityGone>(log);
    for (int i = 0; i < 3; ++i) {
        const entt::entity e = reg.create();
        reg.emplace<A>(e, i);
        reg.emplace<C>(e, std::to_string(i));
    }
    reg.clear();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"C 2", "C 1", "C 0", "A 2", "A 1", "A 0", "E 2", "E 1", "E 0"}));
    EXPECT_EQ(reg.alive(), 0u);
    EXPECT_TRUE(reg.storage<A>().empty());
    EXPECT_EQ(&reg.ctx().get<Log>(), &log);

    // Slots come back in index order with version 1; listeners still connected.
    EXPECT_EQ(reg.create(), entt::make_entity(0, 1));
    EXPECT_EQ(reg.create(), entt::make_entity(1, 1));
    reg.emplace<A>(entt::make_entity(0, 1), 9);
    reg.destroy(entt::make_entity(0, 1));
    EXPECT_EQ(log.lines.back(), "E 0");
    EXPECT_EQ(log.lines[log.lines.size() - 2], "A 9");
}

TEST(RegistryTest, ContextVariables) {
    struct Index {
        int value = 0;
    };
    std::vector<std::string> order;
    struct Noisy {
        std::vector<std::string>* order;
        std::string name;
        ~Noisy() { order->push_back(name); }
    };
    {
        entt::registry reg;
        EXPECT_FALSE(reg.ctx().contains<Index>());
        EXPECT_EQ(reg.ctx().find<Index>(), nullptr);
        Index& index = reg.ctx().emplace<Index>(3);
        EXPECT_EQ(reg.ctx().emplace<Index>(4).value, 3); // existing one, unchanged
        EXPECT_EQ(&reg.ctx().get<Index>(), &index);
        reg.ctx().insert_or_assign(Index{5});
        EXPECT_EQ(index.value, 5);
        const entt::registry& constant = reg;
        EXPECT_EQ(constant.ctx().find<Index>()->value, 5);
        EXPECT_TRUE(reg.ctx().erase<Index>());
        EXPECT_FALSE(reg.ctx().erase<Index>());
        EXPECT_FALSE(reg.ctx().contains<Index>());

        reg.ctx().emplace<Noisy>(&order, "first context");
        reg.ctx().emplace<Index>();
        reg.emplace<Noisy>(reg.create(), &order, "component");
    }
    // Components go before the context variables.
    EXPECT_EQ(order, (std::vector<std::string>{"component", "first context"}));
}

TEST(RegistryTest, SeveralRegistriesAreIndependentAndSurviveAMove) {
    struct Seen {
        std::vector<const entt::registry*> registries;
        void hit(entt::registry& r, entt::entity) { registries.push_back(&r); }
    } seen;
    entt::registry first;
    entt::registry crowd;
    first.on_construct<A>().connect<&Seen::hit>(seen);
    const entt::entity a = first.create();
    first.emplace<A>(a, 1);
    const entt::entity b = crowd.create();
    crowd.emplace<A>(b, 2);
    crowd.ctx().emplace<B>(7);
    EXPECT_EQ(a, b); // same handle value, different registries
    EXPECT_EQ(first.get<A>(a).value, 1);
    EXPECT_EQ(crowd.get<A>(b).value, 2);
    EXPECT_FALSE(first.ctx().contains<B>());
    EXPECT_EQ(seen.registries, (std::vector<const entt::registry*>{&first}));

    entt::registry moved = std::move(first);
    moved.emplace<A>(moved.create(), 3);
    EXPECT_EQ(seen.registries, (std::vector<const entt::registry*>{&first, &moved}));
    EXPECT_EQ(moved.storage<A>().size(), 2u);
    EXPECT_EQ(moved.get<A>(a).value, 1);
}

// Runs a fixed pseudo-random mix of operations and folds every walk the program relies on into one hash.
std::uint64_t scriptedRun(entt::registry& reg) {
    std::uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    Entities live;
    for (int step = 0; step < 4000; ++step) {
        const std::uint32_t roll = next() % 10;
        if (roll < 4 || live.empty()) {
            live.push_back(reg.create());
            reg.emplace<A>(live.back(), int(next() % 1000));
            if (next() % 2) {
                reg.emplace<B>(live.back(), step);
            }
        } else {
            const std::size_t pick = next() % live.size();
            const entt::entity e = live[pick];
            if (roll < 6) {
                reg.destroy(e);
                live[pick] = live.back();
                live.pop_back();
            } else if (roll < 8) {
                reg.emplace_or_replace<C>(e, std::to_string(step));
            } else if (roll < 9) {
                reg.remove<A>(e);
            } else {
                reg.get_or_emplace<B>(e).value += 1;
            }
        }
    }
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](std::uint64_t value) { hash = (hash ^ value) * 1099511628211ull; };
    reg.each([&](entt::entity e) { mix(entt::to_integral(e)); });
    reg.view<A, B>().each([&](entt::entity e, A& a, B& b) { mix(entt::to_integral(e) ^ (a.value * 31ull) ^ b.value); });
    reg.view<A>(entt::exclude<B>).each([&](entt::entity e, A& a) { mix(entt::to_integral(e) + a.value); });
    for (auto [e, c] : reg.storage<C>().each()) {
        mix(entt::to_integral(e));
        for (char ch : c.text) {
            mix(std::uint8_t(ch));
        }
    }
    return hash;
}

TEST(RegistryTest, SameOperationsGiveSameWalksOnEveryRegistry) {
    entt::registry server;
    entt::registry client;
    const std::uint64_t serverHash = scriptedRun(server);
    EXPECT_EQ(scriptedRun(client), serverHash);
    EXPECT_EQ(aliveOf(server), aliveOf(client));
    // Pinned: a change here means the iteration order changed, which breaks agreement with older builds.
    EXPECT_EQ(serverHash, 0x138b15df59c2a759ull) << std::hex << serverHash;
}

} // namespace
