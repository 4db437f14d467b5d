// The water height query: the highest flat water surface over a point of the ground plane.
//
// A water body is an actor with a transform and a water component; its surface is the horizontal plane at the
// actor's height, without waves, bounded by a rectangle (or the ellipse inside it) of the body's size stretched by
// the absolute x and z scale and turned by the yaw. Pitch and roll are ignored. An infinite body reaches
// 200000 m from its centre at scale 1. The query walks the smaller of the two storages and allocates nothing, so
// gameplay code may call it several times a frame.

#include "scene/Scene.h"
#include "scene/WaterComponents.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kInfiniteHalfExtent = 200000.0f;
constexpr float kRadiansPerDegree = 0.017453292f;

/// Whether the body covers the point (edges included).
bool covers(const TransformComponent& transform, const WaterComponent& water, float x, float z) {
    const float half = water.infinite ? kInfiniteHalfExtent : 0.5f * water.size;
    const float hx = half * std::fabs(transform.scale.x);
    const float hz = half * std::fabs(transform.scale.z);
    const float yaw = transform.rotation.y * kRadiansPerDegree;
    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    const float dx = x - transform.position.x;
    const float dz = z - transform.position.z;
    const float lx = dx * c - dz * s;
    const float lz = dx * s + dz * c;
    if (water.round) {
        return lx * lx / (hx * hx) + lz * lz / (hz * hz) <= 1.0f;
    }
    return std::fabs(lx) <= hx && std::fabs(lz) <= hz;
}

} // namespace

float Scene::waterHeightAt(float x, float z) const {
    float result = kNoWater;
    const auto* transforms = registry.storage<TransformComponent>();
    const auto* bodies = registry.storage<WaterComponent>();
    if (!transforms || !bodies) {
        return result;
    }
    auto visit = [&](entt::entity entity) {
        const TransformComponent* transform = transforms->try_get(entity);
        const WaterComponent* water = bodies->try_get(entity);
        if (transform && water && covers(*transform, *water, x, z)) {
            result = std::max(result, transform->position.y);
        }
    };
    if (bodies->size() <= transforms->size()) {
        for (std::size_t i = bodies->size(); i-- > 0;) {
            visit(bodies->data()[i]);
        }
    } else {
        for (std::size_t i = transforms->size(); i-- > 0;) {
            visit(transforms->data()[i]);
        }
    }
    return result;
}
