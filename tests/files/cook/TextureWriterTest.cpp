// The cooked texture writer: the format each role and setting chooses, the flags and average colour, the block
// encoders' exact bytes on the cases that pin them down, and the quality of every format against its source
// through the texture codecs' decoders.

#include "files/cook/TextureWriter.h"
#include "files/cook/CookSettings.h"
#include "files/cook/CookedPicture.h"
#include "files/cook/TextureFile.h"

#include "files/codec/texture/BlockDecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

Cook::CookedTexture readBack(const std::string& file) {
    Cook::CookedTexture texture;
    std::string error;
    EXPECT_TRUE(Cook::readCookedTexture(reinterpret_cast<const uint8_t*>(file.data()), file.size(), texture, &error))
        << error;
    return texture;
}

std::vector<uint8_t> solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < out.size(); i += 4) {
        out[i] = r;
        out[i + 1] = g;
        out[i + 2] = b;
        out[i + 3] = a;
    }
    return out;
}

/// A smooth picture with detail: gradients, a few soft discs and a little noise, like a photo's texture.
std::vector<uint8_t> photo(int size, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-3, 3);
    std::vector<uint8_t> out(size_t(size) * size_t(size) * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* p = &out[(size_t(y) * size_t(size) + size_t(x)) * 4];
            const double u = double(x) / size;
            const double v = double(y) / size;
            const double disc = std::exp(-((u - 0.4) * (u - 0.4) + (v - 0.6) * (v - 0.6)) * 20.0);
            const double channels[3] = {40 + 150 * u + 50 * disc, 60 + 120 * v + 30 * std::sin(u * 9.0),
                                        90 + 80 * disc + 40 * std::cos(v * 7.0)};
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(std::clamp(int(channels[c]) + noise(random), 0, 255));
            p[3] = 255;
        }
    return out;
}

double psnr(const std::vector<uint8_t>& a, const unsigned char* b, size_t pixels, int channels) {
    double sum = 0.0;
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < channels; ++c) {
            const double d = double(a[i * 4 + size_t(c)]) - double(b[i * 4 + size_t(c)]);
            sum += d * d;
        }
    const double mse = sum / double(pixels * size_t(channels));
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST(CookedTextureWriter, RefusesNoPicture) {
    const Cook::Settings settings;
    const std::vector<uint8_t> pixel = solid(1, 1, 1, 2, 3, 255);
    EXPECT_TRUE(Cook::writeCookedTexture(nullptr, 1, 1, Cook::RoleColour, false, settings, true, 0.5f).empty());
    EXPECT_TRUE(Cook::writeCookedTexture(pixel.data(), 0, 1, Cook::RoleColour, false, settings, true, 0.5f).empty());
    EXPECT_TRUE(Cook::writeCookedTexture(pixel.data(), 1, 0, Cook::RoleColour, false, settings, true, 0.5f).empty());
    // A picture wider than the reader takes is refused here rather than written as a file nobody can load.
    const std::vector<uint8_t> wide = solid(16385, 1, 0, 0, 0, 255);
    EXPECT_TRUE(Cook::writeCookedTexture(wide.data(), 16385, 1, Cook::RoleData, false, settings, true, 0.5f).empty());
}

TEST(CookedTextureWriter, ChoosesFormatByRoleAndSetting) {
    struct Case {
        int32_t role;
        const char* colour;
        const char* normal;
        const char* data;
        bool hasAlpha;
        uint32_t format;
    };
    const Case cases[] = {
        {Cook::RoleColour, "BC1/BC3", "BC5", "BC7", false, Cook::FormatBC1},
        {Cook::RoleColour, "BC1/BC3", "BC5", "BC7", true, Cook::FormatBC3},
        {Cook::RoleColour, "bc7", "BC5", "BC7", false, Cook::FormatBC1}, // exact text only
        {Cook::RoleColour, "BC7", "BC5", "BC7", true, Cook::FormatBC7},
        {Cook::RoleColour, "RGBA8", "BC5", "BC7", true, Cook::FormatRGBA8},
        {Cook::RoleNormal, "BC7", "BC5", "RGBA8", false, Cook::FormatBC5},
        {Cook::RoleNormal, "BC7", "BC7", "RGBA8", false, Cook::FormatBC7},
        {Cook::RoleNormal, "BC7", "RGBA8", "BC7", false, Cook::FormatRGBA8},
        {Cook::RoleData, "BC7", "BC5", "BC1", true, Cook::FormatBC3},
        {Cook::RoleData, "BC7", "BC5", "BC1", false, Cook::FormatBC1},
        {Cook::RoleData, "BC7", "BC5", "BC1/BC3", false, Cook::FormatBC7},
        {Cook::RoleData, "BC7", "BC5", "RGBA8", false, Cook::FormatRGBA8},
        {Cook::RoleMask, "RGBA8", "RGBA8", "RGBA8", false, Cook::FormatBC4},
        {42, "RGBA8", "RGBA8", "RGBA8", false, Cook::FormatBC4},
    };
    for (const Case& c : cases) {
        Cook::Settings settings;
        settings.colourFormat = c.colour;
        settings.normalFormat = c.normal;
        settings.dataFormat = c.data;
        const std::vector<uint8_t> pixels = solid(5, 3, 10, 20, 30, c.hasAlpha ? 254 : 255);
        const Cook::CookedTexture texture =
            readBack(Cook::writeCookedTexture(pixels.data(), 5, 3, c.role, false, settings, true, 0.5f));
        EXPECT_EQ(texture.format, c.format) << c.role << " " << c.colour << " " << c.normal << " " << c.data;
        EXPECT_EQ(texture.hasAlpha, c.hasAlpha);
        EXPECT_EQ(texture.srgb, c.role == Cook::RoleColour);
        EXPECT_EQ(texture.normalMap, c.role == Cook::RoleNormal);
        ASSERT_EQ(texture.levels.size(), 3u); // 5x3, 2x1, 1x1
        EXPECT_EQ(texture.levels[1].width, 2);
        EXPECT_EQ(texture.levels[1].height, 1);
        EXPECT_EQ(texture.levels[0].bytes.size(), Cook::levelByteCount(c.format, 5, 3));
    }
}

TEST(CookedTextureWriter, AverageColourInLinearLight) {
    const Cook::Settings settings;
    struct Case {
        uint8_t value;
        int32_t role;
        double expected;
    };
    const Case cases[] = {
        {255, Cook::RoleColour, 1.0},
        {0, Cook::RoleColour, 0.0},
        {128, Cook::RoleColour, std::pow(128.0 / 255.0, 2.2)},
        {128, Cook::RoleNormal, 128.0 / 255.0},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> pixel = solid(1, 1, c.value, c.value, c.value, 255);
        const Cook::CookedTexture texture =
            readBack(Cook::writeCookedTexture(pixel.data(), 1, 1, c.role, true, settings, true, 0.5f));
        EXPECT_FLOAT_EQ(texture.averageColour[0], float(c.expected));
        EXPECT_TRUE(texture.masked);
    }
}

TEST(CookedTextureWriter, BC4BlocksPinnedDown) {
    uint8_t values[16];
    uint8_t block[8];
    std::memset(values, 77, 16);
    Cook::encodeBC4Block(values, block);
    const uint8_t flat[8] = {77, 77, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(block, flat, 8), 0);

    for (int i = 0; i < 16; ++i)
        values[i] = (i % 3 == 0) ? 0 : 255;
    Cook::encodeBC4Block(values, block);
    EXPECT_EQ(block[0], 255);
    EXPECT_EQ(block[1], 0);
    uint64_t bits = 0;
    for (int b = 0; b < 6; ++b)
        bits |= uint64_t(block[2 + b]) << (8 * b);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((bits >> (3 * i)) & 7u, values[i] == 255 ? 0u : 1u) << i;

    // Every value of a ramp decodes within the palette's half step.
    for (int i = 0; i < 16; ++i)
        values[i] = uint8_t(i * 13);
    Cook::encodeBC4Block(values, block);
    uint32_t decoded[16] = {};
    Textures::decodeBC4Block(block, decoded);
    for (int i = 0; i < 16; ++i)
        EXPECT_LE(std::abs(int((decoded[i] >> 16) & 0xff) - int(values[i])), 18) << i;
}

TEST(CookedTextureWriter, BC7BlocksDecodeToTheirPixels) {
    // A single pixel repeated, opaque: p-bits 1 and alpha endpoints 127, so alpha decodes to 255.
    uint8_t pixels[64];
    for (int i = 0; i < 16; ++i) {
        pixels[i * 4] = 200;
        pixels[i * 4 + 1] = 31;
        pixels[i * 4 + 2] = 7;
        pixels[i * 4 + 3] = 255;
    }
    uint8_t block[16];
    Cook::encodeBC7Block(pixels, block);
    EXPECT_EQ(block[0], 0x40);
    EXPECT_EQ((block[7] >> 7) & 1, 1); // p0
    EXPECT_EQ(block[8] & 1, 1); // p1
    uint32_t decoded[16];
    Textures::decodeBC7Block(block, decoded);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(decoded[i] >> 24, 255u);
        EXPECT_LE(std::abs(int((decoded[i] >> 16) & 0xff) - 200), 1);
        EXPECT_LE(std::abs(int((decoded[i] >> 8) & 0xff) - 31), 1);
        EXPECT_LE(std::abs(int(decoded[i] & 0xff) - 7), 1);
    }
    // A translucent two-colour block keeps both colours and their alphas, whichever colour pixel 0 has: the anchor
    // pixel's index is stored without its top bit, so the encoder must order the endpoints for it.
    for (bool swapped : {false, true}) {
        for (int i = 0; i < 16; ++i) {
            const bool second = ((i / 2) % 2 == 1) != swapped;
            pixels[i * 4] = second ? 250 : 10;
            pixels[i * 4 + 1] = second ? 240 : 20;
            pixels[i * 4 + 2] = second ? 5 : 100;
            pixels[i * 4 + 3] = second ? 40 : 230;
        }
        Cook::encodeBC7Block(pixels, block);
        Textures::decodeBC7Block(block, decoded);
        for (int i = 0; i < 16; ++i) {
            const uint8_t expected[4] = {pixels[i * 4 + 2], pixels[i * 4 + 1], pixels[i * 4], pixels[i * 4 + 3]};
            for (int c = 0; c < 4; ++c)
                EXPECT_LE(std::abs(int((decoded[i] >> (8 * c)) & 0xff) - int(expected[c])), 3)
                    << swapped << " " << i << " " << c;
        }
    }
}

TEST(CookedTextureWriter, EachFormatKeepsItsQuality) {
    const int size = 64;
    const std::vector<uint8_t> source = photo(size, 7);
    struct Case {
        const char* colour;
        int32_t role;
        int channels; // compared channels
        double minimum; // dB
    };
    const Case cases[] = {
        {"BC7", Cook::RoleColour, 3, 38.0},
        {"BC1/BC3", Cook::RoleColour, 3, 28.0},
        {"RGBA8", Cook::RoleColour, 4, 99.0},
        {"BC7", Cook::RoleMask, 1, 34.0},
    };
    for (const Case& c : cases) {
        Cook::Settings settings;
        settings.colourFormat = c.colour;
        const Cook::CookedTexture texture =
            readBack(Cook::writeCookedTexture(source.data(), size, size, c.role, false, settings, true, 0.5f));
        int width = 0, height = 0;
        unsigned char* decoded = Cook::decodeCookedLevel(texture, 0, &width, &height);
        ASSERT_NE(decoded, nullptr);
        ASSERT_EQ(width, size);
        EXPECT_GE(psnr(source, decoded, size_t(size) * size_t(size), c.channels), c.minimum) << c.colour << c.role;
        std::free(decoded);
    }
}

TEST(CookedTextureWriter, NormalMapsKeepTheirDirections) {
    const int size = 32;
    std::vector<uint8_t> normals(size_t(size) * size_t(size) * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double nx = std::sin(x * 0.3) * 0.5;
            const double ny = std::cos(y * 0.2) * 0.4;
            const double nz = std::sqrt(1.0 - nx * nx - ny * ny);
            uint8_t* p = &normals[(size_t(y) * size + size_t(x)) * 4];
            p[0] = uint8_t(std::lround((nx * 0.5 + 0.5) * 255.0));
            p[1] = uint8_t(std::lround((ny * 0.5 + 0.5) * 255.0));
            p[2] = uint8_t(std::lround((nz * 0.5 + 0.5) * 255.0));
            p[3] = 255;
        }
    const Cook::Settings settings;
    const Cook::CookedTexture texture =
        readBack(Cook::writeCookedTexture(normals.data(), size, size, Cook::RoleNormal, false, settings, true, 0.5f));
    ASSERT_EQ(texture.format, Cook::FormatBC5);
    int width = 0, height = 0;
    unsigned char* decoded = Cook::decodeCookedLevel(texture, 0, &width, &height);
    ASSERT_NE(decoded, nullptr);
    double totalDegrees = 0.0;
    auto unit = [](const uint8_t* p, double out[3]) {
        double length = 0.0;
        for (int c = 0; c < 3; ++c) {
            out[c] = p[c] / 127.5 - 1.0;
            length += out[c] * out[c];
        }
        for (int c = 0; c < 3; ++c)
            out[c] /= std::sqrt(length);
    };
    for (size_t i = 0; i < size_t(size) * size_t(size); ++i) {
        double a[3], b[3];
        unit(&normals[i * 4], a);
        unit(decoded + i * 4, b);
        totalDegrees += std::acos(std::clamp(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], -1.0, 1.0)) * 180.0 / M_PI;
        EXPECT_EQ(decoded[i * 4 + 3], 255);
    }
    EXPECT_LE(totalDegrees / double(size * size), 1.5);
    std::free(decoded);
}

TEST(CookedPictureDecode, RebuildsNormalZAndPicksChannels) {
    // One BC5 block per case: red and green flat at one value each.
    struct Case {
        uint8_t red, green, z;
    };
    for (const Case& c : {Case{255, 255, 128}, Case{128, 128, 255}, Case{0, 128, 128}}) {
        Cook::CookedTexture texture;
        texture.format = Cook::FormatBC5;
        texture.width = texture.height = 1;
        Cook::CookedLevel level{1, 1, std::vector<uint8_t>(16, 0)};
        level.bytes[0] = level.bytes[1] = c.red;
        level.bytes[8] = level.bytes[9] = c.green;
        texture.levels.push_back(level);
        int width = 0, height = 0;
        unsigned char* rgb = Cook::decodeCookedPicture(texture, 0, &width, &height, 3);
        ASSERT_NE(rgb, nullptr);
        EXPECT_EQ(rgb[0], c.red);
        EXPECT_EQ(rgb[1], c.green);
        EXPECT_EQ(rgb[2], c.z);
        std::free(rgb);
        EXPECT_EQ(Cook::decodeCookedPicture(texture, 0, &width, &height, 1), nullptr);
        EXPECT_EQ(Cook::decodeCookedPicture(texture, 1, &width, &height, 4), nullptr);
        EXPECT_EQ(Cook::decodeCookedPicture(texture, -1, &width, &height, 4), nullptr);
    }
}

} // namespace
