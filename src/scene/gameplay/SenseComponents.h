#pragma once
/// The senses of an AI actor (`PerceptionComponent`, entity key "perception") and a marked cover spot
/// (`CoverPointComponent`, "coverPoint"). The navigation link is with the movement records
/// (MovementComponents.h).
///
/// Plain values in the scene's registry: stored settings first, then the run-time state that the perception and
/// the bots keep and no file holds. Used by the thread that owns the scene. Metres, degrees and seconds.

#include "ecs/Entity.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

/// One actor that a perception knows of.
struct PerceivedActor {
    enum : std::uint8_t { Sight = 1, Hearing = 2, Damage = 4 };
    entt::entity actor = entt::null;
    glm::vec3 lastPoint{0.0f}; ///< where it was last sensed
    float sinceSensed = 0.0f; ///< seconds since it was last sensed
    std::uint8_t senses = 0; ///< the senses that perceive it now (bits above)
};

struct PerceptionComponent {
    bool enabled = true;
    float sightRadius = 30.0f;
    float loseSightRadius = 36.0f; ///< a seen target farther than this is lost
    float fieldOfView = 120.0f; ///< degrees
    float eyeHeight = 1.6f; ///< above the actor's position
    float hearingRange = 25.0f;
    bool senseDamage = true;
    float memorySeconds = 8.0f; ///< how long a lost target is remembered
    std::string targetTag; ///< gameplay tag of the actors that count as targets
    float interval = 0.15f; ///< seconds between two updates

    // Run-time state.
    std::vector<PerceivedActor> perceived;
    entt::entity target = entt::null; ///< the chosen target
    float updateTimer = 0.0f; ///< seconds since the last update
};

struct CoverPointComponent {
    bool enabled = true;

    // Run-time state.
    entt::entity occupant = entt::null; ///< the bot that holds it
};
