// The material runtime's records and the draw-time uniforms of graph programs.
//
// A graph material reaches the renderer as its `runtime`: the shader set holds
// one program per pass kind and the renderer's per-pass hook generations; the
// runtime holds the values the programs read at draw time. `setUniforms` runs
// for every draw of a graph program, so it reads the shader's cached uniform
// locations, uploads each array with one call and reuses one scratch buffer
// for the collection values.

#include "assets/material/MaterialSystem.h"

#include <glad/gl.h>

#include <algorithm>

namespace MaterialSystem {

void setUniforms(Shader& shader, const Runtime& runtime, float time, const glm::vec3& camera, const glm::vec4& viewZ) {
    if (!runtime.shaders) {
        return;
    }
    glUniform1f(shader.uniform("uKGTime"), time);
    glUniform3f(shader.uniform("uKGCamera"), camera.x, camera.y, camera.z);
    glUniform4f(shader.uniform("uKGViewZ"), viewZ.x, viewZ.y, viewZ.z, viewZ.w);
    const int slots = runtime.shaders->compiled.parameterSlots;
    if (slots > 0 && !runtime.parameterValues.empty()) {
        const int count = std::min(static_cast<int>(runtime.parameterValues.size()), slots);
        glUniform4fv(shader.uniform("uKGParam"), count, &runtime.parameterValues[0].x);
    }
    if (!runtime.globals.empty()) {
        std::vector<glm::vec4>& scratch = caches().globalScratch;
        scratch.resize(runtime.globals.size());
        for (size_t i = 0; i < runtime.globals.size(); ++i) {
            scratch[i] = runtime.globals[i] ? *runtime.globals[i] : glm::vec4(0.0f);
        }
        glUniform4fv(shader.uniform("uKGGlobal"), static_cast<GLsizei>(scratch.size()), &scratch[0].x);
    }
    static const char* const kNames[] = {"uKGTex0", "uKGTex1", "uKGTex2", "uKGTex3", "uKGTex4",
                                         "uKGTex5", "uKGTex6", "uKGTex7", "uKGTex8", "uKGTex9"};
    const size_t textures = std::min(runtime.textures.size(), kGraphTextureUnits.size());
    for (size_t n = 0; n < textures; ++n) {
        const int unit = kGraphTextureUnits[n];
        glUniform1i(shader.uniform(kNames[n]), unit);
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, runtime.textures[n]);
        glBindSampler(static_cast<GLuint>(unit), 0);
    }
}

} // namespace MaterialSystem
