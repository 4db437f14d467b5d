// One scatter rule over 1,000,000 cells of a 1025 x 1025 landscape (1 m apart, sines on a slope, every sample
// painted): `WorldGen::scatterRule` with a height, slope, paint-layer and spacing test, against a bare loop over the
// same candidates (the same random sequence) that samples the same flat arrays directly: bilinear height, the
// normal from four more samples, the nearest weight byte, and spacing in a flat grid of cells.

#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"
#include "world/Generators.h"
#include "world/WorldGen.h"
#include "world/landscape/Landscape.h"

#include <benchmark/benchmark.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kResolution = 1025;
constexpr float kSize = 1024.0f;
constexpr float kSide = 1000.0f; ///< the volume's box: 1000 x 1000 cells of 1 m

WorldGen::PCGRule rule() {
    WorldGen::PCGRule r;
    r.name = "Trees";
    r.model = "Tree";
    r.density = 1.0f;
    r.maxSlope = 35.0f;
    r.minHeight = -20.0f;
    r.maxHeight = 60.0f;
    r.layer = 0;
    r.layerMin = 0.3f;
    r.minSpacing = 1.5f;
    return r;
}

Scene& scene() {
    static Scene* made = [] {
        auto* s = new Scene();
        const entt::entity ground = s->createEntity("Ground");
        LandscapeComponent& land = s->registry.emplace<LandscapeComponent>(ground);
        land.resolution = kResolution;
        land.size = kSize;
        const std::size_t n = kResolution;
        land.heights.resize(n * n);
        land.weights.assign(n * n * 4, 0);
        for (std::size_t r = 0; r < n; ++r) {
            for (std::size_t c = 0; c < n; ++c) {
                const float x = float(c) - kSize / 2.0f;
                const float z = float(r) - kSize / 2.0f;
                land.heights[r * n + c] = 0.02f * x + 4.0f * std::sin(x / 17.0f) + 3.0f * std::cos(z / 11.0f);
                land.weights[(r * n + c) * 4] = std::uint8_t((c * 7 + r * 3) % 256);
            }
        }
        const entt::entity volume = s->createEntity("Woods");
        auto& v = s->registry.emplace<WorldGen::PCGVolumeComponent>(volume);
        v.size = glm::vec3(kSide, 400.0f, kSide);
        v.rules.push_back(rule());
        return s;
    }();
    return *made;
}

entt::entity volumeActor() {
    return scene().findByName("Woods");
}

void scatterRule(benchmark::State& state) {
    Scene& s = scene();
    const entt::entity volume = volumeActor();
    std::size_t points = 0;
    for (auto _ : state) {
        const std::vector<WorldGen::PCGPoint> result = WorldGen::scatterRule(s, volume, 0);
        points = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["points"] = double(points);
    state.SetItemsProcessed(state.iterations() * 1000000);
}

/// The same candidates sampled straight from the arrays.
void bareLoop(benchmark::State& state) {
    Scene& s = scene();
    const LandscapeComponent& land = s.registry.get<LandscapeComponent>(s.findByName("Ground"));
    const WorldGen::PCGRule r = rule();
    const std::size_t n = kResolution;
    const float step = kSize / float(kResolution - 1);
    const auto height = [&](float x, float z) {
        const float gx = std::clamp((x + kSize / 2.0f) / step, 0.0f, float(n - 1) - 0.001f);
        const float gz = std::clamp((z + kSize / 2.0f) / step, 0.0f, float(n - 1) - 0.001f);
        const std::size_t ix = std::size_t(gx);
        const std::size_t iz = std::size_t(gz);
        const float fx = gx - float(ix);
        const float fz = gz - float(iz);
        const float* h = &land.heights[iz * n + ix];
        return (h[0] * (1.0f - fx) + h[1] * fx) * (1.0f - fz) + (h[n] * (1.0f - fx) + h[n + 1] * fx) * fz;
    };
    const float cosMax = std::cos(r.maxSlope * 0.017453292f);
    const int side = int(std::ceil(kSide / r.minSpacing)) + 2;
    std::size_t points = 0;
    for (auto _ : state) {
        std::vector<std::vector<glm::vec2>> grid(std::size_t(side) * std::size_t(side));
        std::vector<glm::vec3> kept;
        std::uint64_t seed = (1ull * 1000003ull) * 0x9E3779B97F4A7C15ull + 0xE4DAFAED4DA71D7Eull;
        const auto next = [&] {
            seed ^= seed >> 12;
            seed ^= seed << 25;
            seed ^= seed >> 27;
            return float((seed * 0x2545F4914F6CDD1Dull) >> 40) / 16777216.0f;
        };
        next();
        for (int row = 0; row < 1000; ++row) {
            for (int column = 0; column < 1000; ++column) {
                const float r1 = next(), r2 = next(), r3 = next(), r4 = next();
                const float x = -kSide / 2.0f + (float(column) + r1);
                const float z = -kSide / 2.0f + (float(row) + r2);
                if (x > kSide / 2.0f || z > kSide / 2.0f) {
                    continue;
                }
                const float h = height(x, z);
                const float gx = height(x + step, z) - height(x - step, z);
                const float gz = height(x, z + step) - height(x, z - step);
                const glm::vec3 normal = glm::normalize(glm::vec3(-gx, 2.0f * step, -gz));
                if (normal.y < cosMax || h < r.minHeight || h > r.maxHeight) {
                    continue;
                }
                const std::size_t c = std::size_t(std::lround((x + kSize / 2.0f) / step));
                const std::size_t w = std::size_t(std::lround((z + kSize / 2.0f) / step));
                if (float(land.weights[(w * n + c) * 4]) / 255.0f < r.layerMin) {
                    continue;
                }
                const int kx = int((x + kSide / 2.0f) / r.minSpacing) + 1;
                const int kz = int((z + kSide / 2.0f) / r.minSpacing) + 1;
                bool near = false;
                for (int dz = -1; dz <= 1 && !near; ++dz) {
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        for (const glm::vec2& q : grid[std::size_t(kz + dz) * std::size_t(side) + std::size_t(kx + dx)]) {
                            near = near || std::hypot(q.x - x, q.y - z) < r.minSpacing;
                        }
                    }
                }
                if (near) {
                    continue;
                }
                grid[std::size_t(kz) * std::size_t(side) + std::size_t(kx)].push_back({x, z});
                kept.push_back({x, h + r3 * 0.0f + r4 * 0.0f, z});
            }
        }
        points = kept.size();
        benchmark::DoNotOptimize(kept.data());
    }
    state.counters["points"] = double(points);
    state.SetItemsProcessed(state.iterations() * 1000000);
}

BENCHMARK(scatterRule)->Unit(benchmark::kMillisecond);
BENCHMARK(bareLoop)->Unit(benchmark::kMillisecond);

} // namespace
