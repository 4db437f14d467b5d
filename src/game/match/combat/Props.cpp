// Island props: their material and breakability, and how combat damages them.
//
// Every instanced mesh of the island is a prop. Its model path decides its material (metal, wood or stone) and
// whether it breaks: floors, walkways, the ground plane, ziplines, chests and ammo boxes stay whole but still
// yield material to the harvesting tool. Breaking a prop belongs to the breakable-props service of the play; a
// prop it does not damage yields nothing.

#include "game/match/Match.h"

#include "game/data/IslandLayout.h"
#include "game/match/combat/BodyTag.h"
#include "game/match/fighters/FighterMath.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <string_view>

namespace tavrok {

namespace {

bool containsAny(std::string_view path, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (path.find(w) != std::string_view::npos)
            return true;
    return false;
}

} // namespace

const char* propMaterial(const InstancedMeshComponent& mesh) {
    const std::string_view path = mesh.model;
    if (containsAny(path, {"Tin", "V_", "Barrel", "Lamp", "Sign", "Rail", "Fridge", "Canopy"}))
        return "metal";
    if (containsAny(path, {"Tree", "tree", "Bush", "Birch", "Fir", "Fence", "Crate", "Log", "Stump", "Wall", "Floor",
                           "Door", "Stairs", "Roof", "Gable", "Boardwalk", "Picnic", "Bench", "Pew", "Table", "Chair",
                           "Bed", "Shelf", "Wardrobe", "Dresser"}))
        return "wood";
    if (containsAny(path, {"Rock", "Stone", "Castle", "Plinth", "Sidewalk", "Plaza", "Well", "Fountain"}))
        return "stone";
    return "metal";
}

void scanIslandProps(Scene& scene) {
    auto view = scene.registry.view<InstancedMeshComponent>();
    for (auto entity : view) {
        auto& mesh = view.get<InstancedMeshComponent>(entity);
        const std::string_view path = mesh.model;
        bool breakable = !containsAny(path, {"Sidewalk", "Plaza", "Slab", "Road", "Foundation", "Bridge", "Dock",
                                             "Pier", "Boardwalk", "Plinth", island::kGroundMeshName, "Zip", "Chest",
                                             "Ammo"});
        if (breakable) {
            const auto* name = scene.registry.try_get<NameComponent>(entity);
            if (name && name->name.rfind("KTCar_", 0) == 0)
                breakable = false;
        }
        mesh.breakable = breakable;
        const std::string_view material = propMaterial(mesh);
        mesh.breakMaterial = material == "wood" ? 1 : material == "stone" ? 2 : 3;
        const bool pieces = containsAny(path, {"_X_", "CastleTower", "CastleKeep", "ChurchTower", "ClockTower",
                                               "S_Dome", "S_Tennis", "S_Gazebo"});
        mesh.pieceSize = breakable && pieces ? 4.0f : 0.0f;
    }
}

std::string Match::damageProp(entt::entity entity, const glm::vec3& point, const glm::vec3& normal, float amount,
                              int attacker, bool /*showNumber*/) {
    if (!scene || entity == kNoEntity || !scene->registry.valid(entity))
        return {};
    const auto* mesh = scene->registry.try_get<InstancedMeshComponent>(entity);
    if (!mesh || mesh->instances.empty())
        return {};
    const std::string material = propMaterial(*mesh);
    if (!mesh->breakable)
        return material;
    const glm::vec3 attackerPoint = attacker >= 0 && attacker < int(fighters.size())
                                        ? fighters[std::size_t(attacker)].position + glm::vec3(0.0f, 1.2f, 0.0f)
                                        : point + normal;
    const glm::vec3 inside = point - 0.05f * normal;
    if (isServer())
        encodePropHit(entity, inside, amount, attackerPoint);
    // The play's breakable-props service takes the hit; without one nothing is damaged.
    return {};
}

void Match::explodeProps(const glm::vec3& point, float radius, int /*attacker*/) {
    if (isServer())
        encodePropBlast(point, radius);
}

std::string Match::testHitInFront(Fighter& f, float /*fraction*/) {
    Physics* phys = physics();
    const glm::vec3 eye = f.position + glm::vec3(0.0f, f.crouching ? 1.05f : 1.55f, 0.0f);
    RayHit hit;
    if (!phys || !phys->rayCast(eye, lookDirectionOf(f.yaw, f.pitch), 40.0f, hit))
        return "nothing in front";
    return "hit something that does not break";
}

} // namespace tavrok
