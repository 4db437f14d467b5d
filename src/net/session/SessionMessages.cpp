// The message forms of remote calls, replicated variables and moves: the
// session's readers of outside bytes, kept apart from the world so that they
// can be checked alone. A remote call carries at most 32 arguments; a
// variables message keeps at most 256 entries; a moves message at most 255
// moves, and a cut one yields the moves before the cut.

#include "net/session/MovesMessage.h"
#include "net/session/Remote.h"

#include "core/netcodec/NetCodec.h"
#include "physics/CharacterMovement.h"

#include <algorithm>

namespace GameNet {

const char* rpcResultText(RpcResult result) {
    switch (result) {
    case RpcResult::Sent:
        return "sent";
    case RpcResult::RanHere:
        return "ran here";
    case RpcResult::RanHereAndSent:
        return "ran here and sent to the clients";
    case RpcResult::NotOwner:
        return "refused: this client does not own the actor";
    case RpcResult::ServerOnly:
        return "refused: only the server may call it";
    case RpcResult::NoSuchActor:
        return "refused: no such actor";
    }
    return "";
}

std::vector<std::uint8_t> writeRpc(std::uint8_t kind, const Rpc& call) {
    Net::Writer writer;
    writer.u8(kind);
    writer.varint(call.uid);
    writer.u8(std::uint8_t(call.target));
    writer.string(call.name);
    const std::size_t count = std::min<std::size_t>(call.args.size(), 32);
    writer.u8(std::uint8_t(count));
    for (std::size_t i = 0; i < count; ++i) {
        writer.value(call.args[i]);
    }
    return std::move(writer.bytes);
}

bool readRpc(Net::Reader& reader, Rpc& call) {
    call.uid = reader.varint();
    const std::uint8_t target = reader.u8();
    call.name = reader.string();
    const std::uint8_t count = reader.u8();
    if (reader.error || target > 2 || count > 32) {
        reader.fail();
        return false;
    }
    call.target = RpcTarget(target);
    call.args.clear();
    for (std::uint8_t i = 0; i < count && !reader.error; ++i) {
        call.args.push_back(reader.value());
    }
    return !reader.error;
}

std::vector<std::uint8_t> writeVariables(std::uint64_t uid, const ActorReplication& record, bool all) {
    Net::Writer entries;
    std::uint64_t count = 0;
    for (const auto& [name, value] : record.variables) {
        if (all || record.dirty.count(name) != 0) {
            entries.string(name);
            entries.value(value);
            ++count;
        }
    }
    Net::Writer writer;
    writer.u8(8);
    writer.varint(uid);
    writer.varint(count);
    writer.bytes.insert(writer.bytes.end(), entries.bytes.begin(), entries.bytes.end());
    return std::move(writer.bytes);
}

bool readVariables(Net::Reader& reader, std::uint64_t& uid, std::vector<std::pair<std::string, Net::Value>>& out) {
    uid = reader.varint();
    const std::uint64_t count = reader.varint();
    out.clear();
    for (std::uint64_t i = 0; i < count && !reader.error; ++i) {
        std::string name = reader.string();
        Net::Value value = reader.value();
        if (out.size() < 256) {
            out.emplace_back(std::move(name), std::move(value));
        }
    }
    return !reader.error;
}

bool readMovesMessage(Net::Reader& reader, MovesMessage& message) {
    message.acknowledged = reader.varint();
    message.clientTimeMs = reader.u32();
    const std::uint8_t count = reader.u8();
    message.firstSequence = reader.varint();
    message.headerRead = !reader.error;
    message.inputs.clear();
    for (std::uint8_t i = 0; i < count && !reader.error; ++i) {
        const CharacterMovement::MoveInput input = CharacterMovement::readInput(reader);
        if (!reader.error) {
            message.inputs.push_back(input);
        }
    }
    return !reader.error;
}

} // namespace GameNet
