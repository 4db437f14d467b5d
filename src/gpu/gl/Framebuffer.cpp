// Framebuffers.
//
// Every target texture is made through GL::createTexture with clamped edges
// and no data, so it starts zero-filled. A complete framebuffer is then
// cleared once (colour to 0, depth to 1) with the caller's masks, clear values
// and scissor test saved around the clear, so that creating a target in the
// middle of a frame disturbs nothing. An incomplete one is logged with its
// status and size and left as it is; the next create or release frees it.

#include "gpu/gl/Framebuffer.h"

#include "core/Log.h"
#include "gpu/gl/GLTextures.h"

#include <glad/gl.h>

bool Framebuffer::create(int newWidth, int newHeight, const std::vector<ColorFormat>& colorFormats, bool ownDepth,
                         uint32_t borrowedDepth) {
    release();
    width = newWidth;
    height = newHeight;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (colorFormats.empty()) {
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    } else {
        std::vector<GLenum> drawBuffers;
        for (size_t i = 0; i < colorFormats.size(); ++i) {
            const ColorFormat& f = colorFormats[i];
            const GLuint texture =
                GL::createTexture(width, height, f.internalFormat, f.format, f.type, f.filter, GL_CLAMP_TO_EDGE, nullptr);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), GL_TEXTURE_2D, texture,
                                   0);
            colorTextures.push_back(texture);
            drawBuffers.push_back(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i));
        }
        glDrawBuffers(static_cast<GLsizei>(drawBuffers.size()), drawBuffers.data());
    }
    bool hasDepth = false;
    if (borrowedDepth != 0) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, borrowedDepth, 0);
        hasDepth = true;
    } else if (ownDepth) {
        depthTexture = GL::createTexture(width, height, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, GL_NEAREST,
                                         GL_CLAMP_TO_EDGE, nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
        hasDepth = true;
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    const bool complete = status == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) {
        Log::print(2, "LogRender", "Framebuffer incomplete (0x%x) %dx%d", status, width, height);
    } else if (!GL::tryOff('c')) {
        GLboolean colorMask[4] = {};
        GLboolean depthMask = GL_TRUE;
        GLfloat clearColor[4] = {};
        GLfloat clearDepth = 1.0f;
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
        const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClearDepthf(1.0f);
        GLbitfield bits = 0;
        if (hasDepth) {
            bits |= GL_DEPTH_BUFFER_BIT;
        }
        if (!colorTextures.empty()) {
            bits |= GL_COLOR_BUFFER_BIT;
        }
        glClear(bits);
        glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
        glDepthMask(depthMask);
        glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
        glClearDepthf(clearDepth);
        if (scissor) {
            glEnable(GL_SCISSOR_TEST);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete;
}

void Framebuffer::bind() {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
}

void Framebuffer::release() {
    if (framebuffer != 0) {
        glDeleteFramebuffers(1, &framebuffer);
    }
    if (!colorTextures.empty()) {
        glDeleteTextures(static_cast<GLsizei>(colorTextures.size()), colorTextures.data());
    }
    if (depthTexture != 0) {
        glDeleteTextures(1, &depthTexture);
    }
    framebuffer = 0;
    depthTexture = 0;
    colorTextures.clear();
}
