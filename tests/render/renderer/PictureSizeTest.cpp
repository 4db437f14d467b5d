#include "render/renderer/Renderer.h"

#include <gtest/gtest.h>

namespace {

GraphicsSettings upscaled(int upscaler, int antiAliasing, float percent) {
    GraphicsSettings s;
    s.upscaler = upscaler;
    s.antiAliasing = antiAliasing;
    s.screenPercentage = percent;
    return s;
}

TEST(PictureSizeTest, SizesFollowTheUpscaler) {
    struct Case {
        GraphicsSettings settings;
        int state, renderW, renderH, postW, postH;
    };
    const Case cases[] = {
        {upscaled(1, 2, 50.0f), 1, 960, 540, 1920, 1080}, // KSR with TAA: post at the output size
        {upscaled(2, 2, 50.0f), 2, 960, 540, 960, 540}, // FSR 1: post at the render size
        {upscaled(1, 1, 50.0f), 2, 960, 540, 960, 540}, // KSR without TAA is FSR 1
        {upscaled(1, 0, 50.0f), 2, 960, 540, 960, 540},
        {upscaled(2, 2, 20.0f), 2, 634, 356, 634, 356}, // below 33 % renders at 33 %
        {upscaled(2, 2, 150.0f), 2, 1920, 1080, 1920, 1080},
        {upscaled(0, 2, 50.0f), 0, 1920, 1080, 1920, 1080}, // no upscaler ignores the percentage
        {upscaled(7, 2, 50.0f), 0, 1920, 1080, 1920, 1080},
    };
    for (const Case& c : cases) {
        const Renderer::PictureSizes sizes = Renderer::pictureSizes(c.settings, 1920, 1080);
        EXPECT_EQ(sizes.upscaler, c.state);
        EXPECT_EQ(sizes.renderWidth, c.renderW);
        EXPECT_EQ(sizes.renderHeight, c.renderH);
        EXPECT_EQ(sizes.postWidth, c.postW);
        EXPECT_EQ(sizes.postHeight, c.postH);
    }
    // Every side stays at least 16.
    const Renderer::PictureSizes tiny = Renderer::pictureSizes(upscaled(2, 2, 33.0f), 16, 16);
    EXPECT_EQ(tiny.renderWidth, 16);
    EXPECT_EQ(tiny.renderHeight, 16);
    EXPECT_STREQ(Renderer::upscalerName(1), "Kelmor Super Resolution");
    EXPECT_STREQ(Renderer::upscalerName(2), "FSR 1");
    EXPECT_STREQ(Renderer::upscalerName(0), "no upscaler");
}

TEST(PictureSizeTest, JitterPhasesGrowWithTheUpscale) {
    EXPECT_EQ(Renderer::jitterPhaseCount(1920, 1080, 1920, 1080), 8);
    EXPECT_EQ(Renderer::jitterPhaseCount(960, 540, 1920, 1080), 32);
    const Renderer::PictureSizes sizes = Renderer::pictureSizes(upscaled(1, 2, 67.0f), 1920, 1080);
    EXPECT_EQ(Renderer::jitterPhaseCount(sizes.renderWidth, sizes.renderHeight, 1920, 1080), 24);
    EXPECT_EQ(Renderer::jitterPhaseCount(100, 100, 1920, 1080), 32); // clamped
}

} // namespace
