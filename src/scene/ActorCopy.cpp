// Copies of actors.
//
// A copy is a new actor with a uid of its own, the source's name followed by "_Copy" and the source's transform
// moved one metre along +X. It then receives each component of the source in one fixed order, each added whole
// (texts, lists and nested records copied deeply, shared pointers shared) with its storage's construction signal,
// so listeners see the copy grow component by component. What binds a component to one actor in a running game
// starts afresh instead: a skeletal mesh's animator, a character's controller, path, velocity and ragdoll, the
// actors inside a trigger, a sequence's sounds and saved states, a landscape's meshes and textures, the emitters
// of particles. A scene capture receives a render-target name no other capture uses. Components of the
// subsystems above the scene are copied by their hooks, at fixed places of the order.
//
// Resets of the trigger and the sequence are made on the stored component after its construction signal; every
// other reset is made on the value before it is added. Nothing is rolled back when an addition throws: the copy
// keeps what it had received.

#include "scene/AudioComponents.h"
#include "scene/CameraComponents.h"
#include "scene/GameplayComponents.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/SceneHooks.h"
#include "scene/ScriptComponent.h"
#include "scene/WaterComponents.h"

#include <charconv>
#include <string_view>
#include <unordered_set>

namespace {

/// Adds to `copy` a whole copy of the source's component of type C, when the source carries one.
template <typename C> C* copyWhole(entt::registry& registry, entt::entity source, entt::entity copy) {
    const C* component = registry.try_get<C>(source);
    if (!component) {
        return nullptr;
    }
    C value = *component; // copied out first: adding to the same storage may move the source's component
    return &registry.emplace<C>(copy, std::move(value));
}

/// Calls a subsystem's copy hook when it is registered.
void copyThrough(const EntityJsonHook& hook, Scene& scene, entt::entity source, entt::entity copy) {
    if (hook.copy) {
        hook.copy(scene, source, copy);
    }
}

void copySkeletalMesh(entt::registry& registry, entt::entity source, entt::entity copy) {
    if (const SkeletalMeshComponent* mesh = registry.try_get<SkeletalMeshComponent>(source)) {
        SkeletalMeshComponent value = *mesh;
        value.animator.reset(); // made afresh the first time the copy is animated
        registry.emplace<SkeletalMeshComponent>(copy, std::move(value));
    }
}

/// The landscape without its meshes and textures (the source keeps them); its chunks are laid out afresh, so the
/// landscape code builds the copy's as for a newly read landscape.
void copyLandscape(entt::registry& registry, entt::entity source, entt::entity copy, const LandscapeHooks& hooks) {
    if (const LandscapeComponent* landscape = registry.try_get<LandscapeComponent>(source)) {
        LandscapeComponent value = *landscape;
        value.chunkMeshes.clear();
        value.weightTexture = 0;
        value.weightTexture2 = 0;
        value.gpuDirty = true;
        LandscapeComponent& added = registry.emplace<LandscapeComponent>(copy, std::move(value));
        if (hooks.resizeChunks) {
            hooks.resizeChunks(added); // after the construction signal
        }
    }
}

void copyCharacter(entt::registry& registry, entt::entity source, entt::entity copy) {
    if (const CharacterComponent* character = registry.try_get<CharacterComponent>(source)) {
        CharacterComponent value = *character;
        const CharacterComponent fresh;
        value.pathPoints = fresh.pathPoints;
        value.pathIndex = fresh.pathIndex;
        value.controllerId = fresh.controllerId;
        value.networkDriven = fresh.networkDriven;
        value.velocity = fresh.velocity;
        value.ragdollId = fresh.ragdollId;
        value.getUpTime = fresh.getUpTime;
        value.ragdollParts = fresh.ragdollParts;
        value.pathRun = fresh.pathRun;
        value.wasGrounded = fresh.wasGrounded;
        value.yawRate = fresh.yawRate;
        value.turnLean = fresh.turnLean;
        value.accelPitch = fresh.accelPitch;
        value.sideLean = fresh.sideLean;
        value.proneBlend = fresh.proneBlend;
        value.lastSpeed = fresh.lastSpeed;
        value.airTime = fresh.airTime;
        value.expression = fresh.expression;
        value.expressionsActive = fresh.expressionsActive;
        value.ragdollScale = fresh.ragdollScale;
        registry.emplace<CharacterComponent>(copy, std::move(value));
    }
}

} // namespace

std::string Scene::uniqueCaptureTarget(entt::entity copy, const SceneCaptureComponent& capture) {
    // The targets of every other actor's capture, gathered once: a scene may hold a great many captures.
    std::unordered_set<std::string_view> taken;
    for (const auto [entity, other] : registry.view<SceneCaptureComponent>().each()) {
        if (entity != copy) {
            taken.insert(other.target);
        }
    }
    const std::string base = capture.target.empty() ? std::string("Capture") : capture.target;
    if (!taken.contains(base)) {
        return base;
    }
    // Trailing digits after at least one other character are replaced by the counter: Mirror7 gives Mirror2.
    std::size_t stemLength = base.find_last_not_of("0123456789");
    stemLength = stemLength == std::string::npos || stemLength + 1 == base.size() ? base.size() : stemLength + 1;
    std::string candidate = base.substr(0, stemLength);
    for (int n = 2; n <= 99999; ++n) {
        char digits[8];
        const auto written = std::to_chars(digits, digits + sizeof(digits), n);
        candidate.resize(stemLength);
        candidate.append(digits, written.ptr);
        if (!taken.contains(candidate)) {
            return candidate;
        }
    }
    return base;
}

entt::entity Scene::copyActor(entt::entity source) {
    if (source == entt::null || !registry.valid(source)) {
        return entt::null;
    }
    const std::string name = registry.get<NameComponent>(source).name + "_Copy";
    const entt::entity copy = createEntity(name);
    const TransformComponent from = registry.get<TransformComponent>(source);
    TransformComponent& to = registry.get<TransformComponent>(copy);
    to.position = from.position + glm::vec3(1.0f, 0.0f, 0.0f);
    to.rotation = from.rotation;
    to.scale = from.scale;

    const SceneHooks& hook = hooks();
    copyThrough(hook.sprites2D, *this, source, copy);
    copyWhole<StaticMeshComponent>(registry, source, copy);
    copySkeletalMesh(registry, source, copy);
    copyWhole<PointLightComponent>(registry, source, copy);
    copyWhole<SpotLightComponent>(registry, source, copy);
    copyWhole<RectLightComponent>(registry, source, copy);
    copyWhole<RigidBodyComponent>(registry, source, copy);
    copyWhole<WanderAIComponent>(registry, source, copy);
    copyWhole<WaterComponent>(registry, source, copy);
    copyWhole<AudioComponent>(registry, source, copy);
    copyWhole<AudioVolumeComponent>(registry, source, copy);
    copyWhole<ReflectionCaptureComponent>(registry, source, copy);
    copyWhole<PlayerStartComponent>(registry, source, copy);
    copyWhole<ScriptComponent>(registry, source, copy);
    copyWhole<FoliageComponent>(registry, source, copy);
    copyWhole<InstancedMeshComponent>(registry, source, copy);
    copyWhole<ReplicatedComponent>(registry, source, copy);
    copyWhole<DecalComponent>(registry, source, copy);
    copyWhole<WeatherComponent>(registry, source, copy);
    copyWhole<MistWallComponent>(registry, source, copy);
    if (const SceneCaptureComponent* capture = registry.try_get<SceneCaptureComponent>(source)) {
        SceneCaptureComponent value = *capture;
        value.target = uniqueCaptureTarget(copy, *capture);
        registry.emplace<SceneCaptureComponent>(copy, std::move(value));
    }
    copyWhole<InteractableComponent>(registry, source, copy);
    if (TriggerComponent* trigger = copyWhole<TriggerComponent>(registry, source, copy)) {
        trigger->inside.clear(); // after the construction signal: its listeners still see the source's list
    }
    copyWhole<TagsComponent>(registry, source, copy);
    copyWhole<PhysicalMaterialComponent>(registry, source, copy);
    copyWhole<BehaviorTreeComponent>(registry, source, copy);
    for (const EntityJsonHook* subsystem : {&hook.characters, &hook.animation, &hook.mlDeformer, &hook.gameFramework,
                                            &hook.actorTools, &hook.lightingSettings, &hook.physicsEffects,
                                            &hook.schematic, &hook.ai, &hook.cameraSystem, &hook.cameraRigs}) {
        copyThrough(*subsystem, *this, source, copy);
    }
    copyWhole<OpenableComponent>(registry, source, copy);
    copyWhole<CineCameraComponent>(registry, source, copy);
    copyWhole<CameraComponent>(registry, source, copy);
    copyCharacter(registry, source, copy);
    copyLandscape(registry, source, copy, hook.landscape);
    copyWhole<DirectionalLightComponent>(registry, source, copy);
    copyWhole<SkyAtmosphereComponent>(registry, source, copy);
    copyWhole<HeightFogComponent>(registry, source, copy);
    copyWhole<PostProcessComponent>(registry, source, copy);
    if (SequenceComponent* sequence = copyWhole<SequenceComponent>(registry, source, copy)) {
        sequence->sounds.clear();
        sequence->savedLayers.clear();
        sequence->savedActors.clear();
    }
    if (const ParticleSystemComponent* particles = registry.try_get<ParticleSystemComponent>(source)) {
        // A new effect with the source's settings: the runtime builds its emitters afresh at its next tick.
        ParticleSystemComponent value;
        value.preset = particles->preset;
        value.asset = particles->asset;
        value.params = particles->params;
        value.tint = particles->tint;
        value.scale = particles->scale;
        value.rateScale = particles->rateScale;
        value.playing = particles->playing;
        value.gpu = particles->gpu;
        value.collide = particles->collide;
        registry.emplace<ParticleSystemComponent>(copy, std::move(value));
    }
    copyThrough(hook.worldKeys, *this, source, copy);
    return copy;
}
