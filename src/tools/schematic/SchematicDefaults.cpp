// The default record of each component kind, written by the scene's own entity writer from fresh components so
// that it always carries their current keys and defaults, and the reverse test: which kinds a record is of.

#include "tools/schematic/Schematic.h"

#include "scene/AudioComponents.h"
#include "scene/CameraComponents.h"
#include "scene/GameplayComponents.h"
#include "scene/LandscapeComponents.h"
#include "scene/LightComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"

#include <nlohmann/json.hpp>

namespace Schematic {

namespace {

/// Gives the actor the components of the kind's row (none for "Scene" and unknown names).
void addKindComponents(entt::registry& registry, entt::entity actor, const std::string& kind) {
    if (kind == "Static Mesh" || kind == "Physics Body") {
        registry.emplace<StaticMeshComponent>(actor).mesh = "Cube";
        if (kind == "Physics Body") registry.emplace<RigidBodyComponent>(actor);
    } else if (kind == "Skeletal Mesh") {
        registry.emplace<SkeletalMeshComponent>(actor).model = "Mannequin";
    } else if (kind == "Point Light") {
        registry.emplace<PointLightComponent>(actor);
    } else if (kind == "Spot Light") {
        registry.emplace<SpotLightComponent>(actor);
    } else if (kind == "Rect Light") {
        registry.emplace<RectLightComponent>(actor);
    } else if (kind == "Camera") {
        registry.emplace<CameraComponent>(actor).active = false;
    } else if (kind == "Trigger Volume") {
        registry.emplace<TriggerComponent>(actor);
    } else if (kind == "Sound") {
        registry.emplace<AudioComponent>(actor);
    } else if (kind == "Particle System") {
        registry.emplace<ParticleSystemComponent>(actor);
    } else if (kind == "Decal") {
        registry.emplace<DecalComponent>(actor);
    } else if (kind == "Interactable") {
        registry.emplace<InteractableComponent>(actor);
    }
}

nlohmann::json buildDefault(const std::string& kind) {
    Scene scratch; // its own registry: the scene in play and its signals stay untouched
    const entt::entity actor = scratch.createEntity(kind);
    addKindComponents(scratch.registry, actor, kind);
    nlohmann::json record = scratch.writeEntity(actor);
    for (const char* key : {"uid", "name", "transform"}) record.erase(key);
    return record;
}

} // namespace

nlohmann::json defaultComponentJson(const std::string& kind) {
    static std::map<std::string, nlohmann::json> cache;
    auto found = cache.find(kind);
    if (found == cache.end()) found = cache.emplace(kind, buildDefault(kind)).first;
    return found->second;
}

std::vector<std::string> componentKindsOf(const nlohmann::json& record) {
    std::vector<std::string> kinds;
    if (!record.is_object()) return kinds;
    for (const std::string& kind : componentKinds()) {
        if (kind == "Scene") continue;
        const nlohmann::json defaults = defaultComponentJson(kind);
        if (defaults.empty()) continue;
        bool all = true;
        for (const auto& item : defaults.items()) all = all && record.contains(item.key());
        if (all) kinds.push_back(kind);
    }
    return kinds;
}

} // namespace Schematic
