// The BC6H and BC7 decoders against the software GPU's own: random blocks of
// every mode are uploaded as compressed textures, read back decompressed by
// the driver, and compared texel for texel with the CPU decoders. (The
// single-channel formats are left out: the driver interpolates them at a
// higher precision, where the engine's rule truncates to bytes.)

#include "files/codec/texture/BlockDecode.h"

#include "GLTestSupport.h"

#include <glad/gl.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int Side = 128; // pixels: 32 × 32 blocks

std::vector<uint8_t> randomBlocks(size_t bytes, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> blocks(bytes);
    for (uint8_t& byte : blocks)
        byte = uint8_t(random());
    return blocks;
}

/// Uploads `blocks` as one level of `format` and reads it back.
template <typename T>
std::vector<T> driverDecode(GLenum format, const std::vector<uint8_t>& blocks, GLenum readFormat, GLenum readType,
                            int channels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, format, Side, Side, 0, GLsizei(blocks.size()), blocks.data());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    std::vector<T> out(size_t(Side) * Side * size_t(channels));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, readFormat, readType, out.data());
    glDeleteTextures(1, &texture);
    return out;
}

uint8_t channel(uint32_t pixel, int index) {
    const int shifts[4] = {16, 8, 0, 24}; // red, green, blue, alpha
    return uint8_t(pixel >> shifts[index]);
}

TEST_F(GLTest, BC7MatchesTheDriver) {
    std::vector<uint8_t> blocks = randomBlocks(size_t(Side / 4) * (Side / 4) * 16, 1);
    // Every mode in turn: mode m is the lowest set bit of the first byte.
    for (size_t i = 0; i < blocks.size(); i += 16) {
        const int mode = int(i / 16 % 8);
        blocks[i] = uint8_t(((blocks[i] << (mode + 1)) | (1 << mode)) & 0xFF);
    }
    const auto driver = driverDecode<uint8_t>(GL_COMPRESSED_RGBA_BPTC_UNORM, blocks, GL_RGBA, GL_UNSIGNED_BYTE, 4);
    std::vector<uint32_t> ours(size_t(Side) * Side);
    Textures::decodeBC7Image(blocks.data(), Side, Side, ours.data());
    int mismatches = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
            if (channel(ours[i], c) != driver[4 * i + size_t(c)] && mismatches++ < 5)
                ADD_FAILURE() << "pixel " << i << " channel " << c << ": " << int(channel(ours[i], c)) << " vs "
                              << int(driver[4 * i + size_t(c)]) << " (mode byte "
                              << int(blocks[16 * ((i / Side / 4) * (Side / 4) + (i % Side) / 4)]) << ")";
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(GLTest, BC6HMatchesTheDriver) {
    std::vector<uint8_t> blocks = randomBlocks(size_t(Side / 4) * (Side / 4) * 16, 2);
    // Every mode in turn (the reserved ones decode by the engine's own rule).
    const uint8_t modes[14] = {0, 1, 2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15};
    for (size_t i = 0; i < blocks.size(); i += 16) {
        const uint8_t mode = modes[i / 16 % 14];
        blocks[i] = uint8_t((blocks[i] & (mode < 2 ? 0xFC : 0xE0)) | mode);
    }
    const auto driver = driverDecode<uint16_t>(GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, blocks, GL_RGB, GL_HALF_FLOAT, 3);
    std::vector<uint32_t> ours(size_t(Side) * Side);
    Textures::decodeBC6HImage(blocks.data(), Side, Side, ours.data());
    int mismatches = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            const uint16_t half = driver[3 * i + size_t(c)];
            const int exponent = (half >> 10) & 31;
            const int mantissa = half & 1023;
            const float value =
                exponent == 0 ? std::ldexp(float(mantissa), -24) : std::ldexp(float(1024 + mantissa), exponent - 25);
            const int expected = int(std::fmin(std::round(value * 255.0f), 255.0f));
            if (channel(ours[i], c) != expected && mismatches++ < 5)
                ADD_FAILURE() << "pixel " << i << " channel " << c << ": " << int(channel(ours[i], c)) << " vs "
                              << expected << " (half " << std::hex << half << std::dec << ", mode byte "
                              << int(blocks[16 * ((i / Side / 4) * (Side / 4) + (i % Side) / 4)] & 31) << ")";
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
