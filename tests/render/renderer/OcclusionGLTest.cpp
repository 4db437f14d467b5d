#include "render/renderer/Occlusion.h"

#include "GLTestSupport.h"
#include "render/renderer/Renderer.h"
#include "render/upscale/Fsr1.h"

#include <glad/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <memory>

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 144;

/// A bare renderer (no programs but the reducer) whose prepass holds a wall drawn by the test.
class OcclusionGLTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        renderer_ = std::make_unique<Renderer>();
        renderer_->settings.occlusion = true;
        ASSERT_TRUE(renderer_->occlusionReduce.load(std::string(Upscale::kGlslVersion) + Upscale::kFullscreenVertex,
                                                    std::string(Upscale::kGlslVersion) + Occlusion::kReduceFragment,
                                                    "OcclusionReduce"));
        glGenVertexArrays(1, &renderer_->emptyVao);
        using F = Framebuffer::ColorFormat;
        ASSERT_TRUE(renderer_->prepassTarget.create(
            kWidth, kHeight,
            {F{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST}, F{GL_RG16F, GL_RG, GL_HALF_FLOAT, GL_NEAREST}}, true,
            0));
        projection_ = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.1f, 1000.0f);
    }
    void TearDown() override {
        Occlusion::release(*renderer_);
        renderer_->prepassTarget.release();
        glDeleteVertexArrays(1, &renderer_->emptyVao);
        glDeleteProgram(renderer_->occlusionReduce.program);
        renderer_.reset();
        GLTest::TearDown();
    }

    /// The prepass of a wall across the whole view at `distance` (1 for sky), tagged with normal alpha `alpha`;
    /// reduced and read back in frame `frame`, finished.
    void drawWall(float distance, float alpha, uint64_t frame) {
        const glm::vec4 clip = projection_ * glm::vec4(0.0f, 0.0f, -distance, 1.0f);
        const float depth = distance >= 1e9f ? 1.0f : clip.z / clip.w * 0.5f + 0.5f;
        renderer_->prepassTarget.bind();
        glClearColor(0.0f, 0.0f, 1.0f, alpha);
        glClearDepth(depth);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        renderer_->frameCounter = frame;
        Occlusion::reduceAndReadBack(*renderer_, projection_);
        glFinish();
    }

    bool prepare(uint64_t frame) {
        renderer_->frameCounter = frame;
        Occlusion::prepareFrame(*renderer_, projection_, glm::mat4(1.0f));
        return renderer_->occlusionState->valid;
    }

    /// A one-unit box centred on the view axis whose near face lies `near` units away.
    bool boxHidden(float near, float x = 0.0f) {
        return Occlusion::isBoxOccluded(*renderer_, glm::vec3(x - 0.5f, -0.5f, -near - 1.0f),
                                        glm::vec3(x + 0.5f, 0.5f, -near));
    }

    std::unique_ptr<Renderer> renderer_;
    glm::mat4 projection_{1.0f};
};

TEST(OcclusionGridTest, GridHeights) {
    EXPECT_EQ(Occlusion::gridHeight(1920, 1080), 72);
    EXPECT_EQ(Occlusion::gridHeight(1000, 3000), 128);
    EXPECT_EQ(Occlusion::gridHeight(3000, 100), 8);
    EXPECT_EQ(Occlusion::gridHeight(0, 100), 128);
    EXPECT_EQ(Occlusion::gridHeight(256, 144), 72);
}

TEST_F(OcclusionGLTest, ABoxBehindAWallIsHiddenOnceTheReadBackArrives) {
    EXPECT_FALSE(prepare(1)); // nothing read back yet
    EXPECT_FALSE(boxHidden(20.0f));
    drawWall(10.0f, 1.0f, 1);
    ASSERT_TRUE(prepare(2));
    struct Case {
        const char* name;
        float near;
        float x;
        bool hidden;
    };
    const Case cases[] = {
        {"far behind", 20.0f, 0.0f, true},          {"in front", 5.0f, 0.0f, false},
        {"within the margin", 10.05f, 0.0f, false}, {"beyond the margin", 10.15f, 0.0f, true},
        {"off screen", 20.0f, 500.0f, false},       {"reaching behind the camera", -2.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boxHidden(c.near, c.x), c.hidden) << c.name;
    }
    EXPECT_EQ(renderer_->occlusionState->tests, 6);
    EXPECT_EQ(renderer_->occlusionState->hits, 2);

    // The draw list: an item behind the wall leaves the view and is marked occluded; one in front stays.
    renderer_->drawItems.resize(2);
    renderer_->drawItems[0].centre = glm::vec3(0.0f, 0.0f, -30.0f);
    renderer_->drawItems[0].radius = 1.0f;
    renderer_->drawItems[1].centre = glm::vec3(0.0f, 0.0f, -4.0f);
    renderer_->drawItems[1].radius = 1.0f;
    Occlusion::cullDrawList(*renderer_);
    EXPECT_FALSE(renderer_->drawItems[0].inView);
    EXPECT_TRUE(renderer_->drawItems[0].occluded);
    EXPECT_TRUE(renderer_->drawItems[1].inView);
    EXPECT_FALSE(renderer_->drawItems[1].occluded);
}

TEST_F(OcclusionGLTest, OldGridsCutsAndMissingFencesCullNothing) {
    drawWall(10.0f, 1.0f, 100);
    EXPECT_TRUE(prepare(108)); // 8 frames old
    EXPECT_TRUE(boxHidden(20.0f));
    EXPECT_FALSE(prepare(109)); // 9 frames old
    EXPECT_FALSE(boxHidden(20.0f));

    drawWall(10.0f, 1.0f, 110);
    renderer_->resetTemporalHistories = true; // a camera cut this frame
    EXPECT_FALSE(prepare(111));
    renderer_->resetTemporalHistories = false;
    EXPECT_TRUE(prepare(112)); // the read-back was consumed during the cut

    // A read-back without a fence is skipped, never waited for.
    Occlusion::release(*renderer_);
    drawWall(10.0f, 1.0f, 120);
    for (OcclusionState::ReadbackSlot& slot : renderer_->occlusionState->slots) {
        if (slot.fence != nullptr) {
            glDeleteSync(static_cast<GLsync>(slot.fence));
            slot.fence = nullptr;
        }
    }
    EXPECT_FALSE(prepare(121));

    // Occlusion switched off.
    drawWall(10.0f, 1.0f, 130);
    renderer_->settings.occlusion = false;
    EXPECT_FALSE(prepare(131));
}

TEST_F(OcclusionGLTest, SkyAndMovingObjectsHideNothing) {
    drawWall(1e9f, 1.0f, 1); // sky
    ASSERT_TRUE(prepare(2));
    EXPECT_FALSE(boxHidden(20.0f));
    drawWall(10.0f, 0.75f, 3); // a moving character's pixels
    ASSERT_TRUE(prepare(4));
    EXPECT_FALSE(boxHidden(20.0f));
    drawWall(10.0f, 0.95f, 5); // outside the tag's window: static
    ASSERT_TRUE(prepare(6));
    EXPECT_TRUE(boxHidden(20.0f));
}

TEST_F(OcclusionGLTest, TheRingOverwritesTheOldestReadBack) {
    for (uint64_t frame = 1; frame <= 4; ++frame) {
        drawWall(10.0f, 1.0f, frame);
    }
    const OcclusionState& s = *renderer_->occlusionState;
    EXPECT_EQ(s.ringPos, 1);
    EXPECT_EQ(s.slots[0].frame, 4);
    EXPECT_EQ(s.slots[1].frame, 2);
    EXPECT_EQ(s.slots[2].frame, 3);
    EXPECT_EQ(s.slots[0].height, 72);
    ASSERT_TRUE(prepare(5));
    EXPECT_EQ(s.gridFrame, 4);
    for (const OcclusionState::ReadbackSlot& slot : s.slots) {
        EXPECT_FALSE(slot.ready);
    }
}

} // namespace
