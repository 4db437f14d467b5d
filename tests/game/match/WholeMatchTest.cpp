// Whole matches of bots on a small island, played headless from the start to the end of the storm: one winner and
// every place given once, and the same seed playing the same match (the same log, the same places).

#include "MatchIsland.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using matchtest::Island;
using tavrok::Fighter;
using tavrok::FighterInput;

constexpr float kDt = 1.0f / 30.0f;

/// A whole match of bots on the island, played headless to its end; returns the log hash.
std::uint64_t playWholeMatch(int bots, std::vector<int>& placements, std::string& winner)
{
    Island island(220.0f);
    island.addInstances("Chests", "SM_KT_P_Chest.glb", {{10, 5, 10}, {-60, 5, 40}, {80, 5, -70}, {-120, 5, -120}});
    std::vector<glm::vec3> floors;
    for (int i = 0; i < 40; ++i)
        floors.push_back({-150.0f + 7.5f * static_cast<float>(i), 5.0f, static_cast<float>((i * 37) % 200 - 100)});
    island.addInstances("Floors", "SM_KT_Floor2_A.glb", floors);
    island.start(bots, 1234);
    island.match->setup.fixedSeed = 1; // the local fighter plays as a bot
    for (int frame = 0; frame < 60 * 60 * 30 && island.match->matchOver == 0; ++frame) {
        island.match->tick(FighterInput{}, kDt);
        island.world.physics->step(kDt);
    }
    placements.clear();
    for (const Fighter& f : island.match->fighters)
        placements.push_back(f.placement);
    winner = island.match->winnerName;
    return island.match->logHash;
}

TEST(WholeMatch, HundredFightersEndWithOneWinnerAndEveryPlace)
{
    std::vector<int> placements;
    std::string winner;
    playWholeMatch(99, placements, winner);
    ASSERT_NE(winner, "");
    ASSERT_NE(winner, "nobody");
    std::sort(placements.begin(), placements.end());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(placements[static_cast<std::size_t>(i)], i + 1);
}

TEST(WholeMatch, TheSameSeedPlaysTheSameMatch)
{
    std::vector<int> first, second;
    std::string winner, winnerAgain;
    const std::uint64_t hash = playWholeMatch(23, first, winner);
    EXPECT_EQ(playWholeMatch(23, second, winnerAgain), hash);
    EXPECT_EQ(second, first);
    EXPECT_EQ(winnerAgain, winner);
}

TEST(WholeMatch, AServersMatchOfBotEntriesEndsWithEvents)
{
    Island island(220.0f);
    island.addInstances("Chests", "SM_KT_P_Chest.glb", {{10, 5, 10}, {-60, 5, 40}, {80, 5, -70}});
    island.world.physics->step(0.0f);
    tavrok::MatchSetup setup;
    setup.role = tavrok::RoleServer;
    setup.seed = 77;
    setup.startHour = 12.0f;
    for (int i = 0; i < 16; ++i)
        setup.entries.push_back(tavrok::FighterEntry{"Entry" + std::to_string(i), "", "", "", 0, 0, i});
    island.match->start(setup);
    ASSERT_EQ(island.match->fighters.size(), 16u);
    for (const Fighter& f : island.match->fighters)
        EXPECT_EQ(f.local, 0);
    std::size_t events = 0;
    for (int frame = 0; frame < 60 * 60 * 30 && island.match->matchOver == 0; ++frame) {
        island.match->tick(FighterInput{}, kDt);
        island.world.physics->step(kDt);
        events += island.match->takeEvents().size();
    }
    EXPECT_EQ(island.match->matchOver, 1);
    EXPECT_NE(island.match->winnerName, "nobody");
    EXPECT_GT(events, 15u); // at least the eliminations
}

} // namespace
