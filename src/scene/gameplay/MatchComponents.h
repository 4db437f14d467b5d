#pragma once
/// The components of the match world: a build area with its grid and per-material settings
/// (`BuildAreaComponent`, entity key "buildArea"), one built piece (`BuildPieceComponent`, "buildPiece"), the
/// shrinking safe zone (`SafeZoneComponent`, "safeZone"), a chest that throws out loot
/// (`LootContainerComponent`, "lootContainer") and a spot that spawns loot by chance (`LootSpawnerComponent`,
/// "lootSpawner").
///
/// Plain values in the scene's registry: stored settings first, then the run-time state that the gameplay
/// systems keep and no file holds. Used by the thread that owns the scene. Metres and seconds.

#include "ecs/Entity.h"

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct BuildAreaComponent {
    glm::vec3 size{60.0f, 30.0f, 60.0f}; ///< extent of the area
    float cellSize = 4.0f; ///< at least 0.5 after reading
    float storeyHeight = 3.0f; ///< at least 0.5 after reading
    // One value per build material, in the order of `resource`.
    std::array<float, 3> health{150.0f, 300.0f, 450.0f};
    std::array<float, 3> buildSeconds{3.0f, 6.0f, 9.0f};
    std::array<std::int32_t, 3> cost{10, 10, 10};
    std::array<std::string, 3> resource{"Wood", "Stone", "Metal"};
    bool free = false; ///< building costs nothing
};

struct BuildPieceComponent {
    std::string piece = "Wall"; ///< build piece definition name
    std::uint8_t material = 0; ///< build material number
    glm::ivec3 cell{0}; ///< grid cell
    std::uint8_t direction = 0; ///< facing
    float health = 0.0f;
    float maxHealth = 0.0f;
    float built = 1.0f; ///< build progress, 0..1
    std::uint32_t editMask = 0; ///< one bit per edit cell; a set bit takes the cell out
    std::uint8_t team = 0;
    std::uint64_t area = 0; ///< uid of the build area actor

    // Run-time state.
    bool inGrid = false; ///< entered into its area's grid
};

/// One phase of a safe zone. The defaults are those a phase object of a level file reads with.
struct SafeZonePhase {
    float wait = 30.0f; ///< seconds before the shrink
    float shrink = 30.0f; ///< seconds the shrink takes
    float radius = 50.0f; ///< radius at the end of the shrink
    float damage = 1.0f; ///< damage per tick outside the zone
};

struct SafeZoneComponent {
    std::vector<SafeZonePhase> phases;
    float startRadius = 150.0f; ///< radius before the first phase
    bool autoStart = true;
    bool randomCentre = true;
    std::uint32_t seed = 0; ///< seed of the centre choice
    float damageInterval = 1.0f; ///< at least 0.05 after reading
    std::string damageType = "Zone";

    // Run-time state.
    std::int32_t phase = -1; ///< index of the running phase; -1 before the first
    std::uint8_t phaseState = 0; ///< 0 not started, 1 waiting, 2 shrinking, 3 done
    float phaseTimer = 0.0f; ///< seconds left in the current state
    glm::vec3 centre{0.0f}; ///< centre now
    glm::vec3 shrinkFrom{0.0f}; ///< centre at the start of the shrink
    glm::vec3 shrinkTo{0.0f}; ///< centre at its end
    float radius = 150.0f; ///< radius now
    float shrinkStartRadius = 150.0f;
    float targetRadius = 150.0f;
    float damageTime = 0.0f; ///< seconds gathered towards the next damage tick
    std::uint32_t randomState = 1; ///< the word the centre choice draws from; never 0 once started
};

struct LootContainerComponent {
    std::string table; ///< loot table id
    std::int32_t rolls = 0; ///< 0: the table's own number
    float throwDistance = 1.4f;
    bool opened = false;
};

struct LootSpawnerComponent {
    std::string table; ///< loot table id
    float chance = 1.0f; ///< chance of spawning, 0..1
    float respawn = 0.0f; ///< seconds; 0: never again

    // Run-time state.
    std::int32_t pending = -1; ///< index of the stack still to spawn; -1: none
    float respawnTimer = 0.0f;
    std::vector<entt::entity> spawned; ///< the pickups it spawned
};
