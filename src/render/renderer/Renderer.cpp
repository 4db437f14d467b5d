// The OpenGL scene renderer.
//
// A Renderer moves through four states: constructed (defaults only, no GL
// object), initialised (`init` built the program table and the fixed GPU
// objects on the current context), drawing (`resize` and `render` each frame;
// the size-dependent targets are made at the start of a frame whenever the
// output size, the upscaler, the anti-aliasing mode or the screen percentage
// asks for other sizes) and released (`releaseGpu` deleted every GL object;
// `init` may run again, and `render` without programs draws nothing).
//
// Settings reach the renderer through `applySettings` only: on OpenGL ES the
// record is reduced first, then the KELMOR_* environment overrides apply, and
// the result is stored whole.
//
// A frame runs its stages in a fixed order, each under a timing scope of the
// frame profiler. The frame may change a few of the scene's components for
// its own duration (post-process gating, the sun's shadow distance, the storm
// fog); a guard restores them on every path out, an exception included.
//
// Every owner of GL objects deletes only non-zero names and zeroes each name
// it deleted, so releasing twice is harmless.

#include "render/renderer/Renderer.h"

#include "core/Log.h"
#include "gpu/gl/GLContext.h"
#include "gpu/gl/GLTextures.h"
#include "gpu/gl/ShaderStart.h"
#include "assets/mesh/Mesh.h"
#include "render/lighting/LightProfiles.h"
#include "render/renderer/CloudNoise.h"
#include "render/renderer/Grass.h"
#include "render/renderer/InstancedMeshes.h"
#include "render/renderer/Lightmaps.h"
#include "render/renderer/Occlusion.h"
#include "render/renderer/RendererLighting.h"
#include "render/renderer/RendererPrograms.h"
#include "render/renderer/RendererUpscale.h"
#include "render/renderer/SunSky.h"

#include <glad/gl.h>

#include <cmath>
#include <vector>

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

void Renderer::applySettings(const GraphicsSettings& newSettings) {
    GraphicsSettings chosen = reducedSettings ? GraphicsSettings::weakGpuFallback(newSettings) : newSettings;
    settings = GraphicsSettings::withEnvironment(chosen);
}

void Renderer::addExternalDrawProvider(ExternalDrawProvider provider) {
    externalDrawProviders.push_back(std::move(provider));
}

int Renderer::placeholderStageCount() {
    int count = 0;
    for (const auto* list : {&RendererPrograms::table(), &RendererPrograms::neighbourTable()}) {
        for (const RendererPrograms::ProgramSpec& spec : *list) {
            count += RendererPrograms::stageIsPlaceholder(spec, false) ? 1 : 0;
            count += RendererPrograms::stageIsPlaceholder(spec, true) ? 1 : 0;
        }
    }
    return count;
}

std::vector<std::string> Renderer::programNames() {
    std::vector<std::string> names;
    for (const RendererPrograms::ProgramSpec& spec : RendererPrograms::table()) {
        names.emplace_back(spec.name);
    }
    return names;
}

// --- init --------------------------------------------------------------------------------------------------------

namespace {

uint32_t makeCubeTexture(int size, int levels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
    for (int i = 0; i < levels; ++i) {
        const int s = std::max(1, size >> i);
        for (int face = 0; face < 6; ++face) {
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, i, GL_RGBA16F, s, s, 0, GL_RGBA, GL_HALF_FLOAT,
                         nullptr);
        }
    }
    GL::clearTexture(texture, levels, GL_RGBA);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, levels == 1 ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    return texture;
}

uint32_t makeIrradianceCube() {
    return makeCubeTexture(32, 1);
}

Renderer::EnvironmentSet makeEnvironmentSet(int size, int levels) {
    Renderer::EnvironmentSet set;
    set.cube = makeCubeTexture(size, static_cast<int>(std::log2(static_cast<double>(size))) + 1);
    set.prefiltered = makeCubeTexture(size, levels);
    set.irradiance = makeIrradianceCube();
    return set;
}

void resetTextureUnits() {
    if (GL::tryOff('u')) {
        return;
    }
    GLint units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    const int count = std::min(units, 48);
    for (int unit = 0; unit < count; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
        glBindTexture(GL_TEXTURE_3D, 0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

} // namespace

bool Renderer::buildPrograms() {
    bool ok = true;
    for (const auto* list : {&RendererPrograms::table(), &RendererPrograms::neighbourTable()}) {
        for (const RendererPrograms::ProgramSpec& spec : *list) {
            std::string vertex = RendererPrograms::stageSource(spec, false);
            std::string fragment = RendererPrograms::stageSource(spec, true);
            if (sourceEdit) {
                sourceEdit(spec.name, vertex, fragment);
            }
            ok = (this->*spec.member).load(vertex, fragment, spec.name) && ok;
        }
    }
    // FSR 1's two programs are in the neighbours' table above; KSR and frame
    // generation build theirs on the first frame that uses them
    // (SuperResolution::buildPrograms). The probe GI capture and sky and the
    // scene-capture tone mapping are placeholders until their subsystems
    // exist, so probe GI stays off; the fluid ray march and the cluster-mesh
    // program belong to subsystems without a start-up of their own yet.
    return ok;
}

bool Renderer::init() {
    resetTextureUnits();
    glVertexAttrib4f(5, 1.0f, 1.0f, 1.0f, 1.0f);
    glVertexAttrib4f(12, 1.0f, 1.0f, 1.0f, 0.0f);
    GL::beginShaderStart();
    const bool ok = buildPrograms();
    GL::finishShaderStart("the renderer");
    if (!ok) {
        return false;
    }
    glGenVertexArrays(1, &emptyVao);
    if (GLContext::isES()) {
        reducedSettings = true;
        settings = GraphicsSettings::weakGpuFallback(settings);
    } else {
        glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    }
    makeFixedObjects();
    RendererLighting::init(*this);
    GrassInstances::buildClump(*this);
    const GLubyte* rendererText = glGetString(GL_RENDERER);
    const GLubyte* versionText = glGetString(GL_VERSION);
    gpuName = rendererText ? reinterpret_cast<const char*>(rendererText) : "";
    Log::print(0, "LogRender", "Renderer ready: %s / %s", gpuName.c_str(),
               versionText ? reinterpret_cast<const char*>(versionText) : "");
    return true;
}

void Renderer::makeFixedObjects() {
    // Sun shadows.
    glGenTextures(1, &shadowArray);
    glBindTexture(GL_TEXTURE_2D_ARRAY, shadowArray);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT32F, cascadeSize, cascadeSize, 4, 0, GL_DEPTH_COMPONENT,
                 GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GL::clearTexture(shadowArray, 1, GL_DEPTH_COMPONENT);
    glGenFramebuffers(1, &shadowFbo);
    glGenSamplers(1, &shadowCompareSampler);
    glSamplerParameteri(shadowCompareSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(shadowCompareSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(shadowCompareSampler, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glSamplerParameteri(shadowCompareSampler, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glSamplerParameteri(shadowCompareSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(shadowCompareSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenSamplers(1, &shadowRawSampler);
    glSamplerParameteri(shadowRawSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(shadowRawSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(shadowRawSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(shadowRawSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // Local-light shadows: 8 cubes of 512.
    glGenTextures(1, &localShadowArray);
    glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, localShadowArray);
    glTexImage3D(GL_TEXTURE_CUBE_MAP_ARRAY, 0, GL_DEPTH_COMPONENT16, 512, 512, 48, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_SHORT, nullptr);
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &localShadowFbo);

    // Environment cubes.
    environment = makeEnvironmentSet(environmentSize, environmentLevels);
    for (EnvironmentSet& set : environmentBlend) {
        set = makeEnvironmentSet(environmentSize, environmentLevels);
    }
    environmentReady = false;
    glGenFramebuffers(1, &environmentFbo);

    // Exposure and focus targets.
    const Framebuffer::ColorFormat r16f{GL_R16F, GL_RED, GL_HALF_FLOAT, GL_NEAREST};
    const Framebuffer::ColorFormat r32f{GL_R32F, GL_RED, GL_FLOAT, GL_NEAREST};
    luminanceTarget.create(256, 256, {r16f}, false, 0);
    histogramTarget.create(64, 1, {r32f}, false, 0);
    if (!luminanceTarget.colorTextures.empty()) {
        glBindTexture(GL_TEXTURE_2D, luminanceTarget.colorTextures[0]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        glGenerateMipmap(GL_TEXTURE_2D);
    }
    for (Framebuffer& target : adaptedLuminance) {
        target.create(1, 1, {r16f}, false, 0);
    }
    for (Framebuffer& target : focusTargets) {
        target.create(1, 1, {r32f}, false, 0);
    }

    // Reflection captures.
    captureCube = makeCubeTexture(128, 8);
    glGenTextures(1, &captureArray);
    glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, captureArray);
    const bool zeroFill = !GL::tryOff('z');
    for (int level = 0; level < 6; ++level) {
        const int s = 128 >> level;
        std::vector<unsigned char> zeros;
        if (zeroFill) {
            zeros.assign(static_cast<size_t>(s) * s * 48 * 8, 0);
        }
        glTexImage3D(GL_TEXTURE_CUBE_MAP_ARRAY, level, GL_RGBA16F, s, s, 48, 0, GL_RGBA, GL_HALF_FLOAT,
                     zeroFill ? zeros.data() : nullptr);
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_MAX_LEVEL, 5);
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &captureDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, captureDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 128, 128);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &captureFbo);

    // Cloud noise: the tiling volume, built once per process.
    glGenTextures(1, &cloudNoise);
    glBindTexture(GL_TEXTURE_3D, cloudNoise);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RG8, 64, 64, 64, 0, GL_RG, GL_UNSIGNED_BYTE, cloudNoiseVolume().data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_REPEAT);
    glGenerateMipmap(GL_TEXTURE_3D);

    // Mist-wall ring: 161 columns of a bottom and a top vertex; the last
    // column repeats the first and closes the strip.
    std::vector<float> ring;
    ring.reserve(322 * 3);
    for (int l = 0; l <= 160; ++l) {
        const float a = static_cast<float>(l % 160) * 2.0f * 3.14159265f / 160.0f;
        for (int h = 0; h < 2; ++h) {
            ring.push_back(std::cos(a));
            ring.push_back(static_cast<float>(h));
            ring.push_back(std::sin(a));
        }
    }
    glGenVertexArrays(1, &mistWallVao);
    glGenBuffers(1, &mistWallVbo);
    glBindVertexArray(mistWallVao);
    glBindBuffer(GL_ARRAY_BUFFER, mistWallVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ring.size() * sizeof(float)), ring.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    mistWallVertexCount = static_cast<int>(ring.size() / 3);

    // Particle quad with its per-instance records.
    const float quad[20] = {-0.5f, -0.5f, 0, 0, 0, 0.5f, -0.5f, 0, 1, 0, 0.5f, 0.5f, 0, 1, 1, -0.5f, 0.5f, 0, 0, 1};
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    glGenVertexArrays(1, &particleVao);
    glGenBuffers(1, &particleVbo);
    glGenBuffers(1, &particleIbo);
    glGenBuffers(1, &particleInstanceVbo);
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, particleIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, particleInstanceVbo);
    for (GLuint a = 5; a <= 7; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, 48,
                              reinterpret_cast<const void*>(static_cast<size_t>(a - 5) * 16));
        glVertexAttribDivisor(a, 1);
    }
    glGenVertexArrays(1, &gpuParticleVao);
    glBindVertexArray(gpuParticleVao);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, particleIbo);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    gridPlane = Mesh::plane(1);
    waterGrid = makeWaterGrid();
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_3D, 0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, 0);
}

// --- release -----------------------------------------------------------------------------------------------------

namespace {

void deleteTexture(uint32_t& name) {
    if (name != 0) {
        glDeleteTextures(1, &name);
        name = 0;
    }
}

void deleteFramebuffer(uint32_t& name) {
    if (name != 0) {
        glDeleteFramebuffers(1, &name);
        name = 0;
    }
}

void deleteVertexArray(uint32_t& name) {
    if (name != 0) {
        glDeleteVertexArrays(1, &name);
        name = 0;
    }
}

void deleteBuffer(uint32_t& name) {
    if (name != 0) {
        glDeleteBuffers(1, &name);
        name = 0;
    }
}

void deleteSampler(uint32_t& name) {
    if (name != 0) {
        glDeleteSamplers(1, &name);
        name = 0;
    }
}

void deleteProgram(Shader& shader) {
    if (shader.program != 0) {
        glDeleteProgram(shader.program);
        shader.program = 0;
    }
}

} // namespace

void Renderer::releaseTargets() {
    for (Framebuffer* target : {&prepassTarget, &lightingTarget, &giTraceTarget, &sceneDepthCopy, &rawAoTarget,
                                &aoTarget, &compositeTarget, &sceneColorCopy, &volumetricFogTarget,
                                &selectionMaskTarget, &pictureTarget, &fxaaTarget, &lightShaftTarget, &pickTarget}) {
        target->release();
    }
    for (auto* pair : {&giHistory, &cloudTargets, &taaHistory, &postTargets, &dofTargets, &fsrTargets}) {
        for (Framebuffer& target : *pair) {
            target.release();
        }
    }
    for (Framebuffer& target : bloomChain) {
        target.release();
    }
    deleteTexture(previousVelocity);
    renderWidth = renderHeight = postWidth = postHeight = 0;
    presentedTexture = presentedFramebuffer = 0;
}

void Renderer::forgetScene() {
    // 1. The lighting caches (casters, far cascade, cube shadows, probes).
    RendererLighting::resetCaches(*this);
    // 2.
    motionHistory.clear();
    // 3. The sky is captured again at once, without blending.
    environmentReady = false;
    SunSky::state(*this).environment.signature = glm::vec4(-1.0f);
    // 4. The reflection captures take the next scene hash at once.
    captureSceneHash = 0;
    // 5. Every temporal effect starts over.
    resetTemporalHistories = true;
    resetTaaHistory = true;
    eyeAdaptationRestart = true;
    giHistoryReset = true;
}

void Renderer::releaseGpu() {
    for (const auto* list : {&RendererPrograms::table(), &RendererPrograms::neighbourTable()}) {
        for (const RendererPrograms::ProgramSpec& spec : *list) {
            deleteProgram(this->*spec.member);
        }
    }
    deleteProgram(clusterProgram);
    deleteProgram(fluidProgram);
    releaseTargets();
    // The next frame remakes the targets; `outputWidth` stays so that it can.
    upscalerState = -1;
    deleteVertexArray(emptyVao);
    deleteTexture(shadowArray);
    deleteFramebuffer(shadowFbo);
    deleteSampler(shadowCompareSampler);
    deleteSampler(shadowRawSampler);
    deleteTexture(localShadowArray);
    RendererLighting::releaseLightFunctions(*this);
    LightProfiles::releaseTexture(); // made again on demand by the next renderer that binds it
    deleteFramebuffer(localShadowFbo);
    for (EnvironmentSet* set : {&environment, &environmentBlend[0], &environmentBlend[1]}) {
        deleteTexture(set->cube);
        deleteTexture(set->prefiltered);
        deleteTexture(set->irradiance);
    }
    deleteFramebuffer(environmentFbo);
    environmentReady = false;
    luminanceTarget.release();
    histogramTarget.release();
    for (Framebuffer& target : adaptedLuminance) {
        target.release();
    }
    for (Framebuffer& target : focusTargets) {
        target.release();
    }
    deleteTexture(captureCube);
    deleteTexture(captureArray);
    if (captureDepth != 0) {
        glDeleteRenderbuffers(1, &captureDepth);
        captureDepth = 0;
    }
    deleteFramebuffer(captureFbo);
    deleteTexture(cloudNoise);
    deleteVertexArray(mistWallVao);
    deleteBuffer(mistWallVbo);
    mistWallVertexCount = 0;
    deleteVertexArray(particleVao);
    deleteVertexArray(gpuParticleVao);
    for (auto& entry : gpuParticleSets) {
        releaseGpuParticleSet(entry.second);
    }
    gpuParticleSets.clear();
    gpuEmitters.clear();
    deleteTexture(gpuParticleGround.heights);
    deleteTexture(gpuParticleGround.holes);
    gpuParticleGround = GpuParticleGround{};
    deleteBuffer(particleVbo);
    deleteBuffer(particleIbo);
    deleteBuffer(particleInstanceVbo);
    particleInstanceBytes = 0;
    deleteTexture(jointTexture);
    jointTextureRows = 0;
    GrassInstances::release(*this);
    waterGrid.reset();
    gridPlane.reset();
    for (auto& entry : layerArrays) {
        deleteTexture(entry.second.texture);
    }
    layerArrays.clear();
    SuperResolution::release(*this);
    Occlusion::release(*this);
    RendererLighting::releaseLightmaps(*this);
    releaseInstancing();
    releaseCrowdBatches();
    RendererLighting::release(*this);
    clearDrawCache();
    profiler.releaseGpu();
}
