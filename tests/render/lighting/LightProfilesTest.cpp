#include "render/lighting/LightProfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Runs first in its program: nothing has loaded the list yet.
TEST(LightProfilesTest, FirstUseLoads) {
    EXPECT_EQ(LightProfiles::indexOf(""), -1);
    EXPECT_EQ(LightProfiles::generation(), 2);
    EXPECT_EQ(LightProfiles::names().size(), 6u);
    LightProfiles::setContentRoot("/nowhere");
    EXPECT_EQ(LightProfiles::generation(), 3);
}

TEST(LightProfilesTest, NamesAndFallback) {
    EXPECT_EQ(LightProfiles::indexOf("Downlight"), 0);
    EXPECT_EQ(LightProfiles::indexOf("Spot Rings"), 1);
    EXPECT_EQ(LightProfiles::indexOf("Street Lamp"), 2);
    EXPECT_EQ(LightProfiles::indexOf("Wall Sconce"), 3);
    EXPECT_EQ(LightProfiles::indexOf("Bare Bulb"), 4);
    EXPECT_EQ(LightProfiles::indexOf("Diffuser"), 5);
    EXPECT_EQ(LightProfiles::indexOf("downlight"), -1);
    for (int index : {-1, 6}) {
        for (float sample : LightProfiles::table(index)) {
            ASSERT_EQ(sample, 1.0f);
        }
    }
}

// Every table: 256 samples, none negative, peak exactly 1.
TEST(LightProfilesTest, TablesAreNormalised) {
    for (int p = 0; p < 6; ++p) {
        float peak = 0.0f;
        for (float sample : LightProfiles::table(p)) {
            ASSERT_GE(sample, 0.0f);
            peak = std::max(peak, sample);
        }
        EXPECT_EQ(peak, 1.0f) << p;
    }
}

// The built-in shapes, sample by sample.
TEST(LightProfilesTest, BuiltInValues) {
    using LightProfiles::table;
    auto zeroFrom = [](int profile, int first) {
        for (int j = first; j < 256; ++j) {
            if (table(profile)[j] != 0.0f) {
                return ::testing::AssertionFailure() << "sample " << j << " = " << table(profile)[j];
            }
        }
        return table(profile)[first - 1] > 0.0f ? ::testing::AssertionSuccess()
                                                : ::testing::AssertionFailure() << "zero before " << first;
    };

    const auto& downlight = table(0);
    EXPECT_EQ(downlight[0], 1.0f);
    EXPECT_TRUE(zeroFrom(0, 83));
    EXPECT_NEAR(downlight[70], 1.0f - 0.35f * (49.4118f / 55) * (49.4118f / 55), 1e-5); // 49.4 degrees, before the cut
    EXPECT_LT(downlight[71], 1.0f - 0.35f * (50.1176f / 55) * (50.1176f / 55) - 1e-4f); // 50.1 degrees, in the cut

    const auto& rings = table(1);
    EXPECT_EQ(rings[0], 1.0f);
    EXPECT_TRUE(zeroFrom(1, 85));
    // Ripples: bright at 0 and ~17.3 degrees (sample 24.5), dark at ~8.7 (12.3) and in the cut.
    EXPECT_LT(rings[12], rings[0]);
    EXPECT_LT(rings[12], rings[25]);
    EXPECT_NEAR(rings[12] * 1.06f, 0.62f + 0.06f, 0.01f);
    // The halo alone between 30 and 60 degrees: 0.06 s((60 - t)/30), over the peak 1.06.
    const float x = (60.0f - 60 * 180.0f / 255) / 30; // 42.35 degrees
    EXPECT_NEAR(rings[60], 0.06f * x * x * (3 - 2 * x) / 1.06f, 1e-5);

    const auto& lamp = table(2);
    EXPECT_EQ(std::max_element(lamp.begin(), lamp.end()) - lamp.begin(), 88);
    EXPECT_EQ(lamp[88], 1.0f);
    EXPECT_NEAR(lamp[0], 0.38f, 0.005f);
    EXPECT_TRUE(zeroFrom(2, 119));

    const auto& sconce = table(3);
    EXPECT_EQ(sconce[0], 1.0f);
    EXPECT_NEAR(sconce[255], 0.88f / 1.03f, 1e-4);
    EXPECT_NEAR(sconce[128], 0.03f / 1.03f, 1e-3);
    for (float sample : sconce) {
        ASSERT_GT(sample, 0.0f);
    }

    const auto& bulb = table(4);
    for (int j = 0; j <= 184; ++j) {
        ASSERT_EQ(bulb[j], 1.0f) << j;
    }
    EXPECT_LT(bulb[185], 1.0f);
    EXPECT_EQ(bulb[255], 0.25f);

    const auto& diffuser = table(5);
    EXPECT_EQ(diffuser[0], 1.0f);
    EXPECT_NEAR(diffuser[85], 0.95f * 0.5f + 0.05f, 1e-4); // 60 degrees: half the lobe, the even part full
    EXPECT_TRUE(zeroFrom(5, 142));
}

} // namespace
