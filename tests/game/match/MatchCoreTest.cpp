// The match's life on a small island: start and clear, the island's measure, the seeded repeat, the tick's feed,
// bus and end rules, the storm's phases and harm.

#include "MatchIsland.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using matchtest::Island;
using tavrok::Fighter;
using tavrok::FighterInput;

constexpr float kDt = 1.0f / 30.0f;

TEST(MatchStart, SameSeedSameMatchAndClearLeavesNothing)
{
    Island island;
    std::vector<glm::vec3> floors;
    for (int i = 0; i < 30; ++i)
        floors.push_back({-100.0f + 7.0f * static_cast<float>(i), 5.0f, 20.0f});
    island.addInstances("Floors", "SM_KT_Floor2_A.glb", floors);
    island.addInstances("Chests", "SM_KT_P_Chest.glb", {{10, 5, 10}, {-40, 5, 30}});
    island.scene.ensureEnvironment(); // the level's sun and sky stay; they are the scene's, not the match's
    const std::size_t entitiesBefore = island.scene.registry.storage<NameComponent>().size();
    const int bodiesBefore = island.world.physics->bodyCount();
    const int charactersBefore = island.world.physics->characterCount();

    struct Run {
        glm::vec3 busStart, busEnd;
        std::vector<std::pair<std::string, glm::vec3>> loot;
        glm::vec2 eye;
    };
    const auto play = [&]() {
        island.start(5, 1234);
        Run run{island.match->busStart, island.match->busEnd, {}, {}};
        for (const tavrok::FloorItem& item : island.match->floorItems)
            run.loot.push_back({item.itemId + item.ammoClass, item.position});
        island.match->busTime = 0.3f * island.match->busRouteLength / island.match->busSpeed;
        island.match->tickStorm(0.0f);
        run.eye = island.match->stormTargetCentre;
        island.match->clear();
        return run;
    };
    const Run first = play();
    EXPECT_FALSE(first.loot.empty());
    for (int cycle = 0; cycle < 50; ++cycle) {
        const Run again = play();
        ASSERT_EQ(again.busStart, first.busStart);
        ASSERT_EQ(again.busEnd, first.busEnd);
        ASSERT_EQ(again.loot, first.loot);
        ASSERT_EQ(again.eye, first.eye);
    }
    EXPECT_EQ(island.scene.registry.storage<NameComponent>().size(), entitiesBefore);
    EXPECT_EQ(island.world.physics->bodyCount(), bodiesBefore);
    EXPECT_EQ(island.world.physics->characterCount(), charactersBefore);
    for (const char* name : {"StormWall", "StormRain", "TavrokFX", "BattleBus"})
        EXPECT_EQ(island.scene.findByName(name), entt::entity(entt::null)) << name;
}

TEST(MatchStart, IslandMeasureAndItsFallback)
{
    Island sea(0.0f);
    sea.start(1);
    EXPECT_EQ(sea.match->islandCentre, glm::vec2(0.0f));
    EXPECT_FLOAT_EQ(sea.match->islandRadius, 300.0f);
    EXPECT_FLOAT_EQ(sea.match->groundHeight(0.0f, 0.0f), -20.0f);

    Island land(390.0f);
    land.start(1);
    EXPECT_NEAR(land.match->islandCentre.x, 0.0f, 1e-3f);
    // The grid's farthest land point inside 400 m: (360, 360) from the centre.
    EXPECT_NEAR(land.match->islandRadius, std::sqrt(2.0f) * 360.0f, 0.01f);
    EXPECT_FLOAT_EQ(land.match->groundHeight(10.0f, 10.0f), 5.0f);
    EXPECT_EQ(land.match->busStart.y, 480.0f);
    EXPECT_NEAR(glm::length(land.match->busEnd - land.match->busStart), 2.0f * (land.match->islandRadius + 250.0f), 0.1f);
}

TEST(MatchTick, FeedKeepsSixForSevenSeconds)
{
    Island island;
    island.start(1);
    for (int i = 0; i < 7; ++i)
        island.match->addFeed("line " + std::to_string(i), false);
    island.match->tick(FighterInput{}, 0.1f);
    ASSERT_EQ(island.match->feed.size(), 6u);
    EXPECT_EQ(island.match->feed.front().text, "line 6");
    EXPECT_EQ(island.match->feed.back().text, "line 1");
    for (int i = 0; i < 70; ++i)
        island.match->tick(FighterInput{}, 0.1f);
    EXPECT_TRUE(std::none_of(island.match->feed.begin(), island.match->feed.end(),
                             [](const tavrok::FeedEntry& e) { return e.text.rfind("line", 0) == 0; }));
}

TEST(MatchTick, EndOfMatchRules)
{
    // The last two out in one tick: nobody wins.
    Island island;
    island.start(1);
    island.match->busDone = 1;
    for (Fighter& f : island.match->fighters)
        f.state = tavrok::StateOnFoot;
    island.match->eliminate(0, -1, "the storm");
    island.match->eliminate(1, -1, "the storm");
    island.match->checkMatchOver();
    EXPECT_EQ(island.match->matchOver, 1);
    EXPECT_EQ(island.match->winnerName, "nobody");
    EXPECT_EQ(island.match->lastLogLine.rfind("Match over after", 0), 0u);

    // Won while the bus flies: decided only at the route's end.
    Island flying;
    flying.start(2);
    for (Fighter& f : flying.match->fighters)
        f.state = tavrok::StateSkydive;
    flying.match->eliminate(1, 0, "ar");
    flying.match->eliminate(2, 0, "ar");
    flying.match->checkMatchOver();
    EXPECT_EQ(flying.match->matchOver, 0);
    flying.match->busTime = flying.match->busRouteLength / flying.match->busSpeed;
    flying.match->tickBus(0.0f);
    flying.match->checkMatchOver();
    EXPECT_EQ(flying.match->matchOver, 1);
    EXPECT_EQ(flying.match->winnerName, flying.fighter(0).name);
    EXPECT_EQ(flying.fighter(0).placement, 1);
    EXPECT_EQ(flying.fighter(2).placement, 2);
    EXPECT_EQ(flying.fighter(1).placement, 3);
}

TEST(MatchTick, ArenaPutsFallersBackOnThePlatform)
{
    Island island;
    island.start(1, 370, "arena");
    ASSERT_EQ(island.match->busDone, 1);
    const glm::vec3 spot = island.match->platformSpot;
    EXPECT_NEAR(glm::distance(island.fighter(0).position, island.fighter(1).position), 50.0f, 1e-3f);
    Fighter& f = island.fighter(1);
    f.position = spot - glm::vec3(0.0f, 5.0f, 0.0f);
    island.match->tick(FighterInput{}, kDt);
    EXPECT_LT(glm::distance(glm::vec2(f.position.x, f.position.z), glm::vec2(spot.x, spot.z)), 30.0f);
    EXPECT_GT(f.position.y, spot.y - 1.0f);
}

TEST(Storm, PhasesTimingAndHarm)
{
    Island island;
    island.start(1);
    tavrok::Match& m = *island.match;
    const float scaled[8] = {640.625f, 375.0f, 210.9375f, 117.1875f, 62.5f, 33.84375f, 12.46875f, 0.0f};
    for (int i = 0; i < 8; ++i) {
        const float r = m.stormPhases[static_cast<std::size_t>(i)].radius;
        EXPECT_FLOAT_EQ(r > 60.0f ? r * m.stormScale : r * (0.5f * m.stormScale + 0.5f), scaled[i]);
    }
    EXPECT_FLOAT_EQ(m.stormRadius, 1523.4375f);
    m.busTime = 0.29f * m.busRouteLength / m.busSpeed;
    m.tickStorm(0.5f);
    EXPECT_EQ(m.stormPhase, -1);
    m.busTime = 0.3f * m.busRouteLength / m.busSpeed;
    m.tickStorm(0.5f);
    EXPECT_EQ(m.stormPhase, 0);
    EXPECT_FLOAT_EQ(m.stormPhaseTime, 0.5f);
    EXPECT_FLOAT_EQ(m.stormTargetRadius, 640.625f);

    // Phase 4 takes 5 health a second from a fighter outside, never its shield; on the edge nothing.
    m.busDone = 1;
    m.stormPhase = 3;
    m.stormShrinking = 0;
    m.stormPhaseTime = 0.0f;
    m.stormCentre = {0.0f, 0.0f};
    m.stormRadius = 50.0f;
    Fighter& out = island.fighter(0);
    Fighter& edge = island.fighter(1);
    for (Fighter* f : {&out, &edge}) {
        f->state = tavrok::StateOnFoot;
        f->health = 100.0f;
        f->shield = 100.0f;
    }
    out.position = {80.0f, 5.0f, 0.0f};
    edge.position = {0.0f, 5.0f, 50.0f};
    for (int i = 0; i < 20; ++i)
        m.tickStorm(0.1f);
    EXPECT_FLOAT_EQ(out.health, 90.0f);
    EXPECT_FLOAT_EQ(out.shield, 100.0f);
    EXPECT_FLOAT_EQ(edge.health, 100.0f);
    EXPECT_FLOAT_EQ(edge.stormTickTimer, 0.0f);

    // The storm loop: 0.55 on the edge, 0.35 far out.
    EXPECT_FLOAT_EQ(m.stormLoopVolume(edge), 0.55f);
    out.position = {500.0f, 5.0f, 0.0f};
    EXPECT_FLOAT_EQ(m.stormLoopVolume(out), 0.35f);

    out.yaw = 0.0f;
    out.position = {0.0f, 5.0f, 0.0f};
    m.localIndex = 0;
    EXPECT_EQ(m.stormTestSetup(1), "storm: radius 300, the wall 15 m ahead, the player out in the storm");
}

} // namespace
