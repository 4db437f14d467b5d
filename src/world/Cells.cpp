// Cells of world partition.
//
// A cell is a square of the ground plane, `cellSize` metres on a side, named by the floor of x / s and z / s. The
// level's cells live in a folder beside the level file named after its stem ("Island.cells"), one JSON file per
// cell ("-2_5.json") and one HLOD proxy per cell that has one ("hlod_-2_5.bin"). Positions come from level files and
// scripts, so the key is computed in double and saturated into 32 bits: a far or NaN coordinate names an edge cell
// (or cell 0), never undefined behaviour.
//
// Which actors live in cells is one decision per actor: environment, gameplay, script and world-generation actors
// are always loaded; of the rest the actor's own "spatiallyLoaded" choice wins, else the kinds that have a place in
// the world (meshes, lights, decals, sounds, level instances, ...) go to cells.

#include "world/Cells.h"

#include "core/Files.h"
#include "files/cook/CookJson.h"
#include "files/pak/Pak.h"
#include "scene/AudioComponents.h"
#include "scene/CameraComponents.h"
#include "scene/ComponentFields.h"
#include "scene/GameplayComponents.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/ScriptComponent.h"
#include "scene/WaterComponents.h"
#include "world/ActorKeys.h"
#include "world/WorldGen.h"
#include "world/landscape/LandscapeStream.h"

#include <nlohmann/json.hpp>

#ifndef GLM_ENABLE_EXPERIMENTAL
#define GLM_ENABLE_EXPERIMENTAL
#endif
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>

namespace World {
namespace {

std::int32_t saturatedFloor(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double floored = std::floor(value);
    if (floored <= double(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (floored >= double(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(floored);
}

std::string keyText(CellKey key) {
    return std::to_string(key.x) + "_" + std::to_string(key.z);
}

template <typename... Components> bool hasAny(const Scene& scene, entt::entity actor) {
    return (scene.registry.all_of<Components>(actor) || ...);
}

} // namespace

CellKey cellKeyAt(float x, float y, float z, float cellSize) {
    (void)y;
    const double size = cellSize >= 1.0f ? double(cellSize) : 1.0; // a NaN size counts as 1 too
    return CellKey{saturatedFloor(double(x) / size), saturatedFloor(double(z) / size)};
}

void cellOrigin(CellKey key, float cellSize, float& x, float& z) {
    x = float(key.x) * cellSize;
    z = float(key.z) * cellSize;
}

float distanceToCell(float x, float y, float z, CellKey key, float cellSize) {
    (void)y;
    float x0 = 0.0f;
    float z0 = 0.0f;
    cellOrigin(key, cellSize, x0, z0);
    const float dx = std::max({0.0f, x0 - x, x - (x0 + cellSize)});
    const float dz = std::max({0.0f, z0 - z, z - (z0 + cellSize)});
    return std::sqrt(dx * dx + dz * dz);
}

const char* cellStateName(std::uint8_t state) {
    static const char* const names[] = {"unloaded", "reading", "read", "loading", "loaded"};
    return state < 5 ? names[state] : "?";
}

std::string cellsFolder(const std::string& levelPath) {
    const std::filesystem::path path = std::filesystem::path(levelPath);
    std::string name = path.stem().string();
    if (name.empty()) {
        name = path.filename().string();
    }
    return (path.parent_path() / std::filesystem::path(name + ".cells")).string();
}

std::string cellPath(const std::string& folder, CellKey key) {
    return (std::filesystem::path(folder) / (keyText(key) + ".json")).string();
}

std::string hlodPath(const std::string& folder, CellKey key) {
    return (std::filesystem::path(folder) / ("hlod_" + keyText(key) + ".bin")).string();
}

std::optional<CellKey> parseCellName(const std::string& fileName) {
    constexpr std::string_view suffix = ".json";
    if (fileName.size() <= 7 || fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return std::nullopt;
    }
    const std::string_view stem(fileName.data(), fileName.size() - suffix.size());
    const std::size_t split = stem.find('_', 1);
    if (split == std::string_view::npos) {
        return std::nullopt;
    }
    // Each side is one whole 32-bit integer with an optional sign.
    const auto readWhole = [](std::string_view text, std::int32_t& value) {
        if (!text.empty() && text.front() == '+') {
            text.remove_prefix(1);
            if (!text.empty() && text.front() == '-') {
                return false;
            }
        }
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return !text.empty() && error == std::errc() && end == text.data() + text.size();
    };
    CellKey key;
    if (!readWhole(stem.substr(0, split), key.x) || !readWhole(stem.substr(split + 1), key.z)) {
        return std::nullopt;
    }
    return key;
}

bool readCellBytes(const std::string& name, const std::string& bytes, std::vector<nlohmann::json>& entities,
                   std::string& reason) {
    try {
        nlohmann::json document;
        std::string error;
        if (!Cook::parseJson(bytes, document, error)) {
            reason = name + ": " + error;
            return false;
        }
        const auto found = document.is_object() ? document.find("entities") : document.end();
        if (!document.is_object() || found == document.end() || !found->is_array()) {
            reason = name + ": no \"entities\"";
            return false;
        }
        for (nlohmann::json& entity : *found) {
            entities.push_back(std::move(entity));
        }
        return true;
    } catch (const std::exception& error) {
        reason = name + ": " + error.what();
        return false;
    }
}

bool readCellFile(const std::string& path, std::vector<nlohmann::json>& entities, std::string& reason) {
    std::string bytes;
    try {
        if (!Pak::readFile(path, bytes)) {
            reason = "cannot open " + path;
            return false;
        }
    } catch (const std::exception& error) {
        reason = path + ": " + error.what();
        return false;
    }
    return readCellBytes(path, bytes, entities, reason);
}

bool isAlwaysLoaded(const Scene& scene, entt::entity actor) {
    if (scene.registry.all_of<LandscapePieceComponent>(actor)) {
        return false;
    }
    if (hasAny<DirectionalLightComponent, SkyAtmosphereComponent, HeightFogComponent, LandscapeComponent,
               WaterComponent, PlayerStartComponent, CharacterComponent, WanderAIComponent, BehaviorTreeComponent,
               ScriptComponent>(scene, actor)) {
        return true;
    }
    if (hasAny<CameraComponent, CineCameraComponent, TriggerComponent, MistWallComponent, ReplicatedComponent,
               TransientComponent>(scene, actor)) {
        return true;
    }
    return WorldGen::hasWorldGenComponent(scene, actor);
}

bool isSpatiallyLoaded(const Scene& scene, entt::entity actor) {
    if (isAlwaysLoaded(scene, actor)) {
        return false;
    }
    if (const auto* own = scene.registry.try_get<PartitionActorComponent>(actor);
        own != nullptr && (own->spatiallyLoaded == 0 || own->spatiallyLoaded == 1)) {
        return own->spatiallyLoaded == 1;
    }
    return hasAny<StaticMeshComponent, SkeletalMeshComponent, InstancedMeshComponent, FoliageComponent,
                  PointLightComponent, SpotLightComponent, RectLightComponent, DecalComponent, ParticleSystemComponent,
                  LandscapePieceComponent, AudioComponent, ReflectionCaptureComponent, LevelInstanceComponent,
                  InteractableComponent, OpenableComponent>(scene, actor);
}

const char* actorKindName(const Scene& scene, entt::entity actor) {
    const entt::registry& r = scene.registry;
    if (r.all_of<LevelInstanceComponent>(actor)) {
        return "LevelInstance";
    }
    if (r.all_of<WorldGen::PCGVolumeComponent>(actor)) {
        return "PCGVolume";
    }
    if (const auto* water = r.try_get<WorldGen::WaterBodyComponent>(actor)) {
        return water->kind == 0 ? "WaterBodyRiver" : water->kind == 1 ? "WaterBodyLake" : "WaterBodyOcean";
    }
    if (r.all_of<WorldGen::LandscapeSplineComponent>(actor)) {
        return "LandscapeSpline";
    }
    if (r.all_of<WorldGen::SplineComponent>(actor)) {
        return "SplineActor";
    }
    if (r.all_of<LandscapePieceComponent>(actor)) {
        return "LandscapeStreamingProxy";
    }
    if (r.all_of<LandscapeStreamComponent>(actor)) {
        return "Landscape";
    }
    if (r.all_of<LandscapeDistantComponent>(actor)) {
        return "LandscapeHLOD";
    }
    return nullptr;
}

void transformFromMatrix(TransformComponent& transform, const glm::mat4& matrix) {
    glm::vec3 scale(0.0f);
    glm::quat orientation(1.0f, 0.0f, 0.0f, 0.0f);
    glm::vec3 translation(0.0f);
    glm::vec3 skew(0.0f);
    glm::vec4 perspective(0.0f);
    if (!glm::decompose(matrix, scale, orientation, translation, skew, perspective)) {
        transform.position = transform.rotation = transform.scale = glm::vec3(0.0f);
        return;
    }
    const float length = glm::length(orientation);
    orientation = length > 0.0f ? orientation / length : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    transform.position = translation;
    transform.rotation = glm::eulerAngles(orientation) * 57.29578f;
    transform.scale = scale;
}

bool isEnvironmentJson(const nlohmann::json& object) {
    if (!object.is_object()) {
        return false;
    }
    for (const char* key : {"directionalLight", "skyAtmosphere", "heightFog", "postProcess", "playerStart"}) {
        if (object.contains(key)) {
            return true;
        }
    }
    return false;
}

std::uint64_t entityUid(const nlohmann::json& object) {
    if (!object.is_object()) {
        return 0;
    }
    const auto found = object.find("uid");
    return found != object.end() && found->is_number_unsigned() ? found->get<std::uint64_t>() : 0;
}

std::map<std::uint64_t, entt::entity> actorsByUid(const Scene& scene) {
    std::map<std::uint64_t, entt::entity> actors;
    auto ids = scene.registry.view<IdComponent>();
    for (const entt::entity entity : ids) {
        actors[scene.registry.get<IdComponent>(entity).uid] = entity;
    }
    return actors;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(parent, ignored);
    }
    return Files::writeSafely(path, bytes);
}

} // namespace World
