// SHA-256 as FIPS 180-4 gives it, HMAC and PBKDF2 on top of it, hexadecimal text and the system's random source.
//
// The update compresses whole 64-byte blocks straight from the caller's bytes and copies only an unaligned head and
// tail into the context. PBKDF2 absorbs the two padded key blocks once and starts every HMAC from copies of those
// two prepared contexts, so an iteration costs two compressions and none for the key.

#include "net/online/Crypto.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace KelmorOnline {
namespace {

constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::size_t kMaxRandomDraw = 1 << 20; // bytes per call of the system generator

std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void compress(std::uint32_t state[8], const std::uint8_t* block) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t(block[i * 4]) << 24 | std::uint32_t(block[i * 4 + 1]) << 16 |
               std::uint32_t(block[i * 4 + 2]) << 8 | std::uint32_t(block[i * 4 + 3]);
    for (int i = 16; i < 64; ++i) {
        std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
        std::uint32_t choice = (e & f) ^ (~e & g);
        std::uint32_t t1 = h + s1 + choice + kRound[i] + w[i];
        std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
        std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        std::uint32_t t2 = s0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

/// The inner and outer contexts of an HMAC with their padded key blocks absorbed (RFC 2104, block size 64).
struct HmacKey {
    Sha256Context inner;
    Sha256Context outer;

    HmacKey(const void* key, std::size_t count) {
        std::uint8_t padded[64] = {};
        if (count > 64) {
            Digest hashed = sha256(key, count);
            std::memcpy(padded, hashed.data(), hashed.size());
        } else if (count > 0) {
            std::memcpy(padded, key, count);
        }
        std::uint8_t pad[64];
        for (int i = 0; i < 64; ++i)
            pad[i] = padded[i] ^ 0x36;
        inner.update(pad, 64);
        for (int i = 0; i < 64; ++i)
            pad[i] = padded[i] ^ 0x5c;
        outer.update(pad, 64);
    }

    Digest mac(const void* message, std::size_t count) const {
        Sha256Context in = inner;
        in.update(message, count);
        Digest innerDigest = in.finish();
        Sha256Context out = outer;
        out.update(innerDigest.data(), innerDigest.size());
        return out.finish();
    }
};

/// One draw of at most 1 MiB; repeats on EINTR and short reads. False when the generator fails.
bool drawRandom(std::uint8_t* out, std::size_t count) {
    while (count > 0) {
        ssize_t got = getrandom(out, count, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out += got;
        count -= std::size_t(got);
    }
    return true;
}

} // namespace

void Sha256Context::init() {
    static constexpr std::uint32_t initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(state, initial, sizeof state);
    std::memset(block, 0, sizeof block);
    buffered = 0;
    total = 0;
}

void Sha256Context::update(const void* bytes, std::size_t count) {
    auto* in = static_cast<const std::uint8_t*>(bytes);
    total += count;
    if (buffered > 0) {
        std::size_t take = std::min<std::size_t>(count, 64 - buffered);
        std::memcpy(block + buffered, in, take);
        buffered += take;
        in += take;
        count -= take;
        if (buffered < 64)
            return;
        compress(state, block);
        buffered = 0;
    }
    for (; count >= 64; in += 64, count -= 64)
        compress(state, in);
    if (count > 0)
        std::memcpy(block, in, count);
    buffered = count;
}

Digest Sha256Context::finish() {
    std::uint64_t bits = total * 8;
    std::uint8_t one = 0x80, zero = 0;
    update(&one, 1);
    while (buffered != 56)
        update(&zero, 1);
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = std::uint8_t(bits >> (56 - 8 * i));
    update(length, 8);
    Digest digest;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            digest[i * 4 + j] = std::uint8_t(state[i] >> (24 - 8 * j));
    init();
    return digest;
}

Digest sha256(const void* bytes, std::size_t count) {
    Sha256Context context;
    context.update(bytes, count);
    return context.finish();
}

std::string sha256Hex(const std::string& bytes) {
    Digest digest = sha256(bytes.data(), bytes.size());
    return toHex(digest.data(), digest.size());
}

Digest hmacSha256(const void* key, std::size_t keyCount, const void* message, std::size_t messageCount) {
    return HmacKey(key, keyCount).mac(message, messageCount);
}

std::string pbkdf2HmacSha256(const std::string& password, const std::string& salt, std::int32_t iterations,
                             std::size_t outputLength) {
    // A count of 0 or below has nothing to iterate: the empty result, never an unsigned wrap to 2^32 rounds.
    if (iterations <= 0 || outputLength == 0)
        return {};
    HmacKey key(password.data(), password.size());
    std::string output;
    output.reserve(outputLength);
    std::string first = salt + std::string(4, '\0');
    for (std::uint32_t index = 1; output.size() < outputLength; ++index) {
        for (int i = 0; i < 4; ++i)
            first[salt.size() + i] = char(index >> (24 - 8 * i));
        Digest u = key.mac(first.data(), first.size());
        Digest t = u;
        for (std::int32_t round = 1; round < iterations; ++round) {
            u = key.mac(u.data(), u.size());
            for (std::size_t i = 0; i < t.size(); ++i)
                t[i] ^= u[i];
        }
        std::size_t take = std::min<std::size_t>(t.size(), outputLength - output.size());
        output.append(reinterpret_cast<const char*>(t.data()), take);
    }
    return output;
}

std::string toHex(const void* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    auto* in = static_cast<const std::uint8_t*>(bytes);
    std::string text(count * 2, '0');
    for (std::size_t i = 0; i < count; ++i) {
        text[i * 2] = digits[in[i] >> 4];
        text[i * 2 + 1] = digits[in[i] & 15];
    }
    return text;
}

bool fromHex(const std::string& text, std::string& out) {
    if (text.size() % 2 != 0)
        return false;
    out.assign(text.size() / 2, '\0');
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < out.size(); ++i) {
        int high = value(text[i * 2]), low = value(text[i * 2 + 1]);
        if (high < 0 || low < 0)
            return false;
        out[i] = char(high * 16 + low);
    }
    return true;
}

bool constantTimeEqual(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

bool fillRandom(void* buffer, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::size_t done = 0; done < count;) {
        std::size_t piece = std::min(count - done, kMaxRandomDraw);
        if (!drawRandom(out + done, piece))
            return false;
        done += piece;
    }
    return true;
}

std::string randomBytes(std::size_t count) {
    if (count == 0)
        return {};
    std::string bytes(count, '\0');
    if (!fillRandom(bytes.data(), count))
        return {};
    return bytes;
}

std::uint64_t randomId64() {
    for (;;) {
        std::uint8_t bytes[8];
        if (!drawRandom(bytes, sizeof bytes))
            continue;
        std::uint64_t value = 0;
        for (int i = 7; i >= 0; --i)
            value = value << 8 | bytes[i];
        if (value != 0)
            return value;
    }
}

} // namespace KelmorOnline
