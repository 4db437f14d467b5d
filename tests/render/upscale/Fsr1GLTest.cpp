#include "render/upscale/Fsr1.h"

#include "GLTestSupport.h"
#include "UpscaleGLSupport.h"

#include <glm/common.hpp>

#include <cmath>
#include <limits>

namespace {

using UpscaleTest::readTarget;
using UpscaleTest::uploadPicture;

class Fsr1GLTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        ASSERT_TRUE(UpscaleTest::buildFullscreen(easu_, FSR1::kEasuFragment, "FSR1 EASU"));
        ASSERT_TRUE(UpscaleTest::buildFullscreen(rcas_, FSR1::kRcasFragment, "FSR1 RCAS"));
        glGenVertexArrays(1, &vao_);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
    }
    void TearDown() override {
        glDeleteVertexArrays(1, &vao_);
        glDeleteProgram(easu_.program);
        glDeleteProgram(rcas_.program);
        GLTest::TearDown();
    }

    static Framebuffer target(int width, int height, GLenum format = GL_RGBA8) {
        Framebuffer fb;
        const GLenum type = format == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_HALF_FLOAT;
        EXPECT_TRUE(fb.create(width, height, {{format, GL_RGBA, type, GL_LINEAR}}, false, 0));
        return fb;
    }

    Shader easu_;
    Shader rcas_;
    GLuint vao_ = 0;
};

TEST_F(Fsr1GLTest, SharpnessFromTheRenderSettings) {
    EXPECT_NEAR(FSR1::sharpnessFor(0.6f), std::exp2(-0.64f), 1e-6f);
    EXPECT_NEAR(FSR1::sharpnessFor(1.0f), std::exp2(-0.4f), 1e-6f);
    EXPECT_EQ(FSR1::sharpnessFor(0.0f), 0.5f);
    EXPECT_EQ(FSR1::sharpnessFor(5.0f), 1.0f); // stops clamped at 0
}

// 1920 x 1080 at 67 % renders 1286 x 724; EASU writes the whole output and a flat picture stays flat.
TEST_F(Fsr1GLTest, AFlatPictureUpscalesFlat) {
    const int w = 1286;
    const int h = 724;
    const glm::vec4 flat(0.25f, 0.5f, 0.75f, 1.0f);
    const GLuint input = uploadPicture(w, h, std::vector<glm::vec4>(static_cast<size_t>(w) * h, flat));
    Framebuffer out = target(1920, 1080);
    FSR1::drawEasu(easu_, input, w, h, out, vao_);
    Framebuffer sharp = target(1920, 1080);
    FSR1::drawRcas(rcas_, out.colorTextures[0], 1.0f, sharp, vao_);
    for (const Framebuffer* fb : {&out, &sharp}) {
        const std::vector<glm::vec4> pixels = readTarget(*fb);
        int off = 0;
        for (const glm::vec4& p : pixels) {
            off += glm::any(glm::greaterThan(glm::abs(p - flat), glm::vec4(0.6f / 255.0f)));
        }
        EXPECT_EQ(off, 0);
    }
    glDeleteTextures(1, &input);
    out.release();
    sharp.release();
}

// EASU follows an edge instead of blurring it: a vertical step stays a step one output pixel wide at most, and
// the result never leaves the range of the nearest input texels.
TEST_F(Fsr1GLTest, EdgesStaySharpAndWithinTheirNeighbours) {
    const int w = 32;
    const int h = 16;
    std::vector<glm::vec4> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            pixels[y * w + x] = x < 16 ? glm::vec4(0.1f, 0.1f, 0.1f, 1.0f) : glm::vec4(0.9f, 0.9f, 0.9f, 1.0f);
        }
    }
    const GLuint input = uploadPicture(w, h, pixels);
    Framebuffer out = target(64, 32, GL_RGBA16F);
    FSR1::drawEasu(easu_, input, w, h, out, vao_);
    const std::vector<glm::vec4> result = readTarget(out);
    for (int y = 0; y < 32; ++y) {
        int between = 0;
        for (int x = 0; x < 64; ++x) {
            const float v = result[y * 64 + x].r;
            EXPECT_GE(v, 0.1f - 1e-3f);
            EXPECT_LE(v, 0.9f + 1e-3f);
            between += v > 0.12f && v < 0.88f;
        }
        EXPECT_LE(between, 2) << "row " << y;
    }
    EXPECT_NEAR(result[16 * 64 + 10].r, 0.1f, 1e-3f);
    EXPECT_NEAR(result[16 * 64 + 50].r, 0.9f, 1e-3f);
    glDeleteTextures(1, &input);
    out.release();
}

// A NaN or an over-bright texel in a grey picture: after EASU and RCAS every pixel is still grey (no coloured
// dots) and finite, and the stray values stay confined to their neighbourhood.
TEST_F(Fsr1GLTest, StrayValuesLeaveNoColouredDots) {
    const int w = 24;
    const int h = 24;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<glm::vec4> pixels(static_cast<size_t>(w) * h, glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
    pixels[6 * w + 6] = glm::vec4(nan, nan, nan, 1.0f);
    pixels[6 * w + 7] = glm::vec4(nan, 0.5f, 0.5f, 1.0f); // a NaN in one channel becomes 0 in that channel only
    pixels[16 * w + 16] = glm::vec4(1e4f, 1e4f, 1e4f, 1.0f);
    pixels[16 * w + 17] = glm::vec4(1e4f, 0.5f, 0.5f, 1.0f);
    const GLuint input = uploadPicture(w, h, pixels, GL_RGBA16F);
    Framebuffer big = target(48, 48, GL_RGBA16F);
    FSR1::drawEasu(easu_, input, w, h, big, vao_);
    Framebuffer sharp = target(48, 48, GL_RGBA16F);
    FSR1::drawRcas(rcas_, big.colorTextures[0], 1.0f, sharp, vao_);
    Framebuffer same = target(w, h, GL_RGBA16F); // RCAS straight on the damaged picture
    FSR1::drawRcas(rcas_, input, 1.0f, same, vao_);
    for (const Framebuffer* fb : {&big, &sharp, &same}) {
        const std::vector<glm::vec4> result = readTarget(*fb);
        const int scale = fb->width / 24;
        for (int y = 0; y < fb->height; ++y) {
            for (int x = 0; x < fb->width; ++x) {
                const glm::vec4 p = result[y * fb->width + x];
                ASSERT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b)) << x << "," << y;
                EXPECT_GE(glm::min(p.r, glm::min(p.g, p.b)), 0.0f);
                EXPECT_LE(glm::max(p.r, glm::max(p.g, p.b)), 1.0f);
                const int sx = x / scale;
                const int sy = y / scale;
                const bool nearStray = (std::abs(sx - 6) <= 3 && std::abs(sy - 6) <= 3) ||
                                       (std::abs(sx - 16) <= 3 && std::abs(sy - 16) <= 3);
                if (!nearStray) {
                    EXPECT_NEAR(p.r, 0.5f, 1e-3f) << x << "," << y;
                    EXPECT_NEAR(p.g, 0.5f, 1e-3f) << x << "," << y;
                }
            }
        }
    }
    glDeleteTextures(1, &input);
    big.release();
    sharp.release();
    same.release();
}

} // namespace
