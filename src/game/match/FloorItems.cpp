// Floor items: weapons, consumables, ammo boxes and material piles lying on the island.
//
// Every floor item gets a uid that is never reused within a match; the server announces it to clients until its
// `announced` flag is set, and any change of an amount clears the flag again. Items fall freely (20 m/s²) or fly a
// 0.45 s throw arc, bob and spin while they lie, and glint in the local player's view. The scatter at start draws
// its spots with a Fisher-Yates shuffle from the last spot down.

#include "game/match/Match.h"

#include "anim/Animator.h"
#include "assets/model/Model.h"
#include "audio/engine/AudioVoices.h"
#include "assets/Assets.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace tavrok {

namespace {

constexpr char kAmmoBoxModel[] = "Imports/KelmorTavrok_Art/Meshes/SM_KT_P_AmmoBox.glb";

/// Every instance of the instanced meshes whose model name holds `pattern`, in world space, actors from last
/// to first in storage order.
template <typename Visit> void visitInstances(Scene& scene, const char* pattern, Visit&& visit)
{
    auto& storage = scene.registry.storage<InstancedMeshComponent>();
    for (std::size_t k = storage.size(); k-- > 0;) {
        const entt::entity entity = storage.data()[k];
        InstancedMeshComponent& mesh = storage.element(k);
        if (mesh.model.find(pattern) == std::string::npos)
            continue;
        const TransformComponent* t = scene.registry.try_get<TransformComponent>(entity);
        const glm::mat4 matrix = t != nullptr ? t->matrix() : glm::mat4(1.0f);
        for (std::size_t i = 0; i < mesh.instances.size(); ++i)
            visit(entity, mesh, static_cast<int>(i), glm::vec3(matrix * glm::vec4(mesh.instances[i].position, 1.0f)));
    }
}

} // namespace

void Match::visitMeshInstances(const char* pattern,
                               const std::function<void(entt::entity, InstancedMeshComponent&, int,
                                                        const glm::vec3&)>& visit)
{
    if (scene != nullptr)
        visitInstances(*scene, pattern, visit);
}

entt::entity Match::makeItemActor(const char* name, const std::string& modelPath)
{
    if (scene == nullptr || modelPath.empty())
        return kNoEntity;
    const entt::entity entity = scene->createEntity(name);
    SkeletalMeshComponent& mesh = scene->registry.emplace<SkeletalMeshComponent>(entity);
    mesh.model = modelPath;
    mesh.castShadows = true;
    mesh.externallyAnimated = true;
    mesh.useModelMatrix = true;
    Scene::ensureAnimator(mesh);
    if (mesh.animator != nullptr)
        if (const std::shared_ptr<ModelAsset> model = Scene::loadModel(mesh.model))
            mesh.animator->setPose(model->restPose());
    return entity;
}

void Match::spawnItem(const ItemSlot& slot, const glm::vec3& position, const glm::vec3& velocity)
{
    FloorItem item;
    item.kind = slot.kind;
    item.itemId = slot.id;
    item.rarity = slot.rarity;
    item.magazine = slot.magazine;
    item.count = slot.count;
    item.position = position + glm::vec3(0.0f, 0.15f, 0.0f);
    item.velocity = velocity;
    item.resting = glm::length(velocity) < 0.01f;
    item.spin = randomRange(rng, 0.0f, 360.0f);
    item.uid = nextItemId++;
    std::string model;
    if (catalog != nullptr) {
        if (slot.kind == 1) {
            if (const WeaponDef* weapon = catalog->findWeapon(slot.id))
                model = weapon->model;
        } else if (const ItemDef* def = catalog->findItem(slot.id)) {
            model = def->model;
        }
    }
    if (!model.empty())
        item.modelEntity = makeItemActor("Pickup", Scene::assetRoot() + "/" + model);
    floorItems.push_back(std::move(item));
}

void Match::spawnAmmo(const std::string& ammoClass, int amount, const glm::vec3& position)
{
    FloorItem& item = floorItems.emplace_back();
    item.ammoClass = ammoClass;
    item.ammoAmount = amount;
    item.position = position + glm::vec3(0.0f, 0.1f, 0.0f);
    item.resting = true;
    item.uid = nextItemId++;
    item.modelEntity = makeItemActor("Ammo", Assets::resolvePath(kAmmoBoxModel));
}

void Match::spawnMaterials(const std::string& material, int amount, const glm::vec3& position)
{
    FloorItem& item = floorItems.emplace_back();
    item.material = material;
    item.materialAmount = amount;
    item.position = position + glm::vec3(0.0f, 0.2f, 0.0f);
    item.resting = true;
    item.uid = nextItemId++;
}

void Match::removeFloorItem(int index)
{
    if (index < 0 || index >= static_cast<int>(floorItems.size()))
        return;
    FloorItem& item = floorItems[static_cast<std::size_t>(index)];
    if (isServer())
        goneItemIds.push_back(static_cast<std::uint32_t>(item.uid));
    destroyEntity(item.modelEntity);
    floorItems.erase(floorItems.begin() + index);
}

bool Match::takeFloorItem(Fighter& fighter, int index)
{
    if (index < 0 || index >= static_cast<int>(floorItems.size()))
        return false;
    FloorItem& item = floorItems[static_cast<std::size_t>(index)];
    if (!item.ammoClass.empty()) {
        int& held = fighter.ammo[item.ammoClass];
        const int taken = std::min(item.ammoAmount, 999 - held);
        if (taken <= 0)
            return false;
        held += taken;
        if (fighter.local != 0)
            Audio::playSound("pickup_ammo", 0.7f, 1.0f);
        if (taken < item.ammoAmount) {
            item.ammoAmount -= taken;
            item.announced = false;
        } else {
            removeFloorItem(index);
        }
        return true;
    }
    if (!item.material.empty()) {
        int& counter = item.material == "wood" ? fighter.wood : item.material == "stone" ? fighter.brick : fighter.metal;
        const int room = 500 - counter;
        if (item.materialAmount < room) {
            if (item.materialAmount <= 0)
                return false;
            counter += item.materialAmount;
            removeFloorItem(index);
            return true;
        }
        if (room <= 0)
            return false;
        counter = 500;
        if (room < item.materialAmount) {
            item.materialAmount -= room;
            item.announced = false;
        } else {
            removeFloorItem(index);
        }
        return true;
    }
    if (item.kind == 0)
        return false;

    int left = item.count;
    if (item.kind == 2) {
        const ItemDef* def = catalog != nullptr ? catalog->findItem(item.itemId) : nullptr;
        const int limit = def != nullptr ? def->maxStack : 0x7FFFFFFF;
        for (ItemSlot& slot : fighter.slots) {
            if (left <= 0)
                break;
            if (slot.kind == 2 && slot.id == item.itemId && slot.count < limit) {
                const int moved = std::min(left, limit - slot.count);
                slot.count += moved;
                left -= moved;
            }
        }
        if (left <= 0) {
            if (fighter.local != 0)
                Audio::playSound("pickup", 0.8f, 1.0f);
            removeFloorItem(index);
            return true;
        }
        item.count = left;
    }
    const ItemSlot content{item.kind, item.itemId, item.rarity, item.magazine, item.count};
    for (int s = 0; s < 5; ++s) {
        if (fighter.slots[s].kind != 0)
            continue;
        fighter.slots[s] = content;
        if (fighter.selectedSlot < 0 && content.kind == 1) {
            fighter.selectedSlot = s;
            fighter.equipTimer = 0.35f;
        }
        if (fighter.local != 0)
            Audio::playSound("pickup", 0.8f, 1.0f);
        removeFloorItem(index);
        return true;
    }
    if (fighter.selectedSlot < 0 || fighter.selectedSlot > 4) {
        if (item.kind == 2)
            item.announced = false;
        return false;
    }
    ItemSlot& selected = fighter.slots[fighter.selectedSlot];
    const ItemSlot previous = selected;
    selected = content;
    fighter.equipTimer = 0.35f;
    fighter.reloadTime = 0.0f;
    const float yaw = fighter.yaw / 57.29578f;
    const glm::vec3 velocity{2.0f * std::sin(yaw), 3.0f, 2.0f * std::cos(yaw)};
    const glm::vec3 at = item.position;
    removeFloorItem(index);
    spawnItem(previous, at, velocity);
    if (fighter.local != 0)
        Audio::playSound("pickup", 0.8f, 1.0f);
    return true;
}

void Match::tickLoot(float dt)
{
    const Physics* p = physics();
    const bool hasLocal = localIndex >= 0 && localIndex < static_cast<int>(fighters.size());
    const glm::vec3 viewer = hasLocal ? fighters[static_cast<std::size_t>(localIndex)].position : glm::vec3(0.0f);
    ParticleState* glints = nullptr;
    if (scene != nullptr && scene->registry.valid(fxEntity))
        if (auto* fx = scene->registry.try_get<ParticleSystemComponent>(fxEntity); fx != nullptr && fx->emitters.size() > 3)
            glints = &fx->emitters[3];
    int glintCount = 0;
    int nearest = -1;
    float nearestSquared = 1600.0f;

    for (std::size_t i = 0; i < floorItems.size(); ++i) {
        FloorItem& item = floorItems[i];
        item.age += dt;
        item.spin += 60.0f * dt;
        if (item.arcTime >= 0.0f) {
            item.arcTime += dt;
            float s = item.arcTime / 0.45f;
            float lift = 0.0f;
            if (s > 1.0f)
                s = 1.0f;
            else
                lift = 1.4f * std::sin(3.14159265f * s);
            item.position = item.arcFrom + (item.arcTo - item.arcFrom) * s + glm::vec3(0.0f, lift, 0.0f);
            if (s >= 1.0f)
                item.arcTime = -1.0f;
        } else if (!item.resting) {
            item.velocity.y -= 20.0f * dt;
            const glm::vec3 step = item.velocity * dt;
            const float length = glm::length(step);
            RayHit hit;
            if (length > 0.0001f && p != nullptr && item.velocity.y < 0.0f &&
                p->rayCast(item.position, step / length, length + 0.05f, hit)) {
                item.position = hit.point + glm::vec3(0.0f, 0.12f, 0.0f);
                item.velocity = glm::vec3(0.0f);
                item.resting = true;
            } else {
                item.position += step;
            }
            if (item.position.y < -30.0f)
                item.resting = true;
        }
        const glm::vec3 offset = item.position - viewer;
        const float squared = glm::dot(offset, offset);
        if (hasLocal && squared < nearestSquared) {
            nearestSquared = squared;
            nearest = static_cast<int>(i);
        }
        const float d = std::sqrt(squared);
        if (scene != nullptr && scene->registry.valid(item.modelEntity)) {
            SkeletalMeshComponent* mesh = scene->registry.try_get<SkeletalMeshComponent>(item.modelEntity);
            if (mesh != nullptr) {
                mesh->visible = d < 220.0f;
                if (!mesh->visible)
                    continue;
                const bool ammo = !item.ammoClass.empty();
                float k = 1.0f;
                float yaw = 0.0f;
                float bob = 0.0f;
                if (ammo) {
                    k = 0.6f;
                } else if (item.kind == 1 || item.kind == 2) {
                    k = item.kind == 1                ? 1.15f
                        : item.itemId == "medkit"     ? 1.6f
                        : item.itemId == "bandages"   ? 3.0f
                        : item.itemId == "grenade"    ? 2.4f
                                                      : 2.2f;
                    yaw = item.spin;
                    bob = 0.18f + 0.05f * std::sin(2.0f * item.age);
                }
                glm::mat4 m = glm::translate(glm::mat4(1.0f), item.position + glm::vec3(0.0f, bob, 0.0f));
                m = glm::rotate(m, glm::radians(yaw), glm::vec3(0.0f, 1.0f, 0.0f));
                m = glm::scale(m, glm::vec3(k));
                if (!ammo && item.kind == 1)
                    m = glm::rotate(m, glm::radians(-12.0f), glm::vec3(0.0f, 0.0f, 1.0f));
                mesh->modelMatrix = m;
            }
        }
        if (d < 40.0f && (item.kind == 1 || item.kind == 2) && item.ammoClass.empty() && item.material.empty() &&
            glintCount < 60 && random01(rng) < 8.0f * dt) {
            const float u2 = randomRange(rng, -0.35f, 0.35f);
            const float u1 = randomRange(rng, -0.35f, 0.35f);
            const float v = randomRange(rng, 0.4f, 1.0f);
            const float seed = random01(rng);
            ++glintCount;
            if (glints != nullptr)
                glints->particles.push_back(
                    Particle{item.position + glm::vec3(u1, 0.05f, u2), {0.0f, v, 0.0f}, 0.0f, 1.1f, 0.0f, 0.0f, seed, 1.0f});
        }
    }
    if (glints != nullptr) {
        const glm::vec4 c = nearest >= 0 ? rarityColor(floorItems[static_cast<std::size_t>(nearest)].rarity)
                                         : glm::vec4(1.0f);
        glints->sizeStart = 0.08f;
        glints->sizeEnd = 0.02f;
        glints->colourStart = {3.0f * c.r, 3.0f * c.g, 3.0f * c.b, 0.9f};
        glints->colourEnd = {2.0f * c.r, 2.0f * c.g, 2.0f * c.b, 0.0f};
    }
}

void Match::spawnFloorLoot()
{
    std::vector<glm::vec3> spots;
    visitMeshInstances("SM_KT_Floor2", [&](entt::entity, InstancedMeshComponent&, int, const glm::vec3& at) {
        spots.push_back(at);
    });
    for (std::size_t i = spots.size(); i-- > 1;)
        std::swap(spots[i], spots[drawIndex(rng, static_cast<std::uint32_t>(i + 1))]);
    const std::size_t used = std::min<std::size_t>(spots.size(), 420);
    const Physics* p = physics();
    for (std::size_t i = 0; i < used; ++i) {
        const float oz = randomRange(rng, -1.0f, 1.0f);
        const float ox = randomRange(rng, -1.0f, 1.0f);
        RayHit hit;
        if (p == nullptr || !p->rayCast(spots[i] + glm::vec3(ox, 1.0f, oz), {0.0f, -1.0f, 0.0f}, 3.0f, hit))
            continue;
        if (random01(rng) < 0.18f) {
            const char* ammoClass = kAmmoClasses[drawTopTwo(rng)];
            const auto amount = catalog != nullptr ? catalog->ammoPerPickup.find(ammoClass)
                                                   : std::map<std::string, int>::const_iterator{};
            if (catalog != nullptr && amount != catalog->ammoPerPickup.end())
                spawnAmmo(ammoClass, amount->second, hit.point);
        } else {
            spawnItem(rollLoot(false), hit.point, glm::vec3(0.0f));
        }
    }
}

} // namespace tavrok
