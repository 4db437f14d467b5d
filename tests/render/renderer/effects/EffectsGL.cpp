// The shared context and renderer of the effects test program: one for the
// whole process, because the software driver compiles the renderer's
// programs slowly.

#include "EffectsGL.h"

#include "render/renderer/SharedRenderer.h"
#include "scene/Components.h"
#include "scene/EnvironmentComponents.h"
#include "scene/LightComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>

namespace {

GLContext::HeadlessContext* context = nullptr;
Renderer* shared = nullptr;
bool started = false;

class SharedRendererEnvironment : public ::testing::Environment {
public:
    // Small shadow and environment maps: the software driver captures the sky again whenever it changes.
    void SetUp() override { TestSupport::startSharedRenderer(context, shared, started, 256, 32); }
    void TearDown() override { TestSupport::stopSharedRenderer(context, shared); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new SharedRendererEnvironment);

} // namespace

namespace EffectsGL {

Renderer& renderer() {
    return *shared;
}

bool ready() {
    return started && shared != nullptr;
}

GraphicsSettings plainSettings() {
    GraphicsSettings s;
    s.upscaler = 0;
    s.antiAliasing = 0;
    s.occlusion = false;
    s.motionVectors = true;
    s.textureStreaming = false;
    return s;
}

glm::ivec2 textureSize(uint32_t texture, int level) {
    GLint width = 0;
    GLint height = 0;
    glGetTextureLevelParameteriv(texture, level, GL_TEXTURE_WIDTH, &width);
    glGetTextureLevelParameteriv(texture, level, GL_TEXTURE_HEIGHT, &height);
    return {width, height};
}

std::vector<float> readTexture(uint32_t texture, int channels, int level) {
    const glm::ivec2 size = textureSize(texture, level);
    const GLenum formats[4] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
    std::vector<float> texels(static_cast<size_t>(size.x) * size.y * channels);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTextureImage(texture, level, formats[channels - 1], GL_FLOAT, static_cast<GLsizei>(texels.size() * 4),
                      texels.data());
    return texels;
}

glm::vec4 texelOf(const std::vector<float>& texels, int width, int channels, int x, int y) {
    glm::vec4 v(0.0f, 0.0f, 0.0f, 1.0f);
    const size_t at = (static_cast<size_t>(y) * width + x) * channels;
    for (int c = 0; c < channels; ++c) {
        v[c] = texels[at + c];
    }
    return v;
}

float uniformFloat(const Shader& shader, const char* name, int component) {
    float values[16] = {};
    glGetUniformfv(shader.program, glGetUniformLocation(shader.program, name), values);
    return values[component];
}

entt::entity addMesh(Scene& scene, const char* mesh, const glm::vec3& position, const glm::vec3& scale,
                     const glm::vec3& colour, float roughness) {
    const entt::entity entity = scene.createEntity(mesh);
    TransformComponent& transform = scene.registry.get<TransformComponent>(entity);
    transform.position = position;
    transform.scale = scale;
    StaticMeshComponent& component = scene.registry.emplace<StaticMeshComponent>(entity);
    component.mesh = mesh;
    component.material.baseColor = glm::vec4(colour, 1.0f);
    component.material.roughness = roughness;
    return entity;
}

glm::ivec2 pixelOf(const glm::mat4& viewProj, const glm::vec3& world, int width, int height) {
    const glm::vec4 clip = viewProj * glm::vec4(world, 1.0f);
    const glm::vec2 uv = glm::vec2(clip) / clip.w * 0.5f + 0.5f;
    return {static_cast<int>(uv.x * static_cast<float>(width)), static_cast<int>(uv.y * static_cast<float>(height))};
}

void plainLevel(Scene& scene) {
    DirectionalLightComponent& sun = scene.sun();
    sun.elevation = 60.0f;
    sun.azimuth = 30.0f;
    scene.sky().clouds = false;
    scene.fog().density = 0.0f;
    scene.fog().volumetric = false;
    PostProcessComponent& pp = scene.postProcess();
    pp.autoExposure = false;
    pp.bloomIntensity = 0.0f;
    pp.lightShafts = 0.0f;
    pp.motionBlur = 0.0f;
    pp.taa = false;
    pp.ssr = false;
    pp.ssao = false;
    pp.screenSpaceGI = false;
    pp.vignette = 0.0f;
}

} // namespace EffectsGL

void EffectsGLTest::SetUp() {
    ASSERT_TRUE(EffectsGL::ready());
    r = &EffectsGL::renderer();
    r->applySettings(EffectsGL::plainSettings());
    r->shaderHook = nullptr;
    r->drawFilter = 0;
    r->drawItems.clear();
}
