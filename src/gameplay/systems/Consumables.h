#pragma once
/// Consumables: inventory items of kind "consumable" whose use applies their "use_effect" to the user (at
/// "use_magnitude" as level) and costs one item, at once or after "use_seconds" during which the user is busy.
/// A timed use is cancelled by switching slots, dropping the item, losing it or dying; completing it re-checks
/// that the same item is still in the active slot. Uses run where the runtime has authority; the world's player on
/// a network client sends a request to the server instead.
///
/// Main thread, inside the world's frame, the script API and the network layer.

#include "ecs/Entity.h"

#include <cstdint>

namespace GameFramework {

class Runtime;

/// The action number of an item request that uses an item.
constexpr std::uint8_t kItemRequestUse = 3;

/// Uses the consumable of `slot` (negative: the active slot), selecting that slot first. True when the use began,
/// completed, was already under way, or (on a client) the request was sent.
bool useItem(Runtime& runtime, entt::entity actor, std::int32_t slot);
/// Advances every timed use by `dt` seconds and completes those that run out.
void tickItemUses(Runtime& runtime, float dt);

} // namespace GameFramework
