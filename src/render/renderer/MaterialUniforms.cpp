// Material uniforms of the mesh passes.
//
// Every mesh draw carries a `Material`: classic factors and maps, set here on
// fixed texture units, or a material graph whose runtime holds programs of its
// own. `materialProgram` swaps a pass's program for the graph's and hands it
// the pass's frame uniforms through the shader hook. The hook is re-applied
// whenever the generation recorded in the graph's shader set differs from the
// renderer's (every `setShaderHook` takes a new generation from one counter
// shared by all renderers), so a second renderer drawing the same graph in
// the same frame never leaves the first one's camera behind.

#include "assets/material/MaterialSystem.h"
#include "render/renderer/Renderer.h"
#include "render/renderer/shaders/RendererShaders.h"

#include <glad/gl.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

std::atomic<uint64_t> hookCounter{0};

const glm::vec3 kLodColors[6] = {{0.15f, 0.85f, 0.25f}, {0.95f, 0.9f, 0.15f}, {1.0f, 0.55f, 0.1f},
                                 {0.95f, 0.15f, 0.12f}, {0.85f, 0.2f, 0.9f},  {0.3f, 0.4f, 1.0f}};

/// The pass kind of a renderer program; -1 for programs graphs do not replace.
int graphPassOf(const Renderer& r, const Shader& program) {
    if (&program == &r.lit) {
        return 0;
    }
    if (&program == &r.prepassProgram || &program == &r.prepassVelocity) {
        return 1;
    }
    if (&program == &r.shadowDepth) {
        return 2;
    }
    if (&program == &r.localLightShadow) {
        return 3;
    }
    if (&program == &r.objectId) {
        return 4;
    }
    if (&program == &r.selectionMask) {
        return 5;
    }
    return -1;
}

/// Hands the mesh and lit stages to the material system, whose pass programs
/// are spliced into them (once; the texts live as long as the program).
void provideMaterialTemplates() {
    static const bool provided = [] {
        MaterialSystem::Templates& t = MaterialSystem::templates();
        t.meshVertex = RendererShaders::kMeshVS;
        t.surfaceFragment = RendererShaders::litFragment();
        t.modules = {RendererShaders::kSkyCommon,    RendererShaders::kCloudCommon,
                     RendererShaders::kShadowCommon, RendererShaders::kGICommon,
                     RendererShaders::kCaptureCommon, RendererShaders::kLocalLightCommon};
        return true;
    }();
    (void)provided;
}

void bindUnit(int unit, uint32_t texture) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, texture);
}

} // namespace

glm::vec3 lodDebugColor(int lod) {
    return kLodColors[std::clamp(lod, 0, 5)];
}

Shader* Renderer::materialProgram(Shader& passProgram, const Material* material) {
    provideMaterialTemplates();
    const int pass = graphPassOf(*this, passProgram);
    if (pass < 0 || !material || !material->runtime || !material->runtime->shaders || !shaderHook) {
        return nullptr;
    }
    MaterialSystem::Runtime& runtime = *material->runtime;
    MaterialSystem::ShaderSet& set = *runtime.shaders;
    if (pass > 0 && !set.replacesDepthPrograms()) {
        return nullptr;
    }
    Shader* program = set.program(pass);
    if (!program) {
        return nullptr;
    }
    glUseProgram(program->program);
    const auto generation = static_cast<int64_t>(shaderHookGeneration);
    int64_t& stamp = set.frameStamps[static_cast<size_t>(pass)];
    if (pass > 0 || stamp != generation) {
        shaderHook(*program);
        stamp = generation;
        glUseProgram(program->program);
    }
    MaterialSystem::setUniforms(*program, runtime, sceneTime, cameraPosition, viewDepthPlane);
    if (pass == 0) {
        const bool foliage = set.compiled.shading == MaterialGraph::ShadingModel::TwoSidedFoliage;
        glUniform1f(program->uniform("uTranslucency"), foliage ? 1.0f : 0.0f);
        glUniform1i(program->uniform("uLandscape"), 0);
    }
    return program;
}

void Renderer::setMaterialUniforms(Shader& p, const Material& m, int debugIndex) {
    glUniform1i(p.uniform("uHasPaintTex"), m.paintMap != 0 ? 1 : 0);
    if (m.paintMap != 0) {
        glUniform1i(p.uniform("uPaintTex"), 23);
        glUniform1f(p.uniform("uPaintScale"), std::max(0.05f, m.paintScale));
        bindUnit(23, m.paintMap);
    }
    glUniform4f(p.uniform("uBaseColor"), m.baseColor.r, m.baseColor.g, m.baseColor.b, m.baseColor.a);
    glUniform1f(p.uniform("uMetallic"), m.metallic);
    glUniform1f(p.uniform("uRoughness"), m.roughness);
    const glm::vec3 emissive = m.emissive * m.emissiveStrength;
    glUniform3f(p.uniform("uEmissive"), emissive.r, emissive.g, emissive.b);
    glUniform1f(p.uniform("uAlbedoEmissive"), m.albedoEmissive);
    glUniform1i(p.uniform("uSelfLightLocal"), m.selfLightLocal ? 1 : 0);
    glUniform1f(p.uniform("uTranslucency"), std::max(0.0f, m.translucency));
    glUniform1i(p.uniform("uShadingModel"), m.shadingModel);
    if (m.shadingModel != 0) {
        glUniform3f(p.uniform("uSubsurfaceColor"), m.subsurfaceColor.r, m.subsurfaceColor.g, m.subsurfaceColor.b);
        glUniform1f(p.uniform("uSubsurface"), m.subsurface);
        glUniform4f(p.uniform("uShadingParams"), m.shadingParams.x, m.shadingParams.y, m.shadingParams.z,
                    m.shadingParams.w);
    }
    glUniform1i(p.uniform("uWorldGrid"), m.worldGrid ? 1 : 0);
    glUniform1f(p.uniform("uTiling"), m.tiling);
    glUniform1i(p.uniform("uWorldAligned"), m.worldAligned ? 1 : 0);
    glUniform1i(p.uniform("uHasTexture"), m.albedoMap != 0 ? 1 : 0);
    if (m.albedoMap != 0) {
        bindUnit(0, m.albedoMap);
    }
    glUniform1i(p.uniform("uHasNormalMap"), m.normalMap != 0 ? 1 : 0);
    glUniform2f(p.uniform("uNormalScale"), m.normalScale, m.flipNormalGreen ? -m.normalScale : m.normalScale);
    if (m.normalMap != 0) {
        glUniform1i(p.uniform("uNormalMap"), 14);
        bindUnit(14, m.normalMap);
    }
    glUniform1i(p.uniform("uHasORM"), m.ormMap != 0 ? 1 : 0);
    glUniform1i(p.uniform("uORMOcclusion"), m.ormOcclusion ? 1 : 0);
    if (m.ormMap != 0) {
        glUniform1i(p.uniform("uORMMap"), 15);
        bindUnit(15, m.ormMap);
    }
    glUniform1i(p.uniform("uHasEmissiveMap"), m.emissiveMap != 0 ? 1 : 0);
    if (m.emissiveMap != 0) {
        glUniform1i(p.uniform("uEmissiveMapUV1"), m.emissiveMapUV1 ? 1 : 0);
        glUniform1i(p.uniform("uEmissiveMap"), 24);
        bindUnit(24, m.emissiveMap);
    }
    glUniform1i(p.uniform("uHasAOMap"), m.aoMap != 0 ? 1 : 0);
    if (m.aoMap != 0) {
        glUniform1i(p.uniform("uAOMapUV1"), m.aoMapUV1 ? 1 : 0);
        glUniform1i(p.uniform("uAOMap"), 25);
        bindUnit(25, m.aoMap);
    }
    const glm::vec3 debug = lodDebugColor(debugIndex);
    glUniform3f(p.uniform("uDebugColor"), debug.r, debug.g, debug.b);
}

void setUVTransform(Shader& program, const Material* material) {
    static const glm::vec3 kRow0(1.0f, 0.0f, 0.0f);
    static const glm::vec3 kRow1(0.0f, 1.0f, 0.0f);
    if (material && (material->uvRow0 != kRow0 || material->uvRow1 != kRow1)) {
        glUniform3f(program.uniform("uUVRow0"), material->uvRow0.x, material->uvRow0.y, material->uvRow0.z);
        glUniform3f(program.uniform("uUVRow1"), material->uvRow1.x, material->uvRow1.y, material->uvRow1.z);
        program.uvTransformSet = true;
    } else if (program.uvTransformSet) {
        glUniform3f(program.uniform("uUVRow0"), kRow0.x, kRow0.y, kRow0.z);
        glUniform3f(program.uniform("uUVRow1"), kRow1.x, kRow1.y, kRow1.z);
        program.uvTransformSet = false;
    }
}

void Renderer::setShaderHook(std::function<void(Shader&)> hook) {
    shaderHook = std::move(hook);
    shaderHookGeneration = ++hookCounter;
}

// --- skin scattering -------------------------------------------------------------------------------------------

namespace {

constexpr float kSkinVariance[6] = {0.0064f, 0.0484f, 0.187f, 0.567f, 1.99f, 7.41f};
const glm::vec3 kSkinWeight[6] = {{0.233f, 0.455f, 0.649f}, {0.1f, 0.336f, 0.344f}, {0.118f, 0.198f, 0.0f},
                                  {0.113f, 0.007f, 0.007f}, {0.358f, 0.004f, 0.0f}, {0.078f, 0.0f, 0.0f}};

/// The six-Gaussian skin diffusion profile at distance r (mm).
glm::vec3 skinProfile(double r) {
    glm::dvec3 sum(0.0);
    for (int i = 0; i < 6; ++i) {
        const double v = kSkinVariance[i];
        const double g = std::exp(-r * r / (2.0 * v)) / (2.0 * 3.14159265358979323846 * v);
        sum += glm::dvec3(kSkinWeight[i]) * g;
    }
    return glm::vec3(sum);
}

} // namespace

std::vector<glm::vec3> Renderer::skinScatteringTable(int n) {
    n = std::max(n, 1);
    std::vector<glm::vec3> table(static_cast<size_t>(n) * static_cast<size_t>(n));
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < n; ++i) {
        const double r = ((i + 0.5) / n) / 4.0;
        const double curvatureRadius = 1.0 / r;
        for (int j = 0; j < n; ++j) {
            const double x = (j + 0.5) / n * 2.0 - 1.0;
            glm::vec3& out = table[static_cast<size_t>(i) * static_cast<size_t>(n) + static_cast<size_t>(j)];
            if (i == 0) {
                out = glm::vec3(static_cast<float>(std::max(0.0, x)));
                continue;
            }
            const double angle = std::acos(x);
            glm::dvec3 numerator(0.0), denominator(0.0);
            for (int k = 0; k < 180; ++k) {
                const double theta = -pi + k * (2.0 * pi / 180.0);
                const glm::dvec3 profile(skinProfile(2.0 * curvatureRadius * std::sin(std::abs(theta) / 2.0)));
                numerator += std::max(0.0, std::cos(theta + angle)) * profile;
                denominator += profile;
            }
            out = glm::vec3(numerator / glm::max(denominator, glm::dvec3(1e-8)));
        }
    }
    return table;
}

glm::vec3 Renderer::skinScatterFit(float x, float k) {
    static const glm::vec3 a(0.0272f, 0.0039f, 0.0018f), b(1.0628f, 1.2292f, 0.9971f), c(0.0504f, 0.0079f, 0.0037f),
        d(1.0086f, 1.1614f, 0.9093f);
    const float K = std::max(k, 0.0001f);
    glm::vec3 out;
    for (int i = 0; i < 3; ++i) {
        const float w = a[i] * std::pow(K, b[i]);
        const float p = 1.0f + c[i] * std::pow(K, d[i]);
        out[i] = std::pow(std::clamp((x + w) / (1.0f + w), 0.0f, 1.0f), p);
    }
    return out;
}
