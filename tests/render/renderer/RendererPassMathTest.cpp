// The renderer's pass helpers that need no context: the skin scattering
// curve against its table, which materials draw with the same uniforms, the
// tone mapping's white balance and a landscape's paint layer count.

#include "assets/material/Material.h"
#include "assets/material/MaterialSystem.h"
#include "render/renderer/Renderer.h"
#include "scene/LandscapeComponents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(SkinScattering, FittedCurveStaysNearThePreintegratedTable) {
    const int n = 64;
    const std::vector<glm::vec3> table = Renderer::skinScatteringTable(n);
    ASSERT_EQ(table.size(), static_cast<size_t>(n * n));
    float worst = 0.0f;
    for (int i = 0; i < n; ++i) {
        // The curve takes the table's row coordinate (0..1 across the rows).
        const float row = (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
        for (int j = 0; j < n; ++j) {
            const float x = (static_cast<float>(j) + 0.5f) / static_cast<float>(n) * 2.0f - 1.0f;
            const glm::vec3 fit = Renderer::skinScatterFit(x, row);
            const glm::vec3 reference = table[static_cast<size_t>(i * n + j)];
            for (int c = 0; c < 3; ++c) {
                worst = std::max(worst, std::abs(fit[c] - reference[c]));
            }
        }
    }
    EXPECT_LE(worst, 0.014f);
    // Row 0 is the plain clamped cosine; strongly curved rows wrap light past the terminator.
    EXPECT_FLOAT_EQ(table[0].r, 0.0f);
    EXPECT_NEAR(table[static_cast<size_t>(n - 1)].g, (n - 0.5f) / n * 2.0f - 1.0f, 1e-6f);
    const glm::vec3 wrapped = table[static_cast<size_t>((n - 1) * n + n / 2 - 2)]; // x just below 0
    EXPECT_GT(wrapped.r, wrapped.b);
    EXPECT_GT(wrapped.r, 0.01f);
}

TEST(MaterialRecord, SameUniformsComparesWhatTheDrawSets) {
    struct Case {
        const char* what;
        std::function<void(Material&)> change;
        bool same;
    };
    const std::vector<Case> cases = {
        {"graph path", [](Material& m) { m.graph = "Materials/Other.kmat"; }, true},
        {"runtime", [](Material& m) { m.runtime = std::make_shared<MaterialSystem::Runtime>(); }, true},
        {"surface preset", [](Material& m) { m.surface = "Brick"; }, true},
        {"texture transform", [](Material& m) { m.uvRow0.x = 2.0f; }, true},
        {"albedo map", [](Material& m) { m.albedoMap = 7; }, false},
        {"paint map", [](Material& m) { m.paintMap = 7; }, false},
        {"ao map", [](Material& m) { m.aoMap = 7; }, false},
        {"base colour alpha", [](Material& m) { m.baseColor.a = 0.5f; }, false},
        {"roughness", [](Material& m) { m.roughness = 0.2f; }, false},
        {"emissive strength", [](Material& m) { m.emissiveStrength = 3.0f; }, false},
        {"translucency", [](Material& m) { m.translucency = 0.4f; }, false},
        {"paint scale", [](Material& m) { m.paintScale = 1.0f; }, false},
        {"shading params", [](Material& m) { m.shadingParams.w = 1.0f; }, false},
        {"self light", [](Material& m) { m.selfLightLocal = true; }, false},
        {"flip green", [](Material& m) { m.flipNormalGreen = true; }, false},
        {"emissive on UV1", [](Material& m) { m.emissiveMapUV1 = true; }, false},
        {"shading model", [](Material& m) { m.shadingModel = 4; }, false},
        {"NaN metallic", [](Material& m) { m.metallic = std::numeric_limits<float>::quiet_NaN(); }, false},
    };
    for (const Case& c : cases) {
        Material a;
        Material b;
        c.change(b);
        EXPECT_EQ(a.sameUniforms(b), c.same) << c.what;
        EXPECT_EQ(b.sameUniforms(a), c.same) << c.what;
    }
    Material nan;
    nan.roughness = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(nan.sameUniforms(nan));
}

TEST(WhiteBalance, NeutralAtDaylightAndKeepsLuminance) {
    const glm::vec3 neutral = Renderer::whiteBalance(6500.0f, 0.0f);
    EXPECT_NEAR(neutral.r, 1.0f, 1e-5f);
    EXPECT_NEAR(neutral.g, 1.0f, 1e-5f);
    EXPECT_NEAR(neutral.b, 1.0f, 1e-5f);
    const glm::vec3 green = Renderer::whiteBalance(6500.0f, 2.0f);
    const float lumaWeights = 0.2126f + 0.7152f * 0.75f + 0.0722f;
    EXPECT_NEAR(green.g, 0.75f / lumaWeights, 1e-5f);
    EXPECT_NEAR(green.r, 1.0f / lumaWeights, 1e-5f);
    const glm::vec3 warm = Renderer::whiteBalance(3000.0f, 0.0f);
    EXPECT_GT(warm.b, warm.r); // a warm light is balanced by lifting blue
    EXPECT_NEAR(0.2126f * warm.r + 0.7152f * warm.g + 0.0722f * warm.b, 1.0f, 1e-4f);
}

TEST(LandscapeLayers, CountFromPathsAndPaintedWeights) {
    struct Case {
        const char* what;
        std::function<void(LandscapeComponent&)> setUp;
        int layers;
    };
    const std::vector<Case> cases = {
        {"new landscape", [](LandscapeComponent&) {}, 4},
        {"layer 2 textured only", [](LandscapeComponent& l) { l.layerTextures[1] = "rock.png"; }, 4},
        {"layer 6 textured", [](LandscapeComponent& l) { l.layerTextures[5] = "sand.png"; }, 6},
        {"layers 5 and 8 textured", [](LandscapeComponent& l) { l.layerTextures[4] = l.layerTextures[7] = "a.png"; },
         8},
        {"paint in channel 3 of the second map", [](LandscapeComponent& l) { l.weights2 = {0, 0, 0, 0, 0, 0, 0, 9}; },
         8},
        {"paint in channel 0 only", [](LandscapeComponent& l) { l.weights2 = {0, 0, 0, 0, 4, 0, 0, 0}; }, 5},
        {"unpainted second map", [](LandscapeComponent& l) { l.weights2.assign(64, 0); }, 4},
        {"paint below a texture path",
         [](LandscapeComponent& l) {
             l.layerTextures[6] = "snow.png";
             l.weights2 = {0, 3, 0, 0};
         },
         7},
    };
    for (const Case& c : cases) {
        LandscapeComponent land;
        c.setUp(land);
        EXPECT_EQ(landscapeLayerCount(land), c.layers) << c.what;
    }
}

TEST(LandscapeLayers, PaintCountFollowsTheWeightsOnlyWhenTheyChange) {
    LandscapeComponent land;
    land.weights2 = {0, 0, 5, 0};
    EXPECT_EQ(landscapeLayerCount(land), 7);
    land.weights2[2] = 0; // edited in place: the cached count stands until the change count moves
    EXPECT_EQ(landscapeLayerCount(land), 7);
    ++land.changeCount;
    EXPECT_EQ(landscapeLayerCount(land), 4);
    land.weights2.push_back(1); // a size change is noticed at once
    land.weights2.resize(8, 0);
    land.weights2[4] = 1;
    EXPECT_EQ(landscapeLayerCount(land), 5);
}

} // namespace
