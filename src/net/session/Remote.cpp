// Remote calls, replicated variables, ownership and local simulation.
//
// A remote call names the actor by uid, says where it runs, and carries the
// function name and at most 32 tagged values. A variables message carries an
// actor's named values, all of them or the dirty ones, always in the order the
// actor's record lists them. Dispatching a call runs the registered handlers
// in list order (re-reading the list after each, so a handler may add or
// remove handlers) with `rpcSender` set to the caller's peer for the call's
// duration; nested dispatches restore the outer sender.

#include "net/session/Session.h"

#include "core/netcodec/NetCodec.h"
#include "gameplay/GameWorld.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/Scene.h"
#include "scene/gameplay/JointComponents.h"
#include "script/ScriptSystem.h"

namespace GameNet {

namespace {

std::uint32_t addHandler(Driver& d, Handler handler) {
    handler.id = d.nextHandlerId++;
    d.handlers.push_back(std::move(handler));
    return d.handlers.back().id;
}

} // namespace

std::uint32_t addRpcHandler(Driver& d, Handler::RpcCall call) {
    Handler handler;
    handler.onRpc = std::move(call);
    return addHandler(d, std::move(handler));
}

std::uint32_t addVariableHandler(Driver& d, Handler::VariableCall call) {
    Handler handler;
    handler.onVariable = std::move(call);
    return addHandler(d, std::move(handler));
}

void removeHandler(Driver& d, std::uint32_t id) {
    std::erase_if(d.handlers, [id](const Handler& h) { return h.id == id; });
}

std::uint32_t dispatchRpc(Driver& d, Scene& scene, entt::entity entity, const std::string& name,
                          const std::vector<Net::Value>& args, std::uint32_t sender) {
    const std::uint32_t previous = d.rpcSender;
    d.rpcSender = sender;
    for (std::size_t i = 0; i < d.handlers.size(); ++i) {
        if (d.handlers[i].onRpc) {
            const Handler::RpcCall call = d.handlers[i].onRpc; // the list may change during the call
            call(entity, name, args, sender);
        }
    }
    if (d.world != nullptr && entity != entt::null && scene.registry.valid(entity)) {
        // Only what the actor's class defines itself: never the engine's Actor methods behind `__index`.
        std::vector<ScriptValue> values(args.size());
        for (std::size_t i = 0; i < args.size(); ++i) {
            values[i].kind = std::uint8_t(args[i].kind);
            values[i].boolean = args[i].boolean;
            values[i].number = args[i].number;
            values[i].text = args[i].text;
            values[i].x = args[i].vector.x;
            values[i].y = args[i].vector.y;
            values[i].z = args[i].vector.z;
        }
        d.world->scripts.callClassFunction(entity, name, values);
    }
    d.rpcSender = previous;
    return previous;
}

std::uint32_t rpcSender(const Driver& d) {
    return d.rpcSender;
}

std::uint64_t uidOf(Scene& scene, entt::entity entity) {
    if (entity == entt::null || !scene.registry.valid(entity)) {
        return 0;
    }
    const auto* id = scene.registry.try_get<IdComponent>(entity);
    return id != nullptr ? id->uid : 0;
}

Net::Value variable(const Driver& d, Scene& scene, entt::entity entity, const std::string& name) {
    const auto record = d.variables.find(uidOf(scene, entity));
    if (record == d.variables.end() || record->first == 0) {
        return Net::Value();
    }
    for (const auto& [key, value] : record->second.variables) {
        if (key == name) {
            return value;
        }
    }
    return Net::Value();
}

void flushDormancy(Driver& d, Scene& scene, entt::entity entity) {
    const std::uint64_t uid = uidOf(scene, entity);
    if (!hasAuthority(d) || uid == 0) {
        return;
    }
    ActorReplication& record = d.variables[uid];
    ++record.flushCount;
    record.flushPending = true;
}

std::uint32_t ownerOf(const Driver& d, Scene& scene, entt::entity entity) {
    const auto found = d.owners.find(uidOf(scene, entity));
    return found != d.owners.end() && found->first != 0 ? found->second : 0;
}

bool isLocallyControlled(const Driver& d, const GameWorld& world, entt::entity entity) {
    return entity != entt::null && entity == world.localPawn && d.mode != Mode::Replay;
}

bool isLocallySimulated(const Driver& d, std::uint64_t uid) {
    return d.locallySimulated.count(uid) != 0;
}

void setLocallySimulated(Driver& d, std::uint64_t uid, bool on) {
    if (on) {
        d.locallySimulated.insert(uid);
    } else {
        d.locallySimulated.erase(uid);
    }
    const auto remote = d.remoteActors.find(uid);
    if (remote != d.remoteActors.end()) {
        remote->second.samples.clear();
        remote->second.kinematicSet = false;
    }
    if (d.scene == nullptr || d.world == nullptr || !d.world->physics) {
        return;
    }
    const entt::entity entity = d.scene->findByUid(uid);
    if (entity == entt::null) {
        return;
    }
    const std::int32_t body = bodyOf(d, *d.world, *d.scene, entity);
    if (body >= 0 && !d.scene->registry.all_of<VehicleComponent>(entity)) {
        d.world->physics->setKinematic(std::uint32_t(body), !on);
    }
}

std::int32_t bodyOf(const Driver&, const GameWorld& world, Scene& scene, entt::entity entity) {
    if (!world.physics) {
        return -1;
    }
    const auto found = world.actorBodies.find(entity);
    if (found != world.actorBodies.end() && found->second >= 0) {
        return found->second;
    }
    if (const auto* vehicle = scene.registry.try_get<VehicleComponent>(entity)) {
        if (vehicle->physicsVehicle >= 0) {
            return world.physics->vehicleBody(vehicle->physicsVehicle);
        }
    }
    return -1;
}

} // namespace GameNet
