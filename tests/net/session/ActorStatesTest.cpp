// Actor states, snapshot sections and interpolation samples.

#include "net/session/Session.h"

#include "core/netcodec/NetCodec.h"
#include "gameplay/GameWorld.h"
#include "scene/Components.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/gameplay/MovementComponents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Bytes = std::vector<std::uint8_t>;

GameNet::ActorState at(float x) {
    return GameNet::makeCharacterState({x, 0, 0}, {0, 0, 0}, 0.0f, true, 0);
}

} // namespace

TEST(ActorStates, Quantising) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float metres;
        std::int32_t units;
    } positions[] = {{1.0f, 128}, {-0.00390625f, -1}, {2000000.0f, 128000000}, {-inf, -128000000}, {std::nanf(""), 0}};
    for (const auto& p : positions) {
        EXPECT_EQ(at(p.metres).position[0], p.units) << p.metres;
    }
    const struct {
        float speed;
        std::int16_t units;
    } speeds[] = {{400.0f, 32000}, {-0.005f, -1}, {-inf, -32000}, {std::nanf(""), 0}};
    for (const auto& s : speeds) {
        EXPECT_EQ(GameNet::makeCharacterState({}, {s.speed, 0, 0}, 0, false, 0).velocity[0], s.units) << s.speed;
    }
    const struct {
        float yaw;
        std::uint32_t units;
    } yaws[] = {{-90.0f, 49151}, {0.0f, 0}, {360.0f, 0}, {std::nanf(""), 0}};
    for (const auto& y : yaws) {
        EXPECT_EQ(GameNet::makeCharacterState({}, {}, y.yaw, false, 0).rotation, y.units) << y.yaw;
    }
    // Movement bits 2-6 travel (prone included), bit 7 never; bit 1 marks the yaw, bit 0 grounded.
    EXPECT_EQ(GameNet::makeCharacterState({}, {}, 0, true, 0xFF).flags, 0x7F);
    EXPECT_EQ(GameNet::makeCharacterState({}, {}, 0, false, 0x40).flags, 0x42);
    const GameNet::ActorState box = GameNet::makeActorState({}, {}, glm::quat(1, 0, 0, 0));
    EXPECT_EQ(box.flags, 0);
    EXPECT_EQ(box.rotation, 0xE0080200u);
    EXPECT_NEAR(std::fabs(box.orientation().w), 1.0f, 1e-3f);
}

TEST(ActorStates, SectionBytes) {
    const struct {
        const char* what;
        GameNet::ActorState state;
        Bytes bytes; // after the count
    } cases[] = {
        {"at rest", GameNet::makeCharacterState({}, {}, 0.0f, true, 0), {7, 8, 3}},
        {"yaw 90", GameNet::makeCharacterState({}, {}, 90.0f, true, 0), {7, 10, 3, 0x00, 0x40}},
        {"moved", GameNet::makeCharacterState({1, -1, 0}, {}, 0.0f, false, 0), {7, 9, 2, 0x80, 0x02, 0xFF, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        Net::Writer w;
        GameNet::writeSnapshotSection(w, nullptr, GameNet::StateMap{{7, c.state}});
        Bytes expected = {1};
        expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(w.bytes, expected) << c.what;
        Net::Reader r(w.bytes);
        GameNet::StateMap out;
        std::vector<std::uint64_t> changed;
        ASSERT_TRUE(GameNet::readSnapshotSection(r, nullptr, out, &changed)) << c.what;
        EXPECT_EQ(out.at(7), c.state) << c.what;
        EXPECT_EQ(changed, std::vector<std::uint64_t>{7});
    }
}

TEST(ActorStates, SectionsAgainstBaselines) {
    GameNet::StateMap baseline = {{1, at(1)}, {2, at(2)}, {3, at(3)}};
    Net::Writer same;
    GameNet::writeSnapshotSection(same, &baseline, baseline);
    EXPECT_EQ(same.bytes, Bytes{0});

    // Actor 2 moves, 3 goes, 4 comes: two changes in uid order, then the removal.
    GameNet::StateMap current = {{1, at(1)}, {2, at(2.5f)}, {4, GameNet::makeActorState({0, 5, 0}, {1, 0, 0}, glm::quat(0.5f, 0.5f, 0.5f, 0.5f))}};
    Net::Writer w;
    GameNet::writeSnapshotSection(w, &baseline, current);
    Net::Reader r(w.bytes);
    GameNet::StateMap out;
    std::vector<std::uint64_t> changed;
    ASSERT_TRUE(GameNet::readSnapshotSection(r, &baseline, out, &changed));
    EXPECT_EQ(out, current);
    EXPECT_EQ(changed, (std::vector<std::uint64_t>{2, 4, 3}));
    EXPECT_EQ(r.remaining(), 0u);

    // A count of 3 with two entries fails; so does a cut entry.
    Bytes shortSection = {3, 7, 8, 3, 8, 8, 3};
    Net::Reader s(shortSection);
    EXPECT_FALSE(GameNet::readSnapshotSection(s, nullptr, out, nullptr));
    EXPECT_EQ(out.size(), 2u) << "what was applied stays";
    Bytes cut = {1, 7, 1, 0x80};
    Net::Reader c(cut);
    EXPECT_FALSE(GameNet::readSnapshotSection(c, nullptr, out, nullptr));

    // The new flags decide the rotation's width: a yaw-only change over a full-rotation base reads 2 bytes.
    const GameNet::StateMap boxBase = {{5, GameNet::makeActorState({}, {}, glm::quat(0.5f, 0.5f, 0.5f, 0.5f))}};
    const Bytes yawChange = {1, 5, 10, 2, 0x34, 0x12, 0x99};
    Net::Reader y(yawChange);
    ASSERT_TRUE(GameNet::readSnapshotSection(y, &boxBase, out, nullptr));
    EXPECT_EQ(out.at(5).rotation, 0x1234u);
    EXPECT_EQ(y.remaining(), 1u);

    // A removal of an unknown uid is ignored but listed.
    const Bytes removal = {1, 9, 128};
    Net::Reader m(removal);
    changed.clear();
    ASSERT_TRUE(GameNet::readSnapshotSection(m, &baseline, out, &changed));
    EXPECT_EQ(out, baseline);
    EXPECT_EQ(changed, std::vector<std::uint64_t>{9});
}

TEST(Interpolation, SamplesAtRenderTimes) {
    auto sample = [](double t, float x, float yaw, float vx) {
        GameNet::Sample s;
        s.time = t;
        s.position = {x, 0, 0};
        s.yaw = yaw;
        s.velocity = {vx, 0, 0};
        return s;
    };
    const std::deque<GameNet::Sample> line = {sample(1.0, 0, 0, 0), sample(1.05, 1, 0, 10)};
    EXPECT_NEAR(GameNet::sampleAt(line, 1.02, true, 0.15f).position.x, 0.4f, 1e-5f);
    EXPECT_NEAR(GameNet::sampleAt(line, 1.25, true, 0.15f).position.x, 2.5f, 1e-5f) << "1.5 m past, capped at 0.15 s";
    EXPECT_NEAR(GameNet::sampleAt(line, 1.25, false, 0.15f).position.x, 1.0f, 1e-6f) << "a replay stays";
    EXPECT_EQ(GameNet::sampleAt(line, 0.5, true, 0.15f).position.x, 0.0f) << "before the oldest: the oldest";
    const std::deque<GameNet::Sample> turn = {sample(0, 0, 350, 0), sample(1, 0, 10, 0)};
    EXPECT_NEAR(GameNet::sampleAt(turn, 0.5, true, 0.15f).yaw, 360.0f, 1e-4f);
}

TEST(Interpolation, BuffersHoldSamplesAndDropRepeats) {
    GameNet::Driver d;
    const GameNet::ActorState s = at(1);
    GameNet::pushSample(d, 4, s, 1.0);
    GameNet::pushSample(d, 4, at(2), 1.0);
    EXPECT_EQ(d.remoteActors[4].samples.size(), 1u) << "the same time is dropped";
    EXPECT_EQ(GameNet::sampleCount(d, 4), 2u) << "but counted";
    GameNet::pushSample(d, 4, GameNet::makeCharacterState({2, 0, 0}, {3, 0, 0}, 0, true, 0), 1.2);
    const auto& samples = d.remoteActors[4].samples;
    ASSERT_EQ(samples.size(), 3u) << "a gap over 2.5 intervals puts a hold sample first";
    EXPECT_NEAR(samples[1].time, 1.15, 1e-9);
    EXPECT_EQ(samples[1].position.x, 1.0f);
    EXPECT_EQ(samples[1].velocity, glm::vec3(0.0f));
    EXPECT_EQ(samples[2].velocity.x, 3.0f);
    for (int i = 0; i < 40; ++i) {
        GameNet::pushSample(d, 4, s, 2.0 + 0.05 * i);
    }
    EXPECT_EQ(d.remoteActors[4].samples.size(), 32u);
    EXPECT_NEAR(d.remoteActors[4].samples.front().time, 2.0 + 0.05 * 8, 1e-9);
    EXPECT_TRUE(GameNet::isRelevant(d, 4));
    d.removedActors.insert(4);
    EXPECT_FALSE(GameNet::isRelevant(d, 4));
    GameNet::setLocallySimulated(d, 4, true);
    EXPECT_TRUE(d.remoteActors[4].samples.empty());
    EXPECT_TRUE(GameNet::isLocallySimulated(d, 4));
}

TEST(Interpolation, TheFrameStepPlacesRemoteActors) {
    Scene scene;
    GameWorld world;
    GameNet::Driver d;
    d.mode = GameNet::Mode::Client;
    const entt::entity runner = scene.createEntity("Runner", 1000002);
    scene.registry.emplace<CharacterComponent>(runner);
    scene.registry.emplace<CharacterMovementComponent>(runner);
    const entt::entity crate = scene.createEntity("Crate", 50);
    const entt::entity pawn = scene.createEntity("Me", 1000001);
    world.localPawn = pawn;
    const std::uint8_t prone = 0x40;
    GameNet::pushSample(d, 1000002, GameNet::makeCharacterState({0, 0, 0}, {2, 5, 0}, 350, true, prone), 1.0);
    GameNet::pushSample(d, 1000002, GameNet::makeCharacterState({1, 0, 0}, {2, 5, 0}, 10, true, prone), 1.05);
    GameNet::pushSample(d, 50, GameNet::makeActorState({0, 4, 0}, {}, glm::quat(glm::vec3(0, 1.5707964f, 0))), 1.0);
    GameNet::pushSample(d, 1000001, GameNet::makeCharacterState({9, 9, 9}, {}, 0, true, 0), 1.0);
    d.time = 1.125; // render time 1.025: halfway
    GameNet::interpolate(d, scene, world);

    const auto& character = scene.registry.get<CharacterComponent>(runner);
    EXPECT_NEAR(scene.registry.get<TransformComponent>(runner).position.x, 0.5f, 1e-3f);
    EXPECT_TRUE(character.networkDriven);
    EXPECT_EQ(character.velocity.y, 0.0f) << "characters get no vertical velocity";
    EXPECT_EQ(character.velocity.x, 2.0f);
    EXPECT_NEAR(std::fmod(character.yaw + 360.0f, 360.0f), 0.0f, 0.01f) << "350 to 10 passes north";
    EXPECT_EQ(scene.registry.get<CharacterMovementComponent>(runner).state.prone, 1) << "prone travels";
    EXPECT_NEAR(scene.registry.get<TransformComponent>(crate).rotation.y, 90.0f, 0.2f);
    EXPECT_EQ(scene.registry.get<TransformComponent>(crate).position.y, 4.0f);
    EXPECT_EQ(scene.registry.get<TransformComponent>(pawn).position, glm::vec3(0.0f)) << "the local pawn is predicted";

    GameNet::setLocallySimulated(d, 50, true);
    GameNet::pushSample(d, 50, GameNet::makeActorState({0, 8, 0}, {}, glm::quat(1, 0, 0, 0)), 1.1);
    GameNet::interpolate(d, scene, world);
    EXPECT_EQ(scene.registry.get<TransformComponent>(crate).position.y, 4.0f) << "simulated here: left alone";
}
