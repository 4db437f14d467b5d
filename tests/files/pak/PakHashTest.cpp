#include "files/pak/PakHash.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string pattern(size_t size, int step, int add) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = char((i * step + add) & 255);
    return s;
}

// Values of the reference XXH64 over bytes (7 i + 3) mod 256, for the seeds 0,
// 1 and 0x9E3779B97F4A7C15: every tail path (8, 4 and 1 bytes) and stripe
// boundary.
TEST(PakHash, Hash64MatchesReference) {
    struct Case {
        size_t size;
        uint64_t seed0, seed1, seedBig;
    };
    const Case cases[] = {
        {0, 0xef46db3751d8e999ull, 0xd5afba1336a3be4bull, 0xc4349fc93c010000ull},
        {1, 0x1f25c8d0bc1f4bb6ull, 0x610f93f8c89889feull, 0x79826bcd749d267aull},
        {3, 0x31d2363f52e564c9ull, 0x2d80e074130d0176ull, 0x78efd77575e26575ull},
        {4, 0x9bb64b7d66ee9fdaull, 0x5ec9fdd10fcbcb0eull, 0x6f0a6c97d68bf353ull},
        {7, 0x9a7b149959ce60d8ull, 0xd8b4a941715fee31ull, 0xd97ede93c9d66a0dull},
        {8, 0xdab99d95c6f90092ull, 0xf119f5b26c0020abull, 0xa2f1e28437a78a1bull},
        {31, 0xa2aa5f33cc4a6119ull, 0xaaca4e41ffcae21cull, 0x755437271d1d0a84ull},
        {32, 0x23c3c17ef790fd97ull, 0x7421b79a02b42132ull, 0xbf624b932c090428ull},
        {33, 0x50a7cfc7ba588784ull, 0x17b3df313de9a40eull, 0x7aceaf1e9d34ea35ull},
        {64, 0x0eb64b3ef6eeb01full, 0x2d0457940c5a93f4ull, 0x4af341f14e3a6fc9ull},
        {100, 0xa61f8d4c170fe531ull, 0x8d8957e68f02c7ceull, 0xf6d8f65c625abb4full},
        {1000, 0x5f235fa033f1a3fbull, 0xe67a374d77eccc3full, 0x442acd0a822e86f6ull},
        {4099, 0x6243e90ade852967ull, 0xef48b8dccc7c8794ull, 0x75aabe1fde23d209ull},
    };
    const std::string data = pattern(5000, 7, 3);
    for (const Case& c : cases) {
        EXPECT_EQ(Pak::hash64(data.data(), c.size, 0), c.seed0) << c.size;
        EXPECT_EQ(Pak::hash64(data.data(), c.size, 1), c.seed1) << c.size;
        EXPECT_EQ(Pak::hash64(data.data(), c.size, 0x9E3779B97F4A7C15ull), c.seedBig) << c.size;
    }
    EXPECT_EQ(Pak::hash64("abc", 3, 0), 0x44bc2cf5ad770999ull);
    EXPECT_EQ(Pak::hash64(nullptr, 0, 0), Pak::kEmptyHash);
}

// SHA-256 over bytes (13 i + 5) mod 256 at the padding, block and 1 MiB read
// boundaries.
TEST(PakHash, Sha256OfFileMatchesReference) {
    struct Case {
        size_t size;
        const char* digest;
    };
    const Case cases[] = {
        {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {55, "63c06c35402b73061b2b60338121fe8f4895640a178ed01c4b2e40ff8dcd1755"},
        {56, "86512867c0c0b58974d4a9f76fab04b3ed84c5ae5845bd807f809a7884ec24e5"},
        {63, "56547b4ccd1b089babcb872418aa6d3be61e3aba1b97e0eda0934d729ebe9e0c"},
        {64, "44aee5fa258a25ab9eeebaa630ea0ea92b017efb95fbce6f91c9c181e4d8ebe2"},
        {65, "75a506795a148c07e58b5579d08badc50e39e2e0092c23042a429401dc10d7bf"},
        {1048576, "8d0a72ef493bf7dad325bd423dddf1b47a5eb128e192e1ad426a2cc9620773d0"},
        {1048577, "aa049a5f64621ad2ab60c14fdd992777d028cedd414c19494b5492f9f901b851"},
    };
    TestSupport::TempDir dir;
    const std::string data = pattern(1048577, 13, 5);
    for (const Case& c : cases) {
        std::string file = dir.file(std::to_string(c.size) + ".bin");
        ASSERT_TRUE(TestSupport::writeFile(file, data.substr(0, c.size)));
        EXPECT_EQ(Pak::sha256OfFile(file), c.digest) << c.size;
    }
    EXPECT_EQ(Pak::sha256OfFile(dir.file("missing")), "");
    EXPECT_EQ(Pak::sha256OfFile(dir.path().string()), "");
}

} // namespace
