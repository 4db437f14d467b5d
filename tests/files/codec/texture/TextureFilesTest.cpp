#include "files/codec/texture/TextureFiles.h"

#include "TestSupport.h"
#include "files/media/Picture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void putU32At(Bytes& bytes, size_t offset, uint32_t value) {
    if (bytes.size() < offset + 4)
        bytes.resize(offset + 4);
    for (int b = 0; b < 4; ++b)
        bytes[offset + size_t(b)] = uint8_t(value >> (8 * b));
}

void putU64At(Bytes& bytes, size_t offset, uint64_t value) {
    putU32At(bytes, offset, uint32_t(value));
    putU32At(bytes, offset + 4, uint32_t(value >> 32));
}

struct Ktx2Desc {
    uint32_t vkFormat = 37;
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t depth = 0;
    uint32_t levels = 1;
    uint32_t scheme = 0;
    uint64_t uncompressed = 0; ///< 0: the level's length
};

/// A KTX2 file whose level 0 (at offset 104) holds `level`.
Bytes ktx2(const Ktx2Desc& d, const Bytes& level) {
    static const uint8_t id[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32, 0x30, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes file(id, id + 12);
    putU32At(file, 12, d.vkFormat);
    putU32At(file, 20, d.width);
    putU32At(file, 24, d.height);
    putU32At(file, 28, d.depth);
    putU32At(file, 40, d.levels);
    putU32At(file, 44, d.scheme);
    putU64At(file, 80, 104);
    putU64At(file, 88, level.size());
    putU64At(file, 96, d.uncompressed ? d.uncompressed : level.size());
    file.insert(file.end(), level.begin(), level.end());
    return file;
}

/// A DDS header (128 bytes) with the given pixel-format flags and code.
Bytes dds(uint32_t width, uint32_t height, uint32_t flags, const char* fourCc, size_t payload) {
    Bytes file(128, 0);
    std::memcpy(file.data(), "DDS ", 4);
    putU32At(file, 4, 124);
    putU32At(file, 12, height);
    putU32At(file, 16, width);
    putU32At(file, 80, flags);
    if (fourCc)
        std::memcpy(&file[84], fourCc, 4);
    file.resize(128 + payload, 0);
    return file;
}

Bytes dx10(uint32_t dxgiFormat, uint32_t dimension, uint32_t width, uint32_t height, size_t payload) {
    Bytes file = dds(width, height, 0x4, "DX10", 20 + payload);
    putU32At(file, 128, dxgiFormat);
    putU32At(file, 132, dimension);
    return file;
}

Bytes rgbDds(uint32_t width, uint32_t height, uint32_t bits, uint32_t flags, uint32_t r, uint32_t g, uint32_t b,
             uint32_t a, const Bytes& pixels) {
    Bytes file = dds(width, height, flags, nullptr, 0);
    putU32At(file, 88, bits);
    putU32At(file, 92, r);
    putU32At(file, 96, g);
    putU32At(file, 100, b);
    putU32At(file, 104, a);
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

Bytes prefix(const Bytes& bytes, size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + long(size));
}

Bytes zlibCompress(const Bytes& data) {
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    EXPECT_EQ(compress(out.data(), &size, data.data(), uLong(data.size())), Z_OK);
    out.resize(size);
    return out;
}

Bytes rgbaPicture(int width, int height) {
    Bytes pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 37 + 11);
    return pixels;
}

struct Decoded {
    Bytes pixels;
    int width = 0;
    int height = 0;
    std::string error;
};

Decoded decode(const Bytes& file, int channels = 4) {
    Decoded result;
    unsigned char* pixels = TextureFile::decode(file.data(), file.size(), &result.width, &result.height, channels);
    result.error = TextureFile::lastError();
    if (pixels) {
        result.pixels.assign(pixels, pixels + size_t(result.width) * size_t(result.height) * size_t(channels));
        Picture::free(pixels);
    }
    return result;
}

TEST(TextureFiles, RecognisesContainersByLeadingBytes) {
    Bytes ddsBytes = dds(4, 4, 0x4, "DXT1", 8);
    EXPECT_EQ(TextureFile::containerOf(ddsBytes.data(), ddsBytes.size()), TextureFile::Container::Dds);
    EXPECT_EQ(TextureFile::containerOf(ddsBytes.data(), 127), TextureFile::Container::None);
    Bytes ktx = ktx2({}, Bytes(64));
    EXPECT_EQ(TextureFile::containerOf(ktx.data(), 80), TextureFile::Container::Ktx2);
    EXPECT_EQ(TextureFile::containerOf(ktx.data(), 79), TextureFile::Container::None);
    EXPECT_EQ(TextureFile::containerOf(nullptr, 500), TextureFile::Container::None);
    EXPECT_TRUE(TextureFile::isContainer(ktx.data(), ktx.size()));

    const std::string text = "fifty bytes of text that are not a texture at all.";
    const TextureFile::Info info = TextureFile::inspect(reinterpret_cast<const uint8_t*>(text.data()), 50);
    EXPECT_EQ(info.container, TextureFile::Container::None);
    EXPECT_EQ(info.formatName, "unknown");
    EXPECT_FALSE(info.ok);
    EXPECT_EQ(info.error, "not a DDS or a KTX2 file");
    EXPECT_STREQ(TextureFile::formatName(TextureFile::Format(99)), "unknown");
}

// Damaged and unsupported files: each is refused with its reason, and the
// format the reader had found before the refusal stays or is reset.
TEST(TextureFiles, RefusesDamagedFilesWithTheirReasons) {
    using F = TextureFile::Format;
    Bytes outside = ktx2({}, Bytes(64));
    putU64At(outside, 80, 200);
    Bytes wrapping = ktx2({}, Bytes(64));
    putU64At(wrapping, 80, 104);
    putU64At(wrapping, 88, ~uint64_t(0) - 50); // offset + length wraps around
    Bytes emptyLevel = ktx2({}, Bytes(64));
    putU64At(emptyLevel, 88, 0);
    Bytes brokenZlib = ktx2({.scheme = 3}, zlibCompress(Bytes(64, 7)));
    brokenZlib[110] ^= 0xFF;
    Bytes badHeaderSize = dds(4, 4, 0x4, "DXT1", 8);
    putU32At(badHeaderSize, 4, 123);

    struct Case {
        const char* name;
        Bytes file;
        const char* error;
        F format;
        bool inLevelData = false; ///< a fault that shows only when the level is inflated: inspect describes the file
    };
    const Case cases[] = {
        {"a 103-byte KTX2 file", prefix(ktx2({}, Bytes(64)), 103), "a broken KTX2 header", F::None},
        {"a level past the end", outside, "a KTX2 level outside the file", F::RGBA8},
        {"a level whose end wraps around", wrapping, "a KTX2 level outside the file", F::RGBA8},
        {"an empty level", emptyLevel, "a KTX2 level outside the file", F::RGBA8},
        {"a 3D texture", ktx2({.depth = 2}, Bytes(64)), "a 3D KTX2 texture is not read", F::None},
        {"Basis by format", ktx2({.vkFormat = 0}, Bytes(64)),
         "Basis Universal (ETC1S / UASTC) KTX2 is not read: no Basis transcoder is built into the engine (export BC7 "
         "or RGBA8)",
         F::None},
        {"Basis by scheme", ktx2({.scheme = 1}, Bytes(64)),
         "Basis Universal (ETC1S / UASTC) KTX2 is not read: no Basis transcoder is built into the engine (export BC7 "
         "or RGBA8)",
         F::None},
        {"an unknown format before Zstandard", ktx2({.vkFormat = 100, .scheme = 2}, Bytes(64)),
         "the KTX2 format 100 is not read", F::None},
        {"Zstandard", ktx2({.scheme = 2}, Bytes(64)),
         "Zstandard supercompression is not read (save the KTX2 without it, or with zlib)", F::RGBA8},
        {"an unknown scheme", ktx2({.scheme = 5}, Bytes(64)), "the supercompression scheme 5 is not read", F::RGBA8},
        {"a level one byte short", ktx2({}, Bytes(63)), "the level is shorter than its picture", F::RGBA8},
        {"broken zlib data", brokenZlib, "its zlib data is broken", F::RGBA8, true},
        {"a zlib level too short", ktx2({.scheme = 3}, zlibCompress(Bytes(63))),
         "the level is shorter than its picture", F::RGBA8, true},
        {"a DDS header size of 123", badHeaderSize, "a broken DDS header", F::None},
        {"a 147-byte DX10 file", prefix(dx10(28, 3, 1, 1, 4), 147), "a broken DX10 header", F::None},
        {"a DX10 volume", dx10(95, 4, 4, 4, 16), "not a 2D texture (a volume or 1D texture)", F::None},
        {"an unknown DXGI format", dx10(2, 3, 4, 4, 16), "this DXGI format is not read", F::None},
        {"an unknown DXGI format of a volume", dx10(2, 4, 4, 4, 16), "not a 2D texture (a volume or 1D texture)",
         F::None},
        {"a four-character code ETC1", dds(4, 4, 0x4, "ETC1", 8), "the pixel format \"ETC1\" is not read", F::None},
        {"an 8-bit RGB DDS", rgbDds(4, 4, 8, 0x40, 0xE0, 0x1C, 0x3, 0, Bytes(16)), "a 8-bit RGB DDS is not read",
         F::None},
        {"no pixel-format flags", dds(4, 4, 0, nullptr, 64), "an unknown DDS pixel format", F::None},
        {"a DDS one byte short", dds(8, 4, 0x4, "DXT5", 31), "the file is shorter than its picture", F::BC3},
        {"a DX10 file one byte short", dx10(98, 3, 4, 8, 31), "the file is shorter than its picture", F::BC7},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // An exact-size copy: the sanitizer build catches any read past it.
        const Bytes file = test.file;
        TextureFile::Image image;
        const TextureFile::Container container = TextureFile::containerOf(file.data(), file.size());
        ASSERT_NE(container, TextureFile::Container::None);
        const bool ok = container == TextureFile::Container::Dds
                            ? TextureFile::readDds(file.data(), file.size(), image)
                            : TextureFile::readKtx2(file.data(), file.size(), image);
        EXPECT_FALSE(ok);
        EXPECT_EQ(image.error, test.error);
        EXPECT_EQ(image.format, test.format);
        const Decoded decoded = decode(file);
        EXPECT_TRUE(decoded.pixels.empty());
        EXPECT_EQ(decoded.error, test.error);
        const TextureFile::Info info = TextureFile::inspect(file.data(), file.size());
        EXPECT_EQ(info.ok, test.inLevelData);
        EXPECT_EQ(info.error, test.inLevelData ? "" : test.error);
    }
}

// A KTX2 file of a few bytes may state a huge zlib level: inspect describes it from its header and level index
// without inflating a byte, and decode refuses it from the same description, before inflating, when decoding it
// would take more than its budget. The level here is no zlib stream at all, so any inflation would fail.
TEST(TextureFiles, InspectAndTheDecodeBudgetNeverInflateAHugeLevel) {
    const Bytes huge = ktx2({.width = 16384, .height = 16384, .scheme = 3, .uncompressed = uint64_t(1) << 30},
                            Bytes(1000, 0x55));
    const TextureFile::Info info = TextureFile::inspect(huge.data(), huge.size());
    EXPECT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.width, 16384);
    EXPECT_EQ(info.height, 16384);
    EXPECT_EQ(info.formatName, "RGBA8");
    const Decoded decoded = decode(huge);
    EXPECT_TRUE(decoded.pixels.empty());
    EXPECT_EQ(decoded.error, "a picture of 16384 x 16384 would take 2048 MiB to decode (at most 768 MiB)");

    // Within the budget, the same header leads to the inflation, which finds the stream broken.
    const Bytes small = ktx2({.width = 64, .height = 64, .scheme = 3}, Bytes(1000, 0x55));
    EXPECT_TRUE(TextureFile::inspect(small.data(), small.size()).ok);
    EXPECT_EQ(decode(small).error, "its zlib data is broken");
}

TEST(TextureFiles, ReadsHeaderFieldsAsStored) {
    TextureFile::Image image;
    Bytes flat = ktx2({.width = 4, .height = 0, .depth = 1, .levels = 0}, Bytes(16 + 5));
    ASSERT_TRUE(TextureFile::readKtx2(flat.data(), flat.size(), image)) << image.error;
    EXPECT_EQ(image.height, 1) << "pixelHeight 0 reads as 1";
    EXPECT_EQ(image.levels, 1);
    EXPECT_EQ(image.dataSize, 16u) << "the needed size, not the level's length";
    EXPECT_EQ(image.data, flat.data() + 104) << "an uncompressed level is not copied";

    // A zlib level whose stored length says 10 still inflates whole.
    const Bytes level = rgbaPicture(32, 32);
    Bytes zipped =
        ktx2({.vkFormat = 43, .width = 32, .height = 32, .scheme = 3, .uncompressed = 10}, zlibCompress(level));
    TextureFile::Image inflated;
    ASSERT_TRUE(TextureFile::readKtx2(zipped.data(), zipped.size(), inflated)) << inflated.error;
    EXPECT_TRUE(inflated.srgb);
    EXPECT_EQ(inflated.inflated, level);
    EXPECT_EQ(decode(zipped).pixels, level);

    struct Case {
        const char* name;
        Bytes file;
        TextureFile::Format format;
        const char* formatName;
        uint64_t dataSize;
    };
    const Case cases[] = {
        {"DXT3", dds(5, 5, 0x4, "DXT3", 64), TextureFile::Format::BC2, "BC2", 64},
        {"DXT4", dds(4, 4, 0x4, "DXT4", 16), TextureFile::Format::BC3, "BC3", 16},
        {"ATI2", dds(4, 4, 0x4, "ATI2", 16), TextureFile::Format::BC5, "BC5", 16},
        {"BC6H in DX10", dx10(95, 3, 4, 4, 16), TextureFile::Format::BC6H, "BC6H", 16},
        {"luminance with alpha", dds(3, 2, 0x20001, nullptr, 6), TextureFile::Format::R8, "R8", 6},
        {"24-bit RGB", rgbDds(2, 1, 24, 0x40, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, Bytes(6)), TextureFile::Format::Masks,
         "RGB (masks)", 6},
        {"a width of 0", dds(0, 64, 0x4, "DXT1", 0), TextureFile::Format::BC1, "BC1", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TextureFile::Image read;
        ASSERT_TRUE(TextureFile::readDds(test.file.data(), test.file.size(), read)) << read.error;
        EXPECT_EQ(read.format, test.format);
        EXPECT_EQ(read.dataSize, test.dataSize);
        EXPECT_FALSE(read.srgb);
        const TextureFile::Info info = TextureFile::inspect(test.file.data(), test.file.size());
        EXPECT_TRUE(info.ok);
        EXPECT_EQ(info.formatName, test.formatName);
    }
    TextureFile::Image rgb;
    const Bytes rgbFile = rgbDds(2, 1, 24, 0x40, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, Bytes(6));
    ASSERT_TRUE(TextureFile::readDds(rgbFile.data(), rgbFile.size(), rgb));
    EXPECT_EQ(rgb.alphaMask, 0u) << "no alpha-pixels flag, no alpha mask";
    EXPECT_EQ(rgb.bitCount, 24);
}

// Cutting a file short anywhere is refused, never read past: every prefix of
// a few valid files, each in a buffer of exactly its size.
TEST(TextureFiles, EveryTruncationIsRefused) {
    const Bytes level = rgbaPicture(8, 8);
    const Bytes files[] = {
        ktx2({.width = 8, .height = 8}, level),
        ktx2({.width = 8, .height = 8, .scheme = 3}, zlibCompress(level)),
        dds(8, 8, 0x4, "DXT5", 64),
        dx10(98, 3, 8, 8, 64),
        rgbDds(8, 8, 32, 0x41, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, level),
    };
    for (const Bytes& whole : files) {
        ASSERT_FALSE(decode(whole).pixels.empty()) << decode(whole).error;
        for (size_t size = 0; size < whole.size(); ++size) {
            auto* prefix = static_cast<uint8_t*>(std::malloc(std::max<size_t>(size, 1)));
            std::memcpy(prefix, whole.data(), size);
            int width = 0, height = 0;
            unsigned char* pixels = TextureFile::decode(prefix, size, &width, &height, 4);
            EXPECT_EQ(pixels, nullptr) << size;
            EXPECT_FALSE(TextureFile::lastError().empty());
            Picture::free(pixels);
            std::free(prefix);
        }
    }
}

TEST(TextureFiles, DecodesEveryStorageToRgb) {
    // Two texels a format; expected RGBA for each.
    struct Case {
        const char* name;
        Bytes file;
        Bytes rgba;
    };
    Bytes bc4 = dds(1, 1, 0x4, "BC4U", 8);
    bc4[128] = 77;
    bc4[129] = 77;
    Bytes bc5 = dds(2, 1, 0x4, "BC5U", 16);
    const uint8_t bc5Block[16] = {128, 255, 0x08, 0, 0, 0, 0, 0, 128, 255, 0x08, 0, 0, 0, 0, 0};
    std::memcpy(&bc5[128], bc5Block, 16);
    const Case cases[] = {
        {"BC4 is grey", bc4, {77, 77, 77, 255}},
        {"BC5 rebuilds blue", bc5, {128, 128, 255, 255, 255, 255, 128, 255}},
        {"RGB8", ktx2({.vkFormat = 23, .width = 2, .height = 1}, {1, 2, 3, 4, 5, 6}), {1, 2, 3, 255, 4, 5, 6, 255}},
        {"BGR8", ktx2({.vkFormat = 30, .width = 2, .height = 1}, {1, 2, 3, 4, 5, 6}), {3, 2, 1, 255, 6, 5, 4, 255}},
        {"BGRA8", ktx2({.vkFormat = 44, .width = 1, .height = 1}, {1, 2, 3, 4}), {3, 2, 1, 4}},
        {"RG8", ktx2({.vkFormat = 16, .width = 2, .height = 1}, {9, 8, 7, 6}), {9, 8, 0, 255, 7, 6, 0, 255}},
        {"R8", ktx2({.vkFormat = 9, .width = 1, .height = 1}, {200}), {200, 200, 200, 255}},
        // 5:6:5 with no alpha: 31 → 255, 16 → 131 (16 · 255 / 31, truncated).
        {"16-bit masks",
         rgbDds(2, 1, 16, 0x40, 0xF800, 0x07E0, 0x001F, 0, {0xFF, 0xFF, 0x10, 0x80}),
         {255, 255, 255, 255, 131, 0, 131, 255}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const Decoded decoded = decode(test.file);
        EXPECT_EQ(decoded.error, "");
        EXPECT_EQ(decoded.pixels, test.rgba);
    }
    const Decoded three = decode(ktx2({.vkFormat = 44, .width = 2, .height = 1}, {1, 2, 3, 4, 5, 6, 7, 8}), 3);
    EXPECT_EQ(three.pixels, (Bytes{3, 2, 1, 7, 6, 5})) << "three channels, red first";
}

TEST(TextureFiles, DecodeBoundsThePictureSize) {
    struct Case {
        uint32_t width;
        uint32_t height;
        const char* error;
    };
    const Case cases[] = {
        {0, 64, "a picture of 0 x 64 is not read"},
        {16385, 1, "a picture of 16385 x 1 is not read"},
        {0xFFFFFFFF, 2, "a picture of -1 x 2 is not read"},
        {16384, 1, ""},
    };
    for (const Case& test : cases) {
        const Bytes file =
            dds(test.width, test.height, 0x20000, nullptr, test.width <= 20000 ? test.width * test.height : 4);
        const Decoded decoded = decode(file);
        EXPECT_EQ(decoded.error, test.error);
        EXPECT_EQ(decoded.pixels.empty(), *test.error != 0);
    }
    EXPECT_EQ(decode(Bytes(79, 'x')).error, "not a DDS or a KTX2 file");
    Bytes shortDds(100, 0);
    std::memcpy(shortDds.data(), "DDS ", 4);
    EXPECT_EQ(decode(shortDds).error, "not a DDS or a KTX2 file");
    EXPECT_EQ(decode(dds(1, 1, 0x20000, nullptr, 1), 2).error, "a picture of 2 channels is not decoded");
}

TEST(TextureFiles, LastErrorBelongsToTheCallingThread) {
    EXPECT_EQ(decode(Bytes(10)).error, "not a DDS or a KTX2 file");
    std::thread([] {
        EXPECT_EQ(TextureFile::lastError(), "");
        decode(dds(1, 1, 0x20000, nullptr, 1));
        EXPECT_EQ(TextureFile::lastError(), "");
    }).join();
    EXPECT_EQ(TextureFile::lastError(), "not a DDS or a KTX2 file");
    decode(dds(1, 1, 0x20000, nullptr, 1));
    EXPECT_EQ(TextureFile::lastError(), "") << "a success empties it";
}

TEST(TextureFiles, WrittenFilesReadBack) {
    TestSupport::TempDir dir;
    const Bytes pixels = rgbaPicture(3, 2);
    const std::string ktxPath = dir.file("picture.ktx2");
    const std::string ddsPath = dir.file("picture.dds");
    ASSERT_TRUE(TextureFile::writeKtx2(ktxPath, 3, 2, pixels.data()));
    ASSERT_TRUE(TextureFile::writeDds(ddsPath, 3, 2, pixels.data()));

    const std::string ktxText = TestSupport::readFile(ktxPath);
    const Bytes ktxBytes(ktxText.begin(), ktxText.end());
    EXPECT_EQ(ktxBytes.size(), 108u + 24u);
    TextureFile::Image ktxImage;
    ASSERT_TRUE(TextureFile::readKtx2(ktxBytes.data(), ktxBytes.size(), ktxImage)) << ktxImage.error;
    EXPECT_EQ(ktxImage.format, TextureFile::Format::RGBA8);
    EXPECT_EQ(ktxImage.levels, 1);
    EXPECT_EQ(decode(ktxBytes).pixels, pixels);

    const std::string ddsText = TestSupport::readFile(ddsPath);
    const Bytes ddsBytes(ddsText.begin(), ddsText.end());
    EXPECT_EQ(ddsBytes.size(), 128u + 24u);
    TextureFile::Image ddsImage;
    ASSERT_TRUE(TextureFile::readDds(ddsBytes.data(), ddsBytes.size(), ddsImage)) << ddsImage.error;
    EXPECT_EQ(ddsImage.format, TextureFile::Format::Masks);
    EXPECT_EQ(ddsImage.bitCount, 32);
    EXPECT_EQ(ddsImage.redMask, 0xFFu);
    EXPECT_EQ(ddsImage.alphaMask, 0xFF000000u);
    EXPECT_EQ(decode(ddsBytes).pixels, pixels);

    // The picture reader takes both by their leading bytes.
    for (const Bytes* file : {&ktxBytes, &ddsBytes}) {
        int width = 0, height = 0;
        unsigned char* decoded = Picture::decode(file->data(), file->size(), &width, &height, 4);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(Bytes(decoded, decoded + pixels.size()), pixels);
        EXPECT_EQ(width, 3);
        EXPECT_EQ(height, 2);
        Picture::free(decoded);
    }

    const uint8_t one[4] = {1, 2, 3, 4};
    ASSERT_TRUE(TextureFile::writeKtx2(dir.file("one.ktx2"), 1, 1, one));
    ASSERT_TRUE(TextureFile::writeDds(dir.file("one.dds"), 1, 1, one));
    EXPECT_EQ(TestSupport::readFile(dir.file("one.ktx2")).size(), 112u);
    EXPECT_EQ(TestSupport::readFile(dir.file("one.dds")).size(), 132u);
    ASSERT_TRUE(TextureFile::writeKtx2(dir.file("empty.ktx2"), 0, 0, one));
    ASSERT_TRUE(TextureFile::writeDds(dir.file("empty.dds"), 0, 0, one));
    EXPECT_EQ(TestSupport::readFile(dir.file("empty.ktx2")).size(), 108u);
    EXPECT_EQ(TestSupport::readFile(dir.file("empty.dds")).size(), 128u);
    EXPECT_FALSE(TextureFile::writeKtx2(dir.file("missing/one.ktx2"), 1, 1, one));
    EXPECT_FALSE(TextureFile::writeDds(dir.file("missing/one.dds"), 1, 1, one));

    std::vector<uint8_t> bytes;
    TextureFile::putU64(bytes, 0x0102030405060708ull);
    EXPECT_EQ(bytes, (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
}

} // namespace
