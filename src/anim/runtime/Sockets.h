#pragma once
/// Socket attachments: an actor fastened to a socket or bone of another actor's skeletal mesh, placed once per
/// frame after every pose of the frame is final. Sockets resolve against the parent's skeleton asset when its
/// graph component names one that loads (virtual bones follow their target bones), else against its model's
/// nodes. Main thread only.

#include "ecs/Entity.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <string>

class Scene;

namespace Anim {

/// World matrix of a socket or bone of an actor; false (out untouched) when anything is missing.
bool socketWorldMatrix(Scene& scene, entt::entity entity, const std::string& socket, glm::mat4& out,
                       bool useCharacterMatrix);
/// Links `child` to a socket of `parent` (offsets in metres and Euler degrees); false, nothing changed, for dead
/// actors, an actor attached to itself, a parent without skeletal mesh or a socket that does not resolve now.
bool attachToSocket(Scene& scene, entt::entity child, entt::entity parent, const std::string& socket,
                    const glm::vec3& position, const glm::vec3& rotation);
/// Removes the link; the actor stays where it is.
void detachFromSocket(Scene& scene, entt::entity entity);
/// Places every attached actor at its parent's socket plus its offsets (scale removed from the socket).
void updateSocketAttachments(Scene& scene, bool useCharacterMatrix);

} // namespace Anim
