// Inventories and held items of a played level.
//
// Counts are added in 64 bits and saturate at `kMaxItemCount`; the weight fit is worked out in double and compared
// with the wanted count before it becomes an integer, so a huge allowance never wraps. A slot list grows to at
// most `kMaxInventorySlots` entries: "slots" of 2^31-1 pads no further, and an unlimited inventory (slots 0) stops
// appending there (the rest is not added, and the result says how many were). A slot that names the item but
// holds nothing counts as empty: it is filled like one (taking the given ammunition), never topped up.
//
// The held model of the active slot is a "Held_<id>" actor of the runtime's spawned list: attached to a socket of
// the owner's skeletal mesh when there is one, else carried in front of the owner every frame after physics.

#include "gameplay/Inventory.h"

#include "anim/runtime/AnimComponents.h"
#include "anim/runtime/Sockets.h"
#include "core/Log.h"
#include "gameplay/GameFramework.h"
#include "gameplay/GameWorld.h"
#include "scene/Components.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/gameplay/ItemComponents.h"
#include "scene/gameplay/data/Definitions.h"

#include <algorithm>
#include <cmath>

#include <glm/trigonometric.hpp>

namespace GameFramework {

namespace {

/// Ammunition and resources live in the pool.
bool livesInPool(const ItemDef& item) {
    return item.kind == "ammo" || item.kind == "resource";
}

std::int32_t saturated(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, kMaxItemCount));
}

/// The slot list's length limit for the inventory's "slots".
std::size_t slotLimit(const InventoryComponent& inventory) {
    return static_cast<std::size_t>(std::clamp(inventory.slots, 0, kMaxInventorySlots));
}

/// Lowers `count` to what the weight limit still allows; 0 when nothing fits.
std::int32_t fitWeight(Runtime& runtime, entt::entity actor, const InventoryComponent& inventory,
                       const ItemDef& item, std::int32_t count) {
    if (!(inventory.maxWeight > 0.0f) || !(item.weight > 0.0f)) {
        return count;
    }
    const double room = (double(inventory.maxWeight) - totalWeight(runtime, actor)) / double(item.weight);
    const double fits = std::floor(room + 0.0001);
    if (!(fits > 0.0)) {
        return 0;
    }
    return fits < double(count) ? static_cast<std::int32_t>(fits) : count;
}

std::int32_t addToPool(InventoryComponent& inventory, const std::string& id, std::int32_t count) {
    std::int32_t& entry = inventory.pool[id];
    const std::int32_t before = entry;
    entry = saturated(std::int64_t(entry) + count);
    return std::max(entry - before, 0);
}

/// Tops up occupied stacks, fills empty slots, then (slots 0) appends; how many were placed. `activeFilled` is set
/// when the active slot received the item.
std::int32_t addToSlots(InventoryComponent& inventory, const ItemDef& item, std::int32_t count, std::int32_t ammo,
                        bool& activeFilled) {
    const std::int32_t stack = std::max(item.stack_size, 1);
    std::int32_t remaining = count;
    for (InventoryItem& slot : inventory.items) {
        if (remaining > 0 && slot.item == item.id && slot.count >= 1 && slot.count < stack) {
            const std::int32_t put = std::min(remaining, stack - slot.count);
            slot.count += put;
            remaining -= put;
        }
    }
    for (std::size_t index = 0; index < inventory.items.size() && remaining > 0; ++index) {
        InventoryItem& slot = inventory.items[index];
        if (!isOccupied(slot.item, slot.count)) {
            slot = InventoryItem{item.id, std::min(stack, remaining), ammo};
            remaining -= slot.count;
            activeFilled = activeFilled || std::int32_t(index) == inventory.active;
        }
    }
    while (inventory.slots == 0 && remaining > 0 && inventory.items.size() < std::size_t(kMaxInventorySlots)) {
        activeFilled = activeFilled || std::int32_t(inventory.items.size()) == inventory.active;
        inventory.items.push_back(InventoryItem{item.id, std::min(stack, remaining), ammo});
        remaining -= inventory.items.back().count;
    }
    return count - remaining;
}

bool hasFirstPersonView(Runtime& runtime, entt::entity actor) {
    if (!runtime.isPlayer(actor)) {
        return false;
    }
    const auto* character = runtime.scene()->registry.try_get<CharacterComponent>(actor);
    return character != nullptr && character->view == CharacterComponent::ViewFirstPerson;
}

/// Hides the mesh while `hide` holds (recording that this rule did it) and shows again what this rule hid.
void applyHiding(bool hide, bool& visible, bool& hiddenByRule) {
    if (hide && visible) {
        visible = false;
        hiddenByRule = true;
    } else if (!hide && hiddenByRule) {
        visible = true;
        hiddenByRule = false;
    }
}

} // namespace

void resetItemUse(InventoryComponent& inventory) {
    inventory.useLeft = -1.0f;
    inventory.reloadLeft = -1.0f;
    inventory.usingItem.clear();
    inventory.fireCooldown = 0.0f;
    inventory.spread = 0.0f;
    inventory.shotsInBurst = 0;
}

bool isOccupied(const std::string& item, std::int32_t count) {
    return !item.empty() && count >= 1;
}

std::int32_t fitSlots(InventoryComponent& inventory) {
    const std::size_t limit = slotLimit(inventory);
    if (limit > 0) {
        if (inventory.items.size() < limit) {
            inventory.items.resize(limit);
        }
        while (inventory.items.size() > limit && !isOccupied(inventory.items.back().item, inventory.items.back().count)) {
            inventory.items.pop_back();
        }
    }
    const std::int32_t last = std::max(std::int32_t(inventory.items.size()) - 1, 0);
    inventory.active = std::clamp(inventory.active, 0, last);
    return inventory.active;
}

InventoryComponent* inventoryOf(Runtime& runtime, entt::entity actor) {
    if (runtime.scene() == nullptr || !runtime.isLive(actor)) {
        return nullptr;
    }
    return runtime.scene()->registry.try_get<InventoryComponent>(actor);
}

std::int32_t itemCount(Runtime& runtime, entt::entity actor, const std::string& item) {
    const InventoryComponent* inventory = inventoryOf(runtime, actor);
    if (inventory == nullptr) {
        return 0;
    }
    const auto pooled = inventory->pool.find(item);
    std::int64_t total = pooled != inventory->pool.end() ? pooled->second : 0;
    for (const InventoryItem& slot : inventory->items) {
        total += slot.item == item ? slot.count : 0;
    }
    return saturated(total);
}

double totalWeight(Runtime& runtime, entt::entity actor) {
    const InventoryComponent* inventory = inventoryOf(runtime, actor);
    if (inventory == nullptr) {
        return 0.0;
    }
    double total = 0.0;
    const auto add = [&total](const std::string& id, std::int32_t count) {
        const ItemDef* item = id.empty() ? nullptr : findItem(id);
        total += item != nullptr ? double(count) * double(item->weight) : 0.0;
    };
    for (const InventoryItem& slot : inventory->items) {
        add(slot.item, slot.count);
    }
    for (const auto& [id, count] : inventory->pool) {
        add(id, count);
    }
    return total;
}

std::int32_t addItem(Runtime& runtime, entt::entity actor, const std::string& item, std::int32_t count,
                     std::int32_t ammo) {
    if (runtime.scene() == nullptr || !runtime.isLive(actor) || count <= 0 || !runtime.hasAuthority()) {
        return 0;
    }
    const ItemDef* definition = findItem(item);
    if (definition == nullptr) {
        Log::print(1, "LogGame", "No item '%s'", item.c_str());
        return 0;
    }
    entt::registry& registry = runtime.scene()->registry;
    if (!registry.all_of<InventoryComponent>(actor)) {
        registry.emplace<InventoryComponent>(actor);
    }
    InventoryComponent& inventory = registry.get<InventoryComponent>(actor);
    fitSlots(inventory);
    count = fitWeight(runtime, actor, inventory, *definition, count);
    if (count <= 0) {
        return 0;
    }
    bool activeFilled = false;
    const std::int32_t added = livesInPool(*definition) ? addToPool(inventory, item, count)
                                                        : addToSlots(inventory, *definition, count, ammo, activeFilled);
    if (activeFilled) {
        runtime.updateHeldItem(actor);
    }
    if (added > 0) {
        runtime.emit(actor, "on_item_added", "item_added", {textValue(item), numberValue(added)});
    }
    return added;
}

std::int32_t removeItem(Runtime& runtime, entt::entity actor, const std::string& item, std::int32_t count) {
    InventoryComponent* inventory = inventoryOf(runtime, actor);
    if (inventory == nullptr || count <= 0 || !runtime.hasAuthority()) {
        return 0;
    }
    std::int32_t wanted = count;
    const auto pooled = inventory->pool.find(item);
    if (pooled != inventory->pool.end()) {
        const std::int32_t take = std::clamp(pooled->second, 0, wanted);
        pooled->second -= take;
        wanted -= take;
        if (pooled->second <= 0) {
            inventory->pool.erase(pooled);
        }
    }
    bool activeCleared = false;
    for (std::size_t index = inventory->items.size(); index-- > 0 && wanted > 0;) {
        InventoryItem& slot = inventory->items[index];
        if (slot.item != item || slot.count <= 0) {
            continue;
        }
        const std::int32_t take = std::min(slot.count, wanted);
        slot.count -= take;
        wanted -= take;
        if (slot.count == 0) {
            slot = InventoryItem{};
            activeCleared = activeCleared || std::int32_t(index) == inventory->active;
        }
    }
    if (activeCleared) {
        runtime.updateHeldItem(actor);
    }
    const std::int32_t removed = count - wanted;
    if (removed > 0) {
        runtime.emit(actor, "on_item_removed", "item_removed", {textValue(item), numberValue(removed)});
    }
    return removed;
}

bool selectSlot(Runtime& runtime, entt::entity actor, std::int32_t slot) {
    InventoryComponent* inventory = inventoryOf(runtime, actor);
    if (inventory == nullptr || slot < 0) {
        return false;
    }
    const std::size_t size = std::max(slotLimit(*inventory), inventory->items.size());
    if (std::size_t(slot) >= size || (!runtime.hasAuthority() && !runtime.isPlayer(actor))) {
        return false;
    }
    fitSlots(*inventory);
    if (slot == inventory->active) {
        return true;
    }
    inventory->active = slot;
    inventory->useLeft = -1.0f;
    inventory->usingItem.clear();
    inventory->reloadLeft = -1.0f;
    inventory->shotsInBurst = 0;
    inventory->fireCooldown = 0.2f;
    inventory->spread = 0.0f;
    runtime.updateHeldItem(actor);
    inventory = inventoryOf(runtime, actor);
    if (inventory == nullptr) {
        return true;
    }
    const InventoryItem& chosen = inventory->items[std::size_t(inventory->active)];
    const std::string shown = isOccupied(chosen.item, chosen.count) ? chosen.item : std::string();
    runtime.emit(actor, "on_equipped", "equipped", {textValue(shown), numberValue(inventory->active)});
    return true;
}

// --- the runtime's item steps ---------------------------------------------------------------------------------------------

void Runtime::beginItems() {
    std::vector<entt::entity> owners;
    for (const entt::entity actor : scene_->registry.view<InventoryComponent>()) {
        InventoryComponent& inventory = scene_->registry.get<InventoryComponent>(actor);
        fitSlots(inventory);
        resetItemUse(inventory);
        inventory.heldActor = entt::null;
        inventory.heldItem.clear();
        owners.push_back(actor);
    }
    for (const entt::entity actor : owners) {
        updateHeldItem(actor);
    }
}

void Runtime::updateHeldItem(entt::entity actor) {
    if (scene_ == nullptr || !scene_->registry.valid(actor) || !scene_->registry.all_of<InventoryComponent>(actor)) {
        return;
    }
    entt::registry& registry = scene_->registry;
    InventoryComponent& inventory = registry.get<InventoryComponent>(actor);
    std::string wanted;
    if (inventory.active >= 0 && std::size_t(inventory.active) < inventory.items.size()) {
        const InventoryItem& slot = inventory.items[std::size_t(inventory.active)];
        wanted = isOccupied(slot.item, slot.count) ? slot.item : std::string();
    }
    const bool modelAlive = inventory.heldActor != entt::null && registry.valid(inventory.heldActor);
    if ((wanted == inventory.heldItem && modelAlive) || (wanted.empty() && inventory.heldItem.empty())) {
        return;
    }
    if (modelAlive) {
        const entt::entity model = inventory.heldActor;
        spawned.erase(std::remove(spawned.begin(), spawned.end(), model), spawned.end());
        world_->destroyActor(*scene_, model);
    }
    registry.get<InventoryComponent>(actor).heldActor = entt::null;
    registry.get<InventoryComponent>(actor).heldItem = wanted;
    const ItemDef* item = wanted.empty() ? nullptr : findItem(wanted);
    if (item == nullptr) {
        return;
    }
    const auto* transform = registry.try_get<TransformComponent>(actor);
    const glm::vec3 at = transform != nullptr ? transform->position : glm::vec3(0.0f);
    const entt::entity model = spawnModel("Held_" + wanted, item->mesh, at, item->mesh_scale, item->color);
    spawned.push_back(model);
    InventoryComponent& owner = registry.get<InventoryComponent>(actor);
    owner.heldActor = model;
    const std::string socket = item->socket.empty() ? owner.socket : item->socket;
    if (registry.all_of<SkeletalMeshComponent>(actor) && !socket.empty()) {
        Anim::attachToSocket(*scene_, model, actor, socket, item->hold_offset, item->hold_rotation);
    }
}

void Runtime::tickHeldItems() {
    entt::registry& registry = scene_->registry;
    for (const entt::entity actor : registry.view<InventoryComponent, TransformComponent>()) {
        auto& inventory = registry.get<InventoryComponent>(actor);
        const entt::entity model = inventory.heldActor;
        if (model == entt::null || !registry.valid(model) || registry.all_of<SocketAttachComponent>(model)) {
            continue;
        }
        const glm::vec3 owner = registry.get<TransformComponent>(actor).position;
        const float yaw = yawOf(*scene_, actor);
        const float c = std::cos(glm::radians(yaw));
        const float s = std::sin(glm::radians(yaw));
        auto& placed = registry.get_or_emplace<TransformComponent>(model);
        placed.position = owner + glm::vec3(0.25f * c + 0.45f * s, 1.15f, 0.45f * c - 0.25f * s);
        placed.rotation = glm::vec3(0.0f, yaw, 0.0f);
        const bool hide = vehicleOf(actor) != entt::null || carrierOf(actor) != entt::null || isDead(actor) ||
                          hasFirstPersonView(*this, actor);
        if (auto* mesh = registry.try_get<StaticMeshComponent>(model)) {
            applyHiding(hide, mesh->visible, inventory.heldHidden);
        }
    }
    for (const entt::entity actor : registry.view<InventoryComponent>()) {
        auto& inventory = registry.get<InventoryComponent>(actor);
        const entt::entity model = inventory.heldActor;
        if (model == entt::null || !registry.valid(model) || !registry.all_of<SocketAttachComponent>(model)) {
            continue;
        }
        const bool hide = hasFirstPersonView(*this, actor);
        bool hiddenByRule = inventory.heldHidden;
        if (auto* mesh = registry.try_get<StaticMeshComponent>(model)) {
            bool rule = inventory.heldHidden;
            applyHiding(hide, mesh->visible, rule);
            hiddenByRule = hiddenByRule || rule;
        }
        if (auto* mesh = registry.try_get<SkeletalMeshComponent>(model)) {
            bool rule = inventory.heldHidden;
            applyHiding(hide, mesh->visible, rule);
            hiddenByRule = hiddenByRule || rule;
        }
        inventory.heldHidden = hide ? hiddenByRule : false;
    }
}

} // namespace GameFramework
