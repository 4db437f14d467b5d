// Block decoders, BC1 to BC7.
//
// Every format shares one walk: each 4×4 block is decoded into 16 pixels on
// the stack and its rows are copied into the image, dropping the pixels of
// edge blocks that lie outside it. The block layouts, the BC6H and BC7 mode
// tables, partitions, anchor indices and weights are those of the published
// Direct3D 11 block formats; the choices made here are integer ones:
// endpoints of BC1, BC3 and BC7 expand by bit replication, BC2's by scaling,
// interpolations truncate, BC6H's half floats become bytes by round(h × 255)
// clamped to 0..255 with no tone mapping, and unusable blocks (a reserved
// BC6H mode, a BC7 block without a mode bit) give transparent black.
//
// Nothing here tests its input: the container readers compute and check the
// block count before any decoder runs.

#include "files/codec/texture/BlockDecode.h"
#include "files/codec/texture/LittleEndian.h"

#include <cmath>
#include <cstring>

namespace Textures {

namespace {

constexpr uint32_t OpaqueBlack = 0xFF000000u;

uint32_t packPixel(int r, int g, int b, int a) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

/// Copies one decoded block into the image, clipped at its edges.
void storeBlock(const uint32_t block[16], int bx, int by, int width, int height, uint32_t* pixels) {
    for (int y = 0; y < 4; ++y) {
        const int py = 4 * by + y;
        if (py >= height)
            break;
        for (int x = 0; x < 4; ++x) {
            const int px = 4 * bx + x;
            if (px >= width)
                break;
            pixels[size_t(py) * size_t(width) + size_t(px)] = block[4 * y + x];
        }
    }
}

/// The whole-image walk around one block decoder.
template <typename DecodeBlock>
bool decodeImage(const uint8_t* blocks, int width, int height, uint32_t* pixels, int blockSize,
                 DecodeBlock decodeBlock) {
    if (width <= 0 || height <= 0)
        return true;
    const int across = (width + 3) / 4;
    const int down = (height + 3) / 4;
    uint32_t block[16];
    for (int by = 0; by < down; ++by) {
        for (int bx = 0; bx < across; ++bx) {
            decodeBlock(blocks + (size_t(by) * size_t(across) + size_t(bx)) * size_t(blockSize), block);
            storeBlock(block, bx, by, width, height, pixels);
        }
    }
    return true;
}

// ---- BC1, BC2, BC3 colour --------------------------------------------------

void expandReplicate(uint16_t packed, int rgb[3]) {
    const int r = (packed >> 11) & 31;
    const int g = (packed >> 5) & 63;
    const int b = packed & 31;
    rgb[0] = (r << 3) | (r >> 2);
    rgb[1] = (g << 2) | (g >> 4);
    rgb[2] = (b << 3) | (b >> 2);
}

void expandScale(uint16_t packed, int rgb[3]) {
    rgb[0] = ((packed >> 11) & 31) * 255 / 31;
    rgb[1] = ((packed >> 5) & 63) * 255 / 63;
    rgb[2] = (packed & 31) * 255 / 31;
}

enum class ColourRule { BC1, BC2, BC3 };

/// Colour of 16 pixels from an 8-byte colour block; alpha bytes become 255.
void decodeColour(const uint8_t* block, ColourRule rule, uint32_t out[16]) {
    const uint16_t color0 = readU16(block);
    const uint16_t color1 = readU16(block + 2);
    int palette[4][3];
    if (rule == ColourRule::BC2) {
        expandScale(color0, palette[0]);
        expandScale(color1, palette[1]);
    } else {
        expandReplicate(color0, palette[0]);
        expandReplicate(color1, palette[1]);
    }
    const bool fourColours = rule != ColourRule::BC1 || color0 > color1;
    for (int c = 0; c < 3; ++c) {
        if (fourColours) {
            palette[2][c] = (2 * palette[0][c] + palette[1][c]) / 3;
            palette[3][c] = (palette[0][c] + 2 * palette[1][c]) / 3;
        } else {
            palette[2][c] = (palette[0][c] + palette[1][c]) >> 1;
            palette[3][c] = 0;
        }
    }
    const uint32_t indices = readU32(block + 4);
    for (int i = 0; i < 16; ++i) {
        const int* entry = palette[(indices >> (2 * i)) & 3];
        out[i] = packPixel(entry[0], entry[1], entry[2], 255);
    }
}

/// The eight values of a single-channel block.
void singleChannelPalette(const uint8_t* block, int palette[8]) {
    const int v0 = block[0];
    const int v1 = block[1];
    palette[0] = v0;
    palette[1] = v1;
    if (v0 > v1) {
        for (int k = 1; k < 7; ++k)
            palette[k + 1] = ((7 - k) * v0 + k * v1) / 7;
    } else {
        for (int k = 1; k < 5; ++k)
            palette[k + 1] = ((5 - k) * v0 + k * v1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
}

uint64_t singleChannelIndices(const uint8_t* block) {
    uint64_t indices = 0;
    for (int b = 0; b < 6; ++b)
        indices |= uint64_t(block[2 + b]) << (8 * b);
    return indices;
}

/// Replaces byte `shift` / 8 of every pixel by the single-channel value.
void decodeSingleChannel(const uint8_t* block, uint32_t out[16], int shift) {
    int palette[8];
    singleChannelPalette(block, palette);
    const uint64_t indices = singleChannelIndices(block);
    for (int i = 0; i < 16; ++i) {
        const uint32_t value = uint32_t(palette[(indices >> (3 * i)) & 7]);
        out[i] = (out[i] & ~(0xFFu << shift)) | value << shift;
    }
}

// ---- Tables shared by BC6H and BC7 -------------------------------------------

/// Two-subset partitions: bit i set puts texel i in subset 1.
constexpr uint16_t Partitions2[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8,
    0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE, 0x088C, 0x3110,
    0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696,
    0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720,
    0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22,
};

/// Three-subset partitions: the subset of each texel.
constexpr uint8_t Partitions3[64][16] = {
    {0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 1, 2, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 2, 0, 0, 1, 2, 2, 1, 1, 2, 2, 1, 1}, {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 1, 0, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2}, {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 2, 2},
    {0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2},
    {0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2}, {0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2},
    {0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2, 1, 2, 2, 2}, {0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0, 2, 2, 2, 0},
    {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2}, {0, 1, 1, 1, 0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0},
    {0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2}, {0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1},
    {0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2, 0, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 2, 2, 2, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2}, {0, 0, 0, 0, 1, 1, 0, 0, 2, 2, 1, 0, 2, 2, 1, 0},
    {0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1, 0, 0, 0, 0}, {0, 0, 1, 2, 0, 0, 1, 2, 1, 1, 2, 2, 2, 2, 2, 2},
    {0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1, 0, 1, 1, 0}, {0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1},
    {0, 0, 2, 2, 1, 1, 0, 2, 1, 1, 0, 2, 0, 0, 2, 2}, {0, 1, 1, 0, 0, 1, 1, 0, 2, 0, 0, 2, 2, 2, 2, 2},
    {0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1}, {0, 0, 0, 0, 2, 0, 0, 0, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 2, 2, 2}, {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 2, 2, 0, 2, 2, 2}, {0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0}, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0},
    {0, 1, 2, 0, 2, 0, 1, 2, 1, 2, 0, 1, 0, 1, 2, 0}, {0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0, 1, 1}, {0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2},
    {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1}, {0, 0, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2, 1, 1, 2, 2},
    {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 1, 1}, {0, 2, 2, 0, 1, 2, 2, 1, 0, 2, 2, 0, 1, 2, 2, 1},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 1, 0, 1}, {0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1},
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2}, {0, 2, 2, 2, 0, 1, 1, 1, 0, 2, 2, 2, 0, 1, 1, 1},
    {0, 0, 0, 2, 1, 1, 1, 2, 0, 0, 0, 2, 1, 1, 1, 2}, {0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 2, 2, 2, 0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2}, {0, 0, 0, 2, 1, 1, 1, 2, 1, 1, 1, 2, 0, 0, 0, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2},
    {0, 0, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2},
    {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1}, {0, 2, 2, 2, 1, 2, 2, 2, 0, 2, 2, 2, 1, 2, 2, 2},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 1, 1, 1, 2, 0, 1, 1, 2, 2, 0, 1, 2, 2, 2, 0},
};

/// Anchor texel of subset 1 in the two-subset partitions.
constexpr uint8_t Anchor2Of2[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2,  8, 2,  2, 8,
    8,  15, 2,  8,  2,  2,  8,  8,  2,  2,  15, 15, 6,  8,  2,  8,  15, 15, 2, 8,  2, 2,
    2,  15, 15, 6,  6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2, 15,
};

/// Anchor texels of subsets 1 and 2 in the three-subset partitions.
constexpr uint8_t Anchor2Of3[64] = {
    3, 3,  15, 15, 8, 3,  15, 15, 8,  8, 6,  6, 6,  5,  3,  3,  3, 3,  8, 15, 3, 3, 6, 10, 5, 8,  8, 6,  8,  5,  15, 15,
    8, 15, 3,  5,  6, 10, 8,  15, 15, 3, 15, 5, 15, 15, 15, 15, 3, 15, 5, 5,  5, 8, 5, 10, 5, 10, 8, 13, 15, 12, 3,  3,
};
constexpr uint8_t Anchor3Of3[64] = {
    15, 8, 8, 3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,  15, 8,  15, 3,  15, 8,
    15, 8, 3, 15, 6,  10, 15, 15, 10, 8,  15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15,
    3,  6, 6, 8,  15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8,
};

constexpr int Weights2[4] = {0, 21, 43, 64};
constexpr int Weights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr int Weights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

const int* weightsFor(int bits) {
    return bits == 2 ? Weights2 : bits == 3 ? Weights3 : Weights4;
}

int interpolate(int e0, int e1, int weight) {
    return ((64 - weight) * e0 + weight * e1 + 32) >> 6;
}

int subsetOf(int subsets, int partition, int texel) {
    if (subsets == 1)
        return 0;
    if (subsets == 2)
        return (Partitions2[partition] >> texel) & 1;
    return Partitions3[partition][texel];
}

bool isAnchor(int subsets, int partition, int texel) {
    if (texel == 0)
        return true;
    if (subsets == 2)
        return texel == Anchor2Of2[partition];
    if (subsets == 3)
        return texel == Anchor2Of3[partition] || texel == Anchor3Of3[partition];
    return false;
}

// ---- BC6H ----------------------------------------------------------------------

/// Endpoint fields of a BC6H block: red, green and blue of endpoints 0..3
/// (w, x of region 0; y, z of region 1), and the partition.
enum Bc6Field : uint8_t { R0, G0, B0, R1, G1, B1, R2, G2, B2, R3, G3, B3, Partition };

/// One run of bits of the block: `count` bits that go to bits `low` and up of
/// a field, or, when reversed, to bits `low` and down (first bit highest).
struct Bc6Run {
    uint8_t field;
    uint8_t low;
    uint8_t count;
    bool reversed = false;
};

struct Bc6Mode {
    int regions;
    bool transformed;
    int endpointBits;
    int deltaBits[3];
    Bc6Run runs[32];
    int runCount;
};

// The bit layouts of the fourteen modes, in block order after the mode bits.
const Bc6Mode Bc6Modes[14] = {
    // 00: 10-bit endpoints, deltas 5, 5, 5
    {2,
     true,
     10,
     {5, 5, 5},
     {{G2, 4, 1}, {B2, 4, 1}, {B3, 4, 1}, {R0, 0, 10}, {G0, 0, 10}, {B0, 0, 10},      {R1, 0, 5},
      {G3, 4, 1}, {G2, 0, 4}, {G1, 0, 5}, {B3, 0, 1},  {G3, 0, 4},  {B1, 0, 5},       {B3, 1, 1},
      {B2, 0, 4}, {R2, 0, 5}, {B3, 2, 1}, {R3, 0, 5},  {B3, 3, 1},  {Partition, 0, 5}},
     20},
    // 01: 7-bit endpoints, deltas 6, 6, 6
    {2,
     true,
     7,
     {6, 6, 6},
     {{G2, 5, 1}, {G3, 4, 1}, {G3, 5, 1}, {R0, 0, 7}, {B3, 0, 1}, {B3, 1, 1}, {B2, 4, 1}, {G0, 0, 7},
      {B2, 5, 1}, {B3, 2, 1}, {G2, 4, 1}, {B0, 0, 7}, {B3, 3, 1}, {B3, 5, 1}, {B3, 4, 1}, {R1, 0, 6},
      {G2, 0, 4}, {G1, 0, 6}, {G3, 0, 4}, {B1, 0, 6}, {B2, 0, 4}, {R2, 0, 6}, {R3, 0, 6}, {Partition, 0, 5}},
     24},
    // 00010: 11-bit endpoints, deltas 5, 4, 4
    {2,
     true,
     11,
     {5, 4, 4},
     {{R0, 0, 10},
      {G0, 0, 10},
      {B0, 0, 10},
      {R1, 0, 5},
      {R0, 10, 1},
      {G2, 0, 4},
      {G1, 0, 4},
      {G0, 10, 1},
      {B3, 0, 1},
      {G3, 0, 4},
      {B1, 0, 4},
      {B0, 10, 1},
      {B3, 1, 1},
      {B2, 0, 4},
      {R2, 0, 5},
      {B3, 2, 1},
      {R3, 0, 5},
      {B3, 3, 1},
      {Partition, 0, 5}},
     19},
    // 00110: 11-bit endpoints, deltas 4, 5, 4
    {2,
     true,
     11,
     {4, 5, 4},
     {{R0, 0, 10}, {G0, 0, 10}, {B0, 0, 10}, {R1, 0, 4}, {R0, 10, 1}, {G3, 4, 1}, {G2, 0, 4},
      {G1, 0, 5},  {G0, 10, 1}, {G3, 0, 4},  {B1, 0, 4}, {B0, 10, 1}, {B3, 1, 1}, {B2, 0, 4},
      {R2, 0, 4},  {B3, 0, 1},  {B3, 2, 1},  {R3, 0, 4}, {G2, 4, 1},  {B3, 3, 1}, {Partition, 0, 5}},
     21},
    // 01010: 11-bit endpoints, deltas 4, 4, 5
    {2,
     true,
     11,
     {4, 4, 5},
     {{R0, 0, 10}, {G0, 0, 10}, {B0, 0, 10}, {R1, 0, 4}, {R0, 10, 1}, {B2, 4, 1},  {G2, 0, 4},
      {G1, 0, 4},  {G0, 10, 1}, {B3, 0, 1},  {G3, 0, 4}, {B1, 0, 5},  {B0, 10, 1}, {B2, 0, 4},
      {R2, 0, 4},  {B3, 1, 1},  {B3, 2, 1},  {R3, 0, 4}, {B3, 4, 1},  {B3, 3, 1},  {Partition, 0, 5}},
     21},
    // 01110: 9-bit endpoints, deltas 5, 5, 5
    {2,
     true,
     9,
     {5, 5, 5},
     {{R0, 0, 9}, {B2, 4, 1}, {G0, 0, 9}, {G2, 4, 1}, {B0, 0, 9}, {B3, 4, 1},       {R1, 0, 5},
      {G3, 4, 1}, {G2, 0, 4}, {G1, 0, 5}, {B3, 0, 1}, {G3, 0, 4}, {B1, 0, 5},       {B3, 1, 1},
      {B2, 0, 4}, {R2, 0, 5}, {B3, 2, 1}, {R3, 0, 5}, {B3, 3, 1}, {Partition, 0, 5}},
     20},
    // 10010: 8-bit endpoints, deltas 6, 5, 5
    {2,
     true,
     8,
     {6, 5, 5},
     {{R0, 0, 8}, {G3, 4, 1}, {B2, 4, 1}, {G0, 0, 8}, {B3, 2, 1}, {G2, 4, 1},       {B0, 0, 8},
      {B3, 3, 1}, {B3, 4, 1}, {R1, 0, 6}, {G2, 0, 4}, {G1, 0, 5}, {B3, 0, 1},       {G3, 0, 4},
      {B1, 0, 5}, {B3, 1, 1}, {B2, 0, 4}, {R2, 0, 6}, {R3, 0, 6}, {Partition, 0, 5}},
     20},
    // 10110: 8-bit endpoints, deltas 5, 6, 5
    {2,
     true,
     8,
     {5, 6, 5},
     {{R0, 0, 8}, {B3, 0, 1}, {B2, 4, 1}, {G0, 0, 8}, {G2, 5, 1}, {G2, 4, 1},       {B0, 0, 8}, {G3, 5, 1},
      {B3, 4, 1}, {R1, 0, 5}, {G3, 4, 1}, {G2, 0, 4}, {G1, 0, 6}, {G3, 0, 4},       {B1, 0, 5}, {B3, 1, 1},
      {B2, 0, 4}, {R2, 0, 5}, {B3, 2, 1}, {R3, 0, 5}, {B3, 3, 1}, {Partition, 0, 5}},
     22},
    // 11010: 8-bit endpoints, deltas 5, 5, 6
    {2,
     true,
     8,
     {5, 5, 6},
     {{R0, 0, 8}, {B3, 1, 1}, {B2, 4, 1}, {G0, 0, 8}, {B2, 5, 1}, {G2, 4, 1},       {B0, 0, 8}, {B3, 5, 1},
      {B3, 4, 1}, {R1, 0, 5}, {G3, 4, 1}, {G2, 0, 4}, {G1, 0, 5}, {B3, 0, 1},       {G3, 0, 4}, {B1, 0, 6},
      {B2, 0, 4}, {R2, 0, 5}, {B3, 2, 1}, {R3, 0, 5}, {B3, 3, 1}, {Partition, 0, 5}},
     22},
    // 11110: 6-bit endpoints, not transformed
    {2,
     false,
     6,
     {6, 6, 6},
     {{R0, 0, 6}, {G3, 4, 1}, {B3, 0, 1}, {B3, 1, 1}, {B2, 4, 1}, {G0, 0, 6}, {G2, 5, 1}, {B2, 5, 1},
      {B3, 2, 1}, {G2, 4, 1}, {B0, 0, 6}, {G3, 5, 1}, {B3, 3, 1}, {B3, 5, 1}, {B3, 4, 1}, {R1, 0, 6},
      {G2, 0, 4}, {G1, 0, 6}, {G3, 0, 4}, {B1, 0, 6}, {B2, 0, 4}, {R2, 0, 6}, {R3, 0, 6}, {Partition, 0, 5}},
     24},
    // 00011: one region, 10-bit endpoints, not transformed
    {1, false, 10, {10, 10, 10}, {{R0, 0, 10}, {G0, 0, 10}, {B0, 0, 10}, {R1, 0, 10}, {G1, 0, 10}, {B1, 0, 10}}, 6},
    // 00111: one region, 11-bit endpoints, deltas 9
    {1,
     true,
     11,
     {9, 9, 9},
     {{R0, 0, 10}, {G0, 0, 10}, {B0, 0, 10}, {R1, 0, 9}, {R0, 10, 1}, {G1, 0, 9}, {G0, 10, 1}, {B1, 0, 9}, {B0, 10, 1}},
     9},
    // 01011: one region, 12-bit endpoints, deltas 8 (bits 10 and 11 stored reversed)
    {1,
     true,
     12,
     {8, 8, 8},
     {{R0, 0, 10},
      {G0, 0, 10},
      {B0, 0, 10},
      {R1, 0, 8},
      {R0, 11, 2, true},
      {G1, 0, 8},
      {G0, 11, 2, true},
      {B1, 0, 8},
      {B0, 11, 2, true}},
     9},
    // 01111: one region, 16-bit endpoints, deltas 4 (bits 10..15 stored reversed)
    {1,
     true,
     16,
     {4, 4, 4},
     {{R0, 0, 10},
      {G0, 0, 10},
      {B0, 0, 10},
      {R1, 0, 4},
      {R0, 15, 6, true},
      {G1, 0, 4},
      {G0, 15, 6, true},
      {B1, 0, 4},
      {B0, 15, 6, true}},
     9},
};

/// The mode table index of a block's mode bits, or -1 for a reserved mode.
int bc6ModeIndex(const uint8_t* block) {
    const int low2 = block[0] & 3;
    if (low2 < 2)
        return low2;
    switch (block[0] & 31) {
    case 2:
        return 2;
    case 6:
        return 3;
    case 10:
        return 4;
    case 14:
        return 5;
    case 18:
        return 6;
    case 22:
        return 7;
    case 26:
        return 8;
    case 30:
        return 9;
    case 3:
        return 10;
    case 7:
        return 11;
    case 11:
        return 12;
    case 15:
        return 13;
    default:
        return -1;
    }
}

int signExtend(int value, int bits) {
    const int sign = 1 << (bits - 1);
    return (value & (sign - 1)) - (value & sign);
}

int unquantiseUnsigned(int value, int bits) {
    if (bits >= 15)
        return value;
    if (value == 0)
        return 0;
    if (value == (1 << bits) - 1)
        return 0xFFFF;
    return ((value << 16) + 0x8000) >> bits;
}

/// A half float's bits as a byte: round(h × 255) clamped to 0..255, with the
/// half converted exactly (denormals included).
int halfToByte(uint16_t half) {
    const int exponent = (half >> 10) & 31;
    const int mantissa = half & 1023;
    float value;
    if (exponent == 0)
        value = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? 0.0f : INFINITY;
    else
        value = std::ldexp(float(1024 + mantissa), exponent - 25);
    if (half & 0x8000)
        value = -value;
    const float scaled = std::round(value * 255.0f);
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255 : int(scaled);
}

} // namespace

uint32_t BlockBits::read(int count) {
    uint32_t value = 0;
    for (int k = 0; k < count && position < 128; ++k, ++position)
        value |= uint32_t((block[position >> 3] >> (position & 7)) & 1) << k;
    return value;
}

void decodeBC6HBlock(const uint8_t* block, uint32_t pixels16[16]) {
    const int modeIndex = bc6ModeIndex(block);
    if (modeIndex < 0) {
        std::memset(pixels16, 0, 16 * sizeof(uint32_t));
        return;
    }
    const Bc6Mode& mode = Bc6Modes[modeIndex];
    BlockBits bits{block, uint16_t(modeIndex < 2 ? 2 : 5)};
    int fields[13] = {};
    for (int r = 0; r < mode.runCount; ++r) {
        const Bc6Run& run = mode.runs[r];
        const uint32_t value = bits.read(run.count);
        for (int k = 0; k < run.count; ++k) {
            const int target = run.reversed ? run.low - k : run.low + k;
            fields[run.field] |= int((value >> k) & 1) << target;
        }
    }
    const int endpointCount = mode.regions * 2;
    int endpoints[4][3];
    const int mask = (1 << mode.endpointBits) - 1;
    for (int e = 0; e < endpointCount; ++e) {
        for (int c = 0; c < 3; ++c) {
            int value = fields[3 * e + c];
            if (mode.transformed && e > 0)
                value = (fields[c] + signExtend(value, mode.deltaBits[c])) & mask;
            endpoints[e][c] = unquantiseUnsigned(value, mode.endpointBits);
        }
    }
    const int partition = fields[Partition];
    const int indexBits = mode.regions == 2 ? 3 : 4;
    const int* weights = weightsFor(indexBits);
    bits.position = mode.regions == 2 ? 82 : 65;
    for (int i = 0; i < 16; ++i) {
        const int region = subsetOf(mode.regions, partition, i);
        const int index = int(bits.read(isAnchor(mode.regions, partition, i) ? indexBits - 1 : indexBits));
        int rgb[3];
        for (int c = 0; c < 3; ++c) {
            const int value = interpolate(endpoints[2 * region][c], endpoints[2 * region + 1][c], weights[index]);
            rgb[c] = halfToByte(uint16_t((value * 31) >> 6));
        }
        pixels16[i] = packPixel(rgb[0], rgb[1], rgb[2], 255);
    }
}

// ---- BC7 -----------------------------------------------------------------------------

namespace {

struct Bc7Mode {
    int subsets;
    int partitionBits;
    int rotationBits;
    int selectorBits;
    int colourBits;
    int alphaBits;
    int endpointPBits; ///< 1: a p-bit per endpoint
    int sharedPBits; ///< 1: a p-bit per subset
    int indexBits;
    int secondIndexBits;
};

constexpr Bc7Mode Bc7Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

int expandBits(int value, int bits) {
    value <<= 8 - bits;
    return value | (value >> bits);
}

} // namespace

void decodeBC7Block(const uint8_t* block, uint32_t pixels16[16]) {
    if (block[0] == 0) {
        std::memset(pixels16, 0, 16 * sizeof(uint32_t));
        return;
    }
    int modeNumber = 0;
    while (!(block[0] & (1 << modeNumber)))
        ++modeNumber;
    const Bc7Mode& mode = Bc7Modes[modeNumber];
    BlockBits bits{block, uint16_t(modeNumber + 1)};
    const int partition = int(bits.read(mode.partitionBits));
    const int rotation = int(bits.read(mode.rotationBits));
    const int selector = int(bits.read(mode.selectorBits));

    const int endpointCount = mode.subsets * 2;
    int endpoints[6][4] = {};
    for (int c = 0; c < 3; ++c) {
        for (int e = 0; e < endpointCount; ++e)
            endpoints[e][c] = int(bits.read(mode.colourBits));
    }
    for (int e = 0; e < endpointCount; ++e)
        endpoints[e][3] = mode.alphaBits ? int(bits.read(mode.alphaBits)) : 255;

    int colourBits = mode.colourBits;
    int alphaBits = mode.alphaBits;
    if (mode.endpointPBits || mode.sharedPBits) {
        int pBits[6];
        if (mode.endpointPBits) {
            for (int e = 0; e < endpointCount; ++e)
                pBits[e] = int(bits.read(1));
        } else {
            for (int s = 0; s < mode.subsets; ++s)
                pBits[2 * s] = pBits[2 * s + 1] = int(bits.read(1));
        }
        for (int e = 0; e < endpointCount; ++e) {
            for (int c = 0; c < 4; ++c) {
                if (c < 3 || alphaBits)
                    endpoints[e][c] = (endpoints[e][c] << 1) | pBits[e];
            }
        }
        ++colourBits;
        if (alphaBits)
            ++alphaBits;
    }
    for (int e = 0; e < endpointCount; ++e) {
        for (int c = 0; c < 3; ++c)
            endpoints[e][c] = expandBits(endpoints[e][c], colourBits);
        if (alphaBits)
            endpoints[e][3] = expandBits(endpoints[e][3], alphaBits);
    }

    int primary[16];
    for (int i = 0; i < 16; ++i) {
        const bool anchor = isAnchor(mode.subsets, partition, i);
        primary[i] = int(bits.read(anchor ? mode.indexBits - 1 : mode.indexBits));
    }
    int secondary[16] = {};
    if (mode.secondIndexBits) {
        for (int i = 0; i < 16; ++i)
            secondary[i] = int(bits.read(i == 0 ? mode.secondIndexBits - 1 : mode.secondIndexBits));
    }

    for (int i = 0; i < 16; ++i) {
        const int subset = subsetOf(mode.subsets, partition, i);
        const int* e0 = endpoints[2 * subset];
        const int* e1 = endpoints[2 * subset + 1];
        int colourIndex = primary[i];
        int colourIndexBits = mode.indexBits;
        int alphaIndex = primary[i];
        int alphaIndexBits = mode.indexBits;
        if (mode.secondIndexBits) {
            alphaIndex = secondary[i];
            alphaIndexBits = mode.secondIndexBits;
            if (selector) {
                std::swap(colourIndex, alphaIndex);
                std::swap(colourIndexBits, alphaIndexBits);
            }
        }
        const int colourWeight = weightsFor(colourIndexBits)[colourIndex];
        const int alphaWeight = weightsFor(alphaIndexBits)[alphaIndex];
        int rgba[4];
        for (int c = 0; c < 3; ++c)
            rgba[c] = interpolate(e0[c], e1[c], colourWeight);
        rgba[3] = mode.alphaBits ? interpolate(e0[3], e1[3], alphaWeight) : 255;
        if (rotation)
            std::swap(rgba[3], rgba[rotation - 1]);
        pixels16[i] = packPixel(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
}

// ---- Whole images ------------------------------------------------------------------

bool decodeBC1Image(const uint8_t* blocks, int width, int height, uint32_t* pixels) {
    return decodeImage(blocks, width, height, pixels, 8,
                       [](const uint8_t* block, uint32_t out[16]) { decodeColour(block, ColourRule::BC1, out); });
}

bool decodeBC2Image(const uint8_t* blocks, int width, int height, uint32_t* pixels) {
    return decodeImage(blocks, width, height, pixels, 16, [](const uint8_t* block, uint32_t out[16]) {
        decodeColour(block + 8, ColourRule::BC2, out);
        for (int i = 0; i < 16; ++i) {
            const int nibble = (block[i / 2] >> (4 * (i & 1))) & 15;
            out[i] = (out[i] & 0x00FFFFFFu) | uint32_t(nibble * 17) << 24;
        }
    });
}

bool decodeBC3Image(const uint8_t* blocks, int width, int height, uint32_t* pixels) {
    return decodeImage(blocks, width, height, pixels, 16, [](const uint8_t* block, uint32_t out[16]) {
        decodeColour(block + 8, ColourRule::BC3, out);
        decodeSingleChannel(block, out, 24);
    });
}

bool decodeBC4Image(const uint8_t* blocks, int width, int height, uint32_t* pixels) {
    return decodeImage(blocks, width, height, pixels, 8, [](const uint8_t* block, uint32_t out[16]) {
        for (int i = 0; i < 16; ++i)
            out[i] = OpaqueBlack;
        decodeBC4Block(block, out);
    });
}

bool decodeBC5Image(const uint8_t* blocks, int width, int height, uint32_t* pixels) {
    return decodeImage(blocks, width, height, pixels, 16, [](const uint8_t* block, uint32_t out[16]) {
        for (int i = 0; i < 16; ++i)
            out[i] = OpaqueBlack;
        decodeSingleChannel(block, out, 16);
        decodeSingleChannel(block + 8, out, 8);
    });
}

bool decodeBC6HImage(const uint8_t* blocks, int width, int height, uint32_t* pixels) {
    return decodeImage(blocks, width, height, pixels, 16, decodeBC6HBlock);
}

bool decodeBC7Image(const uint8_t* blocks, int width, int height, uint32_t* pixels) {
    return decodeImage(blocks, width, height, pixels, 16, decodeBC7Block);
}

void decodeBC4Block(const uint8_t* block, uint32_t pixels16[16]) {
    decodeSingleChannel(block, pixels16, 16);
}

void decodeBC4BlockInto(const uint8_t* block, uint8_t bytes64[64], int byteIndex) {
    int palette[8];
    singleChannelPalette(block, palette);
    const uint64_t indices = singleChannelIndices(block);
    for (int i = 0; i < 16; ++i)
        bytes64[byteIndex + 4 * i] = uint8_t(palette[(indices >> (3 * i)) & 7]);
}

uint64_t packBC1Block(const uint8_t color0[3], const uint8_t color1[3], uint32_t indices, uint8_t* out) {
    auto pack = [](const uint8_t* rgb) {
        return uint64_t(((rgb[0] >> 3) << 11) | ((rgb[1] >> 2) << 5) | (rgb[2] >> 3));
    };
    const uint64_t value = pack(color0) | pack(color1) << 16 | uint64_t(indices) << 32;
    if (out) {
        for (int b = 0; b < 8; ++b)
            out[b] = uint8_t(value >> (8 * b));
    }
    return value;
}

} // namespace Textures
