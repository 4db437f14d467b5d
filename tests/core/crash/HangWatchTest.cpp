// The hang watchdog's arithmetic: limits, decay of the worst gap and the
// verdict of a check. The watchdog itself runs for real in HangWatchSlowTest.

#include "core/crash/Crash.h"

#include <gtest/gtest.h>

using namespace Crash::HangRules;

TEST(HangRules, LimitFollowsTheWorstRecentGap) {
    // Steady 16 ms frames: the limit is the 10 s floor.
    int64_t worst = 0;
    for (int i = 0; i < 100; ++i)
        worst = nextWorstGap(worst, 16);
    EXPECT_EQ(worst, 16);
    EXPECT_EQ(hangLimit(worst), 10000);
    EXPECT_EQ(check(9999, worst, false), Verdict::Nothing);
    EXPECT_EQ(check(10000, worst, false), Verdict::Report);

    // One 3 s gap lifts the limit to 18 s, then it decays by a tenth per frame.
    worst = nextWorstGap(worst, 3000);
    EXPECT_EQ(hangLimit(worst), 18000);
    EXPECT_EQ(check(17999, worst, false), Verdict::Nothing);
    EXPECT_EQ(check(18000, worst, false), Verdict::Report);
    worst = nextWorstGap(worst, 16);
    EXPECT_EQ(worst, 2700);
    EXPECT_EQ(hangLimit(worst), 16200);
    int frames = 1;
    while (hangLimit(worst) > 10000) {
        worst = nextWorstGap(worst, 16);
        ++frames;
    }
    EXPECT_EQ(frames, 6); // 3000 -> 2700 -> 2430 -> 2187 -> 1968 -> 1771 -> 1593
}

TEST(HangRules, ReportedHangIsTakenBackOnlyWhenFramesComeAgain) {
    struct Case {
        int64_t gap;
        bool reported;
        Verdict verdict;
    } cases[] = {
        {12000, true, Verdict::Nothing}, // still hung, already reported
        {1999, true, Verdict::TakeBack}, {2000, true, Verdict::Nothing},  {9999, true, Verdict::Nothing},
        {0, false, Verdict::Nothing},    {1999, false, Verdict::Nothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check(c.gap, 16, c.reported), c.verdict) << c.gap << (c.reported ? " reported" : "");
}
