// Water.
//
// Every water body is drawn with one shared mesh, a polar grid of 161 rings
// and 193 segments that the vertex stage centres under the camera, spreads
// out to the body's far corner and folds into its rectangle or disc. The
// rings grow geometrically, so the detail is dense near the camera at a fixed
// vertex count. Eight Gerstner waves move the surface; waves shorter than
// about two grid gaps fade out, and the fragment stage turns what is smaller
// than a pixel into roughness.
//
// The pass refracts the picture behind the water, so the lit colour is copied
// first (once per call: bodies drawn later do not see earlier ones through
// refraction); the depth is copied after all bodies, so later passes see the
// water's depth. The waves follow the renderer's animation clock.

#include "render/renderer/Renderer.h"

#include "assets/mesh/Mesh.h"
#include "physics/effects/PhysicsEffects.h"
#include "render/renderer/EffectsMath.h"
#include "render/renderer/PassTextures.h"

#include <glad/gl.h>
#include <glm/matrix.hpp>

#include <cmath>
#include <cstdlib>

namespace {

constexpr int kRings = 160;
constexpr int kSegments = 192;
constexpr int kShadowUnit = 4;

} // namespace

std::shared_ptr<Mesh> Renderer::makeWaterGrid() {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "WaterGrid";
    mesh->vertices.reserve(static_cast<size_t>(kRings + 1) * (kSegments + 1));
    for (int i = 0; i <= kRings; ++i) {
        for (int j = 0; j <= kSegments; ++j) {
            MeshVertex& v = mesh->vertices.emplace_back();
            v.position = glm::vec3(static_cast<float>(i) / kRings, 0.0f, static_cast<float>(j) / kSegments);
            v.normal = glm::vec3(0.0f, 1.0f, 0.0f);
        }
    }
    mesh->indices.reserve(static_cast<size_t>(kRings) * kSegments * 6);
    for (int i = 0; i < kRings; ++i) {
        for (int j = 0; j < kSegments; ++j) {
            const auto b = static_cast<uint32_t>((kSegments + 1) * i + j);
            const uint32_t next = kSegments + 1;
            for (uint32_t index : {b, b + next, b + 1, b + 1, b + next, b + next + 1}) {
                mesh->indices.push_back(index);
            }
        }
    }
    mesh->lods.push_back(MeshLod{0, static_cast<uint32_t>(mesh->indices.size()), 0.0f});
    mesh->upload();
    mesh->boundsMin = glm::vec3(0.0f);
    mesh->boundsMax = glm::vec3(1.0f, 0.0f, 1.0f);
    mesh->center = glm::vec3(0.5f, 0.0f, 0.5f);
    mesh->radius = 1.0f;
    return mesh;
}

void Renderer::drawWater(const Camera& camera, const glm::mat4& view, const glm::mat4& viewProj, bool ssr) {
    if (waterBodies.empty() || water.program == 0 || !waterGrid) {
        return;
    }
    // 1. The picture behind the water, for refraction.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, lightingTarget.framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sceneColorCopy.framebuffer);
    glBlitFramebuffer(0, 0, renderWidth, renderHeight, 0, 0, renderWidth, renderHeight, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    lightingTarget.bind();
    // 2 to 5.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    Shader& p = water;
    glUseProgram(p.program);
    setSkyUniforms(p);
    const glm::mat4 projection = viewProj * glm::inverse(view);
    const glm::mat4 inverseProjection = glm::inverse(projection);
    const glm::mat4 inverseView = glm::inverse(view);
    p.setMat4("uViewProj", &viewProj[0][0]);
    p.setMat4("uView", &view[0][0]);
    p.setMat4("uProj", &projection[0][0]);
    p.setMat4("uInvProj", &inverseProjection[0][0]);
    p.setMat4("uInvViewW", &inverseView[0][0]);
    glUniform3f(p.uniform("uCameraPos"), camera.position.x, camera.position.y, camera.position.z);
    glUniform2f(p.uniform("uScreenSize"), static_cast<float>(renderWidth), static_cast<float>(renderHeight));
    glUniform2f(p.uniform("uNearFar"), camera.orthographic ? -camera.nearPlane : camera.nearPlane, camera.farPlane);
    glUniform1f(p.uniform("uTime"), sceneTime);
    PassTextures::bind(p, "uSceneColor", 0, PassTextures::colorOf(sceneColorCopy));
    PassTextures::bind(p, "uSceneDepth", 1, sceneDepthCopy.depthTexture);
    PassTextures::bind(p, "uEnvSpecular", 2, environment.prefiltered, GL_TEXTURE_CUBE_MAP);
    PassTextures::bind(p, "uEnvIrradiance", 3, environment.irradiance, GL_TEXTURE_CUBE_MAP);
    // 6 to 8.
    glUniform1i(p.uniform("uWaterDebug"), std::getenv("KELMOR_WATERDBG") != nullptr ? 1 : 0);
    glUniform1i(p.uniform("uSSR"), ssr ? 1 : 0);
    setCascadeUniforms(p);
    glUniform1i(p.uniform("uShadowCmp"), kShadowUnit);
    glActiveTexture(GL_TEXTURE0 + kShadowUnit);
    glBindTexture(GL_TEXTURE_2D_ARRAY, shadowArray);
    glBindSampler(kShadowUnit, shadowCompareSampler);
    PhysicsEffects::rippleUniforms(*this, p);
    glActiveTexture(GL_TEXTURE0);
    // Per body, in list order.
    for (const WaterBody& body : waterBodies) {
        const EffectsMath::WaterPlacement placement =
            EffectsMath::placeWater(body.position, body.size, body.infinite, body.scaleX, body.scaleZ, body.yaw,
                                    camera.position, camera.farPlane);
        const glm::mat4 inverseModel = glm::inverse(placement.model);
        p.setMat4("uModel", &placement.model[0][0]);
        p.setMat4("uModelInv", &inverseModel[0][0]);
        const float r0 = placement.firstRing;
        glUniform4f(p.uniform("uGrid"), placement.centre.x, r0, placement.centre.z, placement.reach);
        glUniform2f(p.uniform("uGridDensity"), std::log(placement.reach / r0 + 1.0f) / kRings, 6.2831853f / kSegments);
        glUniform1f(p.uniform("uWaveHeight"), body.waveHeight);
        glUniform1f(p.uniform("uWaveLength"), std::max(body.waveLength, 0.5f));
        glUniform1f(p.uniform("uWaveSpeed"), body.waveSpeed);
        glUniform2f(p.uniform("uFlow"), body.flow[0], body.flow[1]);
        glUniform3f(p.uniform("uShallowColor"), body.shallowColor.r, body.shallowColor.g, body.shallowColor.b);
        glUniform3f(p.uniform("uDeepColor"), body.deepColor.r, body.deepColor.g, body.deepColor.b);
        glUniform1f(p.uniform("uClarity"), body.clarity);
        glUniform1f(p.uniform("uFoam"), body.foam);
        glUniform1i(p.uniform("uWaterRound"), body.round ? 1 : 0);
        waterGrid->draw(0);
        ++stats.drawCalls;
        stats.triangles[0] += static_cast<int64_t>(waterGrid->lods[0].indexCount / 3);
    }
    // After the list: depth writes off, and the water's depth for the later passes.
    glDepthMask(GL_FALSE);
    glBindSampler(kShadowUnit, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, lightingTarget.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sceneDepthCopy.framebuffer);
    glBlitFramebuffer(0, 0, renderWidth, renderHeight, 0, 0, renderWidth, renderHeight, GL_DEPTH_BUFFER_BIT,
                      GL_NEAREST);
    lightingTarget.bind();
}
