#pragma once
/// Helpers of the world-generation tests: flat landscapes and the actors that carry world generation's components.

#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"
#include "world/landscape/Landscape.h"

#include <glm/vec3.hpp>

#include <string>

namespace TestSupport {

/// A flat landscape actor of `resolution` samples over `size` metres at `position`, every sample painted layer 0.
inline entt::entity flatLandscape(Scene& scene, const glm::vec3& position, int resolution, float size,
                                  float height = 0.0f) {
    const entt::entity entity = scene.createEntity("Ground");
    scene.registry.get<TransformComponent>(entity).position = position;
    LandscapeComponent& land = scene.registry.emplace<LandscapeComponent>(entity);
    land.resolution = resolution;
    land.size = size;
    land.chunkQuads = Landscape::chunkQuadsFor(resolution);
    const std::size_t n = std::size_t(resolution) * std::size_t(resolution);
    land.heights.assign(n, height);
    land.weights.assign(n * 4, 0);
    for (std::size_t i = 0; i < n; ++i) {
        land.weights[i * 4] = 255;
    }
    Landscape::resizeChunks(land);
    return entity;
}

} // namespace TestSupport
