#include "files/media/Picture.h"

#include "core/Log.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <stb_image.h>
#include <stb_image_write.h>
#include <webp/encode.h>
#include <webp/types.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// A 3 × 2 RGBA picture with a different value in every byte (no alpha of 0:
// encoders may change the colour of fully transparent pixels).
constexpr int Width = 3;
constexpr int Height = 2;
const std::vector<unsigned char> Rgba = {
    255, 0,  0,  255, 0,   255, 0,  128, 0, 0, 255, 64, //
    10,  20, 30, 255, 200, 100, 50, 200, 1, 2, 3,   255,
};

std::vector<unsigned char> rgbOf(const std::vector<unsigned char>& rgba) {
    std::vector<unsigned char> rgb;
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
    return rgb;
}

void appendTo(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

struct Encoded {
    const char* name;
    std::string bytes;
    int fileChannels; // 3: the file holds no alpha, which decodes as 255
    int tolerance; // per channel, for lossy formats
};

std::vector<Encoded> encodings() {
    std::vector<unsigned char> rgb = rgbOf(Rgba);
    std::vector<Encoded> list;
    std::string png, jpg, bmp, tga, webp;
    stbi_write_png_to_func(appendTo, &png, Width, Height, 4, Rgba.data(), Width * 4);
    stbi_write_jpg_to_func(appendTo, &jpg, Width, Height, 3, rgb.data(), 100);
    stbi_write_bmp_to_func(appendTo, &bmp, Width, Height, 3, rgb.data());
    stbi_write_tga_to_func(appendTo, &tga, Width, Height, 4, Rgba.data());
    uint8_t* encoded = nullptr;
    size_t size = WebPEncodeLosslessRGBA(Rgba.data(), Width, Height, Width * 4, &encoded);
    webp.assign(reinterpret_cast<const char*>(encoded), size);
    WebPFree(encoded);
    list.push_back({"PNG", png, 4, 0});
    list.push_back({"JPEG", jpg, 3, 16});
    list.push_back({"BMP", bmp, 3, 0});
    list.push_back({"TGA", tga, 4, 0});
    list.push_back({"WebP", webp, 4, 0});
    return list;
}

std::string pngBytes() {
    return encodings()[0].bytes;
}
std::string webpBytes() {
    return encodings()[4].bytes;
}

const unsigned char* bytesOf(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

std::string ktx2Header(size_t size) {
    std::string bytes = "\xAB\x4B\x54\x58\x20\x32\x30\xBB\x0D\x0A\x1A\x0A";
    bytes.resize(size, '\0');
    return bytes;
}

std::string ddsHeader(size_t size) {
    std::string bytes = "DDS ";
    bytes.resize(size, '\0');
    return bytes;
}

std::string brokenWebp() {
    return std::string("RIFF\x20\0\0\0WEBPVP8 ", 16) + std::string(24, '\x7F');
}

// Runs `body` on a new thread: stb_image's failure text is per thread, so the
// thread starts with none and shows afterwards whether stb_image was called.
template <class Body> void inFreshThread(Body body) {
    std::thread(body).join();
}

class PictureTest : public testing::Test {
  protected:
    void SetUp() override { Log::clear(); }
    TestSupport::TempDir dir;
};

TEST_F(PictureTest, DecodesEveryFormatIntoPackedRows) {
    for (const Encoded& picture : encodings()) {
        SCOPED_TRACE(picture.name);
        ASSERT_GE(picture.bytes.size(), 12u);
        for (int wanted : {3, 4}) {
            SCOPED_TRACE(wanted);
            int width = -1, height = -1;
            unsigned char* pixels =
                Picture::decode(bytesOf(picture.bytes), picture.bytes.size(), &width, &height, wanted);
            ASSERT_NE(pixels, nullptr);
            EXPECT_EQ(width, Width);
            EXPECT_EQ(height, Height);
            for (int i = 0; i < Width * Height; ++i) {
                for (int c = 0; c < wanted; ++c) {
                    int expected = Rgba[size_t(i * 4 + c)];
                    if (c == 3 && picture.fileChannels == 3)
                        expected = 255;
                    EXPECT_NEAR(pixels[i * wanted + c], expected, picture.tolerance)
                        << "pixel " << i << " channel " << c;
                }
            }
            Picture::free(pixels);
        }
    }
}

TEST_F(PictureTest, WebpServesOnlyRgbAndRgba) {
    std::string webp = webpBytes();
    for (int wanted : {0, 1, 2, 5}) {
        int width = 0, height = 0;
        EXPECT_EQ(Picture::decode(bytesOf(webp), webp.size(), &width, &height, wanted), nullptr) << wanted;
    }
}

// Which decoder the leading bytes choose: stb_image leaves its failure text on
// the thread when it was asked; the other roads leave none.
TEST_F(PictureTest, LeadingBytesChooseTheDecoder) {
    struct Case {
        const char* name;
        std::string bytes;
        bool reachesStbImage;
    };
    const Case cases[] = {
        {"eleven bytes of a PNG", pngBytes().substr(0, 11), false},
        {"a DDS header one byte short", ddsHeader(127), true},
        {"a whole DDS header", ddsHeader(128), false},
        {"a KTX2 header one byte short", ktx2Header(79), true},
        {"a whole KTX2 header", ktx2Header(80), false},
        {"a KTX2 file with a body", ktx2Header(4096), false},
        {"a WebP file with a broken body", brokenWebp(), false},
        {"text", "this is not a picture at all", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        inFreshThread([&] {
            int width = 0, height = 0;
            EXPECT_EQ(Picture::decode(bytesOf(test.bytes), test.bytes.size(), &width, &height, 4), nullptr);
            EXPECT_EQ(stbi_failure_reason() != nullptr, test.reachesStbImage);
        });
    }
    int width = 0, height = 0;
    EXPECT_EQ(Picture::decode(nullptr, 100, &width, &height, 4), nullptr);
    EXPECT_TRUE(Log::snapshot().empty()) << "decode never logs";
}

TEST_F(PictureTest, LoadChoosesByContentNotName) {
    std::string path = dir.file("photo.jpg");
    ASSERT_TRUE(TestSupport::writeFile(path, pngBytes()));
    int width = 0, height = 0;
    unsigned char* pixels = Picture::load(path, &width, &height, 4);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(width, Width);
    ASSERT_EQ(height, Height);
    EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + Rgba.size()), Rgba);
    Picture::free(pixels);
    EXPECT_TRUE(Log::snapshot().empty());
}

TEST_F(PictureTest, MissingFileIsNullAndSilent) {
    int width = 0, height = 0;
    EXPECT_EQ(Picture::load(dir.file("absent.png"), &width, &height, 4), nullptr);
    EXPECT_EQ(Picture::load(dir.file("no/folder/absent.png"), &width, &height, 4), nullptr);
    EXPECT_TRUE(Log::snapshot().empty());
    Picture::free(nullptr);
}

TEST_F(PictureTest, LoadFailureWarnsOncePerPath) {
    std::string png = pngBytes();
    std::string zeroWide = png;
    zeroWide.replace(16, 4, std::string(4, '\0')); // the header's width
    struct Case {
        const char* file;
        std::string bytes;
        const char* reason; // null: stb_image's own failure text
    };
    const Case cases[] = {
        {"empty.png", "", "the file is empty"},
        {"truncated.png", png.substr(0, png.size() / 2), nullptr},
        {"zero-wide.png", zeroWide, nullptr},
        {"notes.png", "these are notes, not pixels", nullptr},
        {"texture.png", ktx2Header(128), "not a picture"},
        {"broken.webp", brokenWebp(), "not a picture"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.file);
        Log::clear();
        std::string path = dir.file(test.file);
        ASSERT_TRUE(TestSupport::writeFile(path, test.bytes));
        std::string reason;
        inFreshThread([&] {
            int width = 0, height = 0;
            EXPECT_EQ(Picture::load(path, &width, &height, 4), nullptr);
            const char* stbReason = stbi_failure_reason();
            reason = test.reason ? test.reason : stbReason ? stbReason : "(stb_image gave no reason)";
            EXPECT_EQ(Picture::load(path, &width, &height, 4), nullptr);
        });
        // Whatever happens to the file later, the path stays warned.
        ASSERT_TRUE(TestSupport::writeFile(path, "still no picture"));
        int width = 0, height = 0;
        EXPECT_EQ(Picture::load(path, &width, &height, 4), nullptr);

        auto entries = Log::snapshot();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].verbosity, 1);
        EXPECT_EQ(entries[0].category, "LogAsset");
        EXPECT_EQ(entries[0].message, "The picture " + path + " cannot be read (" + reason + ")");
    }
}

TEST_F(PictureTest, ConcurrentFailuresOfOnePathWarnOnce) {
    std::string path = dir.file("shared.png");
    ASSERT_TRUE(TestSupport::writeFile(path, "not a picture either"));
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            int width = 0, height = 0;
            for (int n = 0; n < 20; ++n)
                EXPECT_EQ(Picture::load(path, &width, &height, 4), nullptr);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(Log::snapshot().size(), 1u);
}

TEST_F(PictureTest, WritePngRefusesBadArguments) {
    struct Case {
        const char* name;
        int width, height, channels;
        bool nullPixels;
    };
    const Case cases[] = {
        {"five channels", 2, 2, 5, false},   {"no channels", 2, 2, 0, false}, {"zero height", 2, 0, 4, false},
        {"negative width", -2, 2, 4, false}, {"null pixels", 2, 2, 4, true},
    };
    std::vector<unsigned char> pixels(64, 200);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::string path = dir.file(std::string(test.name) + ".png");
        EXPECT_FALSE(Picture::writePng(path, test.width, test.height, test.channels,
                                       test.nullPixels ? nullptr : pixels.data(), false));
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_FALSE(Picture::writePng(dir.file("missing/folder.png"), 2, 2, 4, pixels.data(), false));
    EXPECT_TRUE(Log::snapshot().empty());
}

TEST_F(PictureTest, WritePngFlipAppliesToOneWrite) {
    // Row 0 red, row 1 blue.
    const std::vector<unsigned char> rows = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    const std::vector<unsigned char> flipped = {0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    struct Case {
        const char* file;
        bool flip;
        const std::vector<unsigned char>& expected;
    };
    // The unflipped write comes after the flipped one: the flag must not stay on.
    const Case cases[] = {{"flipped.png", true, flipped}, {"upright.png", false, rows}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.file);
        std::string path = dir.file(test.file);
        ASSERT_TRUE(Picture::writePng(path, 2, 2, 4, rows.data(), test.flip));
        int width = 0, height = 0;
        unsigned char* pixels = Picture::load(path, &width, &height, 4);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(width, 2);
        EXPECT_EQ(height, 2);
        EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + 16), test.expected);
        Picture::free(pixels);
    }

    // Nor does the flag stay on for other users of the writer after a flipped write.
    ASSERT_TRUE(Picture::writePng(dir.file("again.png"), 2, 2, 4, rows.data(), true));
    std::string png;
    ASSERT_NE(stbi_write_png_to_func(appendTo, &png, 2, 2, 4, rows.data(), 8), 0);
    int width = 0, height = 0;
    unsigned char* pixels = Picture::decode(bytesOf(png), png.size(), &width, &height, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + 16), rows);
    Picture::free(pixels);
}

} // namespace
