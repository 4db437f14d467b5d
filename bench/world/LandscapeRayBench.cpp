// Ray tests on a 1025 x 1025 landscape (1 m apart, a plane with sines on it): `LandscapeComponent::raycast` against
// Bullet's `btHeightfieldTerrainShape` under `btCollisionWorld::rayTest` on the same heights, 10,000 rays an
// iteration, each aimed at a point of the ground from 40 m back and downward.

#include "scene/LandscapeComponents.h"

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kResolution = 1025;
constexpr int kRays = 10000;

struct Ray {
    glm::vec3 from;
    glm::vec3 direction;
};

float surface(float x, float z) {
    return 0.1f * x + 0.05f * z + 3.0f * std::sin(x / 9.0f) + 2.0f * std::cos(z / 13.0f);
}

const LandscapeComponent& ground() {
    static const LandscapeComponent land = [] {
        LandscapeComponent l;
        l.resolution = kResolution;
        l.size = float(kResolution - 1);
        const std::size_t n = kResolution;
        l.heights.resize(n * n);
        for (std::size_t r = 0; r < n; ++r) {
            for (std::size_t c = 0; c < n; ++c) {
                l.heights[r * n + c] = surface(float(c) - l.size / 2.0f, float(r) - l.size / 2.0f);
            }
        }
        return l;
    }();
    return land;
}

const std::vector<Ray>& rays() {
    static const std::vector<Ray> list = [] {
        std::vector<Ray> out;
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const float size = ground().size;
        for (int i = 0; i < kRays; ++i) {
            const float x = (unit(random) - 0.5f) * 0.9f * size;
            const float z = (unit(random) - 0.5f) * 0.9f * size;
            const float angle = unit(random) * 6.2831855f;
            const glm::vec3 direction =
                glm::normalize(glm::vec3(std::cos(angle), -(0.6f + 1.5f * unit(random)), std::sin(angle)));
            out.push_back({glm::vec3(x, surface(x, z), z) - direction * 40.0f, direction});
        }
        return out;
    }();
    return list;
}

void landscapeRaycast(benchmark::State& state) {
    const LandscapeComponent& land = ground();
    const std::vector<Ray>& list = rays();
    int hits = 0;
    for (auto _ : state) {
        for (const Ray& ray : list) {
            glm::vec3 hit;
            hits += land.raycast(glm::vec3(0.0f), ray.from, ray.direction, hit) ? 1 : 0;
            benchmark::DoNotOptimize(hit);
        }
    }
    state.counters["hits per run"] = double(hits) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRays);
}

void bulletRayTest(benchmark::State& state) {
    const LandscapeComponent& land = ground();
    const std::vector<Ray>& list = rays();
    const auto [low, high] = std::minmax_element(land.heights.begin(), land.heights.end());
    btHeightfieldTerrainShape shape(land.resolution, land.resolution, land.heights.data(), *low, *high, 1, false);
    btCollisionObject object;
    object.setCollisionShape(&shape);
    object.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0.0f, (*low + *high) / 2.0f, 0.0f)));
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    world.addCollisionObject(&object);
    int hits = 0;
    for (auto _ : state) {
        for (const Ray& ray : list) {
            const btVector3 a(ray.from.x, ray.from.y, ray.from.z);
            const glm::vec3 to = ray.from + ray.direction * 80.0f;
            const btVector3 b(to.x, to.y, to.z);
            btCollisionWorld::ClosestRayResultCallback result(a, b);
            world.rayTest(a, b, result);
            hits += result.hasHit() ? 1 : 0;
            benchmark::DoNotOptimize(result.m_hitPointWorld);
        }
    }
    world.removeCollisionObject(&object);
    state.counters["hits per run"] = double(hits) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRays);
}

BENCHMARK(landscapeRaycast)->Unit(benchmark::kMillisecond);
BENCHMARK(bulletRayTest)->Unit(benchmark::kMillisecond);

} // namespace
