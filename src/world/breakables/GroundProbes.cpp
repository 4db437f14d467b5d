// Ground probes. A box whose bottom centre lies within 0.25 m of the landscape rests without further cost; any
// other box is probed at four points 0.3 m beyond the ends of its two horizontal axes, each against the landscape
// and a 60 m ray down through the physics world from 0.6 m above the box's underside. The smallest probe gap wins.

#include "world/breakables/GroundProbes.h"

#include "assets/model/Model.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace Breakables {

namespace {

constexpr float kRestingGap = 0.25f; // metres
constexpr float kProbeMargin = 0.3f; // metres beyond the box
constexpr float kProbeLift = 0.6f; // metres above the box's underside
constexpr float kProbeDepth = 60.0f; // metres
constexpr float kDropExtra = 0.03f; // metres

/// The horizontal offset from the box's bottom centre to the end of one of its axes, plus the margin.
glm::vec2 probeOffset(const glm::mat4& matrix, int axis, float halfSize) {
    glm::vec3 direction = glm::vec3(matrix[axis]);
    glm::vec2 flat(direction.x, direction.z);
    flat[axis == 0 ? 0 : 1] += 0.00001f;
    return glm::normalize(flat) * (glm::length(direction) * halfSize + kProbeMargin);
}

glm::mat4 instanceMatrix(const glm::mat4& actor, const MeshInstance& instance) {
    return actor * glm::translate(glm::mat4(1.0f), instance.position) * glm::mat4_cast(instance.rotation) *
           glm::scale(glm::mat4(1.0f), instance.scale);
}

} // namespace

float groundHeight(Scene& scene, float x, float z) {
    for (auto [entity, landscape] : scene.registry.view<LandscapeComponent>().each()) {
        const auto* transform = scene.registry.try_get<TransformComponent>(entity);
        if (!transform || landscape.heights.empty())
            continue;
        return landscape.heightAt(x - transform->position.x, z - transform->position.z) + transform->position.y;
    }
    return kNoGround;
}

float heightAboveGround(Scene& scene, const Physics& physics, const glm::mat4& matrix, const glm::vec3& boxMin,
                        const glm::vec3& boxMax, float* up) {
    glm::vec3 bottom = glm::vec3(matrix * glm::vec4((boxMin.x + boxMax.x) * 0.5f, boxMin.y,
                                                    (boxMin.z + boxMax.z) * 0.5f, 1.0f));
    if (bottom.y - groundHeight(scene, bottom.x, bottom.z) <= kRestingGap) {
        if (up)
            *up = 1.0f;
        return 0.0f;
    }
    glm::vec2 alongX = probeOffset(matrix, 0, (boxMax.x - boxMin.x) * 0.5f);
    glm::vec2 alongZ = probeOffset(matrix, 2, (boxMax.z - boxMin.z) * 0.5f);
    const glm::vec2 offsets[4] = {alongX, -alongX, alongZ, -alongZ};
    float best = 0.0f, bestUp = 1.0f;
    bool first = true;
    for (const glm::vec2& offset : offsets) {
        float x = bottom.x + offset.x, z = bottom.z + offset.y;
        float top = bottom.y + kProbeLift;
        float distance = top - groundHeight(scene, x, z);
        float normalUp = 1.0f;
        RayHit hit;
        if (physics.rayCast({x, top, z}, {0.0f, -1.0f, 0.0f}, kProbeDepth, hit)) {
            distance = std::min(hit.distance, distance);
            normalUp = hit.normal.y;
        }
        float gap = distance - kProbeLift;
        if (first || gap < best) {
            best = gap;
            bestUp = normalUp;
            first = false;
        }
    }
    if (up)
        *up = bestUp;
    return best <= kRestingGap ? 0.0f : best;
}

int dropToGround(Scene& scene, const Physics& physics, entt::entity actor, float maxDrop) {
    if (!scene.registry.valid(actor) || !scene.registry.all_of<TransformComponent, InstancedMeshComponent>(actor))
        return 0;
    auto& instanced = scene.registry.get<InstancedMeshComponent>(actor);
    std::shared_ptr<ModelAsset> model = Scene::loadModel(instanced.model);
    if (!model)
        return 0;
    const glm::mat4 actorMatrix = scene.registry.get<TransformComponent>(actor).matrix();
    const glm::mat4 toActor = glm::inverse(actorMatrix);
    int moved = 0;
    for (MeshInstance& instance : instanced.instances) {
        if (instance.scale.x == 0.0f)
            continue;
        float gap = heightAboveGround(scene, physics, instanceMatrix(actorMatrix, instance), model->boundsMin,
                                      model->boundsMax);
        if (gap <= 0.0f || gap > maxDrop)
            continue;
        instance.position += glm::vec3(toActor * glm::vec4(0.0f, -(gap + kDropExtra), 0.0f, 0.0f));
        ++moved;
    }
    if (moved > 0)
        ++instanced.revision;
    return moved;
}

} // namespace Breakables
