// The gameplay runtime of a world: its shared rules and its lifecycle.
//
// A runtime is idle (no scene) from construction to `begin`, plays until `stop`, and may begin again. While idle
// every operation but `spawnModel` does nothing or answers false, and `hasAuthority` looks at no scene.
//
// Authority: a server or standalone world decides gameplay; a network client only applies what the server sent,
// and counts as having authority while the network layer raises `serverChangeDepth` around such a change.
// Liveness: an actor takes part while it is alive in the registry, not dead in its ability system, and not waiting
// for destruction, here (`pendingDestroy`) or in the script system's destroy list.
//
// The frame step runs in this order: the clock; the ability systems (cooldowns, effect timers, regeneration,
// running abilities, removal after death); the gameplay systems' frame steps; the timed effect actors (a record
// is swap-removed and the moved record examined next); the pending destroys. `begin` resets every ability system
// from the last packed component back to the first, and only when all are reset applies the collected start
// effects in the same order, so that no start effect sees another actor's stale state.

#include "gameplay/GameFramework.h"

#include "audio/engine/AudioVoices.h"
#include "core/AsciiText.h"
#include "gameplay/GameWorld.h"
#include "physics/CharacterMovement.h"
#include "scene/Components.h"
#include "scene/GameplayComponents.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/ScriptComponent.h"
#include "scene/gameplay/AbilityComponents.h"
#include "scene/gameplay/MatchComponents.h"
#include "scene/gameplay/MovementComponents.h"
#include "scene/gameplay/SenseComponents.h"
#include "scene/gameplay/data/Definitions.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace GameFramework {

namespace {

std::string& storedRoot() {
    static std::string root = ".";
    return root;
}

bool contains(const std::vector<entt::entity>& list, entt::entity actor) {
    return std::find(list.begin(), list.end(), actor) != list.end();
}

} // namespace

void setDefinitionsRoot(const std::string& folder) {
    if (folder != storedRoot()) {
        storedRoot() = folder;
        setContentRoot(folder);
    }
}

const std::string& definitionsRoot() {
    return storedRoot();
}

EventValue numberValue(double value) {
    EventValue out;
    out.kind = 1;
    out.number = value;
    return out;
}

EventValue textValue(const std::string& value) {
    EventValue out;
    out.kind = 2;
    out.text = value;
    return out;
}

EventValue boolValue(bool value) {
    EventValue out;
    out.kind = 3;
    out.number = value ? 1.0 : 0.0;
    return out;
}

EventValue actorValue(entt::entity value) {
    EventValue out;
    out.kind = 4;
    out.actor = value;
    return out;
}

// --- shared rules ------------------------------------------------------------------------------------------------------

bool Runtime::isClientSide() const {
    return world_ != nullptr && GameNet::isClientSide(*world_);
}

bool Runtime::hasAuthority() const {
    return !isClientSide() || serverChangeDepth > 0;
}

bool Runtime::isLive(entt::entity actor) const {
    if (scene_ == nullptr || actor == entt::null || !scene_->registry.valid(actor)) {
        return false;
    }
    if (const auto* system = scene_->registry.try_get<AbilitySystemComponent>(actor); system && system->dead) {
        return false;
    }
    if (contains(pendingDestroy, actor)) {
        return false;
    }
    return !(world_ != nullptr && world_->scripts.state() != nullptr && world_->scripts.isPendingDestroy(actor));
}

bool Runtime::isPlayer(entt::entity actor) const {
    return actor != entt::null && scene_ != nullptr && world_ != nullptr && actor == world_->player;
}

void Runtime::destroyLater(entt::entity actor) {
    if (scene_ == nullptr || actor == entt::null || !scene_->registry.valid(actor)) {
        return;
    }
    if (world_ != nullptr && world_->scripts.state() != nullptr && scene_->registry.all_of<ScriptComponent>(actor)) {
        world_->scripts.addPendingEntity(actor);
        return;
    }
    if (!contains(pendingDestroy, actor)) {
        pendingDestroy.push_back(actor);
    }
}

void Runtime::emit(entt::entity actor, const char* scriptMethod, const char* signal,
                   const std::vector<EventValue>& payload, bool broadcast) {
    if (scene_ == nullptr || world_ == nullptr || world_->scripts.state() == nullptr) {
        return;
    }
    world_->scripts.dispatchEvent(actor, scriptMethod, signal, payload, broadcast);
}

std::uint32_t Runtime::nextRandom() {
    random01(randomState); // one xorshift step of the state word
    return randomState;
}

entt::entity Runtime::spawnModel(const std::string& name, const std::string& model, const glm::vec3& position,
                                 const glm::vec3& scale, const glm::vec3& colour) {
    const entt::entity actor = scene_->createEntity(name);
    auto& transform = scene_->registry.get_or_emplace<TransformComponent>(actor);
    transform.position = position;
    transform.scale = scale;
    const std::string extension = AsciiText::lowerExtension(model);
    if (extension == ".glb" || extension == ".gltf") {
        SkeletalMeshComponent mesh;
        mesh.model = model;
        mesh.collision = false;
        scene_->registry.emplace<SkeletalMeshComponent>(actor, std::move(mesh));
    } else {
        StaticMeshComponent mesh;
        mesh.mesh = model.empty() ? "Cube" : model;
        mesh.material.baseColor = glm::vec4(colour, 1.0f);
        mesh.material.roughness = 0.45f;
        mesh.collision = false;
        scene_->registry.emplace<StaticMeshComponent>(actor, std::move(mesh));
    }
    return actor;
}

void Runtime::spawnEffect(const std::string& preset, const glm::vec3& position, float lifetime, float scale) {
    if (preset.empty() || scene_ == nullptr) {
        return;
    }
    const entt::entity actor = scene_->createEntity("FX_" + preset);
    scene_->registry.get_or_emplace<TransformComponent>(actor).position = position;
    ParticleSystemComponent particles;
    particles.preset = preset;
    particles.scale = scale;
    scene_->registry.emplace<ParticleSystemComponent>(actor, std::move(particles));
    timedEffects.push_back({actor, lifetime});
}

// --- lifecycle ---------------------------------------------------------------------------------------------------------

void Runtime::resetSystem(AbilitySystemComponent& system) const {
    system.activeEffects.clear();
    system.grantedTags.clear();
    system.cooldowns.clear();
    system.runningAbilities.clear();
    system.dead = false;
    system.sinceDeath = 0.0f;
    system.lastInstigator = entt::null;
    system.nextEffectId = 2;
    for (Attribute& attribute : system.attributes) {
        attribute.current = attribute.base;
        attribute.effectiveMax = attribute.max;
        attribute.sinceInterrupt = 1e9f;
    }
    recomputeAttributes(system);
}

void Runtime::begin(GameWorld& world, Scene& scene) {
    world_ = &world;
    scene_ = &scene;
    clock = 0.0f;
    buildPreview = entt::null;
    linkMarks.clear();
    linkTraversals.clear();
    noises.clear();
    seatVehicle.clear();
    seatIndex.clear();
    riderCarrier.clear();
    ownerCells.clear();
    cellOwner.clear();
    serverChangeDepth = 0;
    spawned.clear();
    timedEffects.clear();
    pendingDestroy.clear();
    collapsePending = false;
    navLinkCount = 0;
    const auto slots = static_cast<std::uint32_t>(scene.registry.storage<entt::entity>().size());
    randomState = (slots * 0x9E3779B1u) ^ 0x9E3779B9u;

    // The storage's iteration order runs from the last packed component back to the first.
    std::vector<entt::entity> actors;
    for (const entt::entity actor : scene.registry.view<AbilitySystemComponent>()) {
        actors.push_back(actor);
    }
    std::vector<std::pair<entt::entity, std::string>> starts;
    for (const entt::entity actor : actors) {
        resetSystem(scene.registry.get<AbilitySystemComponent>(actor));
    }
    for (const entt::entity actor : actors) {
        for (const std::string& name : scene.registry.get<AbilitySystemComponent>(actor).startEffects) {
            starts.emplace_back(actor, name);
        }
    }
    for (const auto& [actor, name] : starts) {
        applyEffect(actor, name, 1.0f, actor);
    }
    beginItems();
    beginAi();
    beginPiecesAndZones();
    beginPhysicsObjects();
}

void Runtime::tick(const GameInput& input, float dt) {
    if (scene_ == nullptr) {
        return;
    }
    clock += dt;
    tickAbilitySystems(input, dt);
    tickInventories(input, dt);
    tickProjectiles(dt);
    tickPerception(dt);
    tickBuilding(dt);
    tickZones(dt);
    tickLootSpawners(dt);
    tickVehiclesAndJoints(input, dt);
    expireTimedEffects(dt);
    runPendingDestroys();
}

void Runtime::expireTimedEffects(float dt) {
    entt::registry& registry = scene_->registry;
    std::size_t index = 0;
    while (index < timedEffects.size()) {
        TimedEffect& record = timedEffects[index];
        record.secondsLeft -= dt;
        const bool alive = registry.valid(record.actor);
        if (alive && record.secondsLeft > 0.0f) {
            ++index;
            continue;
        }
        if (alive) {
            auto* particles = registry.try_get<ParticleSystemComponent>(record.actor);
            if (particles != nullptr && particles->playing && record.secondsLeft > -1.5f) {
                particles->playing = false;
                ++index;
                continue;
            }
            world_->destroyActor(*scene_, record.actor);
        }
        timedEffects[index] = timedEffects.back(); // the moved record is examined next
        timedEffects.pop_back();
    }
}

void Runtime::runPendingDestroys() {
    const std::vector<entt::entity> queued = std::move(pendingDestroy);
    pendingDestroy.clear();
    for (const entt::entity actor : queued) {
        if (!scene_->registry.valid(actor)) {
            continue;
        }
        spawned.erase(std::remove(spawned.begin(), spawned.end(), actor), spawned.end());
        world_->destroyActor(*scene_, actor);
    }
}

void Runtime::lateTick(const GameInput& input, float dt) {
    (void)input;
    if (scene_ == nullptr) {
        return;
    }
    tickHeldItems();
    syncRiders(dt);
}

void Runtime::stop() {
    if (scene_ == nullptr) {
        return;
    }
    resetVehiclesAndJoints();
    entt::registry& registry = scene_->registry;
    for (const entt::entity actor : spawned) {
        if (registry.valid(actor)) {
            registry.destroy(actor);
        }
    }
    for (const TimedEffect& record : timedEffects) {
        if (registry.valid(record.actor)) {
            registry.destroy(record.actor);
        }
    }
    spawned.clear();
    timedEffects.clear();
    pendingDestroy.clear();
    seatVehicle.clear();
    seatIndex.clear();
    riderCarrier.clear();
    ownerCells.clear();
    cellOwner.clear();
    linkMarks.clear();
    linkTraversals.clear();
    noises.clear();
    buildPreview = entt::null;
    scene_ = nullptr;
    world_ = nullptr;
    clearDefinitions(true);
}

// --- free functions --------------------------------------------------------------------------------------------------------

entt::entity liveEntity(Scene& scene, entt::entity actor) {
    return actor != entt::null && scene.registry.valid(actor) ? actor : entt::entity{entt::null};
}

float yawOf(Scene& scene, entt::entity actor) {
    const entt::registry& registry = scene.registry;
    if (const auto* character = registry.try_get<CharacterComponent>(actor)) {
        return character->yaw;
    }
    if (const auto* wander = registry.try_get<WanderAIComponent>(actor)) {
        return wander->yaw;
    }
    const auto* transform = registry.try_get<TransformComponent>(actor);
    return transform != nullptr ? transform->rotation.y : 0.0f;
}

glm::vec3 forwardOf(Scene& scene, entt::entity actor) {
    const float yaw = yawOf(scene, actor) * 0.017453292f;
    return {std::sin(yaw), 0.0f, std::cos(yaw)};
}

glm::vec3 facingOf(Scene& scene, entt::entity actor) {
    return forwardOf(scene, actor);
}

bool bodyShape(Scene& scene, entt::entity actor, glm::vec3& feet, float& height, float& radius) {
    const entt::registry& registry = scene.registry;
    if (actor == entt::null || !registry.valid(actor)) {
        return false;
    }
    const auto* transform = registry.try_get<TransformComponent>(actor);
    if (transform == nullptr) {
        return false;
    }
    feet = transform->position;
    if (const auto* character = registry.try_get<CharacterComponent>(actor)) {
        height = CharacterMovement::currentHeight(*character, registry.try_get<CharacterMovementComponent>(actor));
        radius = character->capsuleRadius;
        return true;
    }
    const bool wanderer = registry.all_of<WanderAIComponent>(actor);
    if (!wanderer && !(registry.all_of<AbilitySystemComponent>(actor) && !registry.all_of<BuildPieceComponent>(actor))) {
        return false;
    }
    const glm::vec3 s = transform->scale;
    if (const auto* mesh = registry.try_get<StaticMeshComponent>(actor); mesh != nullptr && !wanderer) {
        height = std::max(0.2f, std::fabs(s.y));
        radius = std::max(0.1f, 0.5f * std::max(std::fabs(s.z), std::fabs(s.x)));
        if (mesh->mesh != "Plane") {
            feet.y = transform->position.y - 0.5f * std::fabs(s.y);
        }
        return true;
    }
    height = 1.8f * std::max(s.y, 0.1f);
    radius = 0.35f * std::max(s.x, 0.1f);
    return true;
}

BodyShapeFunction& bodyShapeOverride() {
    static BodyShapeFunction slot;
    return slot;
}

glm::vec3 eyePoint(Scene& scene, entt::entity actor) {
    const entt::registry& registry = scene.registry;
    const auto* transform = registry.try_get<TransformComponent>(actor);
    const glm::vec3 position = transform != nullptr ? transform->position : glm::vec3(0.0f);
    if (const auto* perception = registry.try_get<PerceptionComponent>(actor)) {
        return position + glm::vec3(0.0f, perception->eyeHeight, 0.0f);
    }
    glm::vec3 feet(0.0f);
    float height = 0.0f, radius = 0.0f;
    if (bodyShape(scene, actor, feet, height, radius)) {
        return feet + glm::vec3(0.0f, 0.9f * height, 0.0f);
    }
    return position;
}

glm::vec3 eyePosition(Scene& scene, entt::entity actor) {
    return eyePoint(scene, actor);
}

glm::vec3 chestPoint(Scene& scene, entt::entity actor) {
    glm::vec3 feet(0.0f);
    float height = 0.0f, radius = 0.0f;
    if (bodyShape(scene, actor, feet, height, radius)) {
        return feet + glm::vec3(0.0f, 0.65f * height, 0.0f);
    }
    const auto* transform = scene.registry.try_get<TransformComponent>(actor);
    return transform != nullptr ? transform->position : glm::vec3(0.0f);
}

bool rayHitsBody(const glm::vec3& origin, const glm::vec3& direction, const glm::vec3& bottom, const glm::vec3& top,
                 float radius, float& distance) {
    const float step = std::max(0.05f, 0.5f * radius);
    const int n = std::max(2, static_cast<int>(std::floor(glm::length(top - bottom) / step)) + 1);
    float best = 1e30f;
    for (int i = 0; i <= n; ++i) {
        const glm::vec3 centre = bottom + (static_cast<float>(i) / static_cast<float>(n)) * (top - bottom);
        const glm::vec3 v = origin - centre;
        const float b = glm::dot(direction, v);
        const float k = glm::dot(v, v) - radius * radius;
        const float discriminant = b * b - k;
        if (discriminant < 0.0f) {
            continue;
        }
        const float t = -b - std::sqrt(discriminant);
        if (t >= 0.0f) {
            best = std::min(best, t);
        } else if (k <= 0.0f) {
            best = 0.0f;
        }
    }
    if (best >= 1e29f) {
        return false;
    }
    distance = best;
    return true;
}

glm::vec3 rarityColor(int rarity) {
    static const glm::vec3 rows[6] = {{0.75f, 0.75f, 0.75f}, {0.3f, 0.85f, 0.3f}, {0.25f, 0.55f, 1.0f},
                                      {0.7f, 0.3f, 1.0f},    {1.0f, 0.65f, 0.15f}, {1.0f, 0.9f, 0.3f}};
    return rows[std::clamp(rarity, 0, 5)];
}

void playSound(const std::string& name, const glm::vec3& position, float volume) {
    if (name.empty()) {
        return;
    }
    const float at[3] = {position.x, position.y, position.z};
    Audio::playSoundAt(name, at, volume, 1.0f);
}

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiText::lowerChar(a[i]) != AsciiText::lowerChar(b[i])) {
            return false;
        }
    }
    return true;
}

std::string parentName(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(0, dot);
}

Attribute* findAttribute(AbilitySystemComponent& system, const std::string& name) {
    for (Attribute& attribute : system.attributes) {
        if (attribute.name == name) {
            return &attribute;
        }
    }
    return nullptr;
}

float finiteOrZero(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

void removeGrantedTags(TagList& granted, const TagList& tags) {
    for (const std::string& tag : tags) {
        const auto found = std::find(granted.begin(), granted.end(), tag);
        if (found != granted.end()) {
            granted.erase(found);
        }
    }
}

} // namespace GameFramework
