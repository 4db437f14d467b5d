// Safe zones in a played level: starting, the wait and the shrink with time carried across state changes, the
// seeded centre choice, the inside test and the capped damage ticks outside the circle.

#include "gameplay/GameplayTestSupport.h"
#include "TestSupport.h"

#include "gameplay/GameFramework.h"
#include "scene/Components.h"
#include "scene/ScriptComponent.h"
#include "scene/WaterComponents.h"
#include "scene/gameplay/AbilityComponents.h"
#include "scene/gameplay/MatchComponents.h"

#include <gtest/gtest.h>

#include <cmath>

namespace SafeZoneCases {

using namespace GameplayTest;

const char* kZoneRecorder = R"(
local R = {}
local function n(x) return string.format("%g", x) end
local function add(text) events = (events or "") .. text .. ";" end
function R:on_zone_phase(p, r, s) add("phase " .. n(p) .. " " .. n(r) .. " " .. n(s)) end
function R:on_zone_shrinking(p, r, s) add("shrinking " .. n(p) .. " " .. n(r) .. " " .. n(s)) end
function R:on_zone_done(r) add("done " .. n(r)) end
return R
)";

class SafeZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TestSupport::writeFile(folder_.path() / "Scripts/zone.lua", kZoneRecorder));
        ScriptSystem::setContentRoot(folder_.path().string());
        zone_ = actor(scene_, "Zone", {10.0f, 3.0f, -20.0f});
        scene_.registry.emplace<ScriptComponent>(zone_).file = "Scripts/zone.lua";
        scene_.registry.emplace<MistWallComponent>(zone_);
        auto& zone = scene_.registry.emplace<SafeZoneComponent>(zone_);
        zone.autoStart = false;
        zone.seed = 7;
    }
    void TearDown() override { ScriptSystem::setContentRoot("."); }

    /// Begins play with the zone's phases (and the other settings as set before).
    SafeZoneComponent& play(const std::vector<SafeZonePhase>& phases) {
        scene_.registry.get<SafeZoneComponent>(zone_).phases = phases;
        world_.begin(scene_);
        runtime_ = world_.runtime.get();
        takeEvents();
        return zone();
    }

    SafeZoneComponent& zone() { return scene_.registry.get<SafeZoneComponent>(zone_); }

    entt::entity fighter(const glm::vec3& position, float health = 100.0f) {
        const entt::entity entity = actor(scene_, "Fighter", position);
        auto& system = scene_.registry.emplace<AbilitySystemComponent>(entity);
        Attribute attribute;
        attribute.name = "health";
        attribute.base = health;
        system.attributes.push_back(attribute);
        Attribute shield;
        shield.name = "shield";
        shield.base = 50.0f;
        system.attributes.push_back(shield);
        system.ragdollOnDeath = false;
        return entity;
    }

    std::string takeEvents() { return takeRecordedEvents(world_); }

    TestSupport::TempDir folder_; // outlives the play
    Scene scene_;
    PlayingWorld play_;
    GameWorld& world_ = play_.world;
    GameFramework::Runtime* runtime_ = nullptr;
    entt::entity zone_ = entt::null;
};

TEST_F(SafeZoneTest, TheDefaultPhaseHalfwayThroughItsShrinkLiesOnTheSegmentAndASeedRepeatsItsCentres) {
    SafeZoneComponent& state = play({SafeZonePhase{}});
    EXPECT_TRUE(runtime_->isInsideZone({1000.0f, 0.0f, 0.0f}, entt::null)); // not started yet
    ASSERT_TRUE(runtime_->startZone(zone_));
    EXPECT_EQ(takeEvents(), "phase 1 150 30;");
    for (int frame = 0; frame < 90; ++frame) {
        runtime_->tickZones(0.5f);
    }
    EXPECT_EQ(takeEvents(), "shrinking 1 50 30;");
    EXPECT_EQ(state.phaseState, 2);
    EXPECT_NEAR(state.radius, 100.0f, 1e-3f);
    const glm::vec2 from(state.shrinkFrom.x, state.shrinkFrom.z);
    const glm::vec2 to(state.shrinkTo.x, state.shrinkTo.z);
    const glm::vec2 now(state.centre.x, state.centre.z);
    EXPECT_EQ(from, glm::vec2(10.0f, -20.0f));
    EXPECT_GT(glm::length(to - from), 0.0f);
    EXPECT_LE(glm::length(to - from), 100.0f);
    EXPECT_NEAR(glm::length(now - (from + to) * 0.5f), 0.0f, 1e-3f);
    const glm::vec3 shown = scene_.registry.get<TransformComponent>(zone_).position;
    EXPECT_EQ(shown, glm::vec3(now.x, 3.0f, now.y)); // the height is the actor's own
    EXPECT_NEAR(scene_.registry.get<MistWallComponent>(zone_).radius, 100.0f, 1e-3f);

    for (int frame = 0; frame < 40; ++frame) {
        runtime_->tickZones(0.5f);
    }
    EXPECT_EQ(takeEvents(), "done 50;");
    EXPECT_EQ(state.phaseState, 3);
    EXPECT_EQ(glm::vec2(state.centre.x, state.centre.z), to);

    // Started again from where it began, the seed picks the same target.
    scene_.registry.get<TransformComponent>(zone_).position = {10.0f, 3.0f, -20.0f};
    ASSERT_TRUE(runtime_->startZone(zone_));
    runtime_->tickZones(30.5f);
    EXPECT_EQ(glm::vec2(state.shrinkTo.x, state.shrinkTo.z), to);
}

TEST_F(SafeZoneTest, ASeedOfZeroDrawsANewWordAtEachStart) {
    zone().seed = 0;
    SafeZoneComponent& state = play({SafeZonePhase{}});
    ASSERT_TRUE(runtime_->startZone(zone_));
    const std::uint32_t first = state.randomState;
    ASSERT_TRUE(runtime_->startZone(zone_));
    EXPECT_NE(state.randomState, first);
    EXPECT_EQ(first & 1u, 1u);
    EXPECT_EQ(state.randomState & 1u, 1u);
}

TEST_F(SafeZoneTest, StateChangesWithinOneFrameLoseNoTime) {
    struct Case {
        const char* name;
        std::vector<SafeZonePhase> phases;
        float frame;
        std::uint8_t state;
        std::int32_t phase;
        float radius;
        float secondsLeft;
        const char* events;
    };
    const Case cases[] = {
        {"half a second of wait left, a frame of 2 s", {{0.5f, 3.0f, 30.0f, 1.0f}}, 2.0f, 2, 0, 150.0f - 120.0f * 0.5f,
         1.5f, "shrinking 1 30 3;"},
        {"a shrink of 0 jumps and the next phase starts in the same frame",
         {{1.0f, 0.0f, 40.0f, 1.0f}, {5.0f, 5.0f, 10.0f, 1.0f}}, 1.0f, 1, 1, 40.0f, 5.0f,
         "shrinking 1 40 0;phase 2 40 5;"},
        {"a larger circle keeps the size", {{1.0f, 2.0f, 400.0f, 1.0f}}, 2.0f, 2, 0, 150.0f, 1.0f,
         "shrinking 1 150 2;"},
        {"the overrun of a shrink comes out of the next wait", {{1.0f, 1.0f, 40.0f, 1.0f}, {5.0f, 5.0f, 10.0f, 1.0f}},
         3.0f, 1, 1, 40.0f, 4.0f, "shrinking 1 40 1;phase 2 40 4;"},
    };
    SafeZoneComponent& state = play({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.phases = c.phases;
        state.randomCentre = false;
        ASSERT_TRUE(runtime_->startZone(zone_));
        takeEvents();
        runtime_->tickZones(c.frame);
        EXPECT_EQ(state.phaseState, c.state);
        EXPECT_EQ(state.phase, c.phase);
        EXPECT_NEAR(state.radius, c.radius, 1e-4f);
        EXPECT_NEAR(state.phaseTimer, c.secondsLeft, 1e-4f);
        EXPECT_EQ(glm::vec2(state.centre.x, state.centre.z), glm::vec2(10.0f, -20.0f));
        EXPECT_EQ(takeEvents(), c.events);
    }
}

TEST_F(SafeZoneTest, DamageTicksAreCappedAndSpareTheEdgeBuildPiecesAndTheDead) {
    zone().damageInterval = 0.01f; // counts 0.05
    const entt::entity outside = fighter({10.0f, 0.0f, 200.0f});
    const entt::entity edge = fighter({160.0f, 0.0f, -20.0f}); // exactly 150 m from the centre
    const entt::entity piece = fighter({10.0f, 0.0f, 300.0f});
    scene_.registry.emplace<BuildPieceComponent>(piece);
    const entt::entity dead = fighter({10.0f, 0.0f, 400.0f});
    SafeZoneComponent& state = play({{1000.0f, 30.0f, 50.0f, 2.0f}});
    scene_.registry.get<AbilitySystemComponent>(dead).dead = true;
    ASSERT_TRUE(runtime_->startZone(zone_));
    EXPECT_FALSE(runtime_->isInsideZone({10.0f, 0.0f, 200.0f}, entt::null));
    EXPECT_TRUE(runtime_->isInsideZone({160.0f, 0.0f, -20.0f}, zone_));

    runtime_->tickZones(10.0f); // 200 ticks due, 100 dealt: 0.05 x 2 x 100 = 10, past the shield
    EXPECT_FLOAT_EQ(runtime_->attribute(outside, "health"), 90.0f);
    EXPECT_FLOAT_EQ(runtime_->attribute(outside, "shield"), 50.0f);
    EXPECT_NEAR(state.damageTime, 5.0f, 1e-3f);
    for (const entt::entity spared : {edge, piece, dead}) {
        EXPECT_FLOAT_EQ(runtime_->attribute(spared, "health"), 100.0f);
    }
    runtime_->tickZones(0.01f); // the kept time deals the next 100 ticks
    EXPECT_FLOAT_EQ(runtime_->attribute(outside, "health"), 80.0f);
}

TEST_F(SafeZoneTest, StartingIsRefusedWithoutPhasesOrAZoneAndBeginPlayStartsAutoStartZones) {
    play({});
    EXPECT_FALSE(runtime_->startZone(zone_)); // no phases
    EXPECT_FALSE(runtime_->startZone(entt::null));
    EXPECT_FALSE(runtime_->startZone(actor(scene_, "Plain", {})));
    EXPECT_EQ(runtime_->currentZone(), zone_);
    world_.stop();

    zone().autoStart = true;
    zone().startRadius = 80.0f;
    play({SafeZonePhase{}});
    EXPECT_EQ(zone().phaseState, 1);
    EXPECT_EQ(zone().radius, 80.0f);
    EXPECT_EQ(scene_.registry.get<MistWallComponent>(zone_).radius, 80.0f);
}

} // namespace SafeZoneCases
