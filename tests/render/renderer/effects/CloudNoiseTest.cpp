// The cloud noise volume: its size and determinism, voxels against a brute
// force search over every feature point with periodic wrap, the seam of the
// tiling, and the shape channel's sparseness.

#include "render/renderer/CloudNoise.h"

#include <glm/geometric.hpp>
#include <glm/gtc/noise.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kSize = 64;

size_t offsetOf(int x, int y, int z) {
    return 2 * (static_cast<size_t>(x) + kSize * (static_cast<size_t>(y) + kSize * static_cast<size_t>(z)));
}

glm::vec3 texel(int x, int y, int z) {
    return glm::vec3((static_cast<float>(x) + 0.5f) / kSize, (static_cast<float>(y) + 0.5f) / kSize,
                     (static_cast<float>(z) + 0.5f) / kSize);
}

/// The nearest feature point of a set over the whole periodic pattern, every point and its images.
float bruteWorley(const std::vector<glm::vec3>& set, int n, int frequency, const glm::vec3& uvw) {
    const glm::vec3 q = uvw * static_cast<float>(frequency);
    const int periods = frequency / n + 2;
    float best = 10.0f;
    for (int k = 0; k < n; ++k) {
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                const glm::vec3 point = set[static_cast<size_t>(i + n * (j + n * k))];
                for (int pz = -1; pz < periods; ++pz) {
                    for (int py = -1; py < periods; ++py) {
                        for (int px = -1; px < periods; ++px) {
                            const glm::vec3 corner(static_cast<float>(i + px * n), static_cast<float>(j + py * n),
                                                   static_cast<float>(k + pz * n));
                            best = std::min(best, glm::length(q - (corner + point)));
                        }
                    }
                }
            }
        }
    }
    return best;
}

float term(float weight, float distance) {
    return distance <= 1.0f ? weight * (1.0f - distance) : 0.0f;
}

/// Both bytes of a voxel from the brute-force distances and GLM's periodic Perlin noise.
std::pair<uint8_t, uint8_t> bruteVoxel(const CloudNoise::FeatureSets& sets, const glm::vec3& uvw) {
    float fbm = 0.0f;
    float amplitude = 0.5f;
    for (float f : {4.0f, 8.0f, 16.0f, 32.0f}) {
        fbm += amplitude * glm::perlin(uvw * f, glm::vec3(f));
        amplitude *= 0.5f;
    }
    const float perlin = std::clamp(0.5f + 0.5f * fbm, 0.0f, 1.0f);
    const float worley = term(0.625f, bruteWorley(sets.n4, 4, 4, uvw)) + term(0.25f, bruteWorley(sets.n8, 8, 8, uvw)) +
                         term(0.125f, bruteWorley(sets.n16, 16, 16, uvw));
    const float r = (perlin - (worley - 1.0f)) / (1.0f - (worley - 1.0f)) * 0.9f + worley * 0.1f;
    const float g = term(0.6f, bruteWorley(sets.n8, 8, 16, uvw)) + term(0.4f, bruteWorley(sets.n16, 16, 32, uvw));
    return {CloudNoise::shapeByte(r), static_cast<uint8_t>(255.0f * g)};
}

class CloudNoiseTest : public ::testing::Test {
protected:
    static const std::vector<uint8_t>& volume() { return cloudNoiseVolume(); }
};

TEST_F(CloudNoiseTest, BuildsTheSameVolumeEveryTime) {
    const std::vector<uint8_t> again = buildCloudNoise(kSize);
    ASSERT_EQ(volume().size(), 524288u);
    EXPECT_TRUE(again == volume());
    EXPECT_TRUE(buildCloudNoise(0).empty());
    EXPECT_EQ(buildCloudNoise(2).size(), 16u);
}

TEST_F(CloudNoiseTest, FeaturePointsAreDrawnZThenYThenXFromTheSeed) {
    std::mt19937 generator(1234);
    const float z = static_cast<float>(generator()) / 4294967296.0f;
    const float y = static_cast<float>(generator()) / 4294967296.0f;
    const float x = static_cast<float>(generator()) / 4294967296.0f;
    const CloudNoise::FeatureSets sets = CloudNoise::drawFeatureSets();
    ASSERT_EQ(sets.n4.size(), 64u);
    ASSERT_EQ(sets.n8.size(), 512u);
    ASSERT_EQ(sets.n16.size(), 4096u);
    EXPECT_EQ(sets.n4[0], glm::vec3(x, y, z));
    for (const auto* set : {&sets.n4, &sets.n8, &sets.n16}) {
        for (const glm::vec3& p : *set) {
            ASSERT_TRUE(p.x >= 0.0f && p.x < 1.0f && p.y >= 0.0f && p.y < 1.0f && p.z >= 0.0f && p.z < 1.0f);
        }
    }
}

TEST_F(CloudNoiseTest, ScalarPerlinEqualsGlmsPeriodicPerlinToTheBit) {
    std::mt19937 generator(99);
    std::uniform_real_distribution<float> coordinate(-40.0f, 80.0f);
    for (float period : {4.0f, 8.0f, 16.0f, 32.0f, 5.0f}) {
        for (int i = 0; i < 4000; ++i) {
            const glm::vec3 p(coordinate(generator), coordinate(generator), coordinate(generator));
            const glm::vec3 rep(period, period * 2.0f, period);
            ASSERT_EQ(CloudNoise::periodicPerlin(p, rep), glm::perlin(p, rep)) << p.x << " " << p.y << " " << p.z;
        }
        // Lattice points and cell borders, where the corner hashes and fades meet.
        for (int i = -3; i < 70; ++i) {
            const glm::vec3 p(static_cast<float>(i), static_cast<float>(i) * 0.5f, 0.25f * static_cast<float>(i));
            ASSERT_EQ(CloudNoise::periodicPerlin(p, glm::vec3(period)), glm::perlin(p, glm::vec3(period))) << i;
        }
    }
}

TEST_F(CloudNoiseTest, ChosenVoxelsMatchABruteForceSearchWithPeriodicWrap) {
    const CloudNoise::FeatureSets sets = CloudNoise::drawFeatureSets();
    // The corners and edges of the volume (where the wrap matters) and a spread of inner voxels.
    const int picks[][3] = {{0, 0, 0},   {63, 63, 63}, {0, 63, 0},   {63, 0, 31}, {31, 31, 0}, {17, 5, 44},
                            {40, 22, 9}, {8, 61, 27},  {55, 36, 50}, {1, 62, 2},  {62, 1, 33}, {27, 48, 63}};
    for (const auto& p : picks) {
        const auto [red, green] = bruteVoxel(sets, texel(p[0], p[1], p[2]));
        const size_t at = offsetOf(p[0], p[1], p[2]);
        EXPECT_EQ(volume()[at], red) << p[0] << " " << p[1] << " " << p[2];
        EXPECT_EQ(volume()[at + 1], green) << p[0] << " " << p[1] << " " << p[2];
    }
}

TEST_F(CloudNoiseTest, TheVolumeTilesWithoutASeam) {
    // Across the wrap (63 -> 0) the channels change no more than between neighbours inside the volume.
    for (int axis = 0; axis < 3; ++axis) {
        for (int channel = 0; channel < 2; ++channel) {
            double inner = 0.0;
            double seam = 0.0;
            int innerCount = 0;
            int seamCount = 0;
            for (int a = 0; a < kSize; ++a) {
                for (int b = 0; b < kSize; ++b) {
                    for (int c = 0; c < kSize; ++c) {
                        int from[3] = {a, b, c};
                        int to[3] = {a, b, c};
                        to[axis] = (from[axis] + 1) % kSize;
                        const int d = std::abs(volume()[offsetOf(from[0], from[1], from[2]) + channel] -
                                               volume()[offsetOf(to[0], to[1], to[2]) + channel]);
                        if (from[axis] == kSize - 1) {
                            seam += d;
                            ++seamCount;
                        } else {
                            inner += d;
                            ++innerCount;
                        }
                    }
                }
            }
            EXPECT_LT(seam / seamCount, 1.5 * inner / innerCount + 0.5) << "axis " << axis << " channel " << channel;
        }
    }
}

TEST_F(CloudNoiseTest, TheShapeByteFollowsItsValueAndIsZeroAtOrBelowTheCut) {
    const CloudNoise::FeatureSets sets = CloudNoise::drawFeatureSets();
    for (int z = 0; z < kSize; z += 3) {
        for (int y = 0; y < kSize; y += 5) {
            for (int x = 0; x < kSize; x += 7) {
                const float r = CloudNoise::shapeValue(sets, texel(x, y, z));
                const uint8_t red = volume()[offsetOf(x, y, z)];
                EXPECT_EQ(red, CloudNoise::shapeByte(r));
                if (r <= 0.35f) {
                    EXPECT_EQ(red, 0);
                }
            }
        }
    }
    EXPECT_EQ(CloudNoise::shapeByte(-0.1f), 0);
    EXPECT_EQ(CloudNoise::shapeByte(1.2f), 255);
    EXPECT_EQ(CloudNoise::shapeByte(1.0f), 255);
    EXPECT_EQ(CloudNoise::shapeByte(0.675f), 127);
}

} // namespace
