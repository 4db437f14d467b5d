// Voxel GI at draw time.
//
// The voxel GI's traced result reaches the composite through three uniforms.
// The voxel volumes and their cone trace are not part of this build yet, so
// the composite is told that no voxel GI ran and the unit is left empty.

#include "render/renderer/Renderer.h"

#include <glad/gl.h>

void Renderer::setVoxelGIUniforms(Shader& p, int unit, float intensity) {
    glUniform1i(p.uniform("uVoxelGI"), 0);
    glUniform1f(p.uniform("uVoxelGIIntensity"), intensity);
    glUniform1i(p.uniform("uVoxelGITex"), unit);
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}
