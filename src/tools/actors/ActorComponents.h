#pragma once
/// The editor state that the actor tools keep on actors: the plain attachment to a parent actor, the editor group,
/// the movement lock and the editor layers. Plain values in the scene's registry, read and written by the thread
/// that owns the scene. The entity object keys ("attach", "group", "lockMovement", "editorLayers") are written and
/// read by `ActorTools::writeEditorFields` and `ActorTools::readEditorFields`.

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

/// An actor that follows another actor (its parent) at a fixed offset in the parent's space.
struct AttachComponent {
    std::uint64_t parent = 0; ///< uid of the parent actor; 0 means no parent
    glm::vec3 position{0.0f}; ///< offset position in the parent's space, metres
    glm::vec3 rotation{0.0f}; ///< offset rotation, Euler angles in degrees (x pitch, y yaw, z roll)
    glm::vec3 scale{1.0f}; ///< offset scale
    // The child's placement as the attachment last stored it; never written to files.
    bool hasLast = false;
    glm::vec3 lastPosition{0.0f};
    glm::vec3 lastRotation{0.0f}; ///< degrees
    glm::vec3 lastScale{1.0f};
};

/// The editor group of an actor: actors with the same id form one group.
struct GroupComponent {
    std::uint64_t id = 0; ///< 0 is written as no group
    bool locked = true; ///< a locked group is selected as a whole
};

/// The actor's movement lock (entity JSON key "lockMovement").
struct MovementLockComponent {
    bool locked = true;
};

/// The editor layers an actor is filed under (entity JSON key "editorLayers"), in the order they were added.
struct LayersComponent {
    std::vector<std::string> names;
};
