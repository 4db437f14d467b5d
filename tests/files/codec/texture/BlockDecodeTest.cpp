#include "files/codec/texture/BlockDecode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using Pixels = std::vector<uint32_t>;

constexpr uint32_t pixel(int r, int g, int b, int a) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

/// Writes the fields of a 16-byte block least significant bit first, the
/// way the published BC6H and BC7 layouts list them.
class BitWriter {
public:
    BitWriter& put(uint32_t value, int bits) {
        for (int k = 0; k < bits; ++k, ++position_)
            block_[size_t(position_ / 8)] |= uint8_t(((value >> k) & 1) << (position_ % 8));
        return *this;
    }
    /// Bit `bit` of `value` alone.
    BitWriter& bit(uint32_t value, int bit) { return put((value >> bit) & 1, 1); }
    /// Bits `high` down to `low` of `value`, highest first (a reversed field).
    BitWriter& reversed(uint32_t value, int high, int low) {
        for (int b = high; b >= low; --b)
            bit(value, b);
        return *this;
    }
    int position() const { return position_; }
    const uint8_t* data() const { return block_.data(); }

private:
    std::array<uint8_t, 16> block_{};
    int position_ = 0;
};

Pixels decode16(void (*decodeBlock)(const uint8_t*, uint32_t*), const uint8_t* block) {
    Pixels out(16);
    decodeBlock(block, out.data());
    return out;
}

TEST(BlockDecode, ImageWalkClipsEdgeBlocks) {
    // A 5 × 3 BC1 image is 2 × 1 blocks; pixels outside it are never written.
    uint8_t blocks[16];
    std::memset(blocks, 0, sizeof blocks);
    blocks[0] = 0x1F; // block 0: color0 pure blue, indices 0
    blocks[8] = 0xE0;
    blocks[9] = 0x07; // block 1: color0 pure green
    Pixels image(5 * 3 + 1, 0xDEADBEEF);
    EXPECT_TRUE(Textures::decodeBC1Image(blocks, 5, 3, image.data()));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(image[size_t(5 * y + x)], x < 4 ? pixel(0, 0, 255, 255) : pixel(0, 255, 0, 255)) << x << "," << y;
    }
    EXPECT_EQ(image[15], 0xDEADBEEF) << "nothing beyond the image";

    Pixels one(2, 0xDEADBEEF);
    Textures::decodeBC4Image(blocks, 1, 1, one.data());
    EXPECT_EQ(one[0], pixel(0x1F, 0, 0, 255));
    EXPECT_EQ(one[1], 0xDEADBEEF);
    EXPECT_TRUE(Textures::decodeBC7Image(blocks, 0, 4, one.data())) << "no area decodes nothing";
}

TEST(BlockDecode, ColourBlocksFollowTheirFormatsRules) {
    // color0 = color1: BC1's three-colour mode, index 3 opaque black; BC3
    // keeps four colours whatever the order.
    const uint8_t equalEnds[8] = {0x00, 0xF8, 0x00, 0xF8, 0xE4, 0, 0, 0};
    Pixels bc1(16);
    Textures::decodeBC1Image(equalEnds, 4, 4, bc1.data());
    EXPECT_EQ((Pixels(bc1.begin(), bc1.begin() + 4)),
              (Pixels{pixel(255, 0, 0, 255), pixel(255, 0, 0, 255), pixel(255, 0, 0, 255), pixel(0, 0, 0, 255)}));

    uint8_t bc3[16] = {255, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0, 0, 0};
    Pixels out(16);
    Textures::decodeBC3Image(bc3, 4, 4, out.data());
    EXPECT_EQ(out[0], pixel(170, 170, 170, 255)) << "(color0 + 2·color1) / 3, not black";

    // The 5-bit endpoint 4 expands to 33 by replication, to 32 by BC2's scaling.
    const uint8_t endpoint4[8] = {0x04, 0x00, 0x00, 0x00, 0, 0, 0, 0};
    Textures::decodeBC1Image(endpoint4, 4, 4, out.data());
    EXPECT_EQ(out[0] & 0xFF, 33u);
    uint8_t bc2[16] = {0x10, 0xF2, 0, 0, 0, 0, 0, 0, 0x04, 0x00, 0x00, 0x00, 0, 0, 0, 0};
    Textures::decodeBC2Image(bc2, 4, 4, out.data());
    EXPECT_EQ(out[0], pixel(0, 0, 32, 0)) << "alpha nibble 0";
    EXPECT_EQ(out[1], pixel(0, 0, 32, 17)) << "alpha nibble 1 × 17";
    EXPECT_EQ(out[2], pixel(0, 0, 32, 34));
    EXPECT_EQ(out[3] >> 24, 255u);
}

TEST(BlockDecode, SingleChannelBlocks) {
    // value0 = 0, value1 = 255: the six-value palette; texels 0..7 take
    // indices 0..7.
    const uint8_t block[8] = {0, 255, 0x88, 0xC6, 0xFA, 0, 0, 0};
    Pixels out(16, 0x12345678);
    Textures::decodeBC4Block(block, out.data());
    const int expected[8] = {0, 255, 51, 102, 153, 204, 0, 255};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[size_t(i)], 0x12005678u | uint32_t(expected[i]) << 16) << i;

    uint8_t bytes[64] = {};
    Textures::decodeBC4BlockInto(block, bytes, 3);
    EXPECT_EQ(bytes[4 * 2 + 3], 51);
    EXPECT_EQ(bytes[4 * 2 + 2], 0);

    // Eight-value palette: 200 over 60.
    const uint8_t eight[8] = {200, 60, 0x88, 0xC6, 0xFA, 0, 0, 0};
    Textures::decodeBC4Image(eight, 4, 4, out.data());
    const int expected8[8] = {200, 60, 180, 160, 140, 120, 100, 80};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[size_t(i)], pixel(expected8[i], 0, 0, 255)) << i;

    uint8_t bc5[16] = {77, 77, 0, 0, 0, 0, 0, 0, 200, 60, 0x88, 0xC6, 0xFA, 0, 0, 0};
    Textures::decodeBC5Image(bc5, 4, 4, out.data());
    EXPECT_EQ(out[2], pixel(77, 180, 0, 255));
}

TEST(BlockDecode, PackBC1BlockKeepsTheGivenOrder) {
    const uint8_t dark[3] = {8, 4, 8};
    const uint8_t light[3] = {255, 255, 255};
    uint8_t out[8];
    const uint64_t value = Textures::packBC1Block(dark, light, 0xAABBCCDD, out);
    EXPECT_EQ(value, 0xAABBCCDDFFFF0821ull);
    EXPECT_EQ(out[0], 0x21);
    EXPECT_EQ(out[7], 0xAA);
}

// BC6H blocks written field by field from the published layouts; the
// expected bytes are worked out by hand in the comments.
TEST(BlockDecode, BC6HHandBlocks) {
    // Mode 01111: one region, 16-bit endpoints, 4-bit deltas, bits 10..15
    // of each base stored reversed. Red 29597 unquantises to itself; ×31 >> 6
    // gives 14336 = half 0x3800 = 0.5, and round(0.5 × 255) = 128. Green
    // 65535 gives 0x7BFF (65504) → 255; blue 0 → 0. Deltas 0.
    {
        BitWriter w;
        w.put(0b01111, 5);
        w.put(29597 & 1023, 10).put(65535 & 1023, 10).put(0, 10);
        w.put(0, 4).reversed(29597, 15, 10);
        w.put(0, 4).reversed(65535, 15, 10);
        w.put(0, 4).reversed(0, 15, 10);
        ASSERT_EQ(w.position(), 65);
        const Pixels out = decode16(Textures::decodeBC6HBlock, w.data());
        for (uint32_t value : out)
            EXPECT_EQ(value, pixel(128, 255, 0, 255));
    }
    // Mode 00: two regions, 10-bit base, 5-bit deltas, partition 1 (column 3
    // in region 1, anchor texel 15). Base 462 in every channel unquantises
    // to 462·64 + 32 = 29600, ×31 >> 6 = 14337 = 0x3801 → 0.50049 → 128.
    // Region 1's first endpoint adds deltas −1, −16, +15: 461 → 0x37E2 →
    // 0.49268 → 126; 446 → 0x3611 → 0.37915 → 97; 477 → 0x39D2 → 0.72754 →
    // 186. All indices 0.
    {
        const uint32_t r2 = 0b11111, g2 = 0b10000, b2 = 0b01111;
        BitWriter w;
        w.put(0b00, 2);
        w.bit(g2, 4).bit(b2, 4).bit(0, 4);
        w.put(462, 10).put(462, 10).put(462, 10);
        w.put(0, 5).bit(0, 4).put(g2 & 15, 4).put(0, 5).bit(0, 0).put(0, 4).put(0, 5).bit(0, 1).put(b2 & 15, 4);
        w.put(r2, 5).bit(0, 2).put(0, 5).bit(0, 3);
        w.put(1, 5); // partition
        ASSERT_EQ(w.position(), 82);
        const Pixels out = decode16(Textures::decodeBC6HBlock, w.data());
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(out[size_t(i)], i % 4 == 3 ? pixel(126, 97, 186, 255) : pixel(128, 128, 128, 255)) << i;
    }
    // A reserved mode (10011) decodes to transparent black.
    {
        uint8_t block[16];
        std::memset(block, 0xAB, sizeof block);
        block[0] = 0b10011;
        EXPECT_EQ(decode16(Textures::decodeBC6HBlock, block), Pixels(16, 0u));
    }
}

TEST(BlockDecode, BC7HandBlocks) {
    // Mode 6: one subset, 7-bit RGBA endpoints with a p-bit each, 4-bit
    // indices. Colour 0 → 0 and 127 (p 1) → 255; alpha 127 (p 0) → 254 and
    // 0 (p 1) → 1. Texel i takes index i: weight 21 (index 5) gives colour
    // (21·255 + 32) >> 6 = 84 and alpha (43·254 + 21 + 32) >> 6 = 171.
    {
        BitWriter w;
        w.put(1 << 6, 7);
        for (int c = 0; c < 3; ++c)
            w.put(0, 7).put(127, 7);
        w.put(127, 7).put(0, 7);
        w.put(0, 1).put(1, 1);
        w.put(0, 3);
        for (int i = 1; i < 16; ++i)
            w.put(uint32_t(i), 4);
        ASSERT_EQ(w.position(), 128);
        const Pixels out = decode16(Textures::decodeBC7Block, w.data());
        EXPECT_EQ(out[0], pixel(0, 0, 0, 254));
        EXPECT_EQ(out[5], pixel(84, 84, 84, 171));
        EXPECT_EQ(out[15], pixel(255, 255, 255, 1));
    }
    // Mode 1: two subsets, partition 0 (columns 2 and 3 in subset 1, anchor
    // texel 15), 6-bit endpoints with a shared p-bit per subset, 3-bit
    // indices. Subset 0 (p 1): 0 → 2, 63 → 255. Subset 1 (p 0): red 63 → 253
    // at its first end, green 63 → 253 at its second. Texel 1 index 7 is
    // white; texel 15 index 3 (weight 27) is (37·253 + 32) >> 6 = 146 red and
    // (27·253 + 32) >> 6 = 107 green.
    {
        BitWriter w;
        w.put(0b10, 2).put(0, 6);
        w.put(0, 6).put(63, 6).put(63, 6).put(0, 6); // red of the four endpoints
        w.put(0, 6).put(63, 6).put(0, 6).put(63, 6); // green
        w.put(0, 6).put(63, 6).put(0, 6).put(0, 6); // blue
        w.put(1, 1).put(0, 1); // p-bits
        for (int i = 0; i < 16; ++i)
            w.put(i == 1 ? 7 : i == 15 ? 3 : 0, i == 0 || i == 15 ? 2 : 3);
        ASSERT_EQ(w.position(), 128);
        const Pixels out = decode16(Textures::decodeBC7Block, w.data());
        EXPECT_EQ(out[0], pixel(2, 2, 2, 255));
        EXPECT_EQ(out[1], pixel(255, 255, 255, 255));
        EXPECT_EQ(out[2], pixel(253, 0, 0, 255));
        EXPECT_EQ(out[15], pixel(146, 107, 0, 255));
    }
    uint8_t zero[16] = {};
    EXPECT_EQ(decode16(Textures::decodeBC7Block, zero), Pixels(16, 0u));
}

// Every anchor texel lies in the subset it anchors, for every partition.
TEST(BlockDecode, PartitionTablesAgreeWithTheirAnchors) {
    // Decoding a mode 1 block whose subset-1 endpoints are white and whose
    // index bits are all ones: the anchor reads one bit less (index 3 of 8),
    // so exactly the anchor texel of subset 1 differs from its neighbours.
    for (int partition = 0; partition < 64; ++partition) {
        BitWriter w;
        w.put(0b10, 2).put(uint32_t(partition), 6);
        for (int c = 0; c < 3; ++c)
            w.put(0, 6).put(0, 6).put(0, 6).put(63, 6);
        w.put(0, 1).put(1, 1);
        for (int i = 0; i < 16; ++i)
            w.put(7, 3);
        const Pixels out = decode16(Textures::decodeBC7Block, w.data());
        int whites = 0, partial = 0;
        for (uint32_t value : out) {
            whites += value == pixel(255, 255, 255, 255);
            partial += value != pixel(255, 255, 255, 255) && (value & 0xFF) > 0;
        }
        EXPECT_EQ(partial, 1) << "partition " << partition;
        EXPECT_GE(whites, 1) << "partition " << partition;
    }
    // Mode 2, three subsets: subset 1 runs to red, subset 2 to green. Index
    // bits all ones give 3 (full) except at the anchors, which read 1
    // (weight 21: 84).
    for (int partition = 0; partition < 64; ++partition) {
        BitWriter w;
        w.put(0b100, 3).put(uint32_t(partition), 6);
        w.put(0, 5).put(0, 5).put(0, 5).put(31, 5).put(0, 5).put(0, 5); // red
        w.put(0, 5).put(0, 5).put(0, 5).put(0, 5).put(0, 5).put(31, 5); // green
        w.put(0, 30); // blue
        for (int i = 0; i < 16; ++i)
            w.put(3, 2);
        const Pixels out = decode16(Textures::decodeBC7Block, w.data());
        int redAnchors = 0, greenAnchors = 0;
        for (uint32_t value : out) {
            redAnchors += value == pixel(84, 0, 0, 255);
            greenAnchors += value == pixel(0, 84, 0, 255);
        }
        EXPECT_EQ(redAnchors, 1) << "partition " << partition;
        EXPECT_EQ(greenAnchors, 1) << "partition " << partition;
    }
}

} // namespace
