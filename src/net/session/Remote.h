#pragma once
/// Remote calls and replicated script variables: their message forms, the result texts of a call, the handler
/// entries of a dispatch and the per-actor replication record. Plain values; main thread.

#include "core/netcodec/NetValue.h"
#include "ecs/Entity.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Net {
class Reader;
} // namespace Net

namespace GameNet {

enum class RpcTarget : std::uint8_t { Server = 0, OwningClient = 1, AllClients = 2 };

enum class RpcResult : std::uint8_t { Sent = 0, RanHere = 1, RanHereAndSent = 2, NotOwner = 3, ServerOnly = 4, NoSuchActor = 5 };

/// "sent", "ran here", ... ; empty for an unknown value.
const char* rpcResultText(RpcResult result);

/// What a remote call carries.
struct Rpc {
    std::uint64_t uid = 0;
    RpcTarget target = RpcTarget::Server;
    std::string name;
    std::vector<Net::Value> args;
};

/// A registered remote-call or variable handler.
struct Handler {
    /// (entity, function name, arguments, sender's peer id)
    using RpcCall = std::function<void(entt::entity, const std::string&, const std::vector<Net::Value>&, std::uint32_t)>;
    /// (entity, variable name, value)
    using VariableCall = std::function<void(entt::entity, const std::string&, const Net::Value&)>;

    std::uint32_t id = 0;
    RpcCall onRpc; ///< may be empty
    VariableCall onVariable; ///< may be empty
};

/// The replicated variables of one actor.
struct ActorReplication {
    std::vector<std::pair<std::string, Net::Value>> variables; ///< in message order
    std::set<std::string> dirty; ///< changed since last sent
    std::uint64_t flushCount = 0;
    bool flushPending = false;
};

/// Kind 4 (client to server) or 7 (server to clients); at most 32 arguments travel.
std::vector<std::uint8_t> writeRpc(std::uint8_t kind, const Rpc& call);
/// Reads a call after its kind byte; false on a cut or malformed message, or a target above 2.
bool readRpc(Net::Reader& reader, Rpc& call);
/// Kind 8: every variable with `all`, else the dirty ones in variable order.
std::vector<std::uint8_t> writeVariables(std::uint64_t uid, const ActorReplication& record, bool all);
/// Reads a variables message after its kind byte (at most 256 entries are kept); false when cut or malformed.
bool readVariables(Net::Reader& reader, std::uint64_t& uid, std::vector<std::pair<std::string, Net::Value>>& out);

} // namespace GameNet
