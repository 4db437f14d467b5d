#pragma once
/// World generation's records: curves (`SplineComponent`), how a curve shapes and paints the landscape
/// (`LandscapeSplineComponent`), boxes of scatter rules (`PCGVolumeComponent`) and water bodies
/// (`WaterBodyComponent`) authored on actors of a level, and the marks of the actors the generators make from them
/// (`SplineMeshesComponent`, `PCGGeneratedComponent`, `WaterBodyPartComponent`). Each travels as one key of the
/// actor's entity object ("spline", "landscapeSpline", "splineMeshes", "pcgVolume", "pcgGenerated", "waterBody");
/// water parts are never stored.
///
/// Positions and sizes are metres, y up. Uids (`spline`, `volume`, `body`) name actors of the same scene. Main
/// thread, with the scene.

#include <nlohmann/json_fwd.hpp>

#include "ecs/Entity.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

class Scene;

namespace WorldGen {

/// A Catmull-Rom curve through control points in the actor's local space.
struct SplineComponent {
    std::vector<glm::vec3> points{{-10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 6.0f}, {10.0f, 0.0f, 0.0f}};
    bool closed = false; ///< runs on from the last point back to the first (with more than two points)
};

/// How the actor's spline reshapes and paints the landscape and which meshes line it.
struct LandscapeSplineComponent {
    float width = 6.0f; ///< metres, the band along the curve
    float falloff = 5.0f; ///< metres of blend beyond the band
    float depth = 0.0f; ///< metres the band lies below the curve
    bool deform = true; ///< reshapes the heights
    std::int32_t paintLayer = 2; ///< paint layer painted along the band; negative paints nothing
    float paintStrength = 1.0f;
    std::string mesh; ///< model lined up along the curve; empty places none
    float meshSpacing = 4.0f; ///< metres between meshes
    float meshOffset = 0.0f; ///< metres sideways from the curve
    bool meshBothSides = false;
    float meshScale = 1.0f;
};

/// On the actor holding a landscape spline's meshes.
struct SplineMeshesComponent {
    std::uint64_t spline = 0; ///< uid of the landscape-spline actor
};

/// One scatter rule of a procedural volume.
struct PCGRule {
    std::string name = "Rule";
    std::string model; ///< model placed; empty places nothing
    float density = 0.01f; ///< candidates per square metre
    float minSlope = 0.0f; ///< degrees
    float maxSlope = 30.0f; ///< degrees
    float minHeight = -100000.0f; ///< metres
    float maxHeight = 100000.0f; ///< metres
    std::int32_t layer = -1; ///< paint layer that must be present; negative: no test
    float layerMin = 0.5f; ///< least weight 0..1 of that layer
    float minSplineDistance = 0.0f; ///< metres from landscape splines; 0: no limit
    float maxSplineDistance = 0.0f; ///< metres; 0: no limit
    float minSpacing = 0.0f; ///< metres between the rule's instances; 0: no limit
    float scaleMin = 0.8f;
    float scaleMax = 1.25f;
    bool randomYaw = true;
    bool alignToNormal = false;
    float sink = 0.0f; ///< metres lowered into the ground
    std::int32_t collision = 0; ///< collision of the instances (0..2)
    float cullDistance = 0.0f; ///< metres; 0: always drawn
};

/// A box of scatter rules centred on the actor.
struct PCGVolumeComponent {
    glm::vec3 size{64.0f, 60.0f, 64.0f}; ///< metres, full size
    std::uint32_t seed = 1;
    std::vector<PCGRule> rules;
};

/// On every actor a procedural volume made.
struct PCGGeneratedComponent {
    std::uint64_t volume = 0; ///< uid of the volume actor
    std::int32_t rule = 0; ///< index in its rules
};

/// A river (0, along the actor's spline), lake (1, inside the spline's outline) or ocean (2, a square).
struct WaterBodyComponent {
    std::int32_t kind = 0;
    float width = 10.0f; ///< metres, river width
    float depth = 3.0f; ///< metres
    float shoreBlend = 6.0f; ///< metres
    float flowSpeed = 1.5f; ///< metres a second
    float oceanSize = 4000.0f; ///< metres a side
    glm::vec3 shallowColor{0.1f, 0.42f, 0.42f};
    glm::vec3 deepColor{0.01f, 0.06f, 0.11f};
    float waveHeight = 0.2f; ///< metres
    float waveLength = 8.0f; ///< metres
    float clarity = 0.35f;
    std::uint64_t builtHash = 0; ///< hash of the inputs the parts were built from; 0: not built (never stored)
};

/// On every water surface a body made (transient).
struct WaterBodyPartComponent {
    std::uint64_t body = 0; ///< uid of the body actor
    glm::vec2 flow{0.0f}; ///< metres a second along (x, z)
};

/// The actor's uid; 0 when it has none.
std::uint64_t uidOf(const Scene& scene, entt::entity entity);

/// Adds the keys of the components the actor carries to its entity object.
void writeComponents(Scene& scene, entt::entity entity, nlohmann::json& object);
/// Reads the six keys of an entity value (nothing unless it is an object). A value of the wrong type throws the
/// JSON library's type error; the components handled before it keep what was read.
void readComponents(Scene& scene, entt::entity entity, const nlohmann::json& object);
/// Gives a duplicate the source's spline, landscape spline, volume and water body (the generated marks stay).
void copyComponents(Scene& scene, entt::entity source, entt::entity copy);
/// True for an actor with a spline, landscape spline, volume, water body or water part.
bool hasWorldGenComponent(const Scene& scene, entt::entity entity);

} // namespace WorldGen
