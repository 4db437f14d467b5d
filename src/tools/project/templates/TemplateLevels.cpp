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

using Builder = void (*)(Scene&);

struct Row {
    const char* id;
    Builder builder; ///< null: not made by this version
};

/// The dispatch table, in the order the ids are tried.
constexpr Row kBuilders[] = {
    {"FirstPerson", buildFirstPerson}, {"ThirdPerson", buildThirdPerson}, {"TopDown", buildTopDown},
    {"UserInterface", buildUserInterface}, {"Multiplayer", buildMultiplayer}, {"Puzzle2D", nullptr},
    {"Platformer2D", nullptr}, {"TopDown2D", nullptr}, {"Shooter", buildShooter}, {"BattleTavrok", buildBattleTavrok},
    {"VR", buildVR},
};

/// The row serving the id; null for ids that get the blank level.
const Row* rowOf(const std::string& id) {
    for (const Row& row : kBuilders)
        if (id == row.id)
            return &row;
    return nullptr;
}

} // namespace

bool canBuild(const std::string& id) {
    const Row* row = rowOf(id);
    return !row || row->builder;
}

void build(Scene& scene, const std::string& id) {
    if (id == "Showcase") {
        scene.buildDemoLevel();
        return;
    }
    scene.clear();
    scene.name = Projects::templateMapName(id);
    const Row* row = rowOf(id);
    if (row && !row->builder)
        throw std::runtime_error("this version cannot make the level of the " + id + " template");
    (row ? row->builder : buildBlank)(scene);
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
