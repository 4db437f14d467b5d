#pragma once
/// The one context and initialised Renderer that the instanced-mesh and crowd tests of this program share (the
/// software driver compiles slowly): a 64 x 64 picture with plain settings (no upscaler, no anti-aliasing, no
/// occlusion culling, motion vectors on) and small sun cascades. Main thread.

#include "render/renderer/Renderer.h"
#include "render/renderer/SharedRenderer.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <vector>

inline constexpr int kSide = 64;

inline GraphicsSettings plainSettings() {
    GraphicsSettings s;
    s.upscaler = 0;
    s.antiAliasing = 0;
    s.occlusion = false;
    s.motionVectors = true;
    return s;
}

/// The lighting target's RGBA floats (the lit picture before the composite), kSide x kSide.
inline std::vector<float> readLighting(const Renderer& r) {
    std::vector<float> values(static_cast<size_t>(kSide * kSide * 4));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.lightingTarget.framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_FLOAT, values.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return values;
}

class InstancesGLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Small cascades keep the depth read-backs small.
        TestSupport::startSharedRenderer(context_, renderer_, initialised_, 512);
    }

    static void TearDownTestSuite() { TestSupport::stopSharedRenderer(context_, renderer_); }

    void SetUp() override {
        ASSERT_TRUE(initialised_);
        renderer_->applySettings(plainSettings());
        renderer_->resize(kSide, kSide);
        renderer_->releaseInstancing(); // every test has its own scene, whose entity ids repeat
    }

    static inline GLContext::HeadlessContext* context_ = nullptr;
    static inline Renderer* renderer_ = nullptr;
    static inline bool initialised_ = false;
};
