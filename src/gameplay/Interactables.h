#pragma once
/// Interaction points and openable boxes. An interaction point is an actor with an `InteractableComponent` that the
/// player uses with the "interact" action: `tick` finds the nearest enabled point in reach of a search point and
/// runs a hold timer on it. An openable box is an instance of an instanced mesh whose actor also has an
/// `OpenableComponent`: opening it cuts the model into a body and a lid (two new actors, "OpenedBox" and
/// "OpenedLid"), hides the instance, and swings the lid about its hinge each frame; a box that swung shut is whole
/// again.
///
/// The world keeps its player's `HoldProgress`, the frame's `Focus` and its `OpenableList`. Game code may keep
/// further hold timers of its own with any 64-bit target id. Main thread, inside the world's frame and the script
/// calls it makes.

#include "ecs/Entity.h"
#include "scene/GameplayComponents.h"
#include "scene/MeshComponents.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

class Scene;

namespace Interactables {

/// The state of one hold-to-interact timer.
struct HoldProgress {
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};

    std::uint64_t target = kNone; ///< the id being held on; all bits set: none
    float elapsed = 0.0f; ///< seconds held on this target so far
    float holdSeconds = 0.0f; ///< the hold time last given for this target
    bool fired = false; ///< fired for this target and press

    /// One frame of the timer: `pressed` the action went down in this frame, `held` it is down. True exactly in the
    /// call in which the interaction fires; a hold of 0 or less fires only on a press.
    bool update(std::uint64_t target, bool pressed, bool held, float holdSeconds, float dt);
    /// min(1, elapsed / holdSeconds) for a hold above 0, else 0.
    float progress() const;
};

/// The result of one search.
struct Focus {
    entt::entity entity = entt::null; ///< the chosen point; null when none is in reach
    std::string prompt; ///< a copy of its prompt
    float holdSeconds = 0.0f;
    float progress = 0.0f; ///< 0..1
    bool fired = false; ///< only in the frame in which the interaction fires
};

/// Chooses the nearest enabled point whose reach holds `point` (the first visited of equally near ones) and runs
/// the hold timer on it; a point with `once` disables itself when it fires.
Focus tick(Scene& scene, HoldProgress& hold, const glm::vec3& point, bool pressed, bool held, float dt);

/// One opened instance of a box.
struct OpenableState {
    entt::entity box = entt::null; ///< the actor with the instanced mesh
    entt::entity body = entt::null; ///< "OpenedBox"
    entt::entity lid = entt::null; ///< "OpenedLid"
    std::int32_t instance = 0;
    glm::vec3 savedScale{1.0f}; ///< the instance's scale before it was hidden
    OpenableComponent openable; ///< copied when opened
    float progress = 0.0f; ///< 0 shut .. 1 open
    bool open = true; ///< the target state
};

/// The opened instances of a world, in the order they were first opened; one record per (box, instance).
using OpenableList = std::vector<OpenableState>;

/// Sets the target state of an opened instance, or opens an instance for the first time. False when nothing was
/// done: no such box or instance, a model that does not cut into body and lid, or a close of a shut instance.
bool setOpen(OpenableList& list, Scene& scene, entt::entity box, std::int32_t instance, bool open);
/// Swings every lid by one frame; removes the records whose pieces are gone or whose box swung shut.
void tickOpenables(OpenableList& list, Scene& scene, float dt);
/// True when the instance has a record whose target state is open.
bool isOpen(const OpenableList& list, entt::entity box, std::int32_t instance);
/// Shows every opened instance again at once, destroys the pieces and empties the list.
void resetOpenables(OpenableList& list, Scene& scene);
/// The lid's instance: `base` turned by `angle` degrees about the line through `hinge` along `hingeAxis`, both in
/// the model's own unscaled coordinates (a mirrored instance turns about the negated axis).
MeshInstance hingeTransform(const MeshInstance& base, const glm::vec3& hinge, const glm::vec3& hingeAxis,
                            float angle);

} // namespace Interactables
