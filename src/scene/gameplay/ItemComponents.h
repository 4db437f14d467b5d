#pragma once
/// The item components of actors: a first-person model held before the camera (`ViewModelComponent`, entity key
/// "viewModel"), the items an actor carries (`InventoryComponent`, "inventory") and an item lying in the world
/// (`PickupComponent`, "pickup").
///
/// Plain values in the scene's registry: stored settings first, then the run-time state that the gameplay
/// systems keep and no file holds. The gameplay data library reads, writes and copies them. Used by the thread
/// that owns the scene. Metres and seconds.

#include "ecs/Entity.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ViewModelComponent {
    glm::vec3 offset{0.16f, -0.18f, 0.32f}; ///< placement relative to the camera
    glm::vec3 rotation{0.0f}; ///< degrees
    bool pullBack = true; ///< pulled back when a wall is nearer than `reach`
    float reach = 0.55f;
    bool firstPersonOnly = true;

    // Run-time state, kept by the game world's placement.
    float pulled = 0.0f; ///< how far the model is pulled back now
    bool placed = false; ///< placed at least once since play began
    bool hidden = false; ///< the placement hid the model (third person)
};

/// One entry of an inventory's slot list. The defaults are those an item object of a level file reads with.
struct InventoryItem {
    std::string item; ///< item definition id; empty: an empty slot
    std::int32_t count = 0;
    std::int32_t ammo = -1; ///< rounds held with the item; -1: the item's default
};

struct InventoryComponent {
    std::int32_t slots = 5; ///< never below 0 after reading
    float maxWeight = 0.0f; ///< 0: no limit
    std::vector<InventoryItem> items; ///< the slot list, in order
    std::map<std::string, std::int32_t> pool; ///< counts per id, kept beside the slots (ammunition, resources)
    std::int32_t active = 0; ///< index of the selected entry
    std::string socket = "hand_r"; ///< socket of the held model
    bool autoPickup = true;
    float pickupRadius = 1.4f;
    bool dropOnDeath = false;

    // Run-time state, kept by the gameplay systems.
    entt::entity heldActor = entt::null; ///< the model actor of the held item
    std::string heldItem; ///< the id that model shows
    float useLeft = -1.0f; ///< seconds left of an item use under way; -1: none
    float reloadLeft = -1.0f; ///< seconds left of a reload under way; -1: none
    std::string usingItem; ///< the id being used
    float fireCooldown = 0.0f; ///< seconds until the held weapon may fire again
    float spread = 0.0f; ///< current extra spread of the held weapon
    std::int32_t shotsInBurst = 0; ///< shots since the trigger was pressed (index into the recoil pattern)
    bool heldHidden = false; ///< the held-item placement hides the model
};

struct PickupComponent {
    std::string item; ///< item definition id
    std::int32_t count = 1;
    std::int32_t ammo = -1; ///< rounds that come with the item; -1: the item's default
    bool requireUse = false; ///< taken only with the use action
    float respawn = 0.0f; ///< seconds until it comes back after being taken; 0: never
    bool spin = true;

    // Run-time state, kept by the gameplay systems.
    bool taken = false; ///< hidden, waiting to respawn
    float respawnTimer = 0.0f;
    float spinTime = 0.0f;
    std::int32_t restoreCount = 0; ///< the count it comes back with
    bool restRecorded = false; ///< `restPosition` holds the place it lay at when play began
    glm::vec3 restPosition{0.0f};
};
