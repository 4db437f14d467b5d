// The built-in decal patterns and the bytes of the atlas, without a GL context.

#include "world/decals/DecalPatterns.h"
#include "world/decals/Decals.h"

#include "world/WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

float rnd(std::uint32_t h) {
    return Decals::unitFloat(Decals::hash(h));
}

TEST(DecalPatterns, ValueNoiseCornersContinuityAndRange) {
    for (int x = -3; x <= 3; ++x) {
        for (int y = -2; y <= 2; ++y) {
            const std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u + 5u * 2246822519u;
            EXPECT_EQ(Decals::valueNoise(float(x), float(y), 5), rnd(h)) << x << "," << y;
            // Across a cell border the noise does not jump.
            EXPECT_NEAR(Decals::valueNoise(float(x) - 1e-4f, float(y) + 0.3f, 5),
                        Decals::valueNoise(float(x) + 1e-4f, float(y) + 0.3f, 5), 1e-3f);
        }
    }
    for (int i = 0; i < 2000; ++i) {
        const float value = Decals::valueNoise(float(i) * 0.173f - 40.0f, float(i) * 0.091f, std::uint32_t(i));
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
    }
}

TEST(DecalPatterns, PatternRules) {
    for (int i = 0; i < 400; ++i) {
        const float angle = float(i) * 0.7f;
        const float r = 0.16f * float(i % 17) / 16.0f;
        const float u = 0.5f + r * std::cos(angle);
        const float v = 0.5f + r * std::sin(angle);
        ASSERT_EQ(Decals::paintPuddle(u, v).wetness, 1.0f) << "the middle of a puddle is water whatever the noise";
        const float far = 0.5f + 0.499f * std::cos(angle);
        const float farV = 0.5f + 0.499f * std::sin(angle);
        const Decals::DecalTexel cracks = Decals::paintCracks(0.5f + 0.5f * std::cos(angle), 0.5f + 0.5f * std::sin(angle));
        ASSERT_EQ(cracks.coverage, 0.0f);
        const Decals::DecalTexel inner = Decals::paintCracks(far * 0.5f + 0.25f, farV * 0.5f + 0.25f);
        ASSERT_EQ(inner.height, -inner.coverage);
    }
    const Decals::DecalTexel corner = Decals::paintPuddle(0.01f, 0.01f);
    EXPECT_EQ(corner.wetness, 0.0f);
    EXPECT_EQ(corner.coverage, 0.0f);
    const Decals::DecalTexel bare = Decals::paintLeaves(0.001f, 0.999f);
    EXPECT_EQ(bare.coverage, 0.0f);
    EXPECT_EQ(bare.roughness, 0.7f);
    // Left of the tag the first end colour shows (full or as the darker overspray).
    const Decals::DecalTexel left = Decals::paintGraffiti(0.05f, 0.5f);
    EXPECT_NEAR(left.albedo[0] / left.albedo[2], 0.95f / 0.35f, 1e-5f);
    EXPECT_NEAR(left.albedo[1] / left.albedo[2], 0.08f / 0.35f, 1e-5f);

    const struct {
        float u, v;
        bool inside;
    } arrow[] = {{0.5f, 0.55f, true}, {0.5f, 0.92f, false}, {0.6f, 0.6f, true}, {0.75f, 0.6f, false}};
    for (const auto& a : arrow) {
        const Decals::DecalTexel t = Decals::paintArrow(a.u, a.v);
        EXPECT_EQ(t.height, a.inside ? 0.05f : 0.0f) << a.u << "," << a.v;
        EXPECT_EQ(t.coverage > 0.0f, a.inside) << a.u << "," << a.v;
        EXPECT_EQ(t.albedo[0], 0.85f);
    }
}

TEST(DecalPatterns, NamesAndLayers) {
    const struct {
        const char* name;
        int layer;
    } cases[] = {{"Puddle", 0}, {"Cracks", 1}, {"Leaves", 2}, {"Dirt", 3}, {"Graffiti", 4}, {"Arrow", 5},
                 {"puddle", -1}, {"Puddle ", -1}, {"", -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(Decals::layerOf(c.name), c.layer) << c.name;
    }
    EXPECT_EQ(Decals::encodeUnit(0.5f), 128);
    EXPECT_EQ(Decals::encodeUnit(std::pow(0.5f, 0.45454544f)), 186);
    EXPECT_EQ(Decals::encodeUnit(-3.0f), 0);
    EXPECT_EQ(Decals::encodeUnit(7.0f), 255);
}

TEST(DecalPatterns, AtlasBytes) {
    std::vector<std::uint8_t> albedo;
    std::vector<std::uint8_t> surface;
    Decals::bakeLayers(albedo, surface);
    const std::size_t layer = 512u * 512u * 4u;
    ASSERT_EQ(albedo.size(), 6 * layer);
    ASSERT_EQ(surface.size(), 6 * layer);
    for (std::size_t i = 0; i < layer; i += 4) {
        ASSERT_EQ(albedo[i + 3], 0) << "a puddle lays down no colour";
        ASSERT_EQ(surface[i + 0], 128) << "flat relief";
        ASSERT_EQ(surface[i + 1], 128);
        ASSERT_EQ(surface[i + 2], 128) << "roughness 0.5";
    }
    // The arrow outside its shape: no coverage, but the colour is there.
    const std::size_t corner = 5 * layer;
    EXPECT_EQ(albedo[corner + 3], 0);
    EXPECT_EQ(albedo[corner + 0], Decals::encodeUnit(std::pow(0.85f, 0.45454544f)));
    EXPECT_EQ(TestSupport::digest(albedo), 8519524465667605264ull);
    EXPECT_EQ(TestSupport::digest(surface), 12937582281668932550ull);
}

} // namespace
