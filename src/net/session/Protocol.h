#pragma once
/// The play-session protocol's type bytes, both directions, and its version. Every session message is one packet
/// whose first byte is its type; the same byte means different things from a client and from a server. Fields are
/// written with `Net::Writer` and read with `Net::Reader`; a message whose reader failed is ignored whole.

#include <cstddef>
#include <cstdint>
#include <string>

namespace GameNet {

/// Sent in `Hello` and compared for equality; there is no negotiation.
constexpr std::uint32_t protocolVersion = 3;
/// Player names are kept to this many bytes, cut on a UTF-8 character boundary.
constexpr std::size_t maxPlayerNameBytes = 256;
/// Received `Custom` messages wait for a script up to this count; older ones are dropped first.
constexpr std::size_t maxQueuedDataMessages = 1024;

/// Client to server.
enum class ToServer : std::uint8_t { Hello = 1, Moves = 2, Custom = 3, Rpc = 4, Ready = 5, Store = 32, Gameplay = 33 };

/// Server to client.
enum class ToClient : std::uint8_t {
    Welcome = 1,
    Reject = 2,
    Spawn = 3,
    Despawn = 4,
    Snapshot = 5,
    Custom = 6,
    Rpc = 7,
    Variables = 8,
    Owner = 9,
    Travel = 10,
    Store = 32,
    Gameplay = 33,
};

/// The text cut to at most `maxBytes` bytes without splitting a UTF-8 character.
std::string cutUtf8(const std::string& text, std::size_t maxBytes);

} // namespace GameNet
