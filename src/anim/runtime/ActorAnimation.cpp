// The per-frame animation of actors with an animation graph, and the delivery of their events.
//
// One actor's frame: its instance is made or refreshed (a changed graph, skeleton or model rebuilds it, dropping
// parameters and montages); the automatic parameters "speed", "grounded", "vertical_speed", "direction" and
// "moving" are set from the motion the game world gives; the motion input is handed on for motion matching; the
// instance gets the actor's placement and the ground probe and is updated; its root motion is turned into world
// space for the game world; its pose goes to the `Animator` (cross-faded from the clip player's last pose while a
// fade started there runs); and the last footstep notify of the update is kept with a loudness that grows with
// speed. An actor whose graph is disabled or missing keeps its own clip player (the fallback), and only a playing
// montage overrides that pose.

#include "anim/runtime/ActorAnimation.h"

#include "anim/AnimAssets.h"
#include "anim/Animator.h"
#include "anim/AnimInstance.h"
#include "anim/GroundProbe.h"
#include "anim/RigAssets.h"
#include "anim/runtime/AnimComponents.h"
#include "scene/Components.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Anim {

namespace {

constexpr float kRadiansToDegrees = 57.29578f;

/// Loudness factor of a footstep at a speed: 0.75 at a walk, 1.2 at a run.
float footstepGain(const ActorMotion* motion) {
    if (!motion)
        return 0.75f;
    const float e = (motion->speed - 1.3f) / 1.8f;
    if (e < 0.0f)
        return 0.75f;
    if (e > 1.0f)
        return 1.2f;
    return 0.75f + 0.45f * e;
}

bool isFootstep(const Event& event) {
    return event.type == int32_t(EventType::Notify) && event.name.size() == 5 && event.name.compare(0, 4, "Foot") == 0 &&
           (event.name[4] == 'L' || event.name[4] == 'R');
}

void setMotionParameters(Instance& instance, const ActorMotion& motion) {
    instance.setParameter("speed", motion.speed);
    instance.setParameter("grounded", motion.grounded ? 1.0f : 0.0f);
    instance.setParameter("vertical_speed", motion.verticalSpeed);
    instance.setParameter("direction", motion.direction);
    instance.setParameter("moving", motion.speed > 0.15f ? 1.0f : 0.0f);
}

void feedMotionInput(Instance& instance, const AnimGraphComponent& component, const ActorMotion* motion,
                     const glm::mat4& world) {
    MotionInput input;
    input.active = true;
    input.position = glm::vec3(world[3]);
    input.facingYaw = std::atan2(world[2][0], world[2][2]) * kRadiansToDegrees;
    if (motion && motion->hasVelocity) {
        const glm::vec3 desired = component.hasDesiredVelocity ? component.desiredVelocity : motion->desiredVelocity;
        input.hasVelocity = true;
        input.velocityX = motion->velocity.x;
        input.velocityZ = motion->velocity.z;
        input.desiredVelocityX = desired.x;
        input.desiredVelocityZ = desired.z;
        input.desiredFacingYaw = input.facingYaw;
        input.facesMovement = motion->facesMovement;
    } else {
        input.desiredVelocityX = component.desiredVelocity.x;
        input.desiredVelocityZ = component.desiredVelocity.z;
        input.facesMovement = true;
    }
    instance.setMotionInput(input);
}

void storeRootMotion(AnimGraphComponent& component, const Instance& instance, const glm::mat4& world,
                     const ModelAsset& model, float dt) {
    component.rootMotionDeltaTime = dt;
    component.hasRootMotion = instance.rootMotionDelta.valid;
    if (!component.hasRootMotion) {
        component.rootMotionTranslation = glm::vec3(0.0f);
        component.rootMotionYaw = 0.0f;
        return;
    }
    const float yaw0 = std::atan2(world[2][0], world[2][2]);
    const float s = glm::length(glm::vec3(world[0]));
    const glm::vec3 v = s * (glm::mat3(model.rootTransform) * instance.rootMotionDelta.translation);
    const float c = std::cos(yaw0), n = std::sin(yaw0);
    component.rootMotionTranslation = glm::vec3(c * v.x + n * v.z, v.y, -n * v.x + c * v.z);
    component.rootMotionYaw = instance.rootMotionDelta.yaw * kRadiansToDegrees;
}

} // namespace

Instance* graphInstance(SkeletalMeshComponent& mesh, AnimGraphComponent& component) {
    Scene::ensureAnimator(mesh);
    if (!mesh.animator || !mesh.animator->model)
        return nullptr;
    const std::shared_ptr<ModelAsset>& model = mesh.animator->model;
    std::shared_ptr<const Graph> graph = component.enabled ? loadGraph(component.graph) : nullptr;
    Instance* current = component.instance.get();
    const bool rebuild = !current || current->model != model || current->graph != graph ||
                         component.graph != component.instanceGraph ||
                         component.skeleton != component.instanceSkeleton;
    if (rebuild) {
        component.instance = std::make_shared<Instance>();
        component.instance->bind(model, std::move(graph));
        component.instanceGraph = component.graph;
        component.instanceSkeleton = component.skeleton;
        if (std::shared_ptr<const SkeletonAsset> skeleton = loadSkeletonAsset(component.skeleton)) {
            skeleton->addClipFiles(model);
            component.instance->clipSettings = loadClipSettings(skeleton->clipSettings);
            component.instance->readTranslationModes(*skeleton);
            component.instance->skeleton = std::move(skeleton);
        }
    }
    Instance& instance = *component.instance;
    int32_t mode = RootMotionMontages;
    if (!component.rootMotion.empty() && parseRootMotion(component.rootMotion, mode)) {
        instance.rootMotionOverride = true;
        instance.rootMotionMode = mode;
    } else {
        instance.rootMotionOverride = false;
    }
    return &instance;
}

Instance* instanceFor(Scene& scene, entt::entity entity, bool create) {
    entt::registry& registry = scene.registry;
    if (!registry.valid(entity))
        return nullptr;
    auto* mesh = registry.try_get<SkeletalMeshComponent>(entity);
    if (!mesh)
        return nullptr;
    auto* component = registry.try_get<AnimGraphComponent>(entity);
    if (!component) {
        if (!create)
            return nullptr;
        component = &registry.emplace<AnimGraphComponent>(entity);
        mesh = registry.try_get<SkeletalMeshComponent>(entity); // the emplace may have moved storages
    }
    return graphInstance(*mesh, *component);
}

glm::mat4 actorWorldMatrix(Scene& scene, entt::entity entity, bool useCharacterMatrix) {
    entt::registry& registry = scene.registry;
    if (const auto* mesh = registry.try_get<SkeletalMeshComponent>(entity); mesh && mesh->useModelMatrix)
        return mesh->modelMatrix;
    const auto* transform = registry.try_get<TransformComponent>(entity);
    if (!transform)
        return glm::mat4(1.0f);
    if (useCharacterMatrix) {
        if (const auto* character = registry.try_get<CharacterComponent>(entity))
            return characterModelMatrix(*transform, *character);
    }
    return transform->matrix();
}

bool tickActor(Scene& scene, entt::entity entity, float dt, const ActorMotion* motion,
               const std::function<void()>& fallback) {
    entt::registry& registry = scene.registry;
    auto* mesh = registry.valid(entity) ? registry.try_get<SkeletalMeshComponent>(entity) : nullptr;
    auto* component = mesh ? registry.try_get<AnimGraphComponent>(entity) : nullptr;
    Instance* instance = component ? graphInstance(*mesh, *component) : nullptr;
    if (!instance) {
        if (fallback)
            fallback();
        return false;
    }
    component->footstepFoot = -1;
    const bool hasGraph = instance->graph != nullptr;
    if (!hasGraph) {
        if (fallback)
            fallback();
        if (instance->montages.empty())
            return false;
    }
    if (motion)
        setMotionParameters(*instance, *motion);
    const size_t firstEvent = instance->events.size();
    const glm::mat4 world = actorWorldMatrix(scene, entity, true);
    if (hasGraph && ((motion && motion->hasVelocity) || component->scriptMotionInput))
        feedMotionInput(*instance, *component, motion, world);
    Animator& animator = *mesh->animator;
    const ModelAsset& model = *animator.model;
    instance->setWorldContext(world * model.rootTransform, groundProbe());
    instance->update(dt, hasGraph ? nullptr : &animator.pose);
    storeRootMotion(*component, *instance, world, model, dt);
    if (hasGraph)
        animator.setPoseBlended(instance->pose.pose, dt);
    else
        animator.setPose(instance->pose.pose);
    const float gain = footstepGain(motion);
    for (size_t i = firstEvent; i < instance->events.size(); ++i) {
        const Event& event = instance->events[i];
        if (!isFootstep(event))
            continue;
        component->footstepFoot = event.name[4] == 'L' ? 0 : 1;
        component->footstepVolume = std::min(1.0f, event.weight) * gain;
    }
    return hasGraph;
}

bool legChainBones(Scene& scene, entt::entity entity, bool left, int32_t& first, int32_t& middle, int32_t& last) {
    entt::registry& registry = scene.registry;
    auto* mesh = registry.valid(entity) ? registry.try_get<SkeletalMeshComponent>(entity) : nullptr;
    if (!mesh)
        return false;
    Scene::ensureAnimator(*mesh);
    if (!mesh->animator || !mesh->animator->model)
        return false;
    const auto* component = registry.try_get<AnimGraphComponent>(entity);
    const std::shared_ptr<const IKRig> rig = ikRigFor(mesh->animator->model, component ? component->ikRig : "");
    LimbBones bones;
    if (!rig || !rig->limbBones(*mesh->animator->model, left ? "LeftLeg" : "RightLeg", bones))
        return false;
    first = bones.first;
    middle = bones.middle;
    last = bones.last;
    return true;
}

void dispatchEvents(Scene& scene, const std::function<void(entt::entity, const Event&)>& handler) {
    entt::registry& registry = scene.registry;
    std::vector<std::pair<entt::entity, Event>> pending;
    for (auto [entity, component] : registry.view<AnimGraphComponent>().each()) {
        if (!component.instance || component.instance->events.empty())
            continue;
        for (Event& event : component.instance->takeEvents())
            pending.emplace_back(entity, std::move(event));
    }
    if (!handler)
        return;
    for (const auto& [entity, event] : pending) {
        if (registry.valid(entity))
            handler(entity, event);
    }
}

} // namespace Anim
