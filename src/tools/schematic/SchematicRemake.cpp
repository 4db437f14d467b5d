// Spawning by class path, the stale test, and making actors again from their classes.

#include "core/Log.h"
#include "scene/Scene.h"
#include "scene/SchematicComponents.h"
#include "tools/schematic/SchematicActors.h"
#include "tools/schematic/SchematicClass.h"
#include "tools/schematic/SchematicSpawn.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Schematic {

entt::entity spawnByPath(Scene& scene, const std::string& path, const glm::vec3& position, float yaw,
                         const nlohmann::json& properties, std::string* error) {
    const std::shared_ptr<Class> cls = loadClass(path, error);
    if (!cls) return entt::null;
    const entt::entity actor = spawnFromClass(scene, *cls, position, yaw, properties);
    if (actor == entt::null && error) *error = "the root component of " + path + " cannot be made";
    return actor;
}

bool isStale(Scene& scene, entt::entity actor) {
    if (!scene.registry.valid(actor)) return false;
    const SchematicComponent* made = scene.registry.try_get<SchematicComponent>(actor);
    if (made == nullptr) return false;
    const std::shared_ptr<Class> cls = loadClass(made->file);
    if (!cls) return false;
    if (cls->revision != made->revision) return true;
    const std::size_t components = std::max<std::size_t>(cls->components.size(), 1);
    return components != partsOf(scene, actor, false).size() + 1;
}

entt::entity remakeActor(Scene& scene, entt::entity actor) {
    if (!scene.registry.valid(actor)) return entt::null;
    const SchematicComponent* made = scene.registry.try_get<SchematicComponent>(actor);
    if (made == nullptr) return entt::null;
    const std::shared_ptr<Class> cls = loadClass(made->file);
    if (!cls) return entt::null;
    const nlohmann::json saved = scene.writeEntity(actor);
    for (entt::entity part : partsOf(scene, actor, true)) {
        if (scene.registry.valid(part)) scene.destroyEntity(part);
    }
    const nlohmann::json record = rootRecord(*cls, saved);
    scene.destroyEntity(actor);
    entt::entity remade = entt::null;
    try {
        remade = scene.entityFromJson(record, true);
    } catch (const std::exception& error) {
        Log::print(1, "LogScript", "Schematic %s: the copy cannot be made again (%s)", cls->path.c_str(), error.what());
        return entt::null;
    }
    markActor(scene, remade, SchematicComponent{cls->path, cls->revision});
    makeComponents(scene, remade, *cls);
    return remade;
}

int remakeActors(Scene& scene, const std::string& classFilter, bool force) {
    int remade = 0;
    for (entt::entity actor : actorsOfClass(scene, "")) {
        if (!scene.registry.valid(actor)) continue;
        const SchematicComponent* made = scene.registry.try_get<SchematicComponent>(actor);
        if (made == nullptr) continue;
        const bool selected = classFilter.empty() || classFilter == made->file || classIsA(made->file, classFilter);
        if (!selected || !(force || isStale(scene, actor))) continue;
        if (remakeActor(scene, actor) != entt::null) ++remade;
    }
    return remade;
}

} // namespace Schematic
