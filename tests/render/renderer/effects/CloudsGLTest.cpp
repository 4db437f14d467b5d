// The volumetric clouds on the software driver: the march into the history
// pair read back, the history blend and its restarts, the wind's drift, and
// the shared cloud piece's shadow evaluated by a small program of the test's
// own.

#include "EffectsGL.h"

#include "GLTestSupport.h"
#include "render/renderer/shaders/RendererShaders.h"
#include "scene/EnvironmentComponents.h"

#include <glad/gl.h>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <cmath>
#include <string>

namespace {

constexpr int kCloudWidth = 128;
constexpr int kCloudHeight = 72;

SkyAtmosphereComponent cloudLayer(float coverage) {
    SkyAtmosphereComponent sky;
    sky.cloudCoverage = coverage;
    sky.cloudDensity = 1.0f;
    sky.cloudBottom = 1500.0f;
    sky.cloudTop = 3800.0f;
    sky.windSpeed = 10.0f;
    return sky;
}

class CloudsGLTest : public EffectsGLTest {
protected:
    void SetUp() override {
        EffectsGLTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        r->resize(kCloudWidth, kCloudHeight);
        r->cloudsEnabled = true;
        r->sky.sunDirection = glm::normalize(glm::vec3(0.3f, 0.8f, 0.2f));
        r->sky.sunColor = glm::vec3(2.0f);
        r->sky.skyZenith = glm::vec3(0.1f, 0.2f, 0.4f);
        r->sky.skyHorizon = glm::vec3(0.3f, 0.35f, 0.4f);
        r->sky.skyFog = glm::vec4(0.0f);
        r->sky.night = 0.0f;
        r->cloudHistoryValid = false;
        r->resetTemporalHistories = false;
        r->frameCounter = 0;
        r->cloudClock = 0.0;
    }

    static Camera camera(float pitch) {
        Camera c;
        c.position = glm::vec3(0.0f, 2.0f, 0.0f);
        c.pitch = pitch;
        c.fov = 90.0f;
        c.farPlane = 100000.0f;
        return c;
    }

    static glm::mat4 viewProj(const Camera& c) {
        return c.projection(static_cast<float>(kCloudWidth) / kCloudHeight) * c.view();
    }

    /// The ray through a point of the cloud history (uv 0..1) for a camera.
    static glm::vec3 rayAt(const Camera& c, float u, float v) {
        const glm::vec4 far = glm::inverse(viewProj(c)) * glm::vec4(u * 2.0f - 1.0f, v * 2.0f - 1.0f, 1.0f, 1.0f);
        return glm::normalize(glm::vec3(far) / far.w - c.position);
    }

    /// One cloud frame of a still camera (the previous view-projection is the camera's own).
    std::vector<float> march(const Camera& c, const SkyAtmosphereComponent& layer) {
        r->previousViewProjection = viewProj(c);
        r->cloudsPass(c, viewProj(c), layer);
        return EffectsGL::readTexture(r->cloudTexture(), 4);
    }
};

TEST_F(CloudsGLTest, HistoriesAreAQuarterOfTheRenderSizeAndHalfWithVoxelGI) {
    EXPECT_EQ(r->cloudHistorySize(), glm::ivec2(kCloudWidth / 4, kCloudHeight / 4));
    GraphicsSettings s = EffectsGL::plainSettings();
    s.giMethod = 4;
    r->applySettings(s);
    EXPECT_EQ(r->cloudHistorySize(), glm::ivec2(kCloudWidth / 2, kCloudHeight / 2));
    march(camera(30.0f), cloudLayer(0.6f));
    EXPECT_EQ(EffectsGL::textureSize(r->cloudTexture()), glm::ivec2(kCloudWidth / 2, kCloudHeight / 2));
    EXPECT_EQ(EffectsGL::uniformFloat(r->volumetricClouds, "uHistoryWeight"), 0.0f) << "a remade history is not read";
}

TEST_F(CloudsGLTest, RaysAtOrBelowTheHorizonAreClearAndTakeNoHistory) {
    const Camera c = camera(0.0f);
    const std::vector<float> first = march(c, cloudLayer(1.0f));
    const glm::ivec2 size = r->cloudHistorySize();
    // Fill the history with what no march gives, then march again with the history in use.
    const float marker[4] = {5.0f, 0.0f, 0.0f, 0.25f};
    glClearTexImage(r->cloudTexture(), 0, GL_RGBA, GL_FLOAT, marker);
    r->cloudClock += 1.0;
    const std::vector<float> second = march(c, cloudLayer(1.0f));
    ASSERT_GT(EffectsGL::uniformFloat(r->volumetricClouds, "uHistoryWeight"), 0.9f);
    int low = 0;
    int cloudy = 0;
    int blended = 0;
    for (int y = 0; y < size.y; ++y) {
        // The sub-texel jitter moves a ray up to half a texel: judge a row by its upper edge.
        const float top = rayAt(c, 0.5f, static_cast<float>(y + 1) / size.y).y;
        const float bottom = rayAt(c, 0.5f, static_cast<float>(y) / size.y).y;
        for (int x = 0; x < size.x; ++x) {
            if (top <= 0.015f) {
                EXPECT_EQ(EffectsGL::texelOf(first, size.x, 4, x, y), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
                EXPECT_EQ(EffectsGL::texelOf(second, size.x, 4, x, y), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
                ++low;
            } else if (bottom > 0.3f) {
                cloudy += EffectsGL::texelOf(first, size.x, 4, x, y).a < 0.99f ? 1 : 0;
                blended += EffectsGL::texelOf(second, size.x, 4, x, y).r > 2.0f ? 1 : 0;
            }
        }
    }
    EXPECT_GT(low, 0);
    EXPECT_GT(cloudy, 0) << "an overcast layer above the camera";
    EXPECT_GT(blended, 0) << "rays through the layer blend the history";
}

TEST_F(CloudsGLTest, NoCoverageGivesAClearSky) {
    const std::vector<float> clouds = march(camera(50.0f), cloudLayer(0.0f));
    const glm::ivec2 size = r->cloudHistorySize();
    for (int y = 0; y < size.y; ++y) {
        for (int x = 0; x < size.x; ++x) {
            ASSERT_EQ(EffectsGL::texelOf(clouds, size.x, 4, x, y), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)) << x << " " << y;
        }
    }
}

TEST_F(CloudsGLTest, ALayerOfNoThicknessHoldsNoClouds) {
    // 1 cm is not a float step at 1500 m: a little less stands for it.
    for (float thickness : {0.0f, 0.009f, -5.0f}) {
        SkyAtmosphereComponent layer = cloudLayer(1.0f);
        layer.cloudTop = layer.cloudBottom + thickness;
        r->cloudHistoryValid = false;
        const std::vector<float> clouds = march(camera(50.0f), layer);
        for (size_t i = 0; i < clouds.size(); i += 4) {
            ASSERT_EQ(glm::vec4(clouds[i], clouds[i + 1], clouds[i + 2], clouds[i + 3]), glm::vec4(0, 0, 0, 1))
                << "thickness " << thickness;
        }
    }
}

TEST_F(CloudsGLTest, TheHistoryWeightRestartsAfterACutAFrameWithoutCloudsAndARemake) {
    const Camera c = camera(30.0f);
    const SkyAtmosphereComponent layer = cloudLayer(0.5f);
    const auto weight = [&] { return EffectsGL::uniformFloat(r->volumetricClouds, "uHistoryWeight"); };
    const auto windDelta = [&] { return EffectsGL::uniformFloat(r->volumetricClouds, "uCloudWindDelta", 0); };
    march(c, layer);
    EXPECT_EQ(weight(), 0.0f) << "first frame";
    r->cloudClock += 1.0;
    march(c, layer);
    EXPECT_FLOAT_EQ(weight(), 0.95f);
    EXPECT_FLOAT_EQ(windDelta(), 8.0f) << "10 m/s for one second along (0.8, 0.6)";
    const int before = r->cloudHistoryIndex;
    r->resetTemporalHistories = true;
    march(c, layer);
    EXPECT_EQ(weight(), 0.0f) << "camera cut";
    EXPECT_NE(r->cloudHistoryIndex, before) << "the histories take turns";
    r->resetTemporalHistories = false;
    r->cloudsEnabled = false;
    r->cloudsPass(c, viewProj(c), layer);
    EXPECT_FALSE(r->cloudsDrawn);
    EXPECT_FALSE(r->cloudHistoryValid);
    r->cloudsEnabled = true;
    r->cloudClock += 1.0;
    march(c, layer);
    EXPECT_EQ(weight(), 0.0f) << "after a frame without clouds";
    EXPECT_EQ(windDelta(), 0.0f);
    EXPECT_TRUE(r->cloudsDrawn);
}

/// cloudShadow at a grid of ground points, into a float target, with the renderer's sky and cloud uniforms.
std::vector<float> shadowGrid(Renderer& r, const SkyAtmosphereComponent& layer) {
    static Shader program;
    if (program.program == 0) {
        const std::string version = "#version 410 core\n";
        program.program = TestSupport::buildTestProgram(
            version + RendererShaders::kFullscreenVS,
            version + RendererShaders::kSkyCommon + RendererShaders::kCloudCommon +
                "in vec2 vUV;\nout vec4 oColor;\n"
                "void main() { oColor = vec4(cloudShadow(vec3((vUV - 0.5) * 4000.0, 0.0).xzy)); }\n");
    }
    Framebuffer target;
    target.create(16, 16, {{GL_RGBA32F, GL_RGBA, GL_FLOAT, GL_NEAREST}}, false, 0);
    target.bind();
    glUseProgram(program.program);
    r.setSkyUniforms(program);
    r.setCloudUniforms(program, layer, 0);
    r.drawFullscreenTriangle();
    std::vector<float> grid = EffectsGL::readTexture(target.colorTextures[0], 1);
    target.release();
    return grid;
}

TEST_F(CloudsGLTest, CloudShadowIsOneForALowSunAndNeverBelowTheOvercastShare) {
    SkyAtmosphereComponent overcast = cloudLayer(1.0f);
    overcast.cloudDensity = 3.0f;
    r->sky.sunDirection = glm::normalize(glm::vec3(0.1f, 0.95f, 0.1f));
    const std::vector<float> high = shadowGrid(*r, overcast);
    float darkest = 1.0f;
    for (float s : high) {
        darkest = std::min(darkest, s);
        ASSERT_GE(s, 0.1f - 1e-5f) << "an overcast sky takes at most 90 %";
    }
    EXPECT_LT(darkest, 0.5f);
    for (float height : {0.02f, 0.01f, -0.3f}) {
        r->sky.sunDirection = glm::normalize(glm::vec3(std::sqrt(1.0f - height * height), 0.0f, 0.0f));
        r->sky.sunDirection.y = height;
        for (float s : shadowGrid(*r, overcast)) {
            ASSERT_EQ(s, 1.0f) << "sun height " << height;
        }
    }
    SkyAtmosphereComponent thin = overcast;
    thin.cloudTop = thin.cloudBottom;
    r->sky.sunDirection = glm::normalize(glm::vec3(0.1f, 0.95f, 0.1f));
    for (float s : shadowGrid(*r, thin)) {
        ASSERT_EQ(s, 1.0f) << "a layer without thickness";
    }
    r->cloudsEnabled = false;
    for (float s : shadowGrid(*r, overcast)) {
        ASSERT_EQ(s, 1.0f) << "clouds off";
    }
}

} // namespace
