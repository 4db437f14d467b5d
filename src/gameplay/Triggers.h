#pragma once
/// Trigger volumes: actors with a `TriggerComponent` (a box or a sphere placed and scaled by the actor's transform)
/// that notice characters and moving bodies coming in and going out. `tick` tests every trigger against the actors
/// that can be inside one, keeps each trigger's occupants, and returns the frame's enter and exit events; a fast
/// mover that crossed a trigger between two frames gets an enter and an exit in the same frame. The same set of
/// actors answers the sphere query of scripts.
///
/// Main thread, inside the world's frame; the scene is read and the triggers' occupants written.

#include "ecs/Entity.h"

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <string>
#include <vector>

class Scene;
struct TriggerComponent;

namespace Triggers {

/// An actor entering or leaving a trigger.
struct Event {
    entt::entity trigger = entt::null;
    entt::entity other = entt::null;
    bool entered = false;
};

/// The shape of an actor that can be inside triggers.
struct Candidate {
    enum : int { Point = 0, Capsule = 1, Box = 2 };

    entt::entity entity = entt::null;
    glm::vec3 reference{0.0f}; ///< the position, 0.9 m higher for a character
    int kind = Point;
    glm::vec3 a{0.0f}; ///< the point, or the capsule segment's lower end
    glm::vec3 b{0.0f}; ///< the capsule segment's upper end
    float radius = 0.0f; ///< of the capsule
    glm::vec3 centre{0.0f}; ///< of the box
    glm::vec3 half{0.0f}; ///< the box's half extents
    glm::mat3 axes{1.0f}; ///< the box's local axes (columns)
    bool tracked = false; ///< its centre is remembered for the swept test
};

/// This frame's enter and exit events of the scene's triggers; updates their occupants.
std::vector<Event> tick(Scene& scene);
/// Appends the actors that can be inside triggers: characters, simulated bodies, and with `withTagged` the
/// tagged others.
void overlaps(Scene& scene, std::vector<Candidate>& candidates, bool withTagged);
/// The shape part of a candidate: a character's capsule, a static mesh's box, else the position.
Candidate candidateShape(Scene& scene, entt::entity entity);
/// Whether the point lies in the trigger placed by the world matrix.
bool containsPoint(const TriggerComponent& trigger, const glm::mat4& matrix, const glm::vec3& point);
/// The actor's own tags hold exactly this text (no hierarchy, case counts).
bool hasExactTag(Scene& scene, entt::entity entity, const std::string& tag);
/// The actors whose reference point lies within the radius, filtered as a trigger would, nearest first.
std::vector<entt::entity> overlapSphere(Scene& scene, const glm::vec3& centre, float radius, const std::string& tag);
/// The position, 0.9 m higher for a character.
glm::vec3 referencePoint(Scene& scene, entt::entity entity);

float pointSegmentDistance(const glm::vec3& point, const glm::vec3& a, const glm::vec3& b);
glm::vec3 closestPointOnBox(const glm::vec3& point, const glm::vec3& centre, const glm::mat3& axes,
                            const glm::vec3& half);
/// An oriented box.
struct Box {
    glm::vec3 centre{0.0f};
    glm::mat3 axes{1.0f};
    glm::vec3 half{0.0f};
};
float boxDistanceAlong(const glm::vec3& a, const glm::vec3& b, const Box& box, float t);
/// The least distance from the segment to the box (a 40-step ternary search).
float segmentBoxDistance(const glm::vec3& a, const glm::vec3& b, const Box& box);

} // namespace Triggers
