#include "assets/texture/TextureStreaming.h"

#include "TextureGLTestSupport.h"

#include "GLTestSupport.h"
#include "gpu/gl/GLTextures.h"
#include "assets/texture/TextureUpload.h"

#include <glad/gl.h>

#include <vector>

namespace {

TextureChain squareChain(int side, uint8_t value = 0) {
    TextureChain chain;
    for (; side >= 1; side /= 2)
        chain.push_back({side, side, std::vector<uint8_t>(size_t(side) * side * 4, value)});
    return chain;
}

GLint textureParameter(GLuint texture, GLenum name) {
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

using TextureTest::release;

/// Advances the streaming frame to `frame` with updates that move nothing.
void advanceTo(uint32_t frame) {
    while (TextureStreaming::frameNumber() < frame)
        TextureStreaming::update(true, 0, 24);
}

class TextureStreamingTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        TextureStreaming::clear();
    }
};

TEST_F(TextureStreamingTest, UploadChainClampsAndDefers) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    StreamedTexture record;
    record.levels = squareChain(8);
    TextureStreaming::uploadChain(texture, record, 9, true);
    EXPECT_EQ(record.residentLevel, 3) << "clamped to the 1×1 level";
    EXPECT_EQ(record.rowInFlight, -1) << "a one-level suffix defers nothing";
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MAX_LEVEL), 0);

    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    TextureStreaming::uploadChain(texture, record, 0, true);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), other) << "the caller's binding comes back";
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
    EXPECT_EQ(record.rowInFlight, 0);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_BASE_LEVEL), 1) << "the empty top level is hidden";
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MAX_LEVEL), 3);
    glDeleteTextures(1, &texture);
    glDeleteTextures(1, &other);
}

// A deferred top level goes up in bands within the allowance and becomes
// visible with its last row; the bytes on the card are the picture's.
TEST_F(TextureStreamingTest, TopRowsArriveInBands) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    StreamedTexture record;
    record.levels = squareChain(1024);
    for (size_t i = 0; i < record.levels[0].data.size(); ++i)
        record.levels[0].data[i] = uint8_t(i / 4096); // one value a row
    TextureStreaming::uploadChain(texture, record, 0, true);
    for (int call = 1; call <= 4; ++call) {
        EXPECT_EQ(TextureStreaming::uploadTopRows(texture, record, 1 << 20), uint64_t(1) << 20);
        EXPECT_EQ(record.rowInFlight, call < 4 ? 256 * call : -1);
        EXPECT_EQ(textureParameter(texture, GL_TEXTURE_BASE_LEVEL), call < 4 ? 1 : 0);
    }
    std::vector<uint8_t> level(record.levels[0].data.size());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
    EXPECT_EQ(level, record.levels[0].data);
    EXPECT_EQ(TextureStreaming::uploadTopRows(texture, record, 1 << 20), 0u) << "nothing in flight";

    TextureStreaming::uploadChain(texture, record, 0, true);
    EXPECT_EQ(TextureStreaming::uploadTopRows(texture, record, 0), 4096u) << "at least one row";
    EXPECT_EQ(record.rowInFlight, 1);

    // A BC1 top level of height 6 has two bands of 4 rows; the second sends 2.
    ASSERT_TRUE(Textures::s3tcSupported());
    StreamedTexture blocks;
    blocks.compressed = true;
    blocks.internalFormat = GL_COMPRESSED_SRGB_S3TC_DXT1_EXT;
    blocks.levels = {{8, 6, std::vector<uint8_t>(2 * 2 * 8, 0)},
                     {4, 3, std::vector<uint8_t>(8, 0)},
                     {2, 1, std::vector<uint8_t>(8, 0)},
                     {1, 1, std::vector<uint8_t>(8, 0)}};
    TextureStreaming::uploadChain(texture, blocks, 0, true);
    EXPECT_EQ(TextureStreaming::uploadTopRows(texture, blocks, 1), 16u);
    EXPECT_EQ(blocks.rowInFlight, 4);
    EXPECT_EQ(TextureStreaming::uploadTopRows(texture, blocks, 1), 16u);
    EXPECT_EQ(blocks.rowInFlight, -1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(1, &texture);
}

TEST_F(TextureStreamingTest, RequestsHoldTheLargestSizeOverTwoWindows) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    const uint32_t start = TextureStreaming::frameNumber();
    StreamedTexture record;
    record.levels = squareChain(256);
    record.windowStart = start;
    record.residentLevel = 0;
    TextureStreaming::adopt(texture, std::move(record));
    EXPECT_EQ(TextureStreaming::residentLevel(123456), -1);

    auto wantedAfter = [&](uint32_t frame, float size) {
        advanceTo(start + frame);
        TextureStreaming::request(texture, size);
        TextureStreaming::update(true, 0, 24); // the texture's wanted size becomes its target
        return TextureStreaming::residentLevel(texture);
    };
    // Sizes in pixels of a 256-wide texture: 256 → level 0, 64 → level 2.
    EXPECT_EQ(wantedAfter(10, 256.0f), 0);
    EXPECT_EQ(wantedAfter(20, 64.0f), 0) << "the window's largest request holds";
    EXPECT_EQ(wantedAfter(50, 64.0f), 0) << "a new window keeps the previous maximum";
    EXPECT_EQ(wantedAfter(80, 64.0f), 2) << "two windows later the small size wins";
    EXPECT_EQ(wantedAfter(82, 256.0f), 0);
    EXPECT_EQ(wantedAfter(150, 64.0f), 2) << "after 60 frames both maxima are forgotten";
    TextureStreaming::request(texture, 0.0f);
    TextureStreaming::request(0, 4.0f);
    release(texture);
}

// Targets from wanted sizes, idleness and the budget, on a 2048 × 2048
// texture (12 levels) and two 1024 × 1024 ones.
TEST_F(TextureStreamingTest, UpdateChoosesTargets) {
    const GLuint big = Textures::uploadLevels(squareChain(2048), GL_RGBA8, false);
    struct Case {
        float wanted;
        int level;
    };
    for (const Case& test : {Case{300.0f, 2}, Case{3000.0f, 0}, Case{0.5f, 6}}) {
        advanceTo(TextureStreaming::frameNumber() + 61); // forget earlier requests
        TextureStreaming::request(big, test.wanted);
        TextureStreaming::update(true, 0, 64);
        EXPECT_EQ(TextureStreaming::residentLevel(big), test.level) << test.wanted;
    }
    TextureStreaming::request(big, 3000.0f);
    TextureStreaming::update(true, 0, 64);
    advanceTo(TextureStreaming::frameNumber() + 121);
    EXPECT_EQ(TextureStreaming::residentLevel(big), 5) << "idle: its 7 smallest levels";
    const GLuint never = Textures::uploadLevels(squareChain(64), GL_RGBA8, false);
    TextureStreaming::update(true, 0, 64);
    EXPECT_EQ(TextureStreaming::residentLevel(never), 0) << "never requested: left as it is";
    release(big);
    release(never);

    // Short by one 512-wide level: the more over-detailed texture (wanted
    // 300, 512 / 300 ≈ 1.71) drops; the other (512 / 500) keeps level 1.
    const GLuint a = Textures::uploadLevels(squareChain(1024), GL_RGBA8, false);
    const GLuint b = Textures::uploadLevels(squareChain(1024), GL_RGBA8, false);
    TextureStreaming::request(a, 300.0f);
    TextureStreaming::request(b, 500.0f);
    const uint64_t fromLevel1 = 1398100; // 512 × 512 × 4 and below
    const int budgetMiB = 2; // below 2 × 1,398,100, above it less one 512-wide level
    TextureStreaming::update(true, budgetMiB, 64);
    EXPECT_EQ(TextureStreaming::residentLevel(a), 2);
    EXPECT_EQ(TextureStreaming::residentLevel(b), 1);
    EXPECT_EQ(TextureStreaming::stats().askedBytes, 2 * fromLevel1);
    EXPECT_EQ(TextureStreaming::stats().reduced, 2);

    // Streaming off: everything climbs back and the update settles.
    TextureStreaming::update(false, 0, 64);
    EXPECT_EQ(TextureStreaming::residentLevel(a), 0);
    EXPECT_EQ(TextureStreaming::residentLevel(b), 0);
    EXPECT_EQ(TextureStreaming::stats().uploads, 2);
    TextureStreaming::update(false, 0, 64);
    EXPECT_EQ(TextureStreaming::stats().uploads, 0);
    EXPECT_EQ(TextureStreaming::stats().residentBytes, 2 * TextureStreaming::bytesFrom({squareChain(1024)}, 0));
    release(a);
    release(b);
}

// The allowance: a 2048 × 2048 texture climbing from level 5 to 0.
TEST_F(TextureStreamingTest, GrowthStaysWithinTheAllowance) {
    const GLuint texture = Textures::uploadLevels(squareChain(2048), GL_RGBA8, false);
    auto reduceToLevel5 = [&] {
        TextureStreaming::request(texture, 64.0f);
        TextureStreaming::update(true, 0, 64);
        ASSERT_EQ(TextureStreaming::residentLevel(texture), 5);
        advanceTo(TextureStreaming::frameNumber() + 61);
    };
    reduceToLevel5();
    TextureStreaming::update(false, 0, 24);
    EXPECT_EQ(TextureStreaming::residentLevel(texture), 0) << "22,369,620 bytes fit 24 MiB";

    reduceToLevel5();
    TextureStreaming::update(false, 0, 16);
    EXPECT_EQ(TextureStreaming::residentLevel(texture), 1) << "as far as 16 MiB allows";
    TextureStreaming::update(false, 0, 16);
    EXPECT_EQ(TextureStreaming::residentLevel(texture), 0);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_BASE_LEVEL), 1) << "level 0 still arriving";
    EXPECT_EQ(TextureStreaming::stats().uploads, 1);
    TextureStreaming::update(false, 0, 16);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_BASE_LEVEL), 0) << "the remaining 683 rows";
    EXPECT_EQ(TextureStreaming::stats().residentBytes, 22369620u);

    // Allowances of 0 or below act as 1 MiB.
    TextureStreaming::request(texture, 64.0f);
    TextureStreaming::update(true, 0, -5);
    EXPECT_EQ(TextureStreaming::residentLevel(texture), 5);
    release(texture);
}

TEST_F(TextureStreamingTest, SummaryAndForget) {
    TextureStreaming::update(true, 1536, 24);
    EXPECT_NE(TextureStreaming::summary().find("budget 1536 MB;"), std::string::npos) << TextureStreaming::summary();
    TextureStreaming::update(true, 0, 24);
    const std::string none = TextureStreaming::summary();
    EXPECT_EQ(none.rfind("Textures: 0 (0 BC1/BC3), 0.0 MB on the card of 0.0 MB whole, budget none; ", 0), 0u) << none;

    const GLuint texture = Textures::uploadLevels(squareChain(4), GL_RGBA8, false);
    EXPECT_EQ(TextureStreaming::residentBytes(texture), 84u);
    TextureStreaming::clear();
    EXPECT_EQ(TextureStreaming::stats().residentBytes, 0u);
    EXPECT_EQ(TextureStreaming::residentLevel(texture), -1);
    TextureStreaming::forget(texture);
    EXPECT_EQ(TextureStreaming::stats().residentBytes, 0u) << "never below zero";

    // A texture deleted without forget vanishes at the next purge.
    const GLuint deleted = Textures::uploadLevels(squareChain(4), GL_RGBA8, false);
    GL::forgetTexture(deleted);
    glDeleteTextures(1, &deleted);
    advanceTo((TextureStreaming::frameNumber() / 256 + 1) * 256);
    EXPECT_EQ(TextureStreaming::levelCount(deleted), 0u);
    EXPECT_EQ(TextureStreaming::stats().residentBytes, 0u);
    GL::forgetTexture(texture);
    glDeleteTextures(1, &texture);
}

} // namespace
