// Socket attachments: placing actors at a socket or bone of another actor's skeletal mesh.
//
// The socket's world matrix is the parent's world matrix times its model's import matrix times the socket's
// model-space matrix in the parent's current pose. The child takes the socket's position and rotation, with the
// socket's scale removed, plus its own offsets: the position offset turned (not scaled) by the socket, the
// rotation offset applied in the socket's frame. Attached actors are placed in the order of the link storage, so
// a child of an attached parent that is placed later follows it one frame behind.

#include "anim/runtime/Sockets.h"

#include "anim/Animator.h"
#include "anim/PoseSolvers.h"
#include "anim/QuatMath.h"
#include "anim/RigAssets.h"
#include "anim/RootMotion.h"
#include "anim/runtime/ActorAnimation.h"
#include "anim/runtime/AnimComponents.h"
#include "scene/Components.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace Anim {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;


glm::vec3 eulerDegrees(const glm::vec4& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float ax = 2.0f * (y * z + w * x), bx = w * w - x * x - y * y + z * z;
    float pitch = std::atan2(ax, bx);
    if (std::fabs(ax) < kEpsilon && std::fabs(bx) < kEpsilon)
        pitch = 2.0f * std::atan2(x, w);
    const float yaw = std::asin(std::clamp(-2.0f * (x * z - w * y), -1.0f, 1.0f));
    const float az = 2.0f * (x * y + w * z), bz = w * w + x * x - y * y - z * z;
    float roll = std::atan2(az, bz);
    if (std::fabs(az) < kEpsilon && std::fabs(bz) < kEpsilon)
        roll = 0.0f;
    return glm::vec3(pitch, yaw, roll) * 57.29578f;
}

} // namespace

bool socketWorldMatrix(Scene& scene, entt::entity entity, const std::string& socket, glm::mat4& out,
                       bool useCharacterMatrix) {
    entt::registry& registry = scene.registry;
    if (!registry.valid(entity) || !registry.all_of<TransformComponent>(entity))
        return false;
    auto* mesh = registry.try_get<SkeletalMeshComponent>(entity);
    if (!mesh)
        return false;
    Scene::ensureAnimator(*mesh);
    if (!mesh->animator || !mesh->animator->model)
        return false;
    Animator& animator = *mesh->animator;
    const ModelAsset& model = *animator.model;
    if (animator.boneMatrices.size() != model.nodes.size())
        model.globalMatrices(animator.pose.translations.size() == model.nodes.size() ? animator.pose : model.restPose(),
                             animator.boneMatrices);
    glm::mat4 local;
    bool found = false;
    const auto* component = registry.try_get<AnimGraphComponent>(entity);
    const std::shared_ptr<const SkeletonAsset> skeleton = component ? loadSkeletonAsset(component->skeleton) : nullptr;
    if (skeleton)
        found = skeleton->socketMatrix(model, animator.boneMatrices, socket, local);
    else
        found = boneMatrix(model, animator.boneMatrices, socket, local);
    if (!found)
        return false;
    out = actorWorldMatrix(scene, entity, useCharacterMatrix) * model.rootTransform * local;
    return true;
}

bool attachToSocket(Scene& scene, entt::entity child, entt::entity parent, const std::string& socket,
                    const glm::vec3& position, const glm::vec3& rotation) {
    entt::registry& registry = scene.registry;
    if (!registry.valid(child) || !registry.valid(parent) || child == parent)
        return false;
    if (!registry.all_of<SkeletalMeshComponent>(parent))
        return false;
    glm::mat4 probe;
    if (!socketWorldMatrix(scene, parent, socket, probe, true))
        return false;
    const auto* id = registry.try_get<IdComponent>(parent);
    SocketAttachComponent link;
    link.parent = id ? id->uid : 0;
    link.socket = socket;
    link.position = position;
    link.rotation = rotation;
    registry.emplace_or_replace<SocketAttachComponent>(child, std::move(link));
    return true;
}

void detachFromSocket(Scene& scene, entt::entity entity) {
    if (scene.registry.valid(entity))
        scene.registry.remove<SocketAttachComponent>(entity);
}

void updateSocketAttachments(Scene& scene, bool useCharacterMatrix) {
    entt::registry& registry = scene.registry;
    for (auto [entity, link, transform] : registry.view<SocketAttachComponent, TransformComponent>().each()) {
        if (link.parent == 0 || link.socket.empty())
            continue;
        const entt::entity parent = scene.findByUid(link.parent);
        if (parent == entt::null || !registry.valid(parent))
            continue;
        glm::mat4 m;
        if (!socketWorldMatrix(scene, parent, link.socket, m, useCharacterMatrix))
            continue;
        const glm::vec4 s = quatFromAxes(glm::vec3(m[0]), glm::vec3(m[1]), glm::vec3(m[2]));
        const glm::vec4 o = AnimMath::fromEulerDegrees(link.rotation);
        transform.position = glm::vec3(m[3]) + AnimMath::rotate(s, link.position);
        transform.rotation = eulerDegrees(AnimMath::normalize(AnimMath::mul(s, o)));
        if (auto* mesh = registry.try_get<SkeletalMeshComponent>(entity))
            mesh->useModelMatrix = false;
    }
}

} // namespace Anim
