#pragma once
/// The inventory operations of a played level: counting, weighing, giving, taking and selecting the items an
/// actor carries (`InventoryComponent`). Items of the kinds "ammo" and "resource" live in the inventory's pool,
/// every other kind in its numbered slots, at most an item's stack size per slot.
///
/// Contents change only where the runtime has authority; every operation does nothing (a zero, false or null
/// result) while the runtime has no scene, for an actor that is not live, or without an inventory. A slot list
/// never grows beyond `kMaxInventorySlots` entries, and counts never pass `kMaxItemCount`.
///
/// Main thread, inside the world's frame, the script API and the network layer.

#include "ecs/Entity.h"

#include <cstdint>
#include <string>

struct InventoryComponent;

namespace GameFramework {

class Runtime;

/// The most entries a slot list holds, whatever its "slots" asks for.
constexpr std::int32_t kMaxInventorySlots = 4096;
/// The largest count of a slot or pool entry; additions saturate there.
constexpr std::int32_t kMaxItemCount = 2147483647;

/// Pads the list with empty slots up to `slots` (at most `kMaxInventorySlots`), trims trailing empty ones beyond
/// it (occupied ones stay), and clamps `active` into the list; the clamped active slot.
std::int32_t fitSlots(InventoryComponent& inventory);
/// Ends any item use and reload and clears the held weapon's cooldown, spread and recoil count.
void resetItemUse(InventoryComponent& inventory);
/// True when the slot holds an item id and at least one of it.
bool isOccupied(const std::string& item, std::int32_t count);

/// The actor's inventory, or null when the actor is not live or has none.
InventoryComponent* inventoryOf(Runtime& runtime, entt::entity actor);
/// The pool's count of the id plus every slot's count of it (exact id); 0 without an inventory.
std::int32_t itemCount(Runtime& runtime, entt::entity actor, const std::string& item);
/// Count times item weight over slots and pool; items without a definition weigh nothing.
double totalWeight(Runtime& runtime, entt::entity actor);
/// Gives up to `count` of the item (an inventory is made when the actor has none); how many were added. Slots
/// filled by this call take `ammo` (-1: a full magazine). Sends "item_added" when anything was added.
std::int32_t addItem(Runtime& runtime, entt::entity actor, const std::string& item, std::int32_t count,
                     std::int32_t ammo = -1);
/// Takes up to `count` of the item, the pool first, then the slots from the last; how many were removed. Sends
/// "item_removed" when anything was removed.
std::int32_t removeItem(Runtime& runtime, entt::entity actor, const std::string& item, std::int32_t count);
/// Makes `slot` the active one (ending any use, reload and aim of the old one, and holding fire for 0.2 s);
/// sends "equipped" when the selection changed. False for a slot outside the inventory; true when it already was
/// active. On a client only the world's player may select, and the selection is applied locally.
bool selectSlot(Runtime& runtime, entt::entity actor, std::int32_t slot);

} // namespace GameFramework
