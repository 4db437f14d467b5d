// Settling a floating group: each member moves by the group's move in world y (an instance through the inverse of
// its actor's rotation and scale), and the ground under a group that rests on a landscape may be levelled to the
// height it comes to rest on.

#include "world/breakables/FloatSurvey.h"

#include "core/Log.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "world/landscape/LandscapeEdits.h"

#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include <cmath>

namespace FloatSurvey {

namespace {

constexpr float kLevelMargin = 0.25f; // metres around the footprint

void moveMember(Scene& scene, const InstanceRef& part, float delta) {
    if (!scene.registry.valid(part.entity))
        return;
    auto* transform = scene.registry.try_get<TransformComponent>(part.entity);
    if (part.instance < 0) {
        if (transform)
            transform->position.y += delta;
        return;
    }
    auto* instanced = scene.registry.try_get<InstancedMeshComponent>(part.entity);
    if (!transform || !instanced || std::size_t(part.instance) >= instanced->instances.size())
        return;
    glm::mat3 frame(transform->matrix());
    float determinant = glm::determinant(frame);
    if (!std::isfinite(determinant) || std::abs(determinant) < 1e-12f)
        return; // no defined move in a flattened frame
    instanced->instances[std::size_t(part.instance)].position += glm::inverse(frame) * glm::vec3(0.0f, delta, 0.0f);
    ++instanced->revision;
}

} // namespace

float settle(Scene& scene, const FloatingGroup& group, bool levelGround, float falloff) {
    if (group.surface == kNoSurface)
        return 0.0f;
    for (const InstanceRef& part : group.parts)
        moveMember(scene, part, group.delta);
    if (levelGround && group.kind == SurfaceKind::Ground) {
        for (auto [actor, transform, landscape] : scene.registry.view<TransformComponent, LandscapeComponent>().each()) {
            if (landscape.heights.empty())
                continue;
            const glm::vec3 p = transform.position;
            glm::vec2 rectMin(group.footprintMin.x - kLevelMargin - p.x, group.footprintMin.y - kLevelMargin - p.z);
            glm::vec2 rectMax(group.footprintMax.x + kLevelMargin - p.x, group.footprintMax.y + kLevelMargin - p.z);
            int changed = Landscape::flattenRect(landscape, rectMin, rectMax, group.targetSurface - p.y, falloff);
            if (changed > 0)
                Log::print(0, "LogEditor", "Levelled the ground under %s: %d points of the landscape",
                           group.name.c_str(), changed);
        }
    }
    return group.delta;
}

bool isLargeGroup(const FloatingGroup& group) {
    glm::vec2 side = group.footprintMax - group.footprintMin;
    return group.parts.size() >= 4 && side.x * side.y >= 9.0f;
}

} // namespace FloatSurvey
