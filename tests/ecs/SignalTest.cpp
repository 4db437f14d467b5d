#include "ecs/Registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Id {
    unsigned long long uid = 0;
};
struct Name {
    std::string text;
};

/// Records what each listener saw, as "event:value".
struct Recorder {
    std::vector<std::string> events;

    void constructed(entt::registry& reg, entt::entity e) {
        events.push_back("construct:" + std::to_string(reg.get<Id>(e).uid));
    }
    void updated(entt::registry& reg, entt::entity e) {
        events.push_back("update:" + std::to_string(reg.get<Id>(e).uid));
    }
    void destroyed(entt::registry& reg, entt::entity e) {
        events.push_back("destroy:" + std::to_string(reg.get<Id>(e).uid) + (reg.all_of<Id>(e) ? "" : "?"));
    }
    void second(entt::registry&, entt::entity) { events.push_back("second"); }
    void nameGone(entt::registry&, entt::entity) { events.push_back("name-destroy"); }
    void entityMade(entt::registry& reg, entt::entity e) {
        events.push_back("entity-create:" + std::to_string(entt::to_entity(e)));
    }
    void entityGone(entt::registry& reg, entt::entity e) {
        events.push_back(std::string("entity-destroy:") + (reg.orphan(e) ? "orphan" : "has components"));
    }
};

void freeListener(Recorder& recorder, entt::registry&, entt::entity) {
    recorder.events.push_back("free");
}

TEST(SignalTest, ListenersSeeTheComponentInPlace) {
    entt::registry reg;
    Recorder rec;
    reg.on_construct<Id>().connect<&Recorder::constructed>(rec);
    reg.on_update<Id>().connect<&Recorder::updated>(rec);
    reg.on_destroy<Id>().connect<&Recorder::destroyed>(rec);

    const entt::entity e = reg.create();
    reg.emplace<Id>(e, 7ull);
    reg.replace<Id>(e, 8ull);
    reg.patch<Id>(e, [](Id& id) { id.uid = 9; });
    reg.emplace_or_replace<Id>(e, 10ull);
    reg.get_or_emplace<Id>(e, 99ull); // present: no signal
    reg.get<Id>(e).uid = 11; // in place: no signal
    reg.remove<Id>(e);
    reg.emplace_or_replace<Id>(e, 12ull);
    const entt::entity other = reg.create();
    reg.get_or_emplace<Id>(other, 13ull);
    reg.destroy(e);
    reg.clear();
    EXPECT_EQ(rec.events, (std::vector<std::string>{"construct:7", "update:8", "update:9", "update:10", "destroy:11",
                                                    "construct:12", "construct:13", "destroy:12", "destroy:13"}));
}

TEST(SignalTest, ConnectTwiceIsOnceAndOrderIsConnectionOrder) {
    entt::registry reg;
    Recorder rec;
    auto sink = reg.on_construct<Name>();
    sink.connect<&Recorder::second>(rec);
    sink.connect<&freeListener>(rec);
    sink.connect<&Recorder::second>(rec); // again: once, moved to the end
    const entt::entity e = reg.create();
    reg.emplace<Name>(e);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"free", "second"}));

    rec.events.clear();
    sink.disconnect<&freeListener>(rec);
    reg.emplace<Name>(reg.create());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"second"}));

    rec.events.clear();
    sink.connect<&freeListener>(rec);
    sink.disconnect(rec); // every listener of this instance
    reg.emplace<Name>(reg.create());
    EXPECT_TRUE(rec.events.empty());
    EXPECT_TRUE(sink.empty());

    // A second instance of the same member function is a different listener.
    Recorder other;
    sink.connect<&Recorder::second>(rec);
    sink.connect<&Recorder::second>(other);
    reg.emplace<Name>(reg.create());
    EXPECT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(other.events.size(), 1u);
}

struct SelfRemoving {
    entt::registry* reg = nullptr;
    int calls = 0;
    void once(entt::registry& r, entt::entity) {
        ++calls;
        r.on_construct<Name>().disconnect<&SelfRemoving::once>(*this);
    }
};

TEST(SignalTest, DisconnectingWhilePublishingIsSafe) {
    entt::registry reg;
    SelfRemoving first, second;
    Recorder rec;
    reg.on_construct<Name>().connect<&SelfRemoving::once>(first);
    reg.on_construct<Name>().connect<&Recorder::second>(rec);
    reg.on_construct<Name>().connect<&SelfRemoving::once>(second);
    reg.emplace<Name>(reg.create());
    reg.emplace<Name>(reg.create());
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(rec.events.size(), 2u);
}

TEST(SignalTest, EntitySignalsFramedAroundComponentSignals) {
    entt::registry reg;
    Recorder rec;
    reg.on_construct<entt::entity>().connect<&Recorder::entityMade>(rec);
    reg.on_destroy<entt::entity>().connect<&Recorder::entityGone>(rec);
    reg.on_destroy<Id>().connect<&Recorder::destroyed>(rec);
    reg.on_destroy<Name>().connect<&Recorder::nameGone>(rec);

    const entt::entity e = reg.create();
    reg.emplace<Id>(e, 5ull);
    reg.emplace<Name>(e);
    reg.destroy(e);
    reg.destroy(e); // stale: nothing
    // Storages are walked from the last made (Name) to the first; the entity signal comes after them.
    EXPECT_EQ(rec.events,
              (std::vector<std::string>{"entity-create:0", "name-destroy", "destroy:5", "entity-destroy:orphan"}));
}

/// A destruction listener that removes the Id of another entity, which moves the packed elements around.
struct Mover {
    entt::entity other = entt::null;
    void destroyed(entt::registry& reg, entt::entity) {
        const entt::entity target = other;
        other = entt::null; // once: the removal below fires this listener again
        if (target != entt::null) {
            reg.remove<Id>(target);
        }
    }
};

TEST(SignalTest, RemovalFindsTheEntityAgainAfterItsListenersMovedIt) {
    entt::registry reg;
    entt::entity e[3];
    for (int i = 0; i < 3; ++i) {
        e[i] = reg.create();
        reg.emplace<Id>(e[i], 10u + i);
    }
    // Removing e2 (last packed) fires the listener, which removes e0: e2 moves into position 0 before its own
    // removal goes on.
    Mover mover{e[0]};
    reg.on_destroy<Id>().connect<&Mover::destroyed>(mover);
    EXPECT_EQ(reg.remove<Id>(e[2]), 1u);
    EXPECT_FALSE(reg.all_of<Id>(e[2]));
    EXPECT_FALSE(reg.all_of<Id>(e[0]));
    ASSERT_TRUE(reg.all_of<Id>(e[1]));
    EXPECT_EQ(reg.get<Id>(e[1]).uid, 11u);
    const auto& pool = reg.storage<Id>();
    EXPECT_EQ(std::vector<entt::entity>(pool.data(), pool.data() + pool.size()), std::vector<entt::entity>{e[1]});
    EXPECT_EQ(pool.index(e[1]), 0u);
}

} // namespace
