// SHA-256, HMAC-SHA256 and PBKDF2 against published vectors, hexadecimal text, the comparison and random draws.

#include "net/online/Crypto.h"

#include <gtest/gtest.h>
#include <set>

using namespace KelmorOnline;

namespace {

std::string hex(const Digest& digest) { return toHex(digest.data(), digest.size()); }

std::string unhex(const std::string& text) {
    std::string bytes;
    EXPECT_TRUE(fromHex(text, bytes));
    return bytes;
}

} // namespace

TEST(OnlineCrypto, Sha256MatchesFips180Vectors) {
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex(sha256(c.message.data(), c.message.size())), c.digest);
        EXPECT_EQ(sha256Hex(c.message), c.digest);
    }
}

TEST(OnlineCrypto, PiecesOfAnySizeGiveTheOneCallDigest) {
    std::string message;
    for (int i = 0; i < 1000; ++i)
        message += char(i * 7 + 3);
    Digest whole = sha256(message.data(), message.size());
    Sha256Context context;
    for (std::size_t piece : {1u, 63u, 64u, 65u}) {
        for (std::size_t at = 0; at < message.size(); at += piece)
            context.update(message.data() + at, std::min(piece, message.size() - at));
        EXPECT_EQ(hex(context.finish()), hex(whole)) << "pieces of " << piece;
    }
    // After finish the same context digests the next message from scratch.
    context.update("abc", 3);
    EXPECT_EQ(hex(context.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(OnlineCrypto, HmacMatchesRfc4231AndKeyLengthRule) {
    struct Case {
        std::string key, data;
        const char* mac;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        // A key of exactly one block is used as it is; one byte more is hashed first.
        {std::string(64, 'k'), "msg", "d62ad25bb128e96ab6ef43464aaf2bb91b5b85f013381e9ba6be747e8d0911b2"},
        {std::string(65, 'k'), "msg", "c65585780e821bd312cfaa440c33cb28d6af6b323d4977ae83934834ce589e38"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(hmacSha256(c.key.data(), c.key.size(), c.data.data(), c.data.size())), c.mac);
}

TEST(OnlineCrypto, Pbkdf2MatchesRfc7914AndCutsBlocks) {
    EXPECT_EQ(toHex(pbkdf2HmacSha256("passwd", "salt", 1, 64).data(), 64),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    EXPECT_EQ(toHex(pbkdf2HmacSha256("Password", "NaCl", 80000, 64).data(), 64),
              "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
              "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
    // 33 bytes: all of block 1 and the first byte of block 2.
    EXPECT_EQ(pbkdf2HmacSha256("pw", "salt", 2, 33),
              unhex("061df616343cb988307172e2c3074be63e953b28237ea96184f6a48bec7a8a55f2"));
    // Nothing to iterate: the empty result, for a negative count too (never 2^32 rounds of an unsigned wrap).
    for (int iterations : {0, -1, -2147483647 - 1})
        EXPECT_EQ(pbkdf2HmacSha256("pw", "salt", iterations, 32), "") << iterations;
    EXPECT_EQ(pbkdf2HmacSha256("pw", "salt", 1, 0), "");
}

TEST(OnlineCrypto, HexTextBothWays) {
    const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(toHex(bytes, 4), "000fa0ff");
    std::string out = "keep";
    struct Case {
        const char* text;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"000fA0Ff", true, std::string("\x00\x0f\xa0\xff", 4)},
        {"", true, ""},
        {"abc", false, "keep"},                         // odd length: output untouched
        {"0g12", false, std::string("\x00\x00", 2)},    // bad second digit of the first pair
        {"12g0", false, std::string("\x12\x00", 2)},    // bytes before the bad pair stay, zeros after
    };
    for (const Case& c : cases) {
        out = "keep";
        EXPECT_EQ(fromHex(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.bytes) << c.text;
    }
}

TEST(OnlineCrypto, ConstantTimeEqual) {
    EXPECT_TRUE(constantTimeEqual("", ""));
    EXPECT_TRUE(constantTimeEqual(std::string("a\0b", 3), std::string("a\0b", 3)));
    EXPECT_FALSE(constantTimeEqual("abc", "abd"));
    EXPECT_FALSE(constantTimeEqual("abc", "abcd")); // a prefix is not equal
}

TEST(OnlineCrypto, RandomDraws) {
    EXPECT_EQ(randomBytes(0), "");
    EXPECT_EQ(randomBytes(16).size(), 16u);
    // More than one draw of 1 MiB: the whole buffer is filled (no long run of the starting zeros remains).
    std::string big(3 * (1 << 20) + 5, '\0');
    ASSERT_TRUE(fillRandom(big.data(), big.size()));
    EXPECT_EQ(big.find(std::string(64, '\0')), std::string::npos);
    EXPECT_TRUE(fillRandom(nullptr, 0));
    std::set<std::uint64_t> seen;
    for (int i = 0; i < 1000; ++i) {
        std::uint64_t id = randomId64();
        EXPECT_NE(id, 0u);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000u);
}
