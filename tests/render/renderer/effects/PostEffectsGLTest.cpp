// The post-processing effects on the software driver, each driven directly
// with the frame's targets: motion blur of a still view, the focus of depth
// of field, the eye adaptation of a black and a grey frame, the bloom
// prefilter's threshold, and when light shafts are drawn; the scene
// captures' tone mapping against the ACES fit.

#include "EffectsGL.h"

#include "scene/EnvironmentComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kPostWidth = 48;
constexpr int kPostHeight = 32;

class PostEffectsGLTest : public EffectsGLTest {
protected:
    void SetUp() override {
        EffectsGLTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        r->resize(kPostWidth, kPostHeight);
        EffectsGL::plainLevel(scene);
        options.showGrid = false;
        camera.position = glm::vec3(0.0f, 1.0f, 0.0f);
    }

    /// A frame of a low wall 7 m ahead on a floor, leaving the prepass and composite filled.
    void frameOfAWall() {
        EffectsGL::addMesh(scene, "Plane", glm::vec3(0.0f), glm::vec3(40.0f, 1.0f, 40.0f), glm::vec3(0.5f));
        EffectsGL::addMesh(scene, "Cube", glm::vec3(0.0f, 1.0f, -12.0f), glm::vec3(30.0f, 2.0f, 10.0f),
                           glm::vec3(0.6f, 0.4f, 0.3f));
        r->render(scene, camera, options);
    }

    /// A colour texture of the post size filled with one colour.
    uint32_t uniformPicture(float value) {
        const float colour[4] = {value, value, value, 1.0f};
        glClearTexImage(r->postTargets[1].colorTextures[0], 0, GL_RGBA, GL_FLOAT, colour);
        return r->postTargets[1].colorTextures[0];
    }

    Scene scene;
    Camera camera;
    ViewOptions options;
};

TEST_F(PostEffectsGLTest, AStillViewGetsNoMotionBlurAndAMovingOneDoes) {
    frameOfAWall();
    const uint32_t input = r->compositeTarget.colorTextures[0];
    const glm::mat4 viewProj = r->viewProjection;
    const uint32_t still = r->motionBlurPass(input, glm::inverse(viewProj), viewProj, 0.5f);
    EXPECT_EQ(still, r->postTargets[0].colorTextures[0]) << "any other input is written into post target 0";
    EXPECT_EQ(EffectsGL::readTexture(still, 4), EffectsGL::readTexture(input, 4)) << "bit-identical";
    Camera turned = camera;
    turned.pitch = 4.0f; // across the horizon between the floor and the wall
    const glm::mat4 before = turned.projection(static_cast<float>(kPostWidth) / kPostHeight) * turned.view();
    const uint32_t moved = r->motionBlurPass(still, glm::inverse(viewProj), before, 0.5f);
    EXPECT_EQ(moved, r->postTargets[1].colorTextures[0]) << "post target 0's texture is written into post target 1";
    EXPECT_NE(EffectsGL::readTexture(moved, 4), EffectsGL::readTexture(input, 4));
}

TEST_F(PostEffectsGLTest, AManualFocusIsTakenAtOnceAfterARestartAndFollowedAfterwards) {
    frameOfAWall();
    PostProcessComponent pp;
    pp.focalDistance = 5.0f;
    const auto focus = [&] {
        return EffectsGL::readTexture(r->focusTargets[static_cast<size_t>(r->focusIndex)].colorTextures[0], 1)[0];
    };
    r->dofHistoryRestart = true;
    const uint32_t out = r->depthOfFieldPass(r->compositeTarget.colorTextures[0], camera, pp, 1.0f / 60.0f);
    EXPECT_EQ(out, r->postTargets[0].colorTextures[0]);
    EXPECT_EQ(focus(), 5.0f);
    EXPECT_FALSE(r->dofHistoryRestart);
    pp.focalDistance = 10.0f;
    r->depthOfFieldPass(r->compositeTarget.colorTextures[0], camera, pp, 1.0f / 60.0f);
    EXPECT_NEAR(focus(), 5.0f + 5.0f * (1.0f - std::exp(-0.1f)), 1e-4f);
    // Automatic focus: the nearest depth around the middle of the picture, the wall 7 m away.
    pp.focalDistance = 0.0f;
    r->dofHistoryRestart = true;
    r->depthOfFieldPass(r->compositeTarget.colorTextures[0], camera, pp, 1.0f / 60.0f);
    EXPECT_NEAR(focus(), 7.0f, 0.05f);
}

TEST_F(PostEffectsGLTest, EyeAdaptationOfABlackFrameAndOfAGreyOne) {
    r->eyeAdaptationRestart = true;
    r->exposurePass(uniformPicture(0.0f), 1.0f / 60.0f);
    const auto adapted = [&] { return EffectsGL::readTexture(r->adaptedLuminanceTexture(), 1)[0]; };
    EXPECT_EQ(adapted(), -11.84375f) << "every value in the lowest bin";
    EXPECT_FALSE(r->eyeAdaptationRestart);
    // A grey of 0.18 lies in bin 30, whose centre is -2.46875; brightening moves at speed 2.5.
    const float dt = 0.1f;
    r->exposurePass(uniformPicture(0.18f), dt);
    const float expected = -11.84375f + (-2.46875f + 11.84375f) * (1.0f - std::exp(-dt * 2.5f));
    EXPECT_NEAR(adapted(), expected, 0.01f);
}

TEST_F(PostEffectsGLTest, ANegativeBloomThresholdBloomsEveryPixelAndAHighOneNone) {
    const uint32_t input = uniformPicture(2.0f);
    const glm::vec3 exposure(1.0f, 6.0f, 0.0f);
    r->bloomPass(input, -1.0f, exposure, 0.08f);
    for (float v : EffectsGL::readTexture(r->bloomChain[0].colorTextures[0], 1)) {
        ASSERT_GE(v, 2.0f) << "the prefilter keeps every pixel, and the wider levels add to it";
    }
    r->bloomPass(input, 50.0f, exposure, 0.08f);
    for (float v : EffectsGL::readTexture(r->bloomChain[0].colorTextures[0], 1)) {
        ASSERT_EQ(v, 0.0f);
    }
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(PostEffectsGLTest, LightShaftsAreDrawnOnlyForASunInFront) {
    frameOfAWall();
    r->sky.sunColor = glm::vec3(3.0f);
    const glm::mat4 viewProj = r->viewProjection;
    r->sky.sunDirection = glm::normalize(glm::vec3(0.0f, 0.3f, 1.0f));
    EXPECT_FALSE(r->lightShaftsPass(r->compositeTarget.colorTextures[0], viewProj, camera.position))
        << "behind the camera";
    r->sky.sunDirection = glm::normalize(glm::vec3(3.0f, 0.3f, -1.0f));
    EXPECT_FALSE(r->lightShaftsPass(r->compositeTarget.colorTextures[0], viewProj, camera.position))
        << "far off the screen";
    r->sky.sunDirection = glm::normalize(glm::vec3(0.0f, 0.3f, -1.0f));
    r->sky.sunColor = glm::vec3(0.0f);
    EXPECT_FALSE(r->lightShaftsPass(r->compositeTarget.colorTextures[0], viewProj, camera.position)) << "no sun";
    r->sky.sunColor = glm::vec3(3.0f);
    EXPECT_TRUE(r->lightShaftsPass(r->compositeTarget.colorTextures[0], viewProj, camera.position));
}

TEST_F(PostEffectsGLTest, SceneCaptureToneMappingIsTheAcesFitWithinOneStep) {
    // One row of HDR values (negative, black, mid, bright, far past white) at two exposures.
    const std::vector<float> values = {-1.0f, 0.0f, 0.01f, 0.05f, 0.18f, 0.5f, 1.0f, 2.0f, 4.0f, 16.0f, 1000.0f};
    const auto width = static_cast<GLsizei>(values.size());
    std::vector<float> texels;
    for (float v : values) {
        texels.insert(texels.end(), {v, v * 0.5f, v * 2.0f, 1.0f});
    }
    GLuint scene = 0, picture = 0, framebuffer = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &scene);
    glTextureStorage2D(scene, 1, GL_RGBA16F, width, 1);
    glTextureSubImage2D(scene, 0, 0, 0, width, 1, GL_RGBA, GL_FLOAT, texels.data());
    glTextureParameteri(scene, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(scene, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glCreateTextures(GL_TEXTURE_2D, 1, &picture);
    glTextureStorage2D(picture, 1, GL_RGBA8, width, 1);
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, picture, 0);
    const auto acesFit = [](float x) {
        return std::clamp(x * (2.51f * x + 0.03f) / (x * (2.43f * x + 0.59f) + 0.14f), 0.0f, 1.0f);
    };
    for (float exposure : {1.0f, 0.25f}) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, width, 1);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glUseProgram(r->sceneCaptureTonemap.program);
        glUniform1i(r->sceneCaptureTonemap.uniform("uScene"), 0);
        glUniform1f(r->sceneCaptureTonemap.uniform("uExposure"), exposure);
        glBindTextureUnit(0, scene);
        r->drawFullscreenTriangle();
        std::vector<uint8_t> out(static_cast<size_t>(width) * 4);
        glReadPixels(0, 0, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        for (size_t i = 0; i < values.size(); ++i) {
            for (size_t c = 0; c < 3; ++c) {
                const float in = std::max(texels[i * 4 + c], 0.0f) * exposure;
                const float expected = std::pow(acesFit(in), 1.0f / 2.2f);
                EXPECT_NEAR(out[i * 4 + c] / 255.0f, expected, 1.0f / 255.0f)
                    << "value " << texels[i * 4 + c] << " channel " << c << " exposure " << exposure;
            }
            EXPECT_EQ(out[i * 4 + 3], 255);
        }
    }
    glBindTextureUnit(0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &picture);
    glDeleteTextures(1, &scene);
}

} // namespace
