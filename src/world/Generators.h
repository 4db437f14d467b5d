#pragma once
/// The two generators that put things on landscapes: landscape splines (a band shaped and painted along the curve,
/// kept as the spline's own edit layer "spline:" and its uid, and meshes lined up along it in one "_Meshes" holder
/// actor) and procedural volumes (seeded scatter rules whose points become one instanced-mesh actor per rule).
/// Authoring operations; main thread, with the scene.

#include "ecs/Entity.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

class Scene;

namespace WorldGen {

/// What one landscape-spline run did.
struct LandscapeSplineResult {
    std::int32_t heightsChanged = 0; ///< height samples written
    std::int32_t samplesPainted = 0; ///< samples whose weights were written
    std::int32_t meshInstances = 0; ///< instances in the holder after the run
};

/// Shapes and paints the band along a landscape spline and lines it with its mesh; replaces the earlier run.
LandscapeSplineResult applyLandscapeSpline(Scene& scene, entt::entity entity);

/// One accepted point of a scatter rule.
struct PCGPoint {
    glm::vec3 position{0.0f}; ///< ground point lowered by the rule's sink
    glm::vec3 normal{0.0f, 1.0f, 0.0f}; ///< unit ground normal
    float scale = 1.0f;
    float yaw = 0.0f; ///< degrees
};

/// The points of rule `rule` of a volume (empty for a bad index, no density, an empty box or a grid of more than
/// 4,000,000 cells).
std::vector<PCGPoint> scatterRule(Scene& scene, entt::entity entity, std::int32_t rule);
/// Removes what the volume made before and makes one actor per rule with points and a model; the instances made.
/// `report` receives "PCG <name>: <n> instances (seed <seed>)" and one line per rule.
std::int32_t generatePCGVolume(Scene& scene, entt::entity entity, std::string* report = nullptr);
/// The actors the volume made, last added first.
std::vector<entt::entity> pcgGeneratedActors(Scene& scene, entt::entity entity);
/// Destroys them; how many.
std::int32_t clearPCGVolume(Scene& scene, entt::entity entity);

} // namespace WorldGen
