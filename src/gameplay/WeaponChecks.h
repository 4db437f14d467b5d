#pragma once
/// Whether an actor's held weapon may fire now: the refusals a shot meets before it leaves the weapon, in their
/// fixed order, as the words shots report ("dead", "no weapon", "driving", "reloading", "busy", "semi",
/// "cooldown", "empty").
///
/// Main thread, inside the world's frame.

#include "ecs/Entity.h"

#include <string>

namespace GameFramework {

class Runtime;

/// The refusal word for a shot of the actor's active weapon, empty when it may fire. Changes only what the checks
/// themselves settle: a round-by-round reload with rounds loaded is interrupted by a fresh trigger press, and a
/// magazine never filled (-1) gets the weapon's magazine size. With `serverReplay` (a client's shot checked again
/// on the server) "semi" and "cooldown" do not apply. The caller starts a reload after "empty".
std::string fireRefusal(Runtime& runtime, entt::entity actor, bool triggerHeld, bool serverReplay);

} // namespace GameFramework
