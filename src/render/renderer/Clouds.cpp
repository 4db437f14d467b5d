// The volumetric clouds pass.
//
// The clouds are marched at a reduced size (a quarter of the render size, a
// half with voxel GI) into one of two history targets and blended with the
// previous frame's clouds: read the latest history, write the other, swap.
// A frame without clouds, a size change and a camera cut restart the history
// from the current march alone.
//
// The clouds' ambient light is the sky seen through the height fog over
// 30 km: the zenith and horizon colours are fogged on the CPU once per frame
// with the fog values at the camera.

#include "render/renderer/Renderer.h"

#include "render/renderer/EffectsMath.h"
#include "render/renderer/SunSky.h"
#include "scene/EnvironmentComponents.h"

#include <glad/gl.h>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kNoiseUnit = 0;
constexpr int kHistoryUnit = 1;
constexpr float kHistoryBlend = 0.95f;

} // namespace

glm::ivec2 Renderer::cloudHistorySize() const {
    const int divisor = settings.giMethod == 4 ? 2 : 4;
    return {std::max(1, renderWidth / divisor), std::max(1, renderHeight / divisor)};
}

void Renderer::cloudsPass(const Camera& camera, const glm::mat4& viewProj, const SkyAtmosphereComponent& clouds) {
    cloudsDrawn = false;
    if (!cloudsEnabled || volumetricClouds.program == 0) {
        cloudHistoryValid = false;
        return;
    }
    // 1. Histories at the wanted size.
    const glm::ivec2 size = cloudHistorySize();
    if (cloudTargets[0].width != size.x || cloudTargets[0].height != size.y || cloudTargets[0].framebuffer == 0) {
        const Framebuffer::ColorFormat rgba16f{GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, GL_LINEAR};
        for (Framebuffer& target : cloudTargets) {
            target.create(size.x, size.y, {rgba16f}, false, 0);
        }
        cloudHistoryValid = false;
    }
    // 2, 3.
    const int read = cloudHistoryIndex;
    const int write = 1 - read;
    cloudTargets[static_cast<size_t>(write)].bind();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    Shader& p = volumetricClouds;
    glUseProgram(p.program);
    setSkyUniforms(p);
    // 4. The sky colours seen through the fog, then the cloud layer.
    const glm::vec4 fog = sky.skyFog;
    const glm::vec3 fogColor = sky.skyFogColor;
    const glm::vec3 zenith = glm::mix(sky.skyZenith, fogColor, EffectsMath::skyFogAmount(fog, 1.0f));
    const glm::vec3 horizon = glm::mix(sky.skyHorizon, fogColor, EffectsMath::skyFogAmount(fog, 0.05f));
    glUniform3f(p.uniform("uSkyZenith"), zenith.r, zenith.g, zenith.b);
    glUniform3f(p.uniform("uSkyHorizon"), horizon.r, horizon.g, horizon.b);
    setCloudUniforms(p, clouds, kNoiseUnit);
    // 5, 6.
    const glm::mat4 inverse = glm::inverse(viewProj);
    p.setMat4("uInvViewProj", &inverse[0][0]);
    glUniform3f(p.uniform("uCameraPos"), camera.position.x, camera.position.y, camera.position.z);
    glUniform1f(p.uniform("uFrame"), static_cast<float>(frameCounter % 64u));
    glUniform1i(p.uniform("uCloudHistory"), kHistoryUnit);
    glActiveTexture(GL_TEXTURE0 + kHistoryUnit);
    const Framebuffer& history = cloudTargets[static_cast<size_t>(read)];
    glBindTexture(GL_TEXTURE_2D, history.colorTextures.empty() ? 0 : history.colorTextures[0]);
    glBindSampler(kHistoryUnit, 0);
    glActiveTexture(GL_TEXTURE0);
    p.setMat4("uPrevViewProj", &previousViewProjection[0][0]);
    // 7.
    const bool useHistory = cloudHistoryValid && !resetTemporalHistories;
    glUniform1f(p.uniform("uHistoryWeight"), useHistory ? kHistoryBlend : 0.0f);
    // 8.
    const float wind = static_cast<float>(clouds.windSpeed * cloudClock);
    const glm::vec2 offset(wind * 0.8f, wind * 0.6f);
    const glm::vec2 delta = cloudHistoryValid ? offset - previousWindOffset : glm::vec2(0.0f);
    glUniform2f(p.uniform("uCloudWindDelta"), delta.x, delta.y);
    previousWindOffset = offset;
    // 9.
    drawFullscreenTriangle();
    cloudHistoryIndex = write;
    cloudHistoryValid = true;
    cloudsDrawn = true;
}

uint32_t Renderer::cloudTexture() const {
    const Framebuffer& latest = cloudTargets[static_cast<size_t>(cloudHistoryIndex)];
    return latest.colorTextures.empty() ? 0 : latest.colorTextures[0];
}
