// Texture binding of the renderer's full-screen and effect passes.

#include "render/renderer/PassTextures.h"

#include <glad/gl.h>

namespace PassTextures {

uint32_t colorOf(const Framebuffer& target, size_t index) {
    return target.colorTextures.size() > index ? target.colorTextures[index] : 0;
}

void bind(Shader& program, const char* name, int unit, uint32_t texture, uint32_t target) {
    glUniform1i(program.uniform(name), unit);
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(target == 0 ? GL_TEXTURE_2D : static_cast<GLenum>(target), texture);
    glBindSampler(static_cast<GLuint>(unit), 0);
}

} // namespace PassTextures
