// Editor operations over many actors at once: merging identical instanced-mesh actors into one, the mesh
// statistics of a level, the material key that selects look-alike actors, and turning a light into another kind.
// None of them keeps state; merging destroys the actors it folded in, the others only read (or change one light).

#include "tools/actors/ActorTools.h"

#include "assets/mesh/Mesh.h"
#include "assets/model/Model.h"
#include "scene/LightComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <nlohmann/json.hpp>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace ActorTools {

// ---- Merging ------------------------------------------------------------------------------------------------

namespace {

/// The merge key of a plain instanced-mesh actor; empty when the actor carries anything else.
std::string mergeKey(Scene& scene, entt::entity actor) {
    const nlohmann::json object = scene.writeEntity(actor);
    for (const auto& [key, value] : object.items()) {
        if (key != "uid" && key != "name" && key != "transform" && key != "instancedMesh") {
            return {};
        }
    }
    const auto found = object.find("instancedMesh");
    if (found == object.end()) {
        return {};
    }
    nlohmann::json settings = *found;
    settings.erase("data");
    settings.erase("instances");
    return settings.dump();
}

/// The rotation of Euler angles in degrees, by the transform's rule (GLM's Euler construction), normalised.
glm::quat eulerQuat(const glm::vec3& degrees) {
    const glm::quat q(degrees * 0.017453292f);
    const float length = glm::length(q);
    return length > 0.0f ? q / length : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

/// Moves the instances of `donor` into `receiver`, placed in the receiver's space.
void foldInstances(Scene& scene, entt::entity receiver, entt::entity donor) {
    const glm::mat4 toReceiver = glm::inverse(scene.registry.get<TransformComponent>(receiver).matrix());
    const glm::mat4 donorMatrix = scene.registry.get<TransformComponent>(donor).matrix();
    std::vector<MeshInstance> moved;
    for (const MeshInstance& instance : scene.registry.get<InstancedMeshComponent>(donor).instances) {
        const glm::mat4 own = glm::translate(glm::mat4(1.0f), instance.position) * glm::mat4_cast(instance.rotation) *
                              glm::scale(glm::mat4(1.0f), instance.scale);
        glm::vec3 position, rotation, scale;
        decomposeMatrix(toReceiver * donorMatrix * own, position, rotation, scale);
        MeshInstance placed;
        placed.position = position;
        placed.rotation = eulerQuat(rotation);
        placed.scale = scale;
        placed.color = instance.color;
        placed.state = 0.0f;
        moved.push_back(placed);
    }
    // Destroying the donor may move records of the component store: the receiver's is looked up afterwards.
    scene.destroyEntity(donor);
    std::vector<MeshInstance>& instances = scene.registry.get<InstancedMeshComponent>(receiver).instances;
    instances.insert(instances.end(), moved.begin(), moved.end());
}

} // namespace

MergeResult mergeInstancedMeshes(Scene& scene, const std::vector<entt::entity>& actors) {
    MergeResult result;
    std::vector<std::string> keys;
    std::map<std::string, std::vector<entt::entity>> groups;
    std::set<entt::entity> seen;
    for (const entt::entity actor : actors) {
        if (!scene.registry.valid(actor) || !seen.insert(actor).second) {
            continue;
        }
        if (!scene.registry.all_of<InstancedMeshComponent, TransformComponent>(actor)) {
            ++result.skipped;
            continue;
        }
        const std::string key = mergeKey(scene, actor);
        if (key.empty()) {
            ++result.skipped;
            continue;
        }
        if (groups.find(key) == groups.end()) {
            keys.push_back(key);
        }
        groups[key].push_back(actor);
    }
    for (const std::string& key : keys) {
        const std::vector<entt::entity>& group = groups[key];
        if (group.size() < 2) {
            ++result.skipped;
            continue;
        }
        const entt::entity receiver = group.front();
        for (std::size_t i = 1; i < group.size(); ++i) {
            foldInstances(scene, receiver, group[i]);
        }
        InstancedMeshComponent& mesh = scene.registry.get<InstancedMeshComponent>(receiver);
        ++mesh.revision;
        result.receivers.push_back(receiver);
        result.actorsMerged += int(group.size());
        result.instanceCount += int(mesh.instances.size());
    }
    return result;
}

// ---- Statistics ---------------------------------------------------------------------------------------------

namespace {

struct Weight {
    std::uint64_t triangles = 0;
    std::uint64_t bytes = 0;
};

void addMesh(const Mesh* mesh, Weight& weight) {
    if (mesh == nullptr) {
        return;
    }
    if (!mesh->lods.empty()) {
        weight.triangles += mesh->lods.front().indexCount / 3;
    }
    weight.bytes += mesh->vertices.size() * sizeof(MeshVertex) + mesh->indices.size() * sizeof(std::uint32_t);
}

Weight weightOfModel(const std::string& name) {
    Weight weight;
    const std::shared_ptr<ModelAsset> model = Scene::loadModel(name);
    if (!model) {
        return weight;
    }
    for (const ImportedMesh& mesh : model->meshes) {
        for (const ModelMeshPart& part : mesh.parts) {
            addMesh(part.mesh.get(), weight);
        }
    }
    return weight;
}

} // namespace

std::vector<MeshStatsRow> meshStatistics(Scene& scene) {
    std::map<std::pair<std::string, std::string>, MeshStatsRow> rows;
    const auto rowFor = [&rows](const char* kind, const std::string& name, bool& made) -> MeshStatsRow& {
        auto [it, inserted] = rows.try_emplace({kind, name});
        made = inserted;
        if (inserted) {
            it->second.kind = kind;
            it->second.name = name;
        }
        return it->second;
    };
    bool made = false;
    for (const auto [entity, mesh] : scene.registry.view<StaticMeshComponent>().each()) {
        MeshStatsRow& row = rowFor("Static Mesh", mesh.mesh, made);
        if (made) {
            Weight weight;
            addMesh(Scene::builtinStaticMesh(mesh.mesh, int(mesh.seed)).get(), weight);
            row.triangles = weight.triangles;
            row.bytes = weight.bytes;
        }
        row.actors += 1;
        row.instances += 1;
    }
    for (const auto [entity, mesh] : scene.registry.view<InstancedMeshComponent>().each()) {
        MeshStatsRow& row = rowFor("Instanced Static Mesh", mesh.model, made);
        if (made) {
            const Weight weight = weightOfModel(mesh.model);
            row.triangles = weight.triangles;
            row.bytes = weight.bytes;
        }
        row.actors += 1;
        row.instances += std::int32_t(mesh.instances.size());
    }
    for (const auto [entity, mesh] : scene.registry.view<SkeletalMeshComponent>().each()) {
        MeshStatsRow& row = rowFor("Skeletal Mesh", mesh.model, made);
        if (made) {
            const Weight weight = weightOfModel(mesh.model);
            row.triangles = weight.triangles;
            row.bytes = weight.bytes;
        }
        row.actors += 1;
        row.instances += 1;
    }
    std::vector<MeshStatsRow> result;
    for (auto& [key, row] : rows) {
        row.totalTriangles = std::uint64_t(std::max(row.instances, 0)) * row.triangles;
        result.push_back(row);
    }
    std::sort(result.begin(), result.end(), [](const MeshStatsRow& a, const MeshStatsRow& b) {
        if (a.totalTriangles != b.totalTriangles) {
            return a.totalTriangles > b.totalTriangles;
        }
        return a.name < b.name;
    });
    return result;
}

// ---- Material keys ------------------------------------------------------------------------------------------

std::string materialKey(const Scene& scene, entt::entity actor) {
    const entt::registry& registry = scene.registry;
    if (!registry.valid(actor)) {
        return {};
    }
    if (const StaticMeshComponent* mesh = registry.try_get<StaticMeshComponent>(actor)) {
        const Material& material = mesh->material;
        if (!material.graph.empty()) {
            return "graph:" + material.graph;
        }
        if (!material.surface.empty()) {
            return "surface:" + material.surface;
        }
        char text[160];
        std::snprintf(text, sizeof text, "color:%.2f,%.2f,%.2f/%.2f/%.2f", double(material.baseColor.r),
                      double(material.baseColor.g), double(material.baseColor.b), double(material.roughness),
                      double(material.metallic));
        return text;
    }
    if (const InstancedMeshComponent* mesh = registry.try_get<InstancedMeshComponent>(actor)) {
        if (!mesh->material.empty()) {
            return "graph:" + mesh->material;
        }
        if (!mesh->albedoTexture.empty()) {
            return "surface:" + mesh->albedoTexture;
        }
        return "model:" + mesh->model;
    }
    if (const SkeletalMeshComponent* mesh = registry.try_get<SkeletalMeshComponent>(actor)) {
        if (!mesh->material.graph.empty()) {
            return "graph:" + mesh->material.graph;
        }
        return "model:" + mesh->model;
    }
    return {};
}

std::vector<entt::entity> selectSameMaterial(const Scene& scene, const std::vector<entt::entity>& actors) {
    std::set<std::string> keys;
    for (const entt::entity actor : actors) {
        std::string key = materialKey(scene, actor);
        if (!key.empty()) {
            keys.insert(std::move(key));
        }
    }
    std::vector<entt::entity> result;
    if (keys.empty()) {
        return result;
    }
    for (const entt::entity entity : scene.registry.view<IdComponent>()) {
        if (keys.count(materialKey(scene, entity)) != 0) {
            result.push_back(entity);
        }
    }
    sortByUid(scene, result);
    return result;
}

// ---- Light kinds --------------------------------------------------------------------------------------------

namespace {

/// The values the three local light kinds share.
struct SharedLight {
    glm::vec3 color{1.0f};
    float intensity = 0.0f;
    float radius = 0.0f;
    float sourceRadius = 0.0f;
    bool castShadows = true;
    bool nightOnly = false;
    std::string iesProfile;
};

template <typename Light> SharedLight sharedOf(const Light& light) {
    SharedLight shared;
    shared.color = light.color;
    shared.intensity = light.intensity;
    shared.radius = light.radius;
    if constexpr (!std::is_same_v<Light, RectLightComponent>) {
        shared.sourceRadius = light.sourceRadius;
    }
    shared.castShadows = light.castShadows;
    shared.nightOnly = light.nightOnly;
    shared.iesProfile = light.iesProfile;
    return shared;
}

template <typename Light> void makeLight(entt::registry& registry, entt::entity actor, const SharedLight& shared) {
    Light light;
    light.color = shared.color;
    light.intensity = shared.intensity;
    light.radius = shared.radius;
    if constexpr (!std::is_same_v<Light, RectLightComponent>) {
        light.sourceRadius = shared.sourceRadius;
    }
    light.castShadows = shared.castShadows;
    light.nightOnly = shared.nightOnly;
    light.iesProfile = shared.iesProfile;
    registry.emplace<Light>(actor, std::move(light));
}

} // namespace

bool setLightKind(Scene& scene, entt::entity actor, LightKind kind) {
    entt::registry& registry = scene.registry;
    if (!registry.valid(actor)) {
        return false;
    }
    SharedLight shared;
    LightKind current;
    if (const PointLightComponent* light = registry.try_get<PointLightComponent>(actor)) {
        shared = sharedOf(*light);
        current = LightKind::Point;
    } else if (const SpotLightComponent* light = registry.try_get<SpotLightComponent>(actor)) {
        shared = sharedOf(*light);
        current = LightKind::Spot;
    } else if (const RectLightComponent* light = registry.try_get<RectLightComponent>(actor)) {
        shared = sharedOf(*light);
        current = LightKind::Rect;
    } else {
        return false;
    }
    const bool hasWanted = kind == LightKind::Point  ? registry.all_of<PointLightComponent>(actor)
                           : kind == LightKind::Spot ? registry.all_of<SpotLightComponent>(actor)
                                                     : registry.all_of<RectLightComponent>(actor);
    if (hasWanted || current == kind) {
        return false;
    }
    registry.remove<PointLightComponent, SpotLightComponent, RectLightComponent>(actor);
    switch (kind) {
    case LightKind::Point:
        makeLight<PointLightComponent>(registry, actor, shared);
        break;
    case LightKind::Spot:
        makeLight<SpotLightComponent>(registry, actor, shared);
        break;
    case LightKind::Rect:
        makeLight<RectLightComponent>(registry, actor, shared);
        break;
    }
    return true;
}

} // namespace ActorTools
