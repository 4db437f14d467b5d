#include "render/upscale/Ksr.h"

#include "GLTestSupport.h"
#include "UpscaleGLSupport.h"
#include "gpu/gl/GLProgram.h"
#include "render/upscale/KsrShaders.h"
#include "render/upscale/UpscalerState.h"

#include <glm/common.hpp>

#include <cmath>
#include <limits>

namespace {

constexpr int kOut = 64; // output side
constexpr int kRender = 32; // 50 %

float halton(uint32_t index, uint32_t base) {
    float result = 0.0f;
    float fraction = 1.0f / static_cast<float>(base);
    while (index > 0) {
        result += fraction * static_cast<float>(index % base);
        index /= base;
        fraction /= static_cast<float>(base);
    }
    return result;
}

/// The still scene: stripes, a smooth ramp and a disc, in the plain picture's UV.
glm::vec4 scene(float u, float v) {
    const float stripes = std::fmod(u * 5.0f + v * 3.0f, 1.0f) < 0.5f ? 0.9f : 0.1f;
    const float ramp = 0.5f + 0.4f * std::sin(10.0f * u);
    const float disc = std::hypot(u - 0.5f, v - 0.5f) < 0.3f ? 0.8f : 0.2f;
    return glm::vec4(stripes, ramp, disc, 1.0f);
}

/// The output picture supersampled 4 x 4 per pixel.
std::vector<glm::vec4> reference() {
    std::vector<glm::vec4> pixels(kOut * kOut);
    for (int y = 0; y < kOut; ++y) {
        for (int x = 0; x < kOut; ++x) {
            glm::vec4 sum(0.0f);
            for (int j = 0; j < 4; ++j) {
                for (int i = 0; i < 4; ++i) {
                    sum += scene((x + (i + 0.5f) / 4.0f) / kOut, (y + (j + 0.5f) / 4.0f) / kOut);
                }
            }
            pixels[y * kOut + x] = sum / 16.0f;
        }
    }
    return pixels;
}

class KsrGLTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        saved_ = SuperResolution::settings();
        SuperResolution::settings().sharpness = 0.0f; // the history itself is the result
        ASSERT_TRUE(Ksr::buildPrograms(state_));
        glGenVertexArrays(1, &vao_);
        const std::vector<glm::vec4> zero(kRender * kRender, glm::vec4(0.0f));
        colour_ = UpscaleTest::uploadPicture(kRender, kRender, zero);
        depth_ =
            UpscaleTest::uploadPicture(kRender, kRender, std::vector<glm::vec4>(kRender * kRender, glm::vec4(0.5f)));
        velocity_ = UpscaleTest::uploadPicture(kRender, kRender, zero);
        for (Framebuffer& h : history_) {
            ASSERT_TRUE(h.create(kOut, kOut, {{GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, GL_LINEAR}}, false, 0));
        }
    }
    void TearDown() override {
        for (Framebuffer& h : history_) {
            h.release();
        }
        state_.prepareTarget.release();
        state_.sharpenTarget.release();
        glDeleteTextures(2, state_.viewDepth.data());
        for (Shader* s : {&state_.ksrPrepare, &state_.ksrAccumulate, &state_.ksrAccumulateCompute, &state_.ksrRcas}) {
            glDeleteProgram(s->program);
        }
        const GLuint textures[] = {colour_, depth_, velocity_};
        glDeleteTextures(3, textures);
        glDeleteVertexArrays(1, &vao_);
        SuperResolution::settings() = saved_;
        GLTest::TearDown();
    }

    /// Renders frame `index` of the still scene with its jitter and runs KSR; `nanAt` >= 0 puts a pixel of NaN and
    /// infinity there.
    uint32_t frame(uint32_t index, bool reset = false, int nanAt = -1) {
        const glm::vec2 jitter(halton(index % 32 + 1, 2) - 0.5f, halton(index % 32 + 1, 3) - 0.5f);
        std::vector<glm::vec4> pixels(kRender * kRender);
        for (int y = 0; y < kRender; ++y) {
            for (int x = 0; x < kRender; ++x) {
                pixels[y * kRender + x] = scene((x + 0.5f - jitter.x) / kRender, (y + 0.5f - jitter.y) / kRender);
            }
        }
        if (nanAt >= 0) {
            pixels[nanAt] = glm::vec4(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::infinity(), 1.0f);
        }
        glBindTexture(GL_TEXTURE_2D, colour_);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kRender, kRender, GL_RGBA, GL_FLOAT, pixels.data());
        Ksr::Frame f;
        f.sceneDepth = depth_;
        f.velocity = velocity_;
        f.previousVelocity = velocity_;
        f.litColour = colour_;
        f.sceneColour = colour_;
        f.renderWidth = kRender;
        f.renderHeight = kRender;
        f.jitter = jitter;
        f.motionVectors = true;
        f.previousVelocityValid = true;
        f.historyReset = reset || index == 0;
        return Ksr::resolve(state_, f, history_, historyIndex_, vao_);
    }

    std::vector<glm::vec4> current() const { return UpscaleTest::readTarget(history_[historyIndex_]); }

    static float meanError(const std::vector<glm::vec4>& a, const std::vector<glm::vec4>& b) {
        double sum = 0.0;
        for (size_t i = 0; i < a.size(); ++i) {
            const glm::vec3 d = glm::abs(glm::vec3(a[i]) - glm::vec3(b[i]));
            sum += (d.r + d.g + d.b) / 3.0;
        }
        return static_cast<float>(sum / static_cast<double>(a.size()));
    }

    UpscalerState state_;
    std::array<Framebuffer, 2> history_;
    int historyIndex_ = 0;
    GLuint vao_ = 0, colour_ = 0, depth_ = 0, velocity_ = 0;

private:
    SuperResolution::Settings saved_;
};

// The filtering tonemap takes a channel that is not a finite number as 0, so that neither a NaN nor an infinity
// (whose tonemap would be infinity over infinity) reaches the history.
TEST_F(KsrGLTest, TheTonemapTakesNonFiniteChannelsAsZero) {
    Shader probe;
    ASSERT_TRUE(UpscaleTest::buildFullscreen(probe,
                                             (std::string(Ksr::kColourFunctions) +
                                              "uniform vec3 uValue;\nout vec4 oColor;\n"
                                              "void main() { oColor = vec4(tonemap(uValue), 1.0); }\n")
                                                 .c_str(),
                                             "tonemap probe"));
    Framebuffer out;
    ASSERT_TRUE(out.create(1, 1, {{GL_RGBA32F, GL_RGBA, GL_FLOAT, GL_NEAREST}}, false, 0));
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        glm::vec3 value;
        glm::vec3 expected;
    };
    const Case cases[] = {{{inf, nan, 1.0f}, {0.0f, 0.0f, 0.5f}},
                          {{-inf, 3.0f, -2.0f}, {0.0f, 0.75f, 0.0f}},
                          {{1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f}}};
    for (const Case& c : cases) {
        out.bind();
        glUseProgram(probe.program);
        glUniform3f(probe.uniform("uValue"), c.value.x, c.value.y, c.value.z);
        Upscale::drawFullscreenTriangle(vao_);
        const glm::vec4 got = UpscaleTest::readTarget(out)[0];
        EXPECT_EQ(glm::vec3(got), c.expected) << c.value.x << " " << c.value.y << " " << c.value.z;
    }
    out.release();
    glDeleteProgram(probe.program);
}

TEST_F(KsrGLTest, SharpeningStrength) {
    EXPECT_NEAR(Ksr::sharpening(-1.0f, 0.5f), 0.3f, 1e-6f);
    EXPECT_EQ(Ksr::sharpening(0.0f, 0.5f), 0.0f);
    EXPECT_EQ(Ksr::sharpening(1.5f, 0.5f), 1.5f);
}

// A still, jittered scene at 50 % converges to the 4 x 4 supersampled picture: the mean error per channel falls
// below 0.03 after 32 frames, well under a single frame's.
TEST_F(KsrGLTest, AStillSceneConvergesToTheSupersampledPicture) {
    const std::vector<glm::vec4> expected = reference();
    frame(0);
    const float first = meanError(current(), expected);
    for (uint32_t i = 1; i < 32; ++i) {
        frame(i);
    }
    const std::vector<glm::vec4> converged = current();
    const float error = meanError(converged, expected);
    EXPECT_LT(error, 0.03f) << "first frame " << first;
    EXPECT_LT(error, first * 0.6f);
    // A still pixel's history holds at most `historySamples` samples.
    float most = 0.0f;
    for (const glm::vec4& p : converged) {
        most = std::max(most, p.a);
    }
    EXPECT_GT(most, 8.0f);
    EXPECT_LE(most, 16.0f + 1e-2f);
}

TEST_F(KsrGLTest, ACutRestartsAtOneSample) {
    for (uint32_t i = 0; i < 12; ++i) {
        frame(i);
    }
    frame(12, true);
    for (const glm::vec4& p : current()) {
        ASSERT_EQ(p.a, 1.0f);
    }
    EXPECT_FALSE(state_.prevDepthValid == 0);
}

/// The largest channel difference between two pictures, and whether any difference lies outside the square of
/// output pixels [lo, hi).
float worstDifference(const std::vector<glm::vec4>& a, const std::vector<glm::vec4>& b, int lo, int hi, bool& outside) {
    float worst = 0.0f;
    outside = false;
    for (int y = 0; y < kOut; ++y) {
        for (int x = 0; x < kOut; ++x) {
            const glm::vec4 d = glm::abs(a[y * kOut + x] - b[y * kOut + x]);
            const float m = glm::max(d.r, glm::max(d.g, d.b));
            worst = std::max(worst, m);
            outside = outside || (m > 1e-3f && (x < lo || x >= hi || y < lo || y >= hi));
        }
    }
    return worst;
}

// A NaN in one lit pixel never enters the history: every history stays finite, the pixel counts as black for
// that one frame only, its trace stays within a few pixels and fades like any other sample's.
TEST_F(KsrGLTest, ANaNPixelLeavesNoMark) {
    std::array<std::vector<glm::vec4>, 2> atNaN;
    std::array<std::vector<glm::vec4>, 2> later;
    for (int run = 0; run < 2; ++run) {
        historyIndex_ = 0;
        for (uint32_t i = 0; i < 52; ++i) {
            frame(i, false, run == 1 && i == 20 ? 16 * kRender + 16 : -1);
            if (i == 20) {
                atNaN[run] = current();
            }
            for (const glm::vec4& p : current()) {
                ASSERT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b) && std::isfinite(p.a));
            }
        }
        later[run] = current();
    }
    bool outside = false;
    const float first = worstDifference(atNaN[0], atNaN[1], 28, 38, outside);
    EXPECT_FALSE(outside);
    const float last = worstDifference(later[0], later[1], 28, 38, outside);
    EXPECT_FALSE(outside);
    EXPECT_GT(first, 0.0f);
    EXPECT_LT(last, 0.1f);
    // Over the region, the picture is as close to the supersampled one as without the NaN.
    const std::vector<glm::vec4> expected = reference();
    std::array<double, 2> regionError{};
    for (int run = 0; run < 2; ++run) {
        for (int y = 28; y < 38; ++y) {
            for (int x = 28; x < 38; ++x) {
                const glm::vec3 d = glm::abs(glm::vec3(later[run][y * kOut + x] - expected[y * kOut + x]));
                regionError[run] += (d.r + d.g + d.b) / 300.0;
            }
        }
    }
    EXPECT_LT(regionError[1], regionError[0] + 0.005) << regionError[0];
}

TEST_F(KsrGLTest, ComputeAndFragmentAccumulationAgree) {
    if (!state_.computeReady) {
        GTEST_SKIP() << "no compute shaders on this context";
    }
    std::array<std::vector<glm::vec4>, 2> results;
    for (int variant = 0; variant < 2; ++variant) {
        SuperResolution::settings().compute = variant == 0;
        state_.prevDepthValid = 0;
        historyIndex_ = 0;
        for (uint32_t i = 0; i < 8; ++i) {
            frame(i);
        }
        results[variant] = current();
    }
    float worst = 0.0f;
    for (size_t i = 0; i < results[0].size(); ++i) {
        const glm::vec4 d = glm::abs(results[0][i] - results[1][i]);
        worst = std::max(worst, glm::max(glm::max(d.r, d.g), glm::max(d.b, d.a / 16.0f)));
    }
    EXPECT_LE(worst, 1.0f / 255.0f);
}

} // namespace
