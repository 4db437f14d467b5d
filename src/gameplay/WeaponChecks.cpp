// The refusals of a shot, in order: a dead shooter, no weapon in hand, a seat in a vehicle or on a carrier, a
// reload under way, an item use under way, then (outside a server replay) a held trigger on a semi-automatic
// weapon and the cooldown, and last an empty magazine.

#include "gameplay/WeaponChecks.h"

#include "gameplay/GameFramework.h"
#include "gameplay/Inventory.h"
#include "scene/Scene.h"
#include "scene/gameplay/ItemComponents.h"
#include "scene/gameplay/data/Definitions.h"

#include <algorithm>

namespace GameFramework {

namespace {

/// The definition of the weapon in the active slot, or null.
const ItemDef* activeWeapon(InventoryComponent& inventory, InventoryItem*& slot) {
    if (inventory.active < 0 || std::size_t(inventory.active) >= inventory.items.size()) {
        return nullptr;
    }
    slot = &inventory.items[std::size_t(inventory.active)];
    if (!isOccupied(slot->item, slot->count)) {
        return nullptr;
    }
    const ItemDef* item = findItem(slot->item);
    return item != nullptr && item->kind == "weapon" ? item : nullptr;
}

} // namespace

std::string fireRefusal(Runtime& runtime, entt::entity actor, bool triggerHeld, bool serverReplay) {
    if (runtime.scene() == nullptr || !runtime.isLive(actor)) {
        return "dead";
    }
    InventoryComponent* inventory = inventoryOf(runtime, actor);
    InventoryItem* slot = nullptr;
    const ItemDef* weapon = inventory != nullptr ? activeWeapon(*inventory, slot) : nullptr;
    if (weapon == nullptr) {
        return "no weapon";
    }
    if (runtime.vehicleOf(actor) != entt::null || runtime.carrierOf(actor) != entt::null) {
        return "driving";
    }
    if (inventory->reloadLeft > 0.0f) {
        const bool loaded = slot->ammo == -1 || slot->ammo >= 1;
        if (!weapon->weapon.reload_per_round || !loaded || triggerHeld) {
            return "reloading";
        }
        inventory->reloadLeft = -1.0f; // a fresh press interrupts a round-by-round reload
    }
    if (inventory->useLeft >= 0.0f) {
        return "busy";
    }
    if (!serverReplay) {
        if (!weapon->weapon.automatic && triggerHeld) {
            return "semi";
        }
        if (inventory->fireCooldown > 0.0f) {
            return "cooldown";
        }
    }
    if (slot->ammo == -1) {
        slot->ammo = std::max(weapon->weapon.magazine, 1);
    }
    return slot->ammo <= 0 ? "empty" : "";
}

} // namespace GameFramework
