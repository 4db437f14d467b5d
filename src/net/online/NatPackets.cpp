// Reading and building the NAT traversal datagrams; the checks that need a pair's state are NatTraversal's.

#include "net/online/NatPackets.h"

#include "net/online/Crypto.h"
#include "net/online/Support.h"

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

namespace KelmorOnline {
namespace {

std::uint32_t getU32(const std::uint8_t* in) {
    return std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 |
           std::uint32_t(in[3]) << 24;
}

std::uint64_t getU64(const std::uint8_t* in) { return std::uint64_t(getU32(in)) | std::uint64_t(getU32(in + 4)) << 32; }

void putU16(std::uint8_t* out, std::uint16_t value) {
    out[0] = std::uint8_t(value);
    out[1] = std::uint8_t(value >> 8);
}

void putU32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = std::uint8_t(value >> (8 * i));
}

void putU64(std::uint8_t* out, std::uint64_t value) {
    putU32(out, std::uint32_t(value));
    putU32(out + 4, std::uint32_t(value >> 32));
}

std::size_t putHeader(std::uint8_t* out, NatType type) {
    out[0] = 'K';
    out[1] = 'N';
    out[2] = 1;
    out[3] = std::uint8_t(type);
    return kNatHeader;
}

} // namespace

bool readDatagram(const std::uint8_t* bytes, std::size_t size, NatDatagram& out) {
    if (size < kNatHeader || bytes[0] != 'K' || bytes[1] != 'N' || bytes[2] != 1)
        return false;
    out = NatDatagram{};
    out.type = NatType(bytes[3]);
    if (out.type == NatType::Registered) {
        if (size < 10)
            return false;
        out.endpoint = {getU32(bytes + 4), std::uint16_t(bytes[8] | bytes[9] << 8)};
        return true;
    }
    if (size < 8)
        return false;
    out.pair = getU32(bytes + 4);
    switch (out.type) {
    case NatType::Punch:
    case NatType::PunchReply:
        if (size < 16)
            return false;
        out.token = getU64(bytes + 8);
        return true;
    case NatType::DirectData:
    case NatType::Relayed:
        out.payload = bytes + 8;
        out.payloadSize = size - 8;
        return true;
    default:
        return true;
    }
}

std::size_t buildRegister(std::uint8_t* out, std::uint64_t natKey, const Address& local) {
    std::size_t at = putHeader(out, NatType::Register);
    putU64(out + at, natKey);
    putU32(out + at + 8, local.ip);
    putU16(out + at + 12, local.port);
    return at + 14;
}

std::size_t buildPunch(std::uint8_t* out, NatType type, std::uint32_t pair, std::uint64_t token) {
    std::size_t at = putHeader(out, type);
    putU32(out + at, pair);
    putU64(out + at + 4, token);
    return at + 12;
}

std::size_t buildDirectData(std::uint8_t* out, std::uint32_t pair, const void* payload, std::size_t size) {
    std::size_t at = putHeader(out, NatType::DirectData);
    putU32(out + at, pair);
    if (size > 0)
        std::memcpy(out + at + 4, payload, size);
    return at + 4 + size;
}

std::size_t buildRelay(std::uint8_t* out, std::uint32_t pair, std::uint64_t relayKey, const void* payload,
                       std::size_t size) {
    std::size_t at = putHeader(out, NatType::Relay);
    putU32(out + at, pair);
    putU64(out + at + 4, relayKey);
    if (size > 0)
        std::memcpy(out + at + 12, payload, size);
    return at + 12 + size;
}

std::size_t buildKeepalive(std::uint8_t* out, std::uint32_t pair) {
    std::size_t at = putHeader(out, NatType::Keepalive);
    putU32(out + at, pair);
    return at + 4;
}

std::uint64_t readKey(const nlohmann::json& object, const char* member) {
    std::string bytes;
    if (!fromHex(jsonString(object, member, 32), bytes) || bytes.size() != 8)
        return 0;
    return getU64(reinterpret_cast<const std::uint8_t*>(bytes.data()));
}

} // namespace KelmorOnline
