#include "sequencer/SequenceTracks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using Sequence::Interpolation;
using Sequence::Key;

Key key(float time, float x, Interpolation interpolation = Interpolation::Cubic) {
    return {time, glm::vec3(x, 0.0f, 0.0f), interpolation};
}

struct EvaluateCase {
    const char* name;
    std::vector<Key> keys;
    float time;
    float expected;
};

TEST(Evaluate, CurveValuesAtTimes) {
    const auto linear = std::vector<Key>{key(0, 0, Interpolation::Linear), key(1, 10, Interpolation::Linear)};
    const auto stepped = std::vector<Key>{key(0, 0, Interpolation::Constant), key(1, 10)};
    const auto smooth = std::vector<Key>{key(0, 0), key(1, 10)};
    const auto rising = std::vector<Key>{key(0, 0), key(1, 5), key(2, 10)};
    const auto odd = std::vector<Key>{{0, glm::vec3(0), Interpolation(9)}, key(1, 10)};
    const EvaluateCase cases[] = {
        {"empty", {}, 3.0f, 0.0f},
        {"single key before", {key(2, 4)}, -10.0f, 4.0f},
        {"single key after", {key(2, 4)}, 10.0f, 4.0f},
        {"linear before", linear, -5.0f, 0.0f},
        {"linear quarter", linear, 0.25f, 2.5f},
        {"linear end", linear, 1.0f, 10.0f},
        {"linear after", linear, 7.0f, 10.0f},
        {"constant holds", stepped, 0.999f, 0.0f},
        {"constant reaches next", stepped, 1.0f, 10.0f},
        {"two cubic keys: smooth step", smooth, 0.5f, 5.0f},
        {"central tangent", rising, 0.5f, 1.875f},
        {"central tangent, second half", rising, 1.5f, 8.125f},
        {"unknown interpolation is cubic", odd, 0.5f, 5.0f},
    };
    for (const EvaluateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const glm::vec3 value = Sequencer::evaluate(c.keys, c.time);
        EXPECT_NEAR(value.x, c.expected, 1e-5f);
        EXPECT_EQ(value.y, 0.0f);
    }
}

TEST(Evaluate, TangentsAreZeroAtEndsAndTurnsAndLimitedElsewhere) {
    const std::vector<Key> rising{key(0, 0), key(1, 5), key(2, 10)};
    EXPECT_EQ(Sequencer::tangent(rising, 0, 0), 0.0f);
    EXPECT_EQ(Sequencer::tangent(rising, 1, 0), 5.0f);
    EXPECT_EQ(Sequencer::tangent(rising, 2, 0), 0.0f);
    EXPECT_EQ(Sequencer::tangent(rising, 1, 7), 5.0f); // an unknown component means x
    EXPECT_EQ(Sequencer::tangent(rising, 1, 1), 0.0f); // y is flat
    const std::vector<Key> peak{key(0, 0), key(1, 10), key(2, 0)};
    EXPECT_EQ(Sequencer::tangent(peak, 1, 0), 0.0f);
    // A steep side next to a gentle one: the central slope (50.5) is limited to three times the gentler (3).
    const std::vector<Key> kinked{key(0, 0), key(1, 1), key(2, 101)};
    EXPECT_EQ(Sequencer::tangent(kinked, 1, 0), 3.0f);
}

TEST(Evaluate, CubicCurvesNeverOvershootMonotoneKeysOrPeaks) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> step(0.0f, 10.0f);
    std::uniform_real_distribution<float> gap(0.01f, 2.0f);
    for (int run = 0; run < 50; ++run) {
        std::vector<Key> keys;
        float time = 0.0f;
        float value = 0.0f;
        for (int i = 0; i < 8; ++i) {
            keys.push_back(key(time, value));
            time += gap(random);
            value += run % 5 == 0 && i % 2 ? 0.0f : step(random);
        }
        for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
            for (int k = 0; k <= 20; ++k) {
                const float t = keys[i].time + (keys[i + 1].time - keys[i].time) * float(k) / 20.0f;
                const float v = Sequencer::evaluate(keys, t).x;
                ASSERT_GE(v, keys[i].value.x - 1e-4f) << "run " << run << " segment " << i;
                ASSERT_LE(v, keys[i + 1].value.x + 1e-4f) << "run " << run << " segment " << i;
            }
        }
    }
    const std::vector<Key> peak{key(0, 0), key(1, 10), key(2, 0)};
    for (int k = 0; k <= 100; ++k) {
        EXPECT_LE(Sequencer::evaluate(peak, 0.02f * float(k)).x, 10.0f);
    }
}

TEST(Evaluate, NearlyCoincidentKeysAndOddTimesStayFinite) {
    const std::vector<Key> close{key(0, 0, Interpolation::Linear), key(0.0000005f, 10)};
    const float middle = Sequencer::evaluate(close, 0.00000025f).x;
    EXPECT_TRUE(std::isfinite(middle));
    EXPECT_NEAR(middle, 2.5f, 1e-4f); // the span counts as a microsecond: a quarter of it
    const std::vector<Key> three{key(0, 0), key(1, 5), key(2, 10)};
    EXPECT_FALSE(std::isinf(Sequencer::evaluate(three, NAN).x));
    // Unsorted keys give some segment's value without reading outside the list.
    const std::vector<Key> unsorted{key(0, 0), key(3, 3), key(1, 1), key(4, 4)};
    EXPECT_TRUE(std::isfinite(Sequencer::evaluate(unsorted, 2.0f).x));
}

// --- events ---------------------------------------------------------------------------------------------------

struct EventScene {
    Scene scene;

    entt::entity sequenceActor(const std::string& name) {
        const entt::entity entity = scene.createEntity(name);
        scene.registry.emplace<SequenceComponent>(entity);
        return entity;
    }
    SequenceComponent& sequence(entt::entity entity) { return scene.registry.get<SequenceComponent>(entity); }
    std::uint64_t uid(entt::entity entity) { return scene.registry.get<IdComponent>(entity).uid; }
    /// A track on `owner` bound to `actor` with event keys.
    void addEvents(entt::entity owner, entt::entity actor, std::vector<Sequence::EventKey> keys) {
        Sequence::Track track;
        track.actor = uid(actor);
        track.events = std::move(keys);
        sequence(owner).tracks.push_back(std::move(track));
    }
    void addShot(entt::entity owner, float start, float end, entt::entity played) {
        Sequencer::Shot shot;
        shot.start = start;
        shot.end = end;
        shot.sequence = uid(played);
        sequence(owner).shots.push_back(shot);
    }
    std::vector<std::string> names(entt::entity top, float from, float to) {
        std::vector<std::string> result;
        for (const Sequencer::FiredEvent& event : Sequencer::events(scene, sequence(top), from, to)) {
            result.push_back(event.name);
        }
        return result;
    }
};

using Names = std::vector<std::string>;

TEST(Events, IntervalIsOpenAtTheStartAndClosedAtTheEnd) {
    EventScene s;
    const entt::entity top = s.sequenceActor("Top");
    const entt::entity a = s.scene.createEntity("A");
    const entt::entity b = s.scene.createEntity("B");
    s.addEvents(top, a, {{2.0f, "A2"}, {1.0f, "A1"}, {1.5f, "A1.5"}});
    s.addEvents(top, b, {{1.5f, "B1.5"}});
    EXPECT_EQ(s.names(top, 1.0f, 2.0f), (Names{"A1.5", "B1.5", "A2"}));
    EXPECT_EQ(s.names(top, 2.0f, 3.0f), Names{});
    EXPECT_EQ(s.names(top, 0.5f, 1.0f), Names{"A1"});

    const auto fired = Sequencer::events(s.scene, s.sequence(top), 1.4f, 1.6f);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].entity, a);
    EXPECT_EQ(fired[1].entity, b);

    s.scene.destroyEntity(a); // keys of a missing actor are passed over
    EXPECT_EQ(s.names(top, 1.0f, 2.0f), Names{"B1.5"});
}

TEST(Events, ShotsFireNestedKeysAtTheTimeThePlayHeadPassesThem) {
    EventScene s;
    const entt::entity top = s.sequenceActor("Top");
    const entt::entity inner = s.sequenceActor("Inner");
    const entt::entity actor = s.scene.createEntity("Actor");
    s.addEvents(inner, actor, {{0.0f, "Start"}, {3.0f, "AtEnd"}});
    s.addEvents(top, actor, {{5.00005f, "Before"}, {5.0002f, "After"}});
    s.addShot(top, 5.0f, 8.0f, inner);
    // The nested key at the shot's offset is reported at 5.0001: after "Before", ahead of "After".
    EXPECT_EQ(s.names(top, 4.9f, 5.1f), (Names{"Before", "Start", "After"}));
    EXPECT_EQ(s.names(top, 5.1f, 5.2f), Names{});
    // A nested key at the shot's end does not fire when the play head lands on the end exactly.
    EXPECT_EQ(s.names(top, 7.5f, 8.0f), Names{});

    // Time scale and offset map the shot's part of the interval onto the inner time line.
    Sequencer::Shot& shot = s.sequence(top).shots[0];
    shot.timeScale = 2.0f;
    shot.offset = 1.0f;
    shot.end = 20.0f;
    EXPECT_EQ(s.names(top, 5.5f, 6.0f), Names{"AtEnd"}); // inner 2..3
}

TEST(Events, ShotWalksEndOnSelfShotsDepthAndVisitCount) {
    EventScene s;
    const entt::entity actor = s.scene.createEntity("Actor");
    // A sequence whose shot plays itself is not followed.
    const entt::entity self = s.sequenceActor("Self");
    s.addEvents(self, actor, {{1.0f, "Own"}});
    s.addShot(self, 0.0f, 10.0f, self);
    EXPECT_EQ(s.names(self, 0.5f, 1.5f), Names{"Own"});

    // A chain of ten: shots are followed eight levels down, so levels 0..8 fire and level 9 does not.
    std::vector<entt::entity> chain;
    for (int i = 0; i < 10; ++i) {
        chain.push_back(s.sequenceActor("Level" + std::to_string(i)));
        s.addEvents(chain.back(), actor, {{0.5f, "L" + std::to_string(i)}});
    }
    for (int i = 0; i + 1 < 10; ++i) {
        s.addShot(chain[std::size_t(i)], 0.0f, 10.0f, chain[std::size_t(i) + 1]);
    }
    const Names fired = s.names(chain[0], 0.0f, 1.0f);
    ASSERT_EQ(fired.size(), 9u);
    EXPECT_EQ(fired.back(), "L8");

    // Two sequences with ten overlapping shots of each other: a depth-only bound would visit 10^8 sequences.
    const entt::entity ping = s.sequenceActor("Ping");
    const entt::entity pong = s.sequenceActor("Pong");
    s.addEvents(ping, actor, {{0.5f, "Ping"}});
    s.addEvents(pong, actor, {{0.5f, "Pong"}});
    for (int i = 0; i < 10; ++i) {
        s.addShot(ping, 0.0f, 10.0f, pong);
        s.addShot(pong, 0.0f, 10.0f, ping);
    }
    const Names storm = s.names(ping, 0.0f, 1.0f);
    EXPECT_EQ(storm.size(), 1u + 4096u); // its own key, then one per nested sequence entered
}

} // namespace
