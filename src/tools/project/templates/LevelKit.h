#pragma once
/// The level building kit: the few calls from which the template levels are
/// put together (the environment, coloured built-in meshes, a floor with
/// walls). Sizes are metres; for the built-in meshes the scale is the size.
/// Every call works on the scene it is given, on that scene's thread.

#include "ecs/Registry.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <string>

class Scene;

namespace LevelKit {

/// The kit's named colours (linear RGBA).
inline constexpr glm::vec4 kGrey{0.56f, 0.57f, 0.59f, 1.0f};
inline constexpr glm::vec4 kFloorGrey{0.3f, 0.3f, 0.31f, 1.0f};
inline constexpr glm::vec4 kBlue{0.2f, 0.38f, 0.75f, 1.0f};
inline constexpr glm::vec4 kOrange{0.85f, 0.45f, 0.12f, 1.0f};
inline constexpr glm::vec4 kBrown{0.55f, 0.36f, 0.18f, 1.0f};
inline constexpr glm::vec4 kRed{0.75f, 0.12f, 0.1f, 1.0f};

/// Makes the environment actors the scene lacks and sets every sun to
/// elevation 44 and azimuth 135 degrees.
void prepareEnvironment(Scene& scene);
/// An actor with a built-in static mesh, sized by `scale`.
entt::entity addMeshActor(Scene& scene, const std::string& name, const std::string& mesh, const glm::vec3& position,
                          const glm::vec3& scale, const glm::vec4& colour, float roughness, bool worldGrid);
/// addMeshActor with the "Cube" mesh.
entt::entity addCube(Scene& scene, const std::string& name, const glm::vec3& position, const glm::vec3& scale,
                     const glm::vec4& colour, float roughness, bool worldGrid);
/// A floor 2·halfSize square ("Floor", casting no shadow) and, when
/// `wallHeight` > 0, four walls around it (north and south 2 m longer).
void addFloorAndWalls(Scene& scene, float halfSize, float wallHeight);
/// A grey slab rising exactly 1 m over the run from depth z1 to depth z2 at x.
void addRamp(Scene& scene, const std::string& name, float x, float z1, float z2);
/// Six grey steps at x = -3 climbing north, named prefix + "_0" .. "_5".
void addStairs(Scene& scene, const std::string& prefix);
/// A pyramid of loose physics crates, `rows` at the bottom, centred on
/// `origin`, named prefix + "_" + k from 0 (bottom row first).
void addCrateStack(Scene& scene, const std::string& prefix, const glm::vec3& origin, int rows, float size);
/// The player character facing yaw 180: view 0 third person, 1 first
/// person, 2 top-down.
entt::entity addCharacter(Scene& scene, const glm::vec3& position, int view);

// ---- gameplay actors ------------------------------------------------------------

/// A glowing item box without collision floating 0.5 m above `position`,
/// named "Pickup_" + item, respawning after 30 seconds.
void addPickup(Scene& scene, const std::string& item, int count, const glm::vec3& position, const glm::vec3& size,
               const glm::vec4& colour);
/// A brown chest standing on `position` that rolls the "Chest" loot table.
void addChest(Scene& scene, const std::string& name, const glm::vec3& position, float yaw);
/// A red car body on the ground at (x, z) with a driver's and three passenger seats.
void addVehicle(Scene& scene, const std::string& name, const glm::vec3& position, float yaw);
/// A free cover point.
void addCoverPoint(Scene& scene, const std::string& name, const glm::vec3& position);
/// An AI fighter: wandering, 100 health on team 2, the weapon and two
/// bandages, 90 rounds of `ammunition`, perception and the combat tree.
void addCombatBot(Scene& scene, const std::string& name, const glm::vec3& position, float yaw,
                  const std::string& weapon, const std::string& ammunition);

/// Numbers loot spawners "LootSpawner_1", "_2", ... in the order they are made.
class LootSpawnerMaker {
public:
    explicit LootSpawnerMaker(Scene& scene) : scene_(scene) {}
    void add(const glm::vec3& position);

private:
    Scene& scene_;
    int32_t number_ = 0;
};

/// One-room houses (8 × 8 m, 3 m walls, a door, a flat roof) with a chest
/// and a loot spawner, turned by their yaw in degrees.
class HouseMaker {
public:
    HouseMaker(Scene& scene, const glm::vec4& roof, LootSpawnerMaker& spawners)
        : scene_(scene), roof_(roof), spawners_(spawners) {}
    void add(const std::string& name, const glm::vec3& position, float yaw);

private:
    Scene& scene_;
    glm::vec4 roof_;
    LootSpawnerMaker& spawners_;
};

/// 6 m towers on the ground with a ladder up their south face and loot on top.
class TowerMaker {
public:
    TowerMaker(Scene& scene, const glm::vec4& tower, const glm::vec4& rung, LootSpawnerMaker& spawners)
        : scene_(scene), tower_(tower), rung_(rung), spawners_(spawners) {}
    void add(const std::string& name, const glm::vec3& position);

private:
    Scene& scene_;
    glm::vec4 tower_;
    glm::vec4 rung_;
    LootSpawnerMaker& spawners_;
};

} // namespace LevelKit
