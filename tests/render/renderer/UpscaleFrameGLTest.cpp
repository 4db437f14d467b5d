#include "render/renderer/RendererUpscale.h"

#include "GLTestSupport.h"
#include "LogSupport.h"
#include "render/renderer/Renderer.h"
#include "render/upscale/Fsr1.h"
#include "render/upscale/UpscalerState.h"

#include <glad/gl.h>

#include <memory>
#include <thread>

namespace {

class UpscaleFrameGLTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        saved_ = SuperResolution::settings();
        SuperResolution::Request drained;
        (void)SuperResolution::takeRequest(drained);
        renderer_ = std::make_unique<Renderer>();
        renderer_->outputWidth = 1280;
        renderer_->outputHeight = 720;
        renderer_->renderWidth = 1280;
        renderer_->renderHeight = 720;
    }
    void TearDown() override {
        SuperResolution::release(*renderer_);
        renderer_.reset();
        SuperResolution::settings() = saved_;
        GLTest::TearDown();
    }

    /// Hands the next frame start a GPU frame time, in place of whatever the timestamps measured (on the software
    /// driver they measure processor time).
    void inject(float ms) {
        for (UpscalerState::TimingSlot& slot : renderer_->upscalers->timing) {
            slot.issued.fill(0);
        }
        renderer_->upscalers->lastFrameMs = ms;
    }

    void frame() {
        SuperResolution::beginFrame(*renderer_);
        SuperResolution::endFrame(*renderer_);
    }

    std::unique_ptr<Renderer> renderer_;

private:
    SuperResolution::Settings saved_;
};

TEST_F(UpscaleFrameGLTest, TheStateIsMadeOnceWithItsDefaults) {
    EXPECT_EQ(&SuperResolution::statusOf(*renderer_), &SuperResolution::statusOf(Renderer{}));
    UpscalerState& state = UpscalerState::create(*renderer_);
    EXPECT_EQ(&UpscalerState::create(*renderer_), &state);
    EXPECT_EQ(state.status.upscaler, 0);
    EXPECT_EQ(state.status.screenPercentage, 100.0f);
    EXPECT_EQ(state.prepareTarget.framebuffer, 0u);
    EXPECT_EQ(state.frameGenTargets[5].width, 0);
    EXPECT_EQ(state.controller.percent, 100.0f);
    EXPECT_EQ(state.controller.framesSinceChange, 1000);
    EXPECT_EQ(state.controller.minInterval, 12);
    EXPECT_EQ(&SuperResolution::statusOf(*renderer_), &state.status);
}

TEST_F(UpscaleFrameGLTest, DynamicResolutionFollowsInjectedGpuTimes) {
    ASSERT_TRUE(SuperResolution::timestampsAvailable());
    SuperResolution::settings().dynamicResolution = true;
    renderer_->settings.upscaler = 1;
    renderer_->settings.screenPercentage = 100.0f;
    frame(); // starts the controller at 100 %
    UpscalerState& state = *renderer_->upscalers;
    ASSERT_TRUE(state.controllerReady);

    Log::clear();
    inject(20.0f); // 20 ms against a budget of 16.6 ms
    frame();
    EXPECT_EQ(renderer_->settings.screenPercentage, 87.0f);
    EXPECT_EQ(state.lastFrameMs, 0.0f);
    EXPECT_EQ(TestSupport::countLogged("Dynamic resolution: 20.0 ms of GPU against 16.6 ms -> 87 %"), 1);

    // Without an upscaler the controller stops; switched back on it restarts from the current percentage and may
    // change it at once.
    renderer_->settings.upscaler = 0;
    inject(40.0f);
    frame();
    EXPECT_FALSE(state.controllerReady);
    EXPECT_EQ(renderer_->settings.screenPercentage, 87.0f);
    EXPECT_EQ(state.lastFrameMs, 40.0f); // kept for the controller's next run
    renderer_->settings.upscaler = 2;
    renderer_->settings.screenPercentage = 80.0f;
    inject(0.0f);
    frame();
    EXPECT_EQ(renderer_->settings.screenPercentage, 80.0f);
    inject(10.0f);
    frame();
    EXPECT_EQ(renderer_->settings.screenPercentage, 85.0f);

    // Switched off, nothing moves the percentage.
    SuperResolution::settings().dynamicResolution = false;
    inject(100.0f);
    frame();
    EXPECT_EQ(renderer_->settings.screenPercentage, 85.0f);
}

TEST_F(UpscaleFrameGLTest, RequestsPostedFromAnotherThreadApplyAtTheFrameStart) {
    std::thread script([] { SuperResolution::postRequest({1, 58.0f, 1}); });
    script.join();
    renderer_->settings.antiAliasing = 1;
    frame();
    EXPECT_EQ(renderer_->settings.upscaler, 1);
    EXPECT_EQ(renderer_->settings.antiAliasing, 2);
    EXPECT_EQ(renderer_->settings.screenPercentage, 58.0f);
    EXPECT_TRUE(renderer_->settings.frameGeneration);

    struct Case {
        SuperResolution::Request request;
        int upscaler;
        float percent;
        bool frameGeneration;
    };
    const Case cases[] = {{{7, -1.0f, -1}, 2, 100.0f, false},   {{-1, 20.0f, -1}, 0, 33.0f, false},
                          {{-1, 150.0f, -1}, 0, 100.0f, false}, {{-1, -1.0f, 5}, 0, 100.0f, true},
                          {{-1, -1.0f, -1}, 0, 100.0f, false},  {{0, 0.0f, 0}, 0, 100.0f, false}};
    for (const Case& c : cases) {
        GraphicsSettings s;
        s.antiAliasing = 1;
        SuperResolution::applyRequest(c.request, s);
        EXPECT_EQ(s.upscaler, c.upscaler);
        EXPECT_EQ(s.screenPercentage, c.percent);
        EXPECT_EQ(s.frameGeneration, c.frameGeneration);
        EXPECT_EQ(s.antiAliasing, 1);
    }
}

TEST_F(UpscaleFrameGLTest, StatusTimingAndRelease) {
    for (int i = 0; i < 6; ++i) {
        frame();
    }
    glFinish();
    const UpscalerStatus& status = SuperResolution::lastStatus();
    EXPECT_EQ(status.upscaler, 0);
    EXPECT_EQ(status.upscaleMs, 0.0f); // no KSR pair was written
    EXPECT_GE(status.frameMs, 0.0f);
    EXPECT_EQ(SuperResolution::statusText(status).rfind("Upscaler: Off, 1280x720 -> 1280x720 (100 %, Native AA), "
                                                        "upscale 0.00 ms GPU",
                                                        0),
              0u);

    renderer_->upscalerState = 2;
    renderer_->settings.screenPercentage = 20.0f;
    renderer_->settings.frameGeneration = true;
    SuperResolution::setFrameGenerationStatus(*renderer_, 60.0f, 120.0f, 8.0f, "");
    frame();
    EXPECT_EQ(SuperResolution::lastStatus().screenPercentage, 33.0f);
    EXPECT_TRUE(SuperResolution::lastStatus().frameGenerationActive);
    renderer_->settings.frameGeneration = false;
    frame();
    EXPECT_FALSE(SuperResolution::lastStatus().frameGenerationActive);

    // Timestamps outside 0..5 are ignored; release deletes every query and is harmless twice.
    SuperResolution::markTimestamp(*renderer_, 6);
    SuperResolution::markTimestamp(*renderer_, 2);
    const uint32_t query = renderer_->upscalers->timing[renderer_->upscalers->frameCounter % 4].queries[0];
    ASSERT_NE(query, 0u);
    EXPECT_TRUE(glIsQuery(query));
    SuperResolution::release(*renderer_);
    EXPECT_FALSE(glIsQuery(query));
    EXPECT_EQ(renderer_->upscalers, nullptr);
    SuperResolution::release(*renderer_);
    SuperResolution::markTimestamp(*renderer_, 0);
    EXPECT_EQ(renderer_->upscalers, nullptr);

    // The renderer's own release takes the upscalers' state with it.
    frame();
    ASSERT_NE(renderer_->upscalers, nullptr);
    renderer_->releaseGpu();
    EXPECT_EQ(renderer_->upscalers, nullptr);
}

// FSR 1 on the renderer: 1920 x 1080 at 67 % post-processes at 1286 x 724; EASU runs only when the post size
// differs from the output size, RCAS only with sharpening above 0.001; the last pass's target is presented.
TEST_F(UpscaleFrameGLTest, Fsr1ChoosesItsPassesAndPresentsTheLast) {
    GraphicsSettings fsr;
    fsr.upscaler = 2;
    fsr.screenPercentage = 67.0f;
    const Renderer::PictureSizes sizes = Renderer::pictureSizes(fsr, 1920, 1080);
    EXPECT_EQ(sizes.upscaler, 2);
    EXPECT_EQ(sizes.postWidth, 1286);
    EXPECT_EQ(sizes.postHeight, 724);

    const std::string vertex = std::string(Upscale::kGlslVersion) + Upscale::kFullscreenVertex;
    ASSERT_TRUE(renderer_->fsrEasu.load(vertex, std::string(Upscale::kGlslVersion) + FSR1::kEasuFragment, "FSR1 EASU"));
    ASSERT_TRUE(renderer_->fsrRcas.load(vertex, std::string(Upscale::kGlslVersion) + FSR1::kRcasFragment, "FSR1 RCAS"));
    glGenVertexArrays(1, &renderer_->emptyVao);
    for (Framebuffer& target : renderer_->fsrTargets) {
        ASSERT_TRUE(target.create(64, 32, {{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR}}, false, 0));
    }
    renderer_->outputWidth = 64;
    renderer_->outputHeight = 32;
    GLuint picture = 0;
    glGenTextures(1, &picture);
    glBindTexture(GL_TEXTURE_2D, picture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 43, 21, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);

    struct Case {
        int postWidth;
        float sharpening;
        uint32_t presented; ///< 0 the picture itself, 1 the EASU target, 2 the RCAS target
    };
    const Case cases[] = {{43, 0.6f, 2}, {43, 0.0f, 1}, {64, 0.6f, 2}, {64, 0.0005f, 0}};
    for (const Case& c : cases) {
        renderer_->postWidth = c.postWidth;
        renderer_->postHeight = c.postWidth == 64 ? 32 : 21;
        renderer_->settings.sharpening = c.sharpening;
        renderer_->presentedFramebuffer = 12345;
        FSR1::apply(*renderer_, picture);
        const uint32_t expected = c.presented == 0   ? picture
                                  : c.presented == 1 ? renderer_->fsrTargets[0].colorTextures[0]
                                                     : renderer_->fsrTargets[1].colorTextures[0];
        EXPECT_EQ(renderer_->presentedTexture, expected) << c.postWidth << " " << c.sharpening;
        if (c.presented != 0) {
            EXPECT_EQ(renderer_->presentedFramebuffer, renderer_->fsrTargets[c.presented - 1].framebuffer);
        }
    }
    glDeleteTextures(1, &picture);
    for (Framebuffer& target : renderer_->fsrTargets) {
        target.release();
    }
    glDeleteProgram(renderer_->fsrEasu.program);
    glDeleteProgram(renderer_->fsrRcas.program);
    glDeleteVertexArrays(1, &renderer_->emptyVao);
}

TEST(TextureRequestTest, PixelsFromDistanceTilingAndCamera) {
    Material tiled;
    Material world;
    world.worldAligned = true;
    world.tiling = 0.5f;
    Material twice;
    twice.uvRow1 = {0.0f, 2.0f, 0.0f};
    Camera perspective; // 60 degrees
    Camera ortho;
    ortho.orthographic = true;
    ortho.orthoHalfHeight = 5.0f;
    Camera flat = ortho;
    flat.orthoHalfHeight = 0.0f;

    struct Case {
        const char* name;
        const Material& material;
        const Camera& camera;
        glm::vec3 centre;
        float radius;
        float pixels;
    };
    const Case cases[] = {
        {"10 units, 1080 px", tiled, perspective, {0.0f, 0.0f, -10.0f}, 1.0f, 415.69f},
        {"orthographic size 5", tiled, ortho, {0.0f, 0.0f, -10.0f}, 1.0f, 432.0f},
        {"orthographic, any distance", tiled, ortho, {0.0f, 0.0f, -900.0f}, 1.0f, 432.0f},
        {"inside its own sphere", tiled, perspective, {0.0f, 0.0f, -0.5f}, 1.0f, 2160.0f / (0.05f * 0.57735f)},
        {"world-space mapping", world, perspective, {0.0f, 0.0f, -10.0f}, 1.0f, 415.69f / 0.5f},
        {"tiled twice", twice, perspective, {0.0f, 0.0f, -10.0f}, 1.0f, 415.69f / 2.0f},
        {"orthographic size floor", tiled, flat, {0.0f, 0.0f, -10.0f}, 1.0f, 216000.0f},
    };
    for (const Case& c : cases) {
        const float pixels = TextureStreaming::requestedPixels(c.material, c.camera, 1080, c.centre, c.radius);
        EXPECT_NEAR(pixels, c.pixels, c.pixels * 1e-3f) << c.name;
    }
}

} // namespace
