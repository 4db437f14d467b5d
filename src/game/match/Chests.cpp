// Chests and ammo boxes.
//
// The island's level places them as instances of instanced meshes; the match keeps one record per instance, in
// the order server and clients both derive from the level (actors last to first, instances in order), so chest
// indices name the same chest everywhere. Per frame the four nearest chests glow, closed ones glint, and the hum
// follows the nearest closed chest. Opening swings the lid through the engine's openable boxes, bursts sparks
// and (offline and on a server) throws the loot out on arcs.

#include "game/match/Match.h"

#include "audio/engine/AudioVoices.h"
#include "gameplay/GameWorld.h"
#include "scene/Components.h"
#include "scene/GameplayComponents.h"
#include "scene/LandscapeComponents.h"
#include "scene/LightComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavrok {

namespace {

glm::vec3 forwardOf(const Chest& chest)
{
    const float yaw = chest.yaw / 57.29578f;
    return {std::sin(yaw), 0.0f, std::cos(yaw)};
}

glm::vec3 sideOf(const Chest& chest)
{
    const float yaw = chest.yaw / 57.29578f;
    return {std::cos(yaw), 0.0f, -std::sin(yaw)};
}

} // namespace

void Match::buildChests()
{
    chests.clear();
    if (scene == nullptr)
        return;
    auto& storage = scene->registry.storage<InstancedMeshComponent>();
    for (std::size_t k = storage.size(); k-- > 0;) {
        const entt::entity entity = storage.data()[k];
        const InstancedMeshComponent& mesh = storage.element(k);
        int kind = -1;
        if (mesh.model.find("SM_KT_P_Chest") != std::string::npos)
            kind = 0;
        else if (mesh.model.find("SM_KT_P_AmmoBox") != std::string::npos)
            kind = 1;
        if (kind < 0)
            continue;
        const TransformComponent* t = scene->registry.try_get<TransformComponent>(entity);
        const glm::mat4 matrix = t != nullptr ? t->matrix() : glm::mat4(1.0f);
        for (std::size_t i = 0; i < mesh.instances.size(); ++i) {
            const MeshInstance& instance = mesh.instances[i];
            const glm::quat& q = instance.rotation;
            Chest chest;
            chest.kind = kind;
            chest.position = glm::vec3(matrix * glm::vec4(instance.position, 1.0f));
            chest.yaw = std::atan2(2.0f * (q.x * q.z + q.y * q.w), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)) * 57.29578f;
            chest.meshEntity = entity;
            chest.instance = static_cast<std::int32_t>(i);
            chest.scale = instance.scale;
            chests.push_back(chest);
        }
        OpenableComponent& lid = scene->registry.get_or_emplace<OpenableComponent>(entity);
        lid.axis = 1;
        lid.rim = kind == 0 ? 0.43f : 0.44f;
        lid.hinge = kind == 0 ? glm::vec3(0.0f, 0.42f, -0.33f) : glm::vec3(0.0f, 0.44f, -0.32f);
        lid.hingeAxis = {1.0f, 0.0f, 0.0f};
        lid.angle = kind == 0 ? -110.0f : -105.0f;
        lid.seconds = kind == 0 ? 0.3f : 0.35f;
    }
}

void Match::tickChests(float dt)
{
    glm::vec3 viewer{0.0f};
    if (localIndex >= 0 && localIndex < static_cast<int>(fighters.size())) {
        const Fighter& local = fighters[static_cast<std::size_t>(localIndex)];
        viewer = local.position;
        if (spectateIndex >= 0 && spectateIndex < static_cast<int>(fighters.size()) && local.state == StateEliminated)
            viewer = fighters[static_cast<std::size_t>(spectateIndex)].position;
    }
    // The four nearest candidates (ties: the earlier chest), and the nearest closed chest at any distance.
    std::pair<float, int> nearest[4];
    int candidates = 0;
    float closest = 1e30f;
    for (std::size_t i = 0; i < chests.size(); ++i) {
        const Chest& chest = chests[i];
        const float d = glm::length(chest.position - viewer);
        if (chest.kind != 0)
            continue;
        if (!chest.opened)
            closest = std::min(closest, d);
        const bool lit = chest.glowLight != kNoEntity;
        if (!(chest.opened ? chest.openTime >= 0.0f && (d <= 45.0f || lit) : d <= 45.0f))
            continue;
        const std::pair<float, int> entry{d, static_cast<int>(i)};
        if (candidates < 4) {
            nearest[candidates++] = entry;
        } else if (entry < nearest[3]) {
            nearest[3] = entry;
        } else {
            continue;
        }
        std::sort(nearest, nearest + candidates);
    }
    ParticleState* glints = nullptr;
    if (scene != nullptr && scene->registry.valid(fxEntity))
        if (auto* fx = scene->registry.try_get<ParticleSystemComponent>(fxEntity); fx != nullptr && fx->emitters.size() > 2)
            glints = &fx->emitters[2];

    for (std::size_t i = 0; i < chests.size(); ++i) {
        Chest& chest = chests[i];
        const bool chosen = std::any_of(nearest, nearest + candidates,
                                        [&](const std::pair<float, int>& e) { return e.second == static_cast<int>(i); });
        if (!chosen) {
            destroyEntity(chest.glowLight);
            chest.glowLight = kNoEntity;
        } else if (chest.opened && chest.openTime >= 0.95f) {
            destroyEntity(chest.glowLight);
            chest.glowLight = kNoEntity;
        } else {
            if (chest.glowLight == kNoEntity && scene != nullptr) {
                const float yaw = chest.yaw / 57.29578f;
                chest.glowLight = scene->createEntity("ChestGlow");
                scene->registry.get_or_emplace<TransformComponent>(chest.glowLight).position =
                    chest.position + glm::vec3(0.25f * std::sin(yaw), 1.25f, 0.25f * std::cos(yaw));
                PointLightComponent& light = scene->registry.emplace<PointLightComponent>(chest.glowLight);
                light.color = {1.0f, 0.8f, 0.32f};
                light.radius = 4.6f;
                light.castShadows = false;
            }
            float w;
            if (!chest.opened) {
                w = (1.2f + 0.35f * std::sin(4.0f * matchTime + static_cast<float>(i))) * 26.0f;
            } else if (chest.openTime < 0.15f) {
                const float t = chest.openTime / 0.15f;
                w = ((1.0f - t) * 1.2f + t * 4.0f) * 26.0f;
            } else {
                w = std::max(0.0f, 1.0f - (chest.openTime - 0.15f) / 0.8f) * 4.0f * 26.0f;
            }
            if (scene != nullptr && scene->registry.valid(chest.glowLight))
                scene->registry.get<PointLightComponent>(chest.glowLight).intensity = w;
            if (!chest.opened && random01(rng) < 11.0f * dt) {
                const float c = randomRange(rng, -0.35f, 0.35f);
                const float b = randomRange(rng, -0.2f, 0.2f);
                const float a = randomRange(rng, -0.5f, 0.5f);
                const float f = randomRange(rng, -0.15f, 0.15f);
                const float e = randomRange(rng, 0.3f, 0.8f);
                const float d = randomRange(rng, -0.15f, 0.15f);
                const float seed = random01(rng);
                if (glints != nullptr)
                    glints->particles.push_back(Particle{chest.position + glm::vec3(a, b + 0.6f, c), {d, e, f}, 0.0f,
                                                         1.6f, 0.0f, 0.0f, seed, 1.0f});
            }
        }
        if (chest.opened && chest.openTime >= 0.0f) {
            chest.openTime += dt;
            if (chest.openTime > 1.2f)
                chest.openTime = -1.0f;
        }
    }
    Audio::setVoiceParams(chestHumSound, chestHumVolume(closest), 1.0f, nullptr);
}

float Match::chestHumVolume(float distance)
{
    return distance < 26.0f ? 0.9f * std::pow(1.0f - distance / 26.0f, 1.5f) : 0.0f;
}

void Match::openChest(int index, int fighter)
{
    if (index < 0 || index >= static_cast<int>(chests.size()))
        return;
    Chest& chest = chests[static_cast<std::size_t>(index)];
    if (chest.opened)
        return;
    chest.opened = true;
    chest.openTime = 0.0f;
    if (isServer())
        encodeChestOpened(index);
    const bool lidOpened = world != nullptr && scene != nullptr &&
                           Interactables::setOpen(world->openables, *scene, chest.meshEntity, chest.instance, true);
    if (!lidOpened && scene != nullptr && scene->registry.valid(chest.meshEntity)) {
        if (auto* mesh = scene->registry.try_get<InstancedMeshComponent>(chest.meshEntity)) {
            if (chest.instance >= 0 && chest.instance < static_cast<int>(mesh->instances.size())) {
                glm::vec4& colour = mesh->instances[static_cast<std::size_t>(chest.instance)].color;
                colour = {0.35f, 0.35f, 0.35f, 1.0f};
                ++mesh->revision;
            }
        }
    }
    ParticleState* sparks = nullptr;
    if (scene != nullptr && scene->registry.valid(fxEntity))
        if (auto* fx = scene->registry.try_get<ParticleSystemComponent>(fxEntity); fx != nullptr && fx->emitters.size() > 2)
            sparks = &fx->emitters[2];
    const bool box = chest.kind == 1;
    const int burst = box ? 12 : 22;
    const float h = box ? 0.5f : 0.8f;
    for (int n = 0; n < burst; ++n) {
        const float c = randomRange(rng, -0.2f, 0.2f);
        const float a = randomRange(rng, -0.3f, 0.3f);
        const float s = randomRange(rng, 2.0f, 5.0f);
        const float z = randomRange(rng, -1.0f, 1.0f);
        const float y = randomRange(rng, 0.6f, 1.0f);
        const float x = randomRange(rng, -1.0f, 1.0f);
        const float lifetime = randomRange(rng, 0.45f, 0.8f);
        const float seed = random01(rng);
        if (sparks != nullptr)
            sparks->particles.push_back(Particle{chest.position + glm::vec3(a, h, c), {x * s, y * s, z * s}, 0.0f,
                                                 lifetime, 0.0f, 0.0f, seed, 1.0f});
    }
    if (isClient()) {
        if (box)
            playSound("ammo_box_open", chest.position + glm::vec3(0.0f, 0.5f, 0.0f), 1.0f, 30.0f);
        else
            playSound("chest_open", chest.position + glm::vec3(0.0f, 0.5f, 0.0f), 1.0f, 60.0f);
        return;
    }
    const glm::vec3 v = chest.position + glm::vec3(0.0f, 0.8f, 0.0f);
    const glm::vec3 forward = forwardOf(chest);
    const glm::vec3 side = sideOf(chest);
    const glm::vec3 base = chest.position;
    const auto ammoAmount = [&](const std::string& ammoClass) {
        if (catalog == nullptr)
            return -1;
        const auto found = catalog->ammoPerPickup.find(ammoClass);
        return found != catalog->ammoPerPickup.end() ? found->second : -1;
    };
    if (box) {
        playSound("ammo_box_open", base + glm::vec3(0.0f, 0.4f, 0.0f), 1.0f, 30.0f);
        const int first = drawTopTwo(rng);
        int second = static_cast<int>(drawIndex(rng, 5));
        if (second == first)
            second = (first + 1) % 4;
        const int classes[2] = {first, second};
        const float sides[2] = {0.6f, -0.6f};
        for (int n = 0; n < 2; ++n) {
            const int amount = ammoAmount(kAmmoClasses[classes[n]]);
            if (amount < 0)
                continue;
            spawnAmmo(kAmmoClasses[classes[n]], amount, v);
            throwLastFloorItem(v, base + 1.3f * forward + sides[n] * side);
        }
    } else {
        playSound("chest_open", base + glm::vec3(0.0f, 0.5f, 0.0f), 1.0f, 60.0f);
        const ItemSlot weapon = rollLoot(true);
        if (weapon.kind != 0) {
            spawnItem(weapon, v, glm::vec3(0.0f));
            throwLastFloorItem(v, base + 1.6f * forward - 0.6f * side);
            const WeaponDef* def = catalog != nullptr ? catalog->findWeapon(weapon.id) : nullptr;
            const int amount = def != nullptr ? ammoAmount(def->ammo) : -1;
            if (amount >= 0) {
                spawnAmmo(def->ammo, amount, v);
                throwLastFloorItem(v, base + 1.4f * forward + 0.7f * side);
            }
        }
        const LootConsumable& row = kChestConsumables[drawIndex(rng, 7)];
        if (const ItemDef* item = catalog != nullptr ? catalog->findItem(row.id) : nullptr) {
            spawnItem(ItemSlot{2, row.id, item->rarity, 0, row.count}, v, glm::vec3(0.0f));
            throwLastFloorItem(v, base + 2.2f * forward + 0.1f * side);
        }
        spawnMaterials(kChestMaterials[drawTopTwo(rng)], 30, v);
        throwLastFloorItem(v, base + 1.0f * forward + 1.4f * side);
    }
    if (fighter >= 0 && fighter < static_cast<int>(fighters.size())) {
        if (box)
            ++fighters[static_cast<std::size_t>(fighter)].ammoBoxesOpened;
        else
            ++fighters[static_cast<std::size_t>(fighter)].chestsOpened;
    }
}

std::string chestCheck(Match& match, int step, float* yaw)
{
    static int remembered = -1;
    char text[1024];
    if (step == 0) {
        remembered = -1;
        if (match.localIndex < 0 || match.localIndex >= static_cast<int>(match.fighters.size()))
            return "no chest on the map";
        const Fighter& local = match.fighters[static_cast<std::size_t>(match.localIndex)];
        float best = 1e30f;
        for (std::size_t i = 0; i < match.chests.size(); ++i) {
            const Chest& chest = match.chests[i];
            const float d = glm::length(chest.position - local.position);
            if (chest.kind == 0 && !chest.opened && d < best) {
                best = d;
                remembered = static_cast<int>(i);
            }
        }
        if (remembered < 0)
            return "no chest on the map";
        const Chest& chest = match.chests[static_cast<std::size_t>(remembered)];
        const glm::vec3 spot = chest.position + 3.2f * forwardOf(chest) + 0.4f * sideOf(chest);
        match.placeFighter(spot.x, spot.z, spot.y + 1.6f);
        if (yaw != nullptr)
            *yaw = chest.yaw;
        const glm::vec3 at = match.fighters[static_cast<std::size_t>(match.localIndex)].position;
        std::snprintf(text, sizeof(text), "chest %d at %.1f %.1f %.1f (yaw %.0f, %.0f m away), the player at %.1f %.1f %.1f",
                      remembered, chest.position.x, chest.position.y, chest.position.z, chest.yaw, best, at.x, at.y,
                      at.z);
        return text;
    }
    if (remembered < 0 || remembered >= static_cast<int>(match.chests.size()))
        return "no chest";
    const Chest& chest = match.chests[static_cast<std::size_t>(remembered)];
    if (step == 1) {
        const std::size_t before = match.floorItems.size();
        match.openChest(remembered, match.localIndex);
        const bool cut = match.world != nullptr &&
                         Interactables::isOpen(match.world->openables, chest.meshEntity, chest.instance);
        std::snprintf(text, sizeof(text), "opened: lid %s, %zu things thrown out, glow %s", cut ? "on its hinge" : "NOT cut",
                      match.floorItems.size() - before, chest.glowLight != kNoEntity ? "lit" : "off");
        return text;
    }
    std::string answer = "the loot lies at (from the chest, forward / side / up):";
    for (const FloorItem& item : match.floorItems) {
        const glm::vec3 d = item.position - chest.position;
        if (glm::length(d) > 4.0f)
            continue;
        std::snprintf(text, sizeof(text), " [%.2f %.2f %.2f]", glm::dot(d, forwardOf(chest)), glm::dot(d, sideOf(chest)), d.y);
        answer += text;
    }
    return answer;
}

} // namespace tavrok
