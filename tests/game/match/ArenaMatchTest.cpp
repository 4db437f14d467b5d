// Arena matches of a few bots on the platform out at sea, where no storm ever comes: the last bots must find each
// other even when their own cover hides them, and the match must end with one winner within minutes.

#include "MatchIsland.h"

#include <gtest/gtest.h>

namespace arenatest {

TEST(ArenaMatch, LastBotsFindEachOtherAndOneWins)
{
    constexpr float kArenaDt = 1.0f / 30.0f;
    for (const std::uint32_t seed : {5u, 77u, 370u, 1234u}) {
        for (const int bots : {1, 3}) {
            matchtest::Island island(220.0f);
            island.start(bots, seed, "arena");
            island.match->setup.fixedSeed = 1; // the local fighter plays as a bot
            for (int frame = 0; frame < 6 * 60 * 30 && island.match->matchOver == 0; ++frame) {
                island.match->tick(tavrok::FighterInput{}, kArenaDt);
                island.world.physics->step(kArenaDt);
            }
            const std::string what = "seed " + std::to_string(seed) + ", " + std::to_string(bots + 1) + " fighters";
            EXPECT_EQ(island.match->matchOver, 1) << what;
            EXPECT_EQ(island.match->aliveCount(), 1) << what;
            EXPECT_NE(island.match->winnerName, "nobody") << what;
        }
    }
}

} // namespace arenatest
