// Consumables: the use of an item of kind "consumable", instant or timed. A timed use lives in the inventory's
// `useLeft` (-1 idle) and `usingItem`; the frame step counts it down and completes it only when the same item
// still sits in the active slot of a live actor, so a switch, a drop or a death cancels it without an event.

#include "gameplay/systems/Consumables.h"

#include "gameplay/GameFramework.h"
#include "gameplay/GameNet.h"
#include "gameplay/GameWorld.h"
#include "gameplay/Inventory.h"
#include "scene/Scene.h"
#include "scene/gameplay/ItemComponents.h"
#include "scene/gameplay/data/Definitions.h"
#include "scene/gameplay/data/Items.h"

#include <vector>

namespace GameFramework {
namespace {

/// The consumable definition of the item in the active slot, or null.
const ItemDef* activeConsumable(const InventoryComponent& inventory) {
    if (inventory.active < 0 || inventory.active >= static_cast<std::int32_t>(inventory.items.size())) {
        return nullptr;
    }
    const InventoryItem& slot = inventory.items[static_cast<std::size_t>(inventory.active)];
    if (!isOccupied(slot.item, slot.count)) {
        return nullptr;
    }
    const ItemDef* item = findItem(slot.item);
    return item != nullptr && item->kind == "consumable" ? item : nullptr;
}

/// Applies the item's effect to its user, takes one item and tells the user.
void completeUse(Runtime& runtime, entt::entity actor, const ItemDef& item) {
    const std::string id = item.id;
    runtime.applyEffect(actor, item.use_effect, item.use_magnitude, actor);
    removeItem(runtime, actor, id, 1);
    runtime.emit(actor, "on_used", "used", {textValue(id)});
}

} // namespace

bool useItem(Runtime& runtime, entt::entity actor, std::int32_t slot) {
    if (runtime.scene() == nullptr || !runtime.isLive(actor) || inventoryOf(runtime, actor) == nullptr) {
        return false;
    }
    if (!runtime.hasAuthority()) {
        if (!runtime.isPlayer(actor) || runtime.world() == nullptr) {
            return false;
        }
        return GameNet::sendItemRequest(*runtime.world(), kItemRequestUse, slot, -1);
    }
    InventoryComponent* inventory = inventoryOf(runtime, actor);
    if (slot < 0) {
        if (inventory->active < 0) {
            return false;
        }
    } else if (slot != inventory->active) {
        if (!selectSlot(runtime, actor, slot)) {
            return false;
        }
        inventory = inventoryOf(runtime, actor); // a handler may have changed the actor
        if (inventory == nullptr) {
            return false;
        }
    }
    const ItemDef* item = activeConsumable(*inventory);
    if (item == nullptr) {
        return false;
    }
    if (inventory->useLeft >= 0.0f) {
        return true;
    }
    if (item->use_seconds > 0.0f) {
        inventory->useLeft = item->use_seconds;
        inventory->usingItem = item->id;
        runtime.emit(actor, "on_use_started", "use_started", {textValue(item->id), numberValue(item->use_seconds)});
        return true;
    }
    completeUse(runtime, actor, *item);
    return true;
}

void tickItemUses(Runtime& runtime, float dt) {
    Scene* scene = runtime.scene();
    if (scene == nullptr) {
        return;
    }
    std::vector<entt::entity> users;
    for (const entt::entity actor : scene->registry.view<InventoryComponent>()) {
        if (scene->registry.get<InventoryComponent>(actor).useLeft >= 0.0f) {
            users.push_back(actor);
        }
    }
    const bool client = runtime.world() != nullptr && GameNet::isClientSide(*runtime.world());
    for (const entt::entity actor : users) {
        auto* inventory = scene->registry.valid(actor) ? scene->registry.try_get<InventoryComponent>(actor) : nullptr;
        if (inventory == nullptr || inventory->useLeft < 0.0f) {
            continue;
        }
        if (inventory->useLeft - dt >= 0.0f) {
            inventory->useLeft -= dt;
            continue;
        }
        const std::string used = inventory->usingItem;
        inventory->useLeft = -1.0f;
        inventory->usingItem.clear();
        const ItemDef* item = activeConsumable(*inventory);
        if (item != nullptr && item->id == used && runtime.isLive(actor) && !client) {
            completeUse(runtime, actor, *item);
        }
    }
}

} // namespace GameFramework
