// A model's textures leave through the texture release order: after the
// model is gone, a new texture that GL gives a freed name is left alone by
// texture streaming.

#include "assets/model/Model.h"

#include "GLTestSupport.h"
#include "gpu/gl/GLTextures.h"
#include "assets/texture/TextureStreaming.h"
#include "assets/texture/TextureUpload.h"

#include <glad/gl.h>

#include <memory>
#include <vector>

namespace {

class ModelTexturesTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        TextureStreaming::clear();
    }
};

GLint levelParameter(GLuint texture, GLenum name) {
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
    return value;
}

TEST_F(ModelTexturesTest, RecycledNameKeepsItsNewTexture) {
    // A streamed 256 x 256 texture of a model, reduced so that the next update
    // without streaming climbs back to its top level.
    TextureChain chain;
    for (int side = 256; side >= 1; side /= 2)
        chain.push_back({side, side, std::vector<uint8_t>(size_t(side) * side * 4, 200)});
    auto model = std::make_unique<ModelAsset>();
    const GLuint streamed = Textures::uploadLevels(std::move(chain), GL_RGBA8, false);
    ASSERT_NE(streamed, 0u);
    const uint32_t start = TextureStreaming::frameNumber();
    while (TextureStreaming::frameNumber() < start + 61) // past the request windows of the upload
        TextureStreaming::update(true, 0, 24);
    TextureStreaming::request(streamed, 4.0f);
    TextureStreaming::update(true, 0, 64);
    ASSERT_GT(TextureStreaming::residentLevel(streamed), 0);
    model->textures.push_back(streamed);
    model.reset();

    // A 64 x 64 render target that takes the freed name.
    const GLuint target =
        GL::createTexture(64, 64, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR, GL_CLAMP_TO_EDGE, nullptr);
    ASSERT_EQ(target, streamed) << "the driver did not hand the freed name out again";
    EXPECT_EQ(TextureStreaming::residentLevel(target), -1);
    EXPECT_EQ(GL::mipmappedTextureCount(), 0u);
    TextureStreaming::update(false, 0, 64);
    EXPECT_EQ(levelParameter(target, GL_TEXTURE_WIDTH), 64);
    EXPECT_EQ(levelParameter(target, GL_TEXTURE_HEIGHT), 64);
    EXPECT_EQ(levelParameter(target, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    glDeleteTextures(1, &target);
}

} // namespace
