// The shared game utilities: the random floats against an independent MT19937 (CPython's, given the state of
// the standard seeding; see the note below), the clock text and the credits' fixed lines.

#include "game/data/GameRandom.h"

#include <gtest/gtest.h>

namespace {

// Made with CPython's random module, whose generator is MT19937: its state set to the standard seeding of 12345
// (mt[0] = seed, mt[i] = 1812433253 * (mt[i-1] ^ (mt[i-1] >> 30)) + i) and index 624, then getrandbits(32)
// eight times; each output as the nearest float times 2^-32, and 5 * u + 8 in float.
constexpr uint32_t kOutputs[] = {3992670690u, 3823185381u, 1358822685u, 561383553u,
                                 789925284u,  170765737u,  878579710u,  3549516158u};
constexpr float kUnits[] = {0.9296160936355591f, 0.8901547193527222f, 0.3163755536079407f, 0.1307072937488556f,
                            0.1839188188314438f, 0.039759498089551926f, 0.2045602798461914f, 0.8264361023902893f};
constexpr float kRanges[] = {12.648080825805664f, 12.450773239135742f, 9.581877708435059f, 8.653536796569824f,
                             8.919593811035156f,  8.198797225952148f,  9.022801399230957f, 12.132181167602539f};

TEST(GameRandom, DrawsEqualAnIndependentMersenneTwister) {
    std::mt19937 outputs(12345), units(12345), ranges(12345);
    for (size_t i = 0; i < std::size(kOutputs); ++i) {
        EXPECT_EQ(uint32_t(outputs()), kOutputs[i]) << i;
        EXPECT_EQ(tavrok::random01(units), kUnits[i]) << i;
        EXPECT_EQ(tavrok::randomRange(ranges, 8.0f, 13.0f), kRanges[i]) << i;
    }
}

TEST(GameRandom, TheLargestOutputsStayBelowOne) {
    EXPECT_EQ(tavrok::unitFloat(0xFFFFFFFFu), 0.99999994f);
    EXPECT_EQ(tavrok::unitFloat(0xFFFFFF80u), 0.99999994f); // rounds up to 2^32 as a float
    EXPECT_EQ(tavrok::unitFloat(0xFFFFFF7Fu), 0.99999994f);
    EXPECT_EQ(tavrok::unitFloat(0u), 0.0f);
    std::mt19937 generator(7);
    EXPECT_EQ(tavrok::randomRange(generator, 3.5f, 3.5f), 3.5f);
}

TEST(GameRandom, ClockText) {
    const std::pair<float, const char*> cases[] = {
        {-5.0f, "0:00"}, {0.0f, "0:00"}, {0.01f, "0:01"}, {59.2f, "1:00"}, {61.0f, "1:01"}, {3600.0f, "60:00"},
        {std::nanf(""), "0:00"}, {1e30f, "35791394:07"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(tavrok::formatClock(seconds), text) << seconds;
}

TEST(GameRandom, CreditsKeepTheirShape) {
    const std::vector<std::string> lines = tavrok::creditsLines();
    ASSERT_EQ(lines.size(), 35u);
    EXPECT_EQ(lines[0], "#KELMOR TAVROK");
    EXPECT_EQ(lines[9], "Tree Pack V1, Plants Scene Free, Stylized Rocks (Sketchfab, CC-BY)");
    EXPECT_EQ(lines[12], "Beach sand scan 2 (Sketchfab) - the sand of the beaches");
    EXPECT_EQ(lines[27], "Roboto - Google (Apache License 2.0)");
    EXPECT_EQ(lines[34], "Full licence texts: LICENSES/THIRD_PARTY.md and Credits.md");
    for (size_t gap : {3, 16, 24, 28, 33})
        EXPECT_EQ(lines[gap], "") << gap;
    for (size_t heading : {0, 4, 17, 25, 29})
        EXPECT_EQ(lines[heading][0], '#') << heading;
}

} // namespace
