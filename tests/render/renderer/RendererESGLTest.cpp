// The renderer on an OpenGL ES 3.2 context: the same program table, no
// seamless cube filtering, and every settings change reduced first.

#include "render/renderer/Renderer.h"

#include "GLTestSupport.h"

#include <glad/gl.h>

#include <cstdlib>
#include <memory>

namespace {

TEST_F(GLESTest, RendererOnESReducesItsSettings) {
    setenv("KELMOR_SHADER_CACHE_DIR", KELMOR_TEST_BINARY_DIR "/renderer-shader-cache", 0);
    auto renderer = std::make_unique<Renderer>();
    ASSERT_TRUE(renderer->init());
    EXPECT_TRUE(renderer->reducedSettings);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP_SEAMLESS));
    EXPECT_EQ(renderer->settings, GraphicsSettings::weakGpuFallback(GraphicsSettings()));

    // The Epic preset arrives reduced, and the environment still has the last word.
    setenv("KELMOR_AA", "taa", 1);
    renderer->applySettings(GraphicsSettings::forQuality(4));
    unsetenv("KELMOR_AA");
    EXPECT_EQ(renderer->settings.shadowQuality, 1);
    EXPECT_EQ(renderer->settings.textureQuality, 1);
    EXPECT_EQ(renderer->settings.giMethod, 0);
    EXPECT_EQ(renderer->settings.antiAliasing, 2);
    renderer->releaseGpu();
}

} // namespace
