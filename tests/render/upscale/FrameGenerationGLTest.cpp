#include "render/upscale/FrameGeneration.h"

#include "GLTestSupport.h"
#include "UpscaleGLSupport.h"
#include "render/upscale/UpscalerState.h"

#include <cstdlib>

namespace {

constexpr int kSize = 64;

class FrameGenerationGLTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        saved_ = SuperResolution::settings();
        unsetenv("KELMOR_FG_DEBUG");
        ASSERT_TRUE(FrameGeneration::buildPrograms(state_));
        glGenVertexArrays(1, &vao_);
        ASSERT_TRUE(picture_.create(kSize, kSize, {{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR}}, false, 0));
    }
    void TearDown() override {
        for (Framebuffer& target : state_.frameGenTargets) {
            target.release();
        }
        picture_.release();
        for (Shader* s : {&state_.frameGenLuma, &state_.frameGenFlow, &state_.frameGenInterpolate}) {
            glDeleteProgram(s->program);
        }
        const GLuint textures[] = {velocity_, depth_};
        glDeleteTextures(2, textures);
        glDeleteVertexArrays(1, &vao_);
        SuperResolution::settings() = saved_;
        GLTest::TearDown();
    }

    /// Draws a black picture with a white 16 x 8 quad whose left edge is at `left`, and captures it.
    void captureQuad(int left, bool cut = false, int size = kSize) {
        if (picture_.width != size) {
            picture_.release();
            ASSERT_TRUE(picture_.create(size, size, {{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR}}, false, 0));
        }
        picture_.bind();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(left, 28, 16, 8);
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        FrameGeneration::capture(state_, picture_.framebuffer, size, size, glm::mat4(1.0f), glm::mat4(1.0f), cut, true,
                                 vao_);
    }

    /// The newer picture's velocity (the quad moved `moved` pixels to the right; the rest has no motion of its
    /// own) and depth (the quad nearer).
    void motion(int left, int moved) {
        std::vector<glm::vec4> velocity(kSize * kSize, glm::vec4(9999.0f, 0.0f, 0.0f, 0.0f));
        std::vector<glm::vec4> depth(kSize * kSize, glm::vec4(0.9f));
        for (int y = 28; y < 36; ++y) {
            for (int x = left; x < left + 16; ++x) {
                velocity[y * kSize + x] = glm::vec4(static_cast<float>(moved) / kSize, 0.0f, 0.0f, 0.0f);
                depth[y * kSize + x] = glm::vec4(0.4f);
            }
        }
        velocity_ = UpscaleTest::uploadPicture(kSize, kSize, velocity);
        depth_ = UpscaleTest::uploadPicture(kSize, kSize, depth);
    }

    /// Columns of row 32 of the generated picture that are mostly white.
    std::vector<int> whiteColumns() {
        Framebuffer& generated = state_.frameGenTargets[5];
        glBindFramebuffer(GL_READ_FRAMEBUFFER, generated.framebuffer);
        const TestSupport::Image image = TestSupport::readPixels(0, 32, kSize, 1);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        std::vector<int> columns;
        for (int x = 0; x < kSize; ++x) {
            if (image.at(x, 0)[0] > 128) {
                columns.push_back(x);
            }
        }
        return columns;
    }

    UpscalerState state_;
    Framebuffer picture_;
    GLuint vao_ = 0, velocity_ = 0, depth_ = 0;

private:
    SuperResolution::Settings saved_;
};

// A quad moved 16 pixels between two captures sits half way at t = 0.5 (+-1 pixel), with and without optical flow.
TEST_F(FrameGenerationGLTest, AMovedQuadSitsAtTheMidpoint) {
    for (bool flow : {true, false}) {
        SuperResolution::settings().opticalFlow = flow;
        captureQuad(16);
        captureQuad(32);
        motion(32, 16);
        ASSERT_TRUE(FrameGeneration::canGenerate(state_));
        ASSERT_NE(FrameGeneration::generate(state_, 0.5f, velocity_, depth_, vao_), 0u);
        const std::vector<int> white = whiteColumns();
        ASSERT_FALSE(white.empty()) << "flow " << flow;
        EXPECT_NEAR(white.front(), 24, 1) << "flow " << flow;
        EXPECT_NEAR(white.back(), 39, 1) << "flow " << flow;
        EXPECT_LE(white.size(), 18u) << "flow " << flow;
        state_.generatedThisFrame = 0;
        // t outside 0..1 is clamped: 2 gives the newer picture.
        FrameGeneration::generate(state_, 2.0f, velocity_, depth_, vao_);
        const std::vector<int> newer = whiteColumns();
        ASSERT_FALSE(newer.empty());
        EXPECT_NEAR(newer.front(), 32, 1);
        state_.generatedThisFrame = 0;
        const GLuint textures[] = {velocity_, depth_};
        glDeleteTextures(2, textures);
    }
}

TEST_F(FrameGenerationGLTest, Refusals) {
    motion(32, 16);
    EXPECT_EQ(FrameGeneration::generatedTexture(state_), 0u);
    EXPECT_EQ(FrameGeneration::generate(state_, 0.5f, velocity_, depth_, vao_), 0u); // nothing captured
    captureQuad(16);
    EXPECT_FALSE(FrameGeneration::canGenerate(state_)); // one picture
    captureQuad(32, true);
    EXPECT_FALSE(FrameGeneration::canGenerate(state_)); // a camera cut between them
    captureQuad(32);
    EXPECT_TRUE(FrameGeneration::canGenerate(state_));
    EXPECT_NE(FrameGeneration::generate(state_, 0.5f, velocity_, depth_, vao_), 0u);
    EXPECT_NE(FrameGeneration::generatedTexture(state_), 0u);
    EXPECT_EQ(FrameGeneration::generate(state_, 0.5f, velocity_, depth_, vao_), 0u); // twice in one frame
    state_.generatedThisFrame = 0;
    captureQuad(16, false, 32); // a new output size starts over
    EXPECT_FALSE(FrameGeneration::canGenerate(state_));
    captureQuad(16, false, 32);
    EXPECT_TRUE(FrameGeneration::canGenerate(state_));
}

TEST_F(FrameGenerationGLTest, DebugColoursShowTheBranch) {
    setenv("KELMOR_FG_DEBUG", "1", 1);
    captureQuad(16);
    captureQuad(32);
    motion(32, 16);
    FrameGeneration::generate(state_, 0.5f, velocity_, depth_, vao_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, state_.frameGenTargets[5].framebuffer);
    const TestSupport::Image image = TestSupport::readPixels(0, 0, kSize, kSize);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    int branchColours = 0;
    for (int i = 0; i < kSize * kSize; ++i) {
        const uint8_t* p = image.rgba.data() + i * 4;
        const bool green = p[0] == 0 && p[1] == 153 && p[2] == 0;
        const bool blue = p[0] == 0 && p[1] == 0 && p[2] == 204;
        const bool red = p[0] == 204 && p[1] == 0 && p[2] == 0;
        const bool yellow = p[0] == 204 && p[1] == 204 && p[2] == 0;
        branchColours += green || blue || red || yellow;
    }
    EXPECT_EQ(branchColours, kSize * kSize);
    unsetenv("KELMOR_FG_DEBUG");
}

} // namespace
