// The cooked texture file: the reader's checks, in the order it makes them, on hand-built files.

#include "files/cook/TextureFile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

void put32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char((value >> (8 * i)) & 0xff));
}

std::string header(int32_t width, int32_t height, int32_t levels, uint32_t format, uint32_t version = 1) {
    std::string out = "KTEX";
    put32(out, version);
    put32(out, uint32_t(width));
    put32(out, uint32_t(height));
    put32(out, uint32_t(levels));
    put32(out, format);
    put32(out, Cook::FlagSrgb | Cook::FlagHasAlpha | 0xF0u); // unknown bits are ignored
    for (float f : {0.25f, 0.5f, 0.75f}) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put32(out, bits);
    }
    put32(out, 0);
    return out;
}

void level(std::string& out, int32_t width, int32_t height, uint32_t byteCount, size_t dataBytes) {
    put32(out, uint32_t(width));
    put32(out, uint32_t(height));
    put32(out, byteCount);
    out.append(dataBytes, char(0x5a));
}

std::string read(const std::string& file, Cook::CookedTexture& texture) {
    std::string error;
    if (Cook::readCookedTexture(reinterpret_cast<const uint8_t*>(file.data()), file.size(), texture, &error))
        return "ok";
    return error;
}

TEST(CookedTextureFile, LevelSizesAndNames) {
    EXPECT_EQ(Cook::levelByteCount(Cook::FormatBC1, 5, 3), 16u);
    EXPECT_EQ(Cook::levelByteCount(Cook::FormatBC7, 1, 1), 16u);
    EXPECT_EQ(Cook::levelByteCount(Cook::FormatRGBA8, 1, 1), 4u);
    EXPECT_EQ(Cook::levelByteCount(Cook::FormatBC4, 4, 8), 16u);
    // Sides far beyond the cap must not wrap: a 2^31-1 wide BC7 level is not size 0.
    EXPECT_EQ(Cook::levelByteCount(Cook::FormatBC7, 2147483647, 4), 16ull * 536870912ull);
    EXPECT_EQ(Cook::levelByteCount(Cook::FormatRGBA8, 65536, 65536), 17179869184ull);
    EXPECT_STREQ(Cook::textureFormatName(2), "RGBA8");
    EXPECT_STREQ(Cook::textureFormatName(0), "RGBA8");
    EXPECT_STREQ(Cook::textureFormatName(5), "BC5");
}

TEST(CookedTextureFile, ReadsWholeChains) {
    Cook::CookedTexture texture;
    std::string rgba = header(1, 1, 1, Cook::FormatRGBA8);
    level(rgba, 1, 1, 4, 4);
    ASSERT_EQ(rgba.size(), 60u);
    rgba += "trailing bytes are ignored";
    ASSERT_EQ(read(rgba, texture), "ok");
    EXPECT_EQ(texture.levels.size(), 1u);
    EXPECT_TRUE(texture.srgb && texture.hasAlpha && !texture.masked && !texture.normalMap);
    EXPECT_FLOAT_EQ(texture.averageColour[2], 0.75f);

    std::string bc1 = header(4, 4, 3, Cook::FormatBC1);
    level(bc1, 4, 4, 8, 8);
    level(bc1, 2, 2, 8, 8);
    level(bc1, 1, 1, 8, 8);
    EXPECT_EQ(bc1.size(), 104u);
    ASSERT_EQ(read(bc1, texture), "ok");
    ASSERT_EQ(texture.levels.size(), 3u);
    EXPECT_EQ(texture.levels[1].width, 2);
    EXPECT_EQ(texture.levels[2].bytes.size(), 8u);

    // A first level of another size than the header's is taken as it is.
    std::string odd = header(8, 8, 1, Cook::FormatBC7);
    level(odd, 4, 4, 16, 16);
    EXPECT_EQ(read(odd, texture), "ok");
}

TEST(CookedTextureFile, RefusesDamagedFilesInCheckOrder) {
    auto withLevel = [](std::string file, int32_t w, int32_t h, uint32_t count, size_t data) {
        level(file, w, h, count, data);
        return file;
    };
    struct Case {
        std::string file;
        const char* error;
    };
    const Case cases[] = {
        {header(1, 1, 1, 0).substr(0, 44) + "abc", "not a cooked texture"}, // 47 bytes
        {"KTEZ" + header(1, 1, 1, 0).substr(4) + "abcd", "not a cooked texture"},
        {withLevel(header(1, 1, 1, 0, 2), 1, 1, 4, 4), "a cooked texture of another version"},
        {withLevel(header(16385, 1, 1, 0), 1, 1, 4, 4), "a damaged cooked texture"},
        {withLevel(header(1, 0, 1, 0), 1, 1, 4, 4), "a damaged cooked texture"},
        {withLevel(header(1, 1, 0, 0), 1, 1, 4, 4), "a damaged cooked texture"},
        {withLevel(header(1, 1, 17, 0), 1, 1, 4, 4), "a damaged cooked texture"},
        {withLevel(header(1, 1, 1, 2), 1, 1, 4, 4), "a damaged cooked texture"},
        {withLevel(header(1, 1, 1, 6), 1, 1, 4, 4), "a damaged cooked texture"},
        {header(1, 1, 1, 0) + "abcd", "a damaged cooked texture (a level)"}, // 48 bytes, no room for a record
        {withLevel(header(1, 1, 1, 0), 0, 1, 0, 0), "a damaged cooked texture (a level)"},
        {withLevel(header(4, 4, 1, 1), 4, 4, 7, 7), "a damaged cooked texture (a level)"},
        {withLevel(header(4, 4, 1, 1), 4, 4, 8, 7), "a damaged cooked texture (a level)"}, // data cut short
        // Sides beyond the cap in a level record: a BC7 level 2^31-1 wide would otherwise size to almost nothing.
        {withLevel(header(4, 4, 1, 7), 2147483647, 4, 0, 0), "a damaged cooked texture (a level)"},
        {withLevel(header(4, 4, 1, 7), 16388, 4, 16 * 4097, 16 * 4097), "a damaged cooked texture (a level)"},
    };
    for (const Case& c : cases) {
        Cook::CookedTexture texture;
        EXPECT_EQ(read(c.file, texture), c.error);
        EXPECT_FALSE(Cook::readCookedTexture(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), texture));
    }
    EXPECT_EQ(header(16384, 1, 1, 0).size(), 44u);

    // Three levels promised, two present: the two stay in the record.
    std::string cut = header(4, 4, 3, Cook::FormatBC1);
    level(cut, 4, 4, 8, 8);
    level(cut, 2, 2, 8, 8);
    Cook::CookedTexture texture;
    EXPECT_EQ(read(cut, texture), "a damaged cooked texture (a level)");
    EXPECT_EQ(texture.levels.size(), 2u);
}

} // namespace
