// Spawn announcements, joins and physics authority.
//
// Gameplay actors made while playing get a uid from the server's spawn
// counter and are announced, so every machine names them alike. A peer that
// joins a running game is told what it missed, in a fixed order: announced
// actors that still exist (uid order), removed level actors, then body
// owners. The physics owner table names the client that simulates a body;
// every change is announced to all joined peers, logged, and clears every
// peer's run of refused body reports.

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
#include "scene/MeshComponents.h"
#include "scene/gameplay/JointComponents.h"
#include "scene/gameplay/MatchComponents.h"
#include "gameplay/GameFramework.h"

#include <algorithm>

namespace GameNet {

namespace {

std::uint8_t spawnKindOf(const entt::registry& registry, entt::entity actor) {
    if (registry.all_of<PickupComponent>(actor)) {
        return std::uint8_t(SpawnKind::Pickup);
    }
    if (registry.all_of<BuildPieceComponent>(actor)) {
        return std::uint8_t(SpawnKind::Piece);
    }
    if (registry.all_of<WanderAIComponent>(actor)) {
        return std::uint8_t(SpawnKind::Bot);
    }
    return 0;
}

/// The `SpawnActor` record of an actor of a kind.
SpawnActorUpdate spawnRecord(Scene& scene, entt::entity actor, std::uint8_t kind) {
    const auto& registry = scene.registry;
    SpawnActorUpdate m;
    m.uid = uidOf(scene, actor);
    m.spawnKind = kind;
    const auto* transform = registry.try_get<TransformComponent>(actor);
    const glm::vec3 position = transform != nullptr ? transform->position : glm::vec3(0.0f);
    if (kind == std::uint8_t(SpawnKind::Pickup)) {
        const auto& pickup = registry.get<PickupComponent>(actor);
        m.item = pickup.item;
        m.count = std::uint64_t(std::max(pickup.count, 0));
        m.ammo = pickup.ammo;
        m.position = pickup.restRecorded ? pickup.restPosition : position;
        m.requireUse = pickup.requireUse ? 1 : 0;
        m.respawnSeconds = pickup.respawn;
    } else if (kind == std::uint8_t(SpawnKind::Piece)) {
        const auto& piece = registry.get<BuildPieceComponent>(actor);
        m.pieceType = piece.piece;
        m.material = piece.material;
        m.cellX = piece.cell.x;
        m.cellY = piece.cell.y;
        m.cellZ = piece.cell.z;
        m.direction = piece.direction;
        m.buildArea = piece.area;
        m.position = position;
        if (transform != nullptr) {
            m.rotation = transform->rotation;
            m.scale = transform->scale;
        }
        m.health = piece.health;
        m.maxHealth = piece.maxHealth;
        m.built = piece.built;
        m.editMask = piece.editMask;
        m.team = piece.team;
    } else {
        if (const auto* name = registry.try_get<NameComponent>(actor)) {
            m.name = name->name;
        }
        m.position = position;
        m.yaw = transform != nullptr ? transform->rotation.y : 0.0f;
        if (const auto* abilities = registry.try_get<AbilitySystemComponent>(actor)) {
            m.team = abilities->team;
        }
        if (const auto* inventory = registry.try_get<InventoryComponent>(actor)) {
            for (const InventoryItem& item : inventory->items) {
                if (!item.item.empty()) {
                    m.items.emplace_back(item.item, std::uint64_t(std::max(item.count, 0)));
                }
            }
        }
    }
    return m;
}

std::string actorName(Scene& scene, entt::entity actor) {
    const auto* name = scene.registry.try_get<NameComponent>(actor);
    return name != nullptr ? name->name : std::string();
}

} // namespace

namespace Gameplay {

bool replicateSpawn(GameWorld& world, entt::entity actor) {
    if (world.net == nullptr || world.scene == nullptr || world.net->mode != Mode::Server ||
        !world.scene->registry.valid(actor) || !world.scene->registry.all_of<IdComponent>(actor)) {
        return false;
    }
    Scene& scene = *world.scene;
    const std::uint8_t kind = spawnKindOf(scene.registry, actor);
    if (kind == 0) {
        return false;
    }
    const std::uint64_t uid = allocateUid(*world.net);
    scene.registry.patch<IdComponent>(actor, [uid](IdComponent& id) { id.uid = uid; });
    replicationState(world.net).spawns[uid] = kind;
    if (kind == std::uint8_t(SpawnKind::Bot)) {
        auto& replicated = scene.registry.all_of<ReplicatedComponent>(actor)
                               ? scene.registry.get<ReplicatedComponent>(actor)
                               : scene.registry.emplace<ReplicatedComponent>(actor);
        replicated.netPriority = std::max(replicated.netPriority, 1.5f);
    }
    sendGameplay(*world.net, 0, writeGameplay(spawnRecord(scene, actor, kind)));
    return true;
}

void peerJoined(Driver& d, Scene& scene, std::uint32_t peer) {
    ReplicationState& r = replicationState(&d);
    r.peerRecords[peer] = PeerReplication();
    for (const auto& [uid, kind] : r.spawns) {
        const entt::entity actor = scene.findByUid(uid);
        if (actor != entt::null && spawnKindOf(scene.registry, actor) == kind) {
            sendGameplay(d, peer, writeGameplay(spawnRecord(scene, actor, kind)));
        }
    }
    for (std::uint64_t uid : r.removedLevelActors) {
        sendGameplay(d, peer, writeGameplay(DestroyActorNotice{uid}));
    }
    for (const auto& [uid, owner] : r.physicsOwners) {
        sendGameplay(d, peer, writeGameplay(BodyAuthorityUpdate{uid, owner}));
    }
}

void peerLeft(Driver& d, Scene& scene, GameWorld&, std::uint32_t peer) {
    ReplicationState& r = replicationState(&d);
    r.peerRecords.erase(peer);
    std::vector<std::uint64_t> bodies;
    for (const auto& [uid, owner] : r.physicsOwners) {
        if (owner == peer) {
            bodies.push_back(uid);
        }
    }
    for (std::uint64_t uid : bodies) {
        const entt::entity actor = scene.findByUid(uid);
        if (actor != entt::null) {
            setPhysicsOwner(d, scene, actor, 0);
        } else {
            r.physicsOwners.erase(uid);
        }
    }
}

std::size_t clientJoined(Driver& d, Scene& scene, GameWorld& world) {
    ReplicationState& r = replicationState(&d);
    r.pendingPredictions.clear();
    r.shotRecords.clear();
    r.simulatedHere.clear();
    r.spawns.clear();
    auto& registry = scene.registry;
    std::vector<entt::entity> own;
    auto collect = [&](auto view) {
        for (const entt::entity actor : view) {
            const std::uint64_t uid = uidOf(scene, actor);
            if (uid >= r.firstRuntimeUid && uid <= 999999 &&
                std::find(own.begin(), own.end(), actor) == own.end()) {
                own.push_back(actor);
            }
        }
    };
    collect(registry.view<PickupComponent>());
    collect(registry.view<BuildPieceComponent>());
    collect(registry.view<WanderAIComponent>());
    if (world.runtime) {
        std::vector<entt::entity> seated, riding;
        for (const entt::entity vehicle : registry.view<VehicleComponent>()) {
            for (const entt::entity occupant : registry.get<VehicleComponent>(vehicle).occupants) {
                if (occupant != entt::null) {
                    seated.push_back(occupant);
                }
            }
        }
        for (const entt::entity carrier : registry.view<CarrierComponent>()) {
            const auto& riders = registry.get<CarrierComponent>(carrier).riders;
            riding.insert(riding.end(), riders.begin(), riders.end());
        }
        for (const entt::entity occupant : seated) {
            world.runtime->exitVehicle(occupant);
        }
        for (const entt::entity rider : riding) {
            world.runtime->leaveCarrier(rider, false);
        }
    }
    for (const entt::entity actor : own) {
        world.destroyActor(scene, actor);
    }
    for (const entt::entity pickup : registry.view<PickupComponent>()) {
        registry.get<PickupComponent>(pickup).taken = false;
        if (auto* mesh = registry.try_get<StaticMeshComponent>(pickup)) {
            mesh->visible = true;
        }
    }
    if (!own.empty()) {
        Log::print(0, "LogNet", "Joined: %zu actor(s) this game had made by itself are gone (the server's come instead)",
                   own.size());
    }
    return own.size();
}

bool setPhysicsOwner(Driver& d, Scene& scene, entt::entity actor, std::uint32_t peer) {
    const std::uint64_t uid = uidOf(scene, actor);
    if (d.mode != Mode::Server || uid == 0) {
        return false;
    }
    ReplicationState& r = replicationState(&d);
    const auto found = r.physicsOwners.find(uid);
    const std::uint32_t current = found != r.physicsOwners.end() ? found->second : 0;
    if (current == peer) {
        return true;
    }
    if (peer == 0) {
        r.physicsOwners.erase(uid);
        r.bodyChecks.erase(uid);
    } else {
        r.physicsOwners[uid] = peer;
        const auto* transform = scene.registry.try_get<TransformComponent>(actor);
        r.bodyChecks[uid] = BodyCheck{transform != nullptr ? transform->position : glm::vec3(0.0f), serverTime(d)};
        if (!scene.registry.all_of<ReplicatedComponent>(actor)) {
            scene.registry.emplace<ReplicatedComponent>(actor);
        }
    }
    for (auto& entry : r.peerRecords) {
        entry.second.refusedBodyReports = 0;
    }
    sendGameplay(d, 0, writeGameplay(BodyAuthorityUpdate{uid, peer}));
    const std::string who = peer == 0 ? std::string("the server") : "client " + std::to_string(peer);
    Log::print(0, "LogNet", "Physics: %s is simulated by %s", actorName(scene, actor).c_str(), who.c_str());
    return true;
}

} // namespace Gameplay

void installGameplayHooks() {
    Hooks& table = hooks();
    table.sendActivateAbility = [](GameWorld& w, entt::entity a, const std::string& n, entt::entity t,
                                   std::uint16_t key) { Gameplay::sendActivateAbility(w, a, n, t, key); };
    table.sendCancelAbility = [](GameWorld& w, entt::entity a, const std::string& n) {
        Gameplay::sendCancelAbility(w, a, n);
    };
    table.sendReleaseAbility = [](GameWorld& w, entt::entity a, const std::string& n, float held) {
        Gameplay::sendReleaseAbility(w, a, n, held);
    };
    table.sendDamage = [](GameWorld& w, entt::entity target, entt::entity instigator, float dealt,
                          const std::string& type, float health, const glm::vec3& hit, bool headshot, bool killed) {
        Gameplay::sendDamage(w, target, instigator, dealt, type, health, hit, headshot, killed);
    };
    table.sendDeath = [](GameWorld& w, entt::entity actor, entt::entity killer, const glm::vec3& direction) {
        Gameplay::sendDeath(w, actor, killer, direction);
    };
    table.sendRevive = [](GameWorld& w, entt::entity actor) { Gameplay::sendRevive(w, actor); };
}

} // namespace GameNet
