#pragma once
/// The datagrams of NAT traversal and relay on the client's UDP socket. Every one starts with a 4-byte header:
///
///   offset 0  2 bytes  magic "KN"
///          2  1 byte   version 1
///          3  1 byte   type, below
///
/// Integers are little-endian; an IPv4 address travels as its `Address::ip` value (first octet most significant),
/// so 192.168.1.5 is the bytes 05 01 A8 C0; a key (NAT key, punch token, relay key) is 8 bytes in the order of its
/// 16-digit hexadecimal text, which is the little-endian form of the 64-bit value `readKey` makes of it.
///
///   type                    size         after the header
///   1 register   (to services)  18       key (8), local IPv4 (4), local port (2)
///   2 registered (from services) >= 10   public IPv4 (4), public port (2), then ignored bytes
///   3 punch      (to peer)      16       pair (4), punch token (8)
///   4 punch reply (to peer)     16       as type 3
///   5 direct data (to peer)     8 + n    pair (4), payload
///   6 relay      (to services)  16 + n   pair (4), relay key (8), payload (may be empty)
///   7 relayed    (from services) 8 + n   pair (4), payload
///   8 keepalive  (to peer)      8        pair (4)
///
/// Payloads hold at most 1408 bytes, so the largest datagram is a type 6 of 1424 bytes.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>

#include "net/online/Sockets.h"

namespace KelmorOnline {

enum class NatType : std::uint8_t {
    Register = 1,
    Registered = 2,
    Punch = 3,
    PunchReply = 4,
    DirectData = 5,
    Relay = 6,
    Relayed = 7,
    Keepalive = 8,
};

constexpr std::size_t kNatHeader = 4;
constexpr std::size_t kMaxNatPayload = 1408;
constexpr std::size_t kMaxNatDatagram = 16 + kMaxNatPayload;
/// Receivers read into a buffer of this size; the socket layer drops anything larger.
constexpr std::size_t kNatReceiveBuffer = 2048;

/// A datagram read by `readDatagram`: the fields of its type, the payload pointing into the received bytes.
struct NatDatagram {
    NatType type = NatType::Register;
    std::uint32_t pair = 0;
    Address endpoint;           ///< type 2: the public endpoint
    std::uint64_t token = 0;    ///< types 3 and 4: the punch token
    const std::uint8_t* payload = nullptr; ///< types 5 and 7
    std::size_t payloadSize = 0;
};

/// False for anything to drop before looking at state: shorter than 4 bytes, another magic or version, a type 2 of
/// fewer than 10 bytes, another type of fewer than 8, a type 3 or 4 of fewer than 16.
bool readDatagram(const std::uint8_t* bytes, std::size_t size, NatDatagram& out);

/// Builders writing into the caller's buffer (at least `kMaxNatDatagram` bytes); each returns the datagram's size.
std::size_t buildRegister(std::uint8_t* out, std::uint64_t natKey, const Address& local);
std::size_t buildPunch(std::uint8_t* out, NatType type, std::uint32_t pair, std::uint64_t token);
std::size_t buildDirectData(std::uint8_t* out, std::uint32_t pair, const void* payload, std::size_t size);
std::size_t buildRelay(std::uint8_t* out, std::uint32_t pair, std::uint64_t relayKey, const void* payload,
                       std::size_t size);
std::size_t buildKeepalive(std::uint8_t* out, std::uint32_t pair);

/// A key member of a services' message: at most 32 characters of hexadecimal text that decode to exactly 8 bytes,
/// as the little-endian value of those bytes. 0 when absent or malformed.
std::uint64_t readKey(const nlohmann::json& object, const char* member);

} // namespace KelmorOnline
