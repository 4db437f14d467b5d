#pragma once
/// The float survey: finds the placed meshes of a scene that hang in the air. Boxes resting on a surface, and
/// anchored ones, are supported; support spreads through touching boxes; whatever is left forms groups of touching
/// boxes, each with the move that would put it down on what lies under its bottom layer.
///
/// Keeps nothing between calls; reads the scene (and loads models into the model cache). Main thread.

#include "world/breakables/PlacedBoxes.h"

#include <glm/vec2.hpp>

#include <string>
#include <vector>

namespace FloatSurvey {

/// The survey's settings (metres); the defaults are those of the automated check.
struct Options {
    float margin = 0.05f; ///< touch margin of the grid and every touch test
    float contactTolerance = 0.3f; ///< how far above a surface a box still rests on it
    float minGap = 0.5f; ///< smallest reported gap
    bool includeWater = true;
    float defaultSink = 0.05f; ///< how deep a mesh without rest statistics sits below the surface
    float smallPropTolerance = 0.04f; ///< the contact tolerance of small loose props
    float smallPropMinGap = 0.05f; ///< smallest reported gap of a group of small loose props only
};

struct InstanceRef {
    entt::entity entity = entt::null;
    std::int32_t instance = -1; ///< -1 for a whole actor
};

struct FloatingGroup {
    std::vector<InstanceRef> parts; ///< in the order the group was found
    glm::vec3 boxMin{1e30f};
    glm::vec3 boxMax{-1e30f};
    glm::vec2 footprintMin{1e30f}; ///< x, z of the bottom layer
    glm::vec2 footprintMax{-1e30f};
    float bottom = 0.0f; ///< lowest min.y of the members
    float surface = kNoSurface; ///< highest surface under the bottom layer
    SurfaceKind kind = SurfaceKind::None;
    float delta = 0.0f; ///< the vertical move that puts the group down (negative: down)
    float targetSurface = kNoSurface; ///< the surface under the member that sets `delta`
    std::string name;
};

/// The floating groups: nothing under them first, then by falling gap.
std::vector<FloatingGroup> run(Scene& scene, const Options& options = {});
/// "Fence and 4 more: 2.1 m over the ground at (3, 4, 5)", or "...: nothing under it at (...)".
std::string describe(const FloatingGroup& group);

/// Moves every member that still exists by the group's `delta` in world y (an instance of an actor whose matrix
/// cannot be inverted stays); with `levelGround`, a group over the ground also levels every landscape under its
/// footprint (widened by 0.25 m, blended over `falloff` metres) to its target surface. The move, or 0 when nothing
/// is under the group (then nothing changes).
float settle(Scene& scene, const FloatingGroup& group, bool levelGround, float falloff);
/// At least 4 members over a footprint of at least 9 square metres.
bool isLargeGroup(const FloatingGroup& group);

} // namespace FloatSurvey
