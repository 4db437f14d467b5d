// Environment captures: the sky rendered into cubes for reflections and
// ambient light.
//
// Three environment sets of three cubes each live on the renderer: A (blended
// from), B (blended to) and the output that every pass samples. A capture
// renders the full sky radiance into a set's sky cube, builds its mip chain,
// prefilters it into the specular cube (GGX, one roughness per level) and
// integrates the irradiance cube. The output is always written by a blend, so
// passes never see a half-captured set.
//
// `updateEnvironment` compares a signature of the sky state with the one last
// captured. Editor views capture every change at once. Game views blend each
// change in over 0.25 s and start at most one capture per 0.25 s; a change
// that arrives while a blend runs waits and is taken up once the blend ends,
// when the signature still differs. The first capture after start-up goes
// straight to B and is copied to the output, so the never-written A is never
// read.

#include "render/renderer/Renderer.h"
#include "render/renderer/SunSky.h"

#include <glad/gl.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int kIrradianceSize = 32;

void drawCaptureTriangle(uint32_t vao) {
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

void attachCubeFace(uint32_t cube, int face, int level) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                           GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), cube, level);
}

} // namespace

glm::vec4 SunSky::environmentSignature(const Renderer& r) {
    const Renderer::SkyState& s = r.sky;
    const glm::vec3 rgb = 10.0f * s.atmosphereSunDirection + s.atmosphereSunRaw + 4.3f * s.atmosphereMoonDirection +
                          1.7f * s.atmosphereMoonRaw + 3.1f * s.groundAlbedo + 2.3f * s.skyFogColor +
                          5.1f * s.groundColor;
    const float w = 3.1f * s.skyLightColor.r + 5.3f * s.skyLightColor.g + 7.7f * s.skyLightColor.b + s.skyScale +
                    7.0f * s.mieScale + 13.0f * s.skyLightIntensity + 17.0f * static_cast<float>(s.skyStyle) +
                    0.37f * s.skyStyleBrightness + 900.0f * s.skyFog.x + 40.0f * s.skyFog.y + 1.9f * s.skyFog.z +
                    4.3f * s.skyFog.w;
    return glm::vec4(rgb, w);
}

void Renderer::captureEnvironment(const EnvironmentSet& set) {
    if (envCapture.program == 0 || environmentFbo == 0 || set.cube == 0) {
        return;
    }
    const int size = environmentSize;
    // 1, 2. The sky into the sky cube, without the sun disc.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, environmentFbo);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glViewport(0, 0, size, size);
    glUseProgram(envCapture.program);
    setSkyUniforms(envCapture);
    for (int face = 0; face < 6; ++face) {
        attachCubeFace(set.cube, face, 0);
        glUniform1i(envCapture.uniform("uFace"), face);
        drawCaptureTriangle(emptyVao);
    }
    // 3.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, set.cube);
    glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    // 4. The specular cube, one roughness per level.
    if (envPrefilter.program != 0) {
        glUseProgram(envPrefilter.program);
        glUniform1i(envPrefilter.uniform("uSource"), 0);
        glUniform1f(envPrefilter.uniform("uSourceSize"), static_cast<float>(size));
        for (int level = 0; level < environmentLevels; ++level) {
            const int side = std::max(1, size >> level);
            glViewport(0, 0, side, side);
            glUniform1f(envPrefilter.uniform("uRoughness"), static_cast<float>(level) / 4.0f);
            for (int face = 0; face < 6; ++face) {
                attachCubeFace(set.prefiltered, face, level);
                glUniform1i(envPrefilter.uniform("uFace"), face);
                drawCaptureTriangle(emptyVao);
            }
        }
    }
    // 5. The irradiance cube.
    if (envIrradiance.program != 0) {
        glUseProgram(envIrradiance.program);
        setSkyUniforms(envIrradiance);
        glViewport(0, 0, kIrradianceSize, kIrradianceSize);
        glUniform1i(envIrradiance.uniform("uSource"), 0);
        glUniform1f(envIrradiance.uniform("uScale"), sky.skyLightIntensity);
        glUniform3f(envIrradiance.uniform("uSkyTint"), sky.skyLightColor.r, sky.skyLightColor.g, sky.skyLightColor.b);
        for (int face = 0; face < 6; ++face) {
            attachCubeFace(set.irradiance, face, 0);
            glUniform1i(envIrradiance.uniform("uFace"), face);
            drawCaptureTriangle(emptyVao);
        }
    }
    // 6.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ++SunSky::state(*this).environment.captureCount;
}

void Renderer::blendEnvironment(float t) {
    if (envBlend.program == 0 || environmentFbo == 0) {
        return;
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, environmentFbo);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glUseProgram(envBlend.program);
    glUniform1i(envBlend.uniform("uFrom"), 0);
    glUniform1i(envBlend.uniform("uTo"), 1);
    glUniform1f(envBlend.uniform("uT"), t);
    const EnvironmentSet& a = environmentBlend[0];
    const EnvironmentSet& b = environmentBlend[1];
    const int skyLevels = static_cast<int>(std::log2(static_cast<double>(environmentSize))) + 1;
    struct Job {
        uint32_t from, to, out;
        int size, levels;
    };
    const Job jobs[3] = {{a.cube, b.cube, environment.cube, environmentSize, skyLevels},
                         {a.prefiltered, b.prefiltered, environment.prefiltered, environmentSize, environmentLevels},
                         {a.irradiance, b.irradiance, environment.irradiance, kIrradianceSize, 1}};
    for (const Job& job : jobs) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, job.from);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_CUBE_MAP, job.to);
        for (int level = 0; level < job.levels; ++level) {
            const int side = std::max(1, job.size >> level);
            glViewport(0, 0, side, side);
            glUniform1f(envBlend.uniform("uLod"), static_cast<float>(level));
            for (int face = 0; face < 6; ++face) {
                attachCubeFace(job.out, face, level);
                glUniform1i(envBlend.uniform("uFace"), face);
                drawCaptureTriangle(emptyVao);
            }
        }
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ++SunSky::state(*this).environment.blendCount;
}

void Renderer::updateEnvironment(float dt, bool smooth) {
    EnvironmentCaptureState& e = SunSky::state(*this).environment;
    if (!environmentReady) {
        // A renderer made again after a release captures afresh.
        e.captured = false;
    }
    const float step = std::isfinite(dt) ? std::max(dt, 0.0f) : 0.0f;
    // 1.
    const glm::vec4 signature = SunSky::environmentSignature(*this);
    // 2. A running blend moves on; it lasts 0.25 s.
    if (e.blendProgress < 1.0f) {
        e.blendProgress = std::min(1.0f, e.blendProgress + 4.0f * step);
        blendEnvironment(e.blendProgress);
    }
    // 3, 4.
    e.secondsSinceCapture += step;
    const float change = glm::length(signature - e.signature);
    if (change < 0.001f) {
        return;
    }
    // 5. Editor views, and the first capture, go straight to the output.
    if (!smooth || !e.captured) {
        e.signature = signature;
        captureEnvironment(environmentBlend[1]);
        e.blendProgress = 1.0f;
        blendEnvironment(1.0f);
        e.captured = true;
        environmentReady = true;
        e.secondsSinceCapture = 0.0f;
        return;
    }
    // 6, 7. One change at a time, at most one capture per 0.25 s.
    if (e.blendProgress < 1.0f || e.secondsSinceCapture < 0.25f) {
        return;
    }
    // 8. The last capture becomes A; the new one goes to B and is blended in.
    e.signature = signature;
    std::swap(environmentBlend[0], environmentBlend[1]);
    captureEnvironment(environmentBlend[1]);
    e.blendProgress = 0.0f;
    e.secondsSinceCapture = 0.0f;
}
