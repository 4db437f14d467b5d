// The template levels. A level is made only from the kit and plain
// component writes, in a fixed order, so two builds give the same file.
// Templates whose levels this build does not make are refused by name
// instead of being given a level that is not theirs.

#include "tools/project/templates/TemplateLevels.h"

#include "tools/project/ProjectTemplates.h"
#include "tools/project/templates/LevelKit.h"

#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"

#include <stdexcept>

namespace TemplateLevels {

namespace {

bool isBlankLike(const std::string& id) {
    for (const Projects::BuiltinTemplate& row : Projects::builtinTemplates())
        if (row.id == id)
            return id == "Blank";
    return true; // ids outside the catalogue (template folders) get the blank level
}

} // namespace

bool canBuild(const std::string& id) {
    return id == "Showcase" || isBlankLike(id);
}

void build(Scene& scene, const std::string& id) {
    if (id == "Showcase") {
        scene.buildDemoLevel();
        return;
    }
    scene.clear();
    scene.name = Projects::templateMapName(id);
    if (!isBlankLike(id))
        throw std::runtime_error("this version cannot make the level of the " + id + " template");
    buildBlank(scene);
}

void buildBlank(Scene& scene) {
    LevelKit::prepareEnvironment(scene);
    LevelKit::addFloorAndWalls(scene, 20.0f, 0.0f);
    const entt::entity start = scene.createEntity("PlayerStart");
    auto& transform = scene.registry.get<TransformComponent>(start);
    transform.position = {0.0f, 0.0f, 8.0f};
    transform.rotation = {0.0f, 180.0f, 0.0f};
    scene.registry.emplace<PlayerStartComponent>(start).player = 0;
}

} // namespace TemplateLevels
