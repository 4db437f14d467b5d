#include "gpu/gl/Framebuffer.h"

#include "GLTestSupport.h"
#include "core/Log.h"

#include <glad/gl.h>

namespace {

TEST_F(GLTest, FramebufferIsCreatedClearedAndReleased) {
    // Caller state that the first clear must leave alone.
    glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);

    Framebuffer target;
    const std::vector<Framebuffer::ColorFormat> formats = {{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST},
                                                           {GL_RG16F, GL_RG, GL_HALF_FLOAT, GL_NEAREST}};
    ASSERT_TRUE(target.create(16, 8, formats, true, 0));
    ASSERT_EQ(target.colorTextures.size(), 2u);
    EXPECT_NE(target.depthTexture, 0u);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);

    GLfloat clearColor[4] = {};
    GLboolean mask[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(clearColor[1], 0.4f);
    EXPECT_EQ(mask[1], GL_FALSE);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);

    // Drawing into it: clear attachment 0 to a colour and read it back.
    target.bind();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 16);
    EXPECT_EQ(viewport[3], 8);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    TestSupport::Image first = TestSupport::readPixels(0, 0, 16, 8);
    EXPECT_EQ(first.at(5, 5)[0], 0); // cleared to (0, 0, 0, 0), not the caller's colour
    EXPECT_EQ(first.at(5, 5)[3], 0);
    float depth = 0.0f;
    glReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(depth, 1.0f);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(TestSupport::readPixels(0, 0, 16, 8).at(15, 7)[0], 255);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // Re-creating deletes the old textures first.
    const std::vector<uint32_t> old = target.colorTextures;
    const uint32_t oldDepth = target.depthTexture;
    ASSERT_TRUE(target.create(32, 32, {formats[0]}, false, 0));
    EXPECT_EQ(target.colorTextures.size(), 1u);
    EXPECT_EQ(target.depthTexture, 0u);
    for (uint32_t name : old) {
        if (name != target.colorTextures[0]) {
            EXPECT_FALSE(glIsTexture(name));
        }
    }
    EXPECT_FALSE(glIsTexture(oldDepth) && oldDepth != target.colorTextures[0]);
    target.release();
    EXPECT_EQ(target.framebuffer, 0u);
    EXPECT_TRUE(target.colorTextures.empty());
    EXPECT_EQ(target.width, 32);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLTest, FramebufferDepthRoads) {
    GLuint borrowed = 0;
    glGenTextures(1, &borrowed);
    glBindTexture(GL_TEXTURE_2D, borrowed);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, 8, 8, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);

    // A borrowed depth texture wins over the own-depth flag and survives release.
    Framebuffer shadow;
    ASSERT_TRUE(shadow.create(8, 8, {}, true, borrowed));
    EXPECT_EQ(shadow.depthTexture, 0u);
    shadow.bind();
    GLint drawBuffer = -1;
    glGetIntegerv(GL_DRAW_BUFFER0, &drawBuffer);
    EXPECT_EQ(drawBuffer, GL_NONE);
    float depth = 0.0f;
    glReadPixels(1, 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(depth, 1.0f);
    shadow.release();
    EXPECT_TRUE(glIsTexture(borrowed));
    glDeleteTextures(1, &borrowed);

    // Nothing attached: incomplete, logged with the status and size.
    Log::clear();
    Framebuffer empty;
    EXPECT_FALSE(empty.create(4, 3, {}, false, 0));
    bool logged = false;
    for (const Log::Entry& e : Log::snapshot()) {
        logged |= e.message == "Framebuffer incomplete (0x8cd7) 4x3";
    }
    EXPECT_TRUE(logged);
    EXPECT_NE(empty.framebuffer, 0u);
    empty.release();
    glGetError();
}

TEST_F(GLESTest, FramebufferDepthOnlyOnES) {
    Framebuffer shadow;
    ASSERT_TRUE(shadow.create(8, 8, {}, true, 0));
    EXPECT_NE(shadow.depthTexture, 0u);
    shadow.bind();
    GLint drawBuffer = -1;
    glGetIntegerv(GL_DRAW_BUFFER0, &drawBuffer);
    EXPECT_EQ(drawBuffer, GL_NONE);
    shadow.release();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
