#include "files/deflate/Deflate.h"

#include "../SampleData.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct FreeState {
    void operator()(Deflate::State* s) const { std::free(s); }
};
using StatePtr = std::unique_ptr<Deflate::State, FreeState>;

StatePtr newState() {
    return StatePtr(static_cast<Deflate::State*>(std::calloc(1, sizeof(Deflate::State))));
}

std::string compress(Deflate::State* state, const std::string& input, int level) {
    std::string out(size_t(Deflate::bound(int(input.size()))), '\0');
    int written = Deflate::compress(state, reinterpret_cast<uint8_t*>(out.data()),
                                    reinterpret_cast<const uint8_t*>(input.data()), int(input.size()), level);
    EXPECT_LE(written, Deflate::bound(int(input.size())));
    out.resize(size_t(written));
    return out;
}

std::string compress(const std::string& input, int level) {
    return compress(newState().get(), input, level);
}

// zlib's raw inflate; false unless the stream ends exactly with `size` bytes.
bool zlibInflate(const std::string& stream, size_t size, std::string& out) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    out.assign(size + 1, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    int result = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return result == Z_STREAM_END && out.size() == size;
}

// The several kinds of content the engine packs, plus the awkward cases: a
// long run, incompressible noise over several blocks, and a parse made of
// 4-byte matches between single literals (the most sequences a block holds).
std::vector<std::string> corpus() {
    std::string alternating;
    SampleData::Random r(7);
    while (alternating.size() < 270000) {
        alternating += "wxyz";
        alternating += char(r.next());
    }
    return {"a",
            "abcd",
            "abcde",
            std::string(100000, 'q'),
            SampleData::text(100000),
            SampleData::json(50000),
            SampleData::mesh(50000),
            SampleData::picture(262144 + 1000),
            SampleData::noise(262144 + 5),
            alternating};
}

TEST(Deflate, EveryLevelInflatesWithZlib) {
    auto state = newState();
    for (const std::string& input : corpus()) {
        for (int level = 0; level <= 8; ++level) {
            // One state for every call: each stream must stand alone.
            std::string packed = compress(state.get(), input, level);
            std::string out;
            ASSERT_TRUE(zlibInflate(packed, input.size(), out)) << "size " << input.size() << " level " << level;
            EXPECT_TRUE(out == input) << "size " << input.size() << " level " << level;
        }
    }
}

TEST(Deflate, ReusedStateGivesTheSameStreamsAsAFreshOne) {
    auto state = newState();
    const std::string a = SampleData::text(300000);
    const std::string b = SampleData::json(40000);
    compress(state.get(), a, 6);
    EXPECT_EQ(compress(state.get(), b, 6), compress(b, 6));
}

TEST(Deflate, ZlibFormCarriesAdler32) {
    auto state = newState();
    for (const std::string& input : {std::string(), SampleData::text(50000)}) {
        std::string out(size_t(Deflate::bound(int(input.size()))) + 6, '\0');
        int written = Deflate::compressZlib(state.get(), reinterpret_cast<uint8_t*>(out.data()),
                                            reinterpret_cast<const uint8_t*>(input.data()), int(input.size()), 6);
        std::string back(input.size() + 1, '\0');
        uLongf backSize = uLongf(back.size());
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &backSize,
                             reinterpret_cast<const Bytef*>(out.data()), uLong(written)),
                  Z_OK);
        back.resize(backSize);
        EXPECT_TRUE(back == input);
    }
}

TEST(Deflate, SizesOfSmallRepeatedAndRandomInputs) {
    EXPECT_EQ(compress("", 6), std::string("\x03\x00", 2)); // one empty final block
    // Up to 4 bytes: no search, one stored piece.
    for (const char* tiny : {"a", "ab", "abc", "abcd"})
        EXPECT_EQ(compress(tiny, 6).size(), 5 + std::strlen(tiny)) << tiny;

    // A run of one byte: distance-1 matches of 258 bytes from level 2; levels
    // 0 and 1 insert only the first position of a long match.
    const std::string run(100000, 'r');
    size_t level0 = compress(run, 0).size();
    for (int level = 2; level <= 8; ++level)
        EXPECT_LT(compress(run, level).size() * 3, level0) << level;

    // Noise is stored: a full block as 5 pieces of 5 bytes of framing.
    const std::string noise = SampleData::noise(262144);
    EXPECT_EQ(compress(noise, 6).size(), 262144u + 25u);
}

TEST(Deflate, BoundCoversManyStoredBlocks) {
    // Six blocks of noise need 30 stored pieces; the often-quoted bound
    // n + ceil(n / 65535) * 5 + 18 counts only 25 of them.
    const int n = 6 * 262144;
    const std::string noise = SampleData::noise(size_t(n), 11);
    const std::string packed = compress(noise, 6);
    EXPECT_EQ(packed.size(), size_t(n) + 30 * 5);
    EXPECT_GT(packed.size(), size_t(n) + size_t((n + 0xFFFE) / 0xFFFF) * 5 + 18);
    EXPECT_LE(packed.size(), size_t(Deflate::bound(n)));
}

TEST(Deflate, WindowStopsShortOf32768) {
    // A copy exactly 32,768 bytes back is out of reach, 32,767 back is found.
    const std::string far = SampleData::noise(32768, 5);
    const std::string near = SampleData::noise(32767, 5);
    EXPECT_GT(compress(far + far, 6).size(), 65536u);
    EXPECT_LT(compress(near + near, 6).size(), 33500u);
}

TEST(Deflate, Crc32MatchesZlib) {
    const std::string data = SampleData::text(100000);
    EXPECT_EQ(Deflate::crc32(data.data(), 0, 0x1234u), 0x1234u);
    const uint32_t whole = Deflate::crc32(data.data(), data.size(), 0);
    EXPECT_EQ(whole, uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))));
    const uint32_t first = Deflate::crc32(data.data(), 777, 0);
    EXPECT_EQ(Deflate::crc32(data.data() + 777, data.size() - 777, first), whole);
    EXPECT_EQ(Deflate::crc32("123456789", 9, 0), 0xCBF43926u);
}

} // namespace
