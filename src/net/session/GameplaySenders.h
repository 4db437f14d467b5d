#pragma once
/// The gameplay replication senders: a client's requests to the server, the server's notices and refusals, the
/// reach check, spawn announcements and joins, and physics authority. Each sender takes the game world (its driver
/// and scene) and does nothing, returning false, outside its side of the session: client requests need a connected
/// client, server notices a server and a subject whose uid is known on both sides. Main thread.

#include "ecs/Entity.h"

#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

class GameWorld;
class Scene;

namespace GameNet {

struct Driver;
struct ReplicationState;

/// Named as the game world's `GameNet` calls; those reach these through the hook table.
namespace Gameplay {

// ---- client requests ----------------------------------------------------------------------------------------------

bool sendActivateAbility(GameWorld& world, entt::entity actor, const std::string& ability, entt::entity target,
                         std::uint16_t key);
bool sendCancelAbility(GameWorld& world, entt::entity actor, const std::string& ability);
bool sendReleaseAbility(GameWorld& world, entt::entity actor, const std::string& ability, float heldSeconds);
/// The spread seed of the actor's next shot.
std::uint32_t shotSeed(GameWorld& world, entt::entity actor);
bool sendShot(GameWorld& world, entt::entity shooter, const glm::vec3& origin, const glm::vec3& direction,
              bool triggerHeld, std::uint32_t seed, float spread);
/// `ItemActionCode` 1..6; a reload stores `reloadRequestTime`.
bool sendItemRequest(GameWorld& world, std::uint8_t action, std::int64_t slot, std::int64_t count);
/// Only for a target whose uid is shared.
bool sendInteract(GameWorld& world, entt::entity target);
/// The material index is clamped to 0..255.
bool sendBuild(GameWorld& world, const std::string& piece, int material, const glm::vec3& position, float yaw);
bool sendEditPiece(GameWorld& world, entt::entity piece, std::uint32_t editMask);
bool sendSeatRequest(GameWorld& world, entt::entity vehicle, std::int64_t seat);
bool sendLeaveCarrier(GameWorld& world);

// ---- server notices and refusals ----------------------------------------------------------------------------------

bool sendDamage(GameWorld& world, entt::entity victim, entt::entity instigator, float amount, const std::string& type,
                float valueAfter, const glm::vec3& hitPoint, bool headshot, bool lethal);
bool sendDeath(GameWorld& world, entt::entity victim, entt::entity killer, const glm::vec3& direction);
bool sendRevive(GameWorld& world, entt::entity actor);
bool sendPieceDestroyed(GameWorld& world, entt::entity piece);
bool sendJointBroken(GameWorld& world, entt::entity actor);
/// Unreliable, to every player but the shooter's owner (every joined peer when it has none).
bool sendFireEffects(GameWorld& world, entt::entity shooter, const std::string& weapon, const glm::vec3& muzzle,
                     const glm::vec3& end, bool projectile, const glm::vec3& launchVelocity);
void refuseShot(ReplicationState& record, std::uint64_t shotId, Driver& d, std::uint32_t peer, const std::string& reason);
void refuseRequest(Driver& d, std::uint32_t peer, const std::string& request, const std::string& reason);
/// The straight distance of pawn and target is at most reach plus the target's own allowance (an interactable's
/// reach, a vehicle's half size, half a piece's scale).
bool withinReach(Scene& scene, entt::entity pawn, entt::entity target, float reach);

// ---- spawns, joins and physics authority --------------------------------------------------------------------------

/// Server: gives a just-made pickup, build piece or bot a shared uid and announces it to every joined peer.
bool replicateSpawn(GameWorld& world, entt::entity actor);
/// Server: a joining peer gets every announced actor, every removed level actor and every body owner.
void peerJoined(Driver& d, Scene& scene, std::uint32_t peer);
/// Server: a departed peer's record goes and its bodies return to the server.
void peerLeft(Driver& d, Scene& scene, GameWorld& world, std::uint32_t peer);
/// Client, once joined: the run-time pickups, pieces and bots this game made by itself go (the server's announced
/// ones replace them), riders leave, the level's pickups show again; the number destroyed.
std::size_t clientJoined(Driver& d, Scene& scene, GameWorld& world);
/// Server: the peer (0 the server) that simulates the actor's body; false off a server or for an actor without uid.
bool setPhysicsOwner(Driver& d, Scene& scene, entt::entity actor, std::uint32_t peer);

} // namespace Gameplay

/// Fills the gameplay entries of the game world's `GameNet` hook table.
void installGameplayHooks();

} // namespace GameNet
