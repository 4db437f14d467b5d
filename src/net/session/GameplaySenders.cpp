// Gameplay replication senders.
//
// A client asks; the server decides and tells. Client requests go to the
// server reliably; the acting actor is the requesting peer's pawn unless the
// request names it. Server notices name their subject by a uid that every
// machine knows (a level actor, a pawn, an announced spawn): a notice about an
// actor only the server has is not sent at all, and a second actor only the
// server knows is written as 0.
//
// A joining peer is brought up to date in a fixed order: the announced
// actors that still exist (uid order), the level actors removed so far, then
// the owners of client-driven bodies, so each body message names an actor the
// peer already has.

#include "net/session/GameplaySenders.h"

#include "core/Log.h"
#include "gameplay/GameWorld.h"
#include "net/session/GameplayMessages.h"
#include "net/session/Play.h"
#include "net/session/Replication.h"
#include "scene/Components.h"
#include "scene/GameplayComponents.h"
#include "scene/Scene.h"
#include "scene/gameplay/AbilityComponents.h"
#include "scene/gameplay/ItemComponents.h"
#include "scene/gameplay/JointComponents.h"
#include "scene/gameplay/MatchComponents.h"

#include <algorithm>
#include <cmath>

namespace GameNet {

namespace {

/// The driver of a connected client world, or null.
Driver* clientOf(GameWorld& world) {
    return world.net != nullptr && world.scene != nullptr && isConnectedClient(*world.net) ? world.net : nullptr;
}

/// The driver of a server world whose subject is shared, or null.
Driver* serverFor(GameWorld& world, entt::entity subject) {
    if (world.net == nullptr || world.scene == nullptr || world.net->mode != Mode::Server) {
        return nullptr;
    }
    return isSharedUid(replicationState(world.net), uidOf(*world.scene, subject)) ? world.net : nullptr;
}

/// The uid of a second actor, 0 when it is not shared.
std::uint64_t sharedUid(Driver& d, Scene& scene, entt::entity actor) {
    const std::uint64_t uid = uidOf(scene, actor);
    return isSharedUid(replicationState(&d), uid) ? uid : 0;
}

template <class Message> bool request(GameWorld& world, const Message& message) {
    Driver* d = clientOf(world);
    if (d == nullptr) {
        return false;
    }
    sendGameplay(*d, 1, writeGameplay(message));
    return true;
}

template <class Message> bool notice(GameWorld& world, entt::entity subject, Message message) {
    Driver* d = serverFor(world, subject);
    if (d == nullptr) {
        return false;
    }
    sendGameplay(*d, 0, writeGameplay(message));
    return true;
}

} // namespace

namespace Gameplay {

bool sendActivateAbility(GameWorld& world, entt::entity actor, const std::string& ability, entt::entity target,
                         std::uint16_t key) {
    if (clientOf(world) == nullptr) {
        return false;
    }
    ActivateAbilityRequest m;
    m.key = key;
    m.actor = uidOf(*world.scene, actor);
    m.ability = ability;
    m.target = uidOf(*world.scene, target);
    m.moveSequence = lastMoveSequence(*world.net);
    return request(world, m);
}

bool sendCancelAbility(GameWorld& world, entt::entity actor, const std::string& ability) {
    if (clientOf(world) == nullptr) {
        return false;
    }
    return request(world, CancelAbilityRequest{uidOf(*world.scene, actor), ability});
}

bool sendReleaseAbility(GameWorld& world, entt::entity actor, const std::string& ability, float heldSeconds) {
    if (clientOf(world) == nullptr) {
        return false;
    }
    return request(world, ReleaseAbilityRequest{uidOf(*world.scene, actor), ability, heldSeconds});
}

std::uint32_t shotSeed(GameWorld& world, entt::entity actor) {
    if (world.net == nullptr || world.scene == nullptr) {
        return 0;
    }
    const std::uint32_t id = replicationState(world.net).nextShotId;
    const auto uid = std::uint32_t(uidOf(*world.scene, actor));
    return (id * 0x9E3779B1u) ^ (uid * 0x9E37u) ^ 0x5BD1E995u;
}

bool sendShot(GameWorld& world, entt::entity shooter, const glm::vec3& origin, const glm::vec3& direction,
              bool triggerHeld, std::uint32_t seed, float spread) {
    Driver* d = clientOf(world);
    if (d == nullptr) {
        return false;
    }
    ReplicationState& r = replicationState(d);
    ShotRequest m;
    m.shotId = r.nextShotId++;
    ShotRecord record;
    record.shotId = std::uint32_t(m.shotId);
    record.shooter = uidOf(*world.scene, shooter);
    if (const auto* inventory = world.scene->registry.try_get<InventoryComponent>(shooter)) {
        record.slot = inventory->active;
    }
    r.shotRecords.push_back(record);
    while (r.shotRecords.size() > 256) {
        r.shotRecords.pop_front();
    }
    m.origin = origin;
    m.direction = direction;
    m.triggerHeld = triggerHeld ? 1 : 0;
    const double view = interpolationTime(*d);
    m.viewTimeMs = view > 0.0 ? std::uint32_t(view * 1000.0) : 0;
    m.seed = seed;
    m.spread = spread;
    sendGameplay(*d, 1, writeGameplay(m));
    ++r.shots_sent;
    return true;
}

bool sendItemRequest(GameWorld& world, std::uint8_t action, std::int64_t slot, std::int64_t count) {
    if (!request(world, ItemActionRequest{action, slot, count})) {
        return false;
    }
    if (action == 4) {
        replicationState(world.net).reloadRequestTime = serverTime(*world.net);
    }
    return true;
}

bool sendInteract(GameWorld& world, entt::entity target) {
    if (clientOf(world) == nullptr) {
        return false;
    }
    const std::uint64_t uid = uidOf(*world.scene, target);
    if (!isSharedUid(replicationState(world.net), uid)) {
        return false;
    }
    return request(world, InteractRequest{uid});
}

bool sendBuild(GameWorld& world, const std::string& piece, int material, const glm::vec3& position, float yaw) {
    return request(world, BuildRequest{piece, std::uint8_t(std::clamp(material, 0, 255)), position, yaw});
}

bool sendEditPiece(GameWorld& world, entt::entity piece, std::uint32_t editMask) {
    if (clientOf(world) == nullptr) {
        return false;
    }
    return request(world, EditPieceRequest{uidOf(*world.scene, piece), editMask});
}

bool sendSeatRequest(GameWorld& world, entt::entity vehicle, std::int64_t seat) {
    if (clientOf(world) == nullptr) {
        return false;
    }
    return request(world, SeatRequest{uidOf(*world.scene, vehicle), seat});
}

bool sendLeaveCarrier(GameWorld& world) {
    return request(world, LeaveCarrierRequest{});
}

bool sendDamage(GameWorld& world, entt::entity victim, entt::entity instigator, float amount, const std::string& type,
                float valueAfter, const glm::vec3& hitPoint, bool headshot, bool lethal) {
    Driver* d = serverFor(world, victim);
    if (d == nullptr) {
        return false;
    }
    DamageNotice m;
    m.victim = uidOf(*world.scene, victim);
    m.instigator = sharedUid(*d, *world.scene, instigator);
    m.amount = amount;
    m.type = type;
    m.health = valueAfter;
    m.hitPoint = hitPoint;
    m.flags = std::uint8_t((headshot ? 1 : 0) | (lethal ? 2 : 0));
    return notice(world, victim, m);
}

bool sendDeath(GameWorld& world, entt::entity victim, entt::entity killer, const glm::vec3& direction) {
    Driver* d = serverFor(world, victim);
    if (d == nullptr) {
        return false;
    }
    return notice(world, victim, DeathNotice{uidOf(*world.scene, victim), sharedUid(*d, *world.scene, killer), direction});
}

bool sendRevive(GameWorld& world, entt::entity actor) {
    return world.scene != nullptr && notice(world, actor, ReviveNotice{uidOf(*world.scene, actor)});
}

bool sendPieceDestroyed(GameWorld& world, entt::entity piece) {
    return world.scene != nullptr && notice(world, piece, PieceDestroyedNotice{uidOf(*world.scene, piece)});
}

bool sendJointBroken(GameWorld& world, entt::entity actor) {
    return world.scene != nullptr && notice(world, actor, JointBrokenNotice{uidOf(*world.scene, actor)});
}

bool sendFireEffects(GameWorld& world, entt::entity shooter, const std::string& weapon, const glm::vec3& muzzle,
                     const glm::vec3& end, bool projectile, const glm::vec3& launchVelocity) {
    Driver* d = serverFor(world, shooter);
    if (d == nullptr) {
        return false;
    }
    FireEffects m;
    m.shooter = uidOf(*world.scene, shooter);
    m.weapon = weapon;
    m.muzzle = muzzle;
    m.end = end;
    m.projectile = projectile ? 1 : 0;
    m.launchVelocity = launchVelocity;
    const Net::Writer writer = writeGameplay(m);
    const std::uint32_t owner = ownerOf(*d, *world.scene, shooter);
    if (owner == 0) {
        sendGameplayOn(*d, 0, writer, false);
        return true;
    }
    for (std::uint32_t peer : players(*d)) {
        if (peer != owner) {
            sendGameplayOn(*d, peer, writer, false);
        }
    }
    return true;
}

void refuseShot(ReplicationState& record, std::uint64_t shotId, Driver& d, std::uint32_t peer, const std::string& reason) {
    ++record.shots_refused;
    record.last_refusal = "shot: " + reason;
    ShotResult m;
    m.shotId = shotId;
    m.reason = reason;
    sendGameplay(d, peer, writeGameplay(m));
}

void refuseRequest(Driver& d, std::uint32_t peer, const std::string& request, const std::string& reason) {
    ReplicationState& r = replicationState(&d);
    ++r.requests_refused;
    r.last_refusal = request + ": " + reason;
    sendGameplay(d, peer, writeGameplay(RequestRefused{request, reason}));
}

bool withinReach(Scene& scene, entt::entity pawn, entt::entity target, float reach) {
    auto& registry = scene.registry;
    if (pawn == entt::null || target == entt::null || !registry.valid(pawn) || !registry.valid(target)) {
        return false;
    }
    const auto* from = registry.try_get<TransformComponent>(pawn);
    const auto* to = registry.try_get<TransformComponent>(target);
    if (from == nullptr || to == nullptr) {
        return false;
    }
    float allowance = 0.0f;
    if (const auto* interactable = registry.try_get<InteractableComponent>(target)) {
        allowance = std::max(interactable->reach, 0.0f);
    }
    if (const auto* vehicle = registry.try_get<VehicleComponent>(target)) {
        allowance = std::max(allowance, glm::length(vehicle->halfExtents));
    }
    if (registry.all_of<BuildPieceComponent>(target)) {
        allowance = std::max(allowance, 0.5f * glm::length(to->scale));
    }
    return glm::length(from->position - to->position) <= reach + allowance;
}

} // namespace Gameplay

} // namespace GameNet
