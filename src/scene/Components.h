#pragma once
/// The basic components every actor carries (`IdComponent`, `NameComponent`, `TransformComponent`, all three added
/// by `Scene::createEntity`) and the prefab link of actors placed from a prefab. Plain values held in the scene's
/// registry; the thread that owns the scene reads and writes them.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

/// The actor's persistent identity, stored in levels, prefabs, network messages and references. Change it through
/// the registry's replace or patch so that `Scene::findByUid` follows.
struct IdComponent {
    std::uint64_t uid = 0;
};

/// The actor's display name; names need not be unique.
struct NameComponent {
    std::string name;
};

struct TransformComponent {
    glm::vec3 position{0.0f}; ///< metres
    glm::vec3 rotation{0.0f}; ///< Euler angles in degrees: x pitch, y yaw, z roll
    glm::vec3 scale{1.0f};

    /// The model matrix translate(position) * Rz(roll) * Ry(yaw) * Rx(pitch) * scale(scale), column vectors.
    /// Allocates nothing.
    glm::mat4 matrix() const;
};

/// Marks an actor as placed by a prefab.
struct PrefabComponent {
    std::string file; ///< the prefab file the actor came from
    std::uint64_t instance = 0; ///< shared by all actors of one placing of the prefab
    glm::vec3 origin{0.0f}; ///< metres: where that placing stands
    float yaw = 0.0f; ///< degrees: turn of that placing about the vertical axis
    std::int32_t member = -1; ///< the actor's index in the prefab's list of actors; -1 for none
};
