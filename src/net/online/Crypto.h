#pragma once
/// Hashing, encoding and random numbers of the online-services client: SHA-256 (FIPS 180-4), HMAC-SHA256
/// (RFC 2104), PBKDF2-HMAC-SHA256 (RFC 8018), hexadecimal text, a constant-time comparison, and random bytes and
/// ids from the system's generator (`getrandom`). No outside crypto library is used.
///
/// Byte strings are `std::string`s of 8-bit bytes (any value, 0 included). Everything here is reentrant and keeps
/// no shared state; a `Sha256Context` belongs to one thread at a time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace KelmorOnline {

using Digest = std::array<std::uint8_t, 32>;

/// An incremental SHA-256 computation: initialise, update with any number of pieces, finish.
struct Sha256Context {
    std::uint32_t state[8];
    std::uint8_t block[64]; ///< input not yet compressed
    std::uint64_t buffered; ///< bytes in `block`, 0 to 63 between calls
    std::uint64_t total;    ///< bytes given since the context was initialised

    Sha256Context() { init(); }
    void init();
    void update(const void* bytes, std::size_t count);
    /// The digest of everything given since `init`; the context is initialised again for reuse.
    Digest finish();
};

Digest sha256(const void* bytes, std::size_t count);
/// The digest of the whole string as 64 lower-case hexadecimal digits.
std::string sha256Hex(const std::string& bytes);
Digest hmacSha256(const void* key, std::size_t keyCount, const void* message, std::size_t messageCount);
/// The derived key, exactly `outputLength` bytes; empty for an iteration count of 0 or less or a length of 0.
std::string pbkdf2HmacSha256(const std::string& password, const std::string& salt, std::int32_t iterations,
                             std::size_t outputLength);

/// Two lower-case digits per byte, the high nibble first.
std::string toHex(const void* bytes, std::size_t count);
/// True when the whole text decoded (digits of either case, even length). On an odd length the output is left
/// alone; on a bad digit it keeps the bytes decoded so far, zeros after them.
bool fromHex(const std::string& text, std::string& out);
/// True when both have the same length and bytes; the time spent does not depend on where they differ.
bool constantTimeEqual(const std::string& a, const std::string& b);

/// Fills the whole buffer from the system's generator; false when a draw failed (the rest is left as it was).
bool fillRandom(void* buffer, std::size_t count);
/// `count` random bytes, or empty when the generator failed.
std::string randomBytes(std::size_t count);
/// A random value that is never 0.
std::uint64_t randomId64();

} // namespace KelmorOnline
