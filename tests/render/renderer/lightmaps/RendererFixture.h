#pragma once
/// One headless desktop context and one initialised Renderer shared by every test of the program, with the
/// program-binary cache in the build tree. Each test starts from plain settings at a 32 x 32 picture.

#include "render/renderer/Renderer.h"

#include "GLTestSupport.h"
#include "assets/mesh/Mesh.h"
#include "render/renderer/SharedRenderer.h"
#include "scene/Scene.h"

#include <glad/gl.h>

#include <cstdlib>
#include <string>

class RendererFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (renderer_) {
            return;
        }
        TestSupport::startSharedRenderer(context_, renderer_, initialised_);
    }

    /// Plain settings: no anti-aliasing, upscaler, occlusion, motion vectors, AO or shadows; lightmaps on.
    static GraphicsSettings plainSettings() {
        GraphicsSettings s;
        s.upscaler = 0;
        s.antiAliasing = 0;
        s.occlusion = false;
        s.motionVectors = false;
        s.ambientOcclusion = false;
        s.shadowQuality = 0;
        s.textureStreaming = false;
        s.lightmaps = true;
        return s;
    }

    void SetUp() override {
        ASSERT_TRUE(initialised_);
        renderer_->applySettings(plainSettings());
        renderer_->resize(32, 32);
        renderer_->drawFilter = 0;
        renderer_->shaderHook = nullptr;
    }

public:
    /// Releases the renderer and the context once every test has run (see the environment in LightmapsGLTest.cpp).
    static void releaseShared() { TestSupport::stopSharedRenderer(context_, renderer_); }

protected:
    static inline GLContext::HeadlessContext* context_ = nullptr;
    static inline Renderer* renderer_ = nullptr;
    static inline bool initialised_ = false;
};
