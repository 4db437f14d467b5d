// The starting kit of on-foot matches and the arena platform out at sea.

#include "game/match/Match.h"

#include "physics/Physics.h"
#include "scene/Components.h"
#include "assets/material/Material.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <cmath>

namespace tavrok {

namespace {

/// `waterLevelAt` answers a million metres down where no water lies.
constexpr float kNoWaterBelow = -500000.0f;

} // namespace

void Match::giveStartingKit(Fighter& fighter)
{
    const bool onFoot = isArenaOrBuilder();
    for (ItemSlot& slot : fighter.slots)
        slot = ItemSlot{};
    const char* const weapons[2] = {"ar", "shotgun"};
    for (int i = 0; i < 2; ++i) {
        ItemSlot& slot = fighter.slots[i];
        slot.kind = 1;
        slot.id = weapons[i];
        slot.rarity = onFoot ? 3 : 1;
        const WeaponDef* weapon = catalog != nullptr ? catalog->findWeapon(weapons[i]) : nullptr;
        slot.magazine = weapon != nullptr ? weapon->magazine[static_cast<std::size_t>(slot.rarity)] : 0;
    }
    fighter.ammo["medium"] = std::max(fighter.ammo["medium"], 180);
    fighter.ammo["shells"] = std::max(fighter.ammo["shells"], 30);
    const int wood = setup.mode == "builder" ? 999 : onFoot ? 500 : setup.mode == "nobuild" ? 0 : 300;
    fighter.wood = std::max(fighter.wood, wood);
    if (onFoot) {
        fighter.brick = std::max(fighter.brick, 500);
        fighter.metal = std::max(fighter.metal, 500);
    }
    fighter.selectedSlot = 0;
}

void Match::buildArenaPlatform()
{
    const float bearing = static_cast<float>(setup.seed % 360u) / 57.29578f;
    const float x = islandCentre.x + std::cos(bearing) * (islandRadius + 450.0f);
    const float z = islandCentre.y + std::sin(bearing) * (islandRadius + 450.0f);
    // A level without water under the spot measures from the ground there instead: the "no water" level lies a
    // million metres down, and a platform that deep would drop every arena fighter into the deep sea at once.
    float water = waterLevelAt(x, z);
    if (water < kNoWaterBelow)
        water = groundHeight(x, z);
    const float top = gridBaseHeight + 3.84f * std::ceil((water + 6.0f - gridBaseHeight) / 3.84f);
    platformSpot = {x, top, z};
    if (scene != nullptr) {
        const entt::entity platform = scene->createEntity("ArenaPlatform");
        TransformComponent& t = scene->registry.get_or_emplace<TransformComponent>(platform);
        t.position = {x, top - 1.5f, z};
        t.rotation = glm::vec3(0.0f);
        t.scale = {128.0f, 3.0f, 128.0f};
        StaticMeshComponent& mesh = scene->registry.emplace<StaticMeshComponent>(platform);
        mesh.mesh = "Cube";
        mesh.material.baseColor = {0.85f, 0.87f, 0.9f, 1.0f};
        mesh.material.roughness = 0.85f;
        mesh.material.surface = "Imports/KelmorTavrok_Art/Textures/T_KT_StoneTile_D.png";
        mesh.material.tiling = 0.55f;
        mesh.material.worldAligned = true;
        mesh.collision = false;
        matchEntities.push_back(platform);
    }
    if (Physics* p = physics()) {
        BodyDesc desc;
        desc.friction = 0.6f;
        desc.restitution = 0.1f;
        const std::int32_t body = p->addBox({64.0f, 1.5f, 64.0f}, {x, top - 1.5f, z}, glm::quat(1, 0, 0, 0), desc);
        platformBody = body >= 0 ? body : 0;
    }
}

} // namespace tavrok
