#pragma once
/// One headless desktop context and one initialised Renderer shared by every test of the program, with the
/// program-binary cache in the build tree. Each test starts from plain settings at a 32 x 32 picture.

#include "render/renderer/Renderer.h"

#include "GLTestSupport.h"
#include "render/mesh/Mesh.h"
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
        setenv("KELMOR_SHADER_CACHE_DIR", KELMOR_TEST_BINARY_DIR "/renderer-shader-cache", 0);
        context_ = new GLContext::HeadlessContext;
        GLContext::HeadlessDesc desc;
        std::string error;
        ASSERT_TRUE(context_->create(desc, error)) << error;
        GLContext::setESRequested(false);
        ASSERT_TRUE(GLContext::loadFunctions(GLContext::HeadlessContext::procAddress));
        renderer_ = new Renderer;
        initialised_ = renderer_->init();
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
    static void releaseShared() {
        if (renderer_) {
            renderer_->releaseGpu();
            delete renderer_;
            renderer_ = nullptr;
        }
        Scene::releaseCaches();
        if (context_) {
            context_->destroy();
            delete context_;
            context_ = nullptr;
        }
    }

protected:
    static inline GLContext::HeadlessContext* context_ = nullptr;
    static inline Renderer* renderer_ = nullptr;
    static inline bool initialised_ = false;
};
