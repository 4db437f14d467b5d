#pragma once
/// The one headless desktop context and initialised Renderer that a GL test program shares between its tests
/// (the software driver compiles slowly), with the program-binary cache in the program's build folder. Called from
/// a fixture's suite set-up and tear-down; main thread.

#include "render/renderer/Renderer.h"

#include "GLTestSupport.h"
#include "scene/Scene.h"

#include <cstdlib>
#include <string>

namespace TestSupport {

/// Creates and loads the context, then makes and initialises the renderer (with its cascade side and its
/// environment cube side first, when given). A context that cannot start fails the calling test; `initialised`
/// tells whether the renderer started.
inline void startSharedRenderer(GLContext::HeadlessContext*& context, Renderer*& renderer, bool& initialised,
                                int cascadeSize = 0, int environmentSize = 0) {
    setenv("KELMOR_SHADER_CACHE_DIR", KELMOR_TEST_BINARY_DIR "/renderer-shader-cache", 0);
    context = new GLContext::HeadlessContext;
    GLContext::HeadlessDesc desc;
    std::string error;
    ASSERT_TRUE(context->create(desc, error)) << error;
    GLContext::setESRequested(false);
    ASSERT_TRUE(GLContext::loadFunctions(GLContext::HeadlessContext::procAddress));
    renderer = new Renderer;
    if (cascadeSize > 0) {
        renderer->cascadeSize = cascadeSize;
    }
    if (environmentSize > 0) {
        renderer->environmentSize = environmentSize;
    }
    initialised = renderer->init();
}

/// Releases the renderer's GL objects, the scene caches and the context; harmless when either is missing.
inline void stopSharedRenderer(GLContext::HeadlessContext*& context, Renderer*& renderer) {
    if (renderer) {
        renderer->releaseGpu();
        delete renderer;
        renderer = nullptr;
    }
    Scene::releaseCaches();
    if (context) {
        context->destroy();
        delete context;
        context = nullptr;
    }
}

} // namespace TestSupport
