#pragma once
/// Helpers of the upscaler GL tests: float pictures uploaded as textures, programs built from the upscaler's
/// pieces, and float read-back of a target.

#include "gpu/gl/Framebuffer.h"
#include "gpu/gl/Shader.h"
#include "render/upscale/Fsr1.h"

#include <glad/gl.h>
#include <glm/vec4.hpp>

#include <string>
#include <vector>

namespace UpscaleTest {

/// An RGBA32F texture of `pixels` (first row at the bottom, GL order), nearest filtering, clamped.
inline uint32_t uploadPicture(int width, int height, const std::vector<glm::vec4>& pixels,
                              GLenum internalFormat = GL_RGBA32F) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA, GL_FLOAT,
                 pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

/// Builds a full-screen program from a fragment piece; an empty program name on failure.
inline bool buildFullscreen(Shader& shader, const char* fragment, const std::string& name) {
    return shader.load(std::string(Upscale::kGlslVersion) + Upscale::kFullscreenVertex,
                       std::string(Upscale::kGlslVersion) + fragment, name);
}

/// Colour attachment 0 of `target` as floats, GL row order.
inline std::vector<glm::vec4> readTarget(const Framebuffer& target) {
    std::vector<glm::vec4> pixels(static_cast<size_t>(target.width) * target.height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, target.width, target.height, GL_RGBA, GL_FLOAT, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixels;
}

} // namespace UpscaleTest
