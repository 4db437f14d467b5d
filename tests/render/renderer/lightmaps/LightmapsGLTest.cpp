// Lightmaps and baked probes at draw time on the software driver: a baked quad
// reads albedo x the bilinear lightmap texel in the lighting target, falls
// back when moved or re-meshed, programs drawn in turn keep their own
// lightmaps on the shared units, the sun's bake reaches the lit program, the
// probe atlases take their sizes (and a grid too large for the GPU is skipped
// with one message), and the status count sorts actors by their bake.

#include "RendererFixture.h"

#include "LogSupport.h"
#include "render/lighting/BuiltLighting.h"
#include "render/lighting/LightmapUvs.h"
#include "render/renderer/Lightmaps.h"
#include "scene/EnvironmentComponents.h"
#include "scene/LightComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"

#include <glm/matrix.hpp>

#include <cmath>
#include <memory>
#include <vector>

namespace {

/// Releases the shared renderer once the whole program has run.
class SharedRendererRelease : public ::testing::Environment {
public:
    void TearDown() override { RendererFixture::releaseShared(); }
};
[[maybe_unused]] ::testing::Environment* const kRelease =
    ::testing::AddGlobalTestEnvironment(new SharedRendererRelease);

constexpr int kSide = 4; ///< lightmap texels a side

/// Texel (x, y) of the test lightmap: values a half float holds exactly.
glm::vec3 texelAt(int x, int y) {
    return glm::vec3(static_cast<float>(x + 1) / 8.0f, static_cast<float>(y + 1) / 8.0f,
                     static_cast<float>(x + y + 2) / 16.0f);
}

std::vector<float> testTexels(float scale = 1.0f) {
    std::vector<float> texels;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const glm::vec3 t = texelAt(x, y) * scale;
            texels.insert(texels.end(), {t.r, t.g, t.b});
        }
    }
    return texels;
}

/// GL_LINEAR with clamp-to-edge over the test lightmap at `uv`.
glm::vec3 bilinear(glm::vec2 uv) {
    const float tx = uv.x * kSide - 0.5f, ty = uv.y * kSide - 0.5f;
    const float fx0 = std::floor(tx), fy0 = std::floor(ty);
    const float fx = tx - fx0, fy = ty - fy0;
    const auto at = [](int x, int y) {
        return texelAt(std::min(std::max(x, 0), kSide - 1), std::min(std::max(y, 0), kSide - 1));
    };
    const int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
    const glm::vec3 bottom = at(x0, y0) * (1.0f - fx) + at(x0 + 1, y0) * fx;
    const glm::vec3 top = at(x0, y0 + 1) * (1.0f - fx) + at(x0 + 1, y0 + 1) * fx;
    return bottom * (1.0f - fy) + top * fy;
}

/// A plane of 8 x 8 m facing an orthographic camera that sees exactly it, lit by a static sun alone, with
/// reflections off; the built lighting holds its 4 x 4 lightmap as it stands.
struct BakedQuad {
    BakedQuad() {
        quad = scene.createEntity("Quad");
        StaticMeshComponent& mesh = scene.registry.emplace<StaticMeshComponent>(quad);
        mesh.mesh = "Plane";
        mesh.material.baseColor = glm::vec4(0.8f, 0.6f, 0.9f, 1.0f);
        mesh.material.metallic = 0.0f;
        TransformComponent& transform = scene.registry.get<TransformComponent>(quad);
        transform.rotation.x = 90.0f;
        transform.scale = glm::vec3(8.0f, 1.0f, 8.0f);
        camera.orthographic = true;
        camera.orthoHalfHeight = 4.0f;
        camera.position = glm::vec3(0.0f, 0.0f, 10.0f);
        options.showGrid = false;
        PostProcessComponent& pp = scene.postProcess();
        pp.reflectionIntensity = 0.0f;
        pp.giIntensity = 1.0f;
        pp.ssao = false;
        pp.taa = false;
        pp.screenSpaceGI = false;
        pp.dynamicGI = false;
        scene.sun().mobility = MobilityStatic;
        scene.builtLighting = std::make_shared<Lighting::BuiltData>();
        bake(quad, testTexels());
    }

    /// Adds the lightmap of an actor as it stands now.
    Lighting::Lightmap& bake(entt::entity entity, std::vector<float> texels, float texelsPerMetre = 2.0f) {
        const StaticMeshComponent& component = scene.registry.get<StaticMeshComponent>(entity);
        Lighting::Lightmap& lightmap = scene.builtLighting->lightmaps.emplace_back();
        lightmap.uid = scene.registry.get<IdComponent>(entity).uid;
        lightmap.mesh = Lighting::lightmapUvKey(
            component, *Scene::builtinStaticMesh(component.mesh, static_cast<int>(component.seed)));
        lightmap.transform = scene.registry.get<TransformComponent>(entity).matrix();
        lightmap.width = kSide;
        lightmap.height = kSide;
        lightmap.texelsPerMetre = texelsPerMetre;
        lightmap.texels = std::move(texels);
        scene.builtLighting->reindex();
        return lightmap;
    }

    TransformComponent& transform() { return scene.registry.get<TransformComponent>(quad); }
    StaticMeshComponent& mesh() { return scene.registry.get<StaticMeshComponent>(quad); }

    Scene scene;
    entt::entity quad;
    Camera camera;
    ViewOptions options;
};

/// One frame of the quad with ambient occlusion off: the AO target reads 1 everywhere.
void renderFrame(Renderer& r, BakedQuad& s) {
    r.ensureTargets();
    glBindFramebuffer(GL_FRAMEBUFFER, r.aoTarget.framebuffer);
    const GLfloat open[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glClearBufferfv(GL_COLOR, 0, open);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    r.render(s.scene, s.camera, s.options);
}

glm::vec3 litColour(const Renderer& r, int x, int y) {
    float rgba[4] = {};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.lightingTarget.framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, rgba);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return glm::vec3(rgba[0], rgba[1], rgba[2]);
}

/// The plane's first UV at the centre of pixel (x, y) (GL window coordinates) of the 32 x 32 picture.
glm::vec2 planeUvAt(const BakedQuad& s, int x, int y) {
    const glm::vec4 ndc((x + 0.5f) / 16.0f - 1.0f, (y + 0.5f) / 16.0f - 1.0f, 0.0f, 1.0f);
    const glm::mat4 viewProj = s.camera.projection(1.0f) * s.camera.view();
    const glm::vec4 world = glm::inverse(viewProj) * ndc;
    const glm::vec4 local = glm::inverse(s.scene.registry.get<TransformComponent>(s.quad).matrix()) * (world / world.w);
    return glm::vec2(local.x + 0.5f, local.z + 0.5f);
}

float uniformFloat(uint32_t program, const char* name, int component = 0) {
    float values[4] = {};
    glGetUniformfv(program, glGetUniformLocation(program, name), values);
    return values[component];
}

int uniformInt(uint32_t program, const char* name) {
    int value = -7;
    glGetUniformiv(program, glGetUniformLocation(program, name), &value);
    return value;
}

uint32_t boundOnUnit(int unit) {
    GLint texture = 0;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glActiveTexture(GL_TEXTURE0);
    return static_cast<uint32_t>(texture);
}

const char* const kProbeVS = R"(#version 410 core
layout(location = 0) in vec3 aPosition;
void main() { gl_Position = vec4(aPosition, 1.0); }
)";
const char* const kProbeFS = R"(#version 410 core
uniform bool uLightmapped;
uniform vec2 uLightmapSize;
uniform float uLightmapDensity, uLightmapIdeal, uSunBake;
uniform sampler2D uLightmap, uShadowMask;
out vec4 oColor;
void main() {
    oColor = texture(uLightmap, vec2(0.5)) + texture(uShadowMask, vec2(0.5)) +
             vec4(float(uLightmapped), uLightmapSize + vec2(uLightmapDensity), uLightmapIdeal + uSunBake);
}
)";

class LightmapGLTest : public RendererFixture {
protected:
    static void SetUpTestSuite() {
        RendererFixture::SetUpTestSuite();
        if (!initialised_) {
            return;
        }
        // The built-in plane gets a second UV set equal to its first, as a baked mesh would carry.
        const std::shared_ptr<Mesh> plane = Scene::builtinStaticMesh("Plane", 1);
        ASSERT_TRUE(plane);
        plane->uv2.clear();
        for (const MeshVertex& vertex : plane->vertices) {
            plane->uv2.push_back(vertex.uv);
        }
        plane->upload();
    }
};

TEST_F(LightmapGLTest, ABakedQuadReadsAlbedoTimesTheBilinearTexel) {
    Renderer& r = *renderer_;
    BakedQuad s;
    renderFrame(r, s);
    ASSERT_EQ(r.drawItems.size(), 1u);
    EXPECT_EQ(r.drawItems[0].lightmapSlot, 0);
    ASSERT_TRUE(r.lightmapState);
    EXPECT_EQ(r.lightmapState->lightmappedDraws, 1);
    EXPECT_NE(s.scene.builtLighting->lightmaps[0].texture, 0u);
    const glm::vec3 albedo(0.8f, 0.6f, 0.9f);
    // The centre, texel interiors, and the edges where the sampler clamps.
    const int pixels[][2] = {{16, 16}, {5, 7}, {20, 3}, {12, 26}, {0, 0}, {31, 31}, {31, 0}};
    for (const auto& p : pixels) {
        const glm::vec3 expected = albedo * bilinear(planeUvAt(s, p[0], p[1]));
        const glm::vec3 got = litColour(r, p[0], p[1]);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(got[c], expected[c], 1e-3f) << "pixel " << p[0] << ", " << p[1] << " channel " << c;
        }
    }
}

TEST_F(LightmapGLTest, OnlyTheActorAsBakedKeepsItsLightmap) {
    Renderer& r = *renderer_;
    struct Case {
        const char* what;
        glm::vec3 offset; ///< metres from the baked place
        uint32_t seed;
        bool lightmapsOn;
        bool keeps;
    };
    const Case cases[] = {
        {"as baked", {0.0f, 0.0f, 0.0f}, 1, true, true},
        {"0.5 mm along x", {0.0005f, 0.0f, 0.0f}, 1, true, true},
        {"2 mm along x", {0.002f, 0.0f, 0.0f}, 1, true, false},
        {"2 mm along y", {0.0f, 0.002f, 0.0f}, 1, true, false},
        {"another seed: another mesh key", {0.0f, 0.0f, 0.0f}, 2, true, false},
        {"lightmaps switched off", {0.0f, 0.0f, 0.0f}, 1, false, false},
        {"back in place", {0.0f, 0.0f, 0.0f}, 1, true, true},
    };
    BakedQuad s;
    const glm::vec3 baked = s.transform().position;
    const glm::vec3 expected = glm::vec3(0.8f, 0.6f, 0.9f) * bilinear(planeUvAt(s, 16, 16));
    uint32_t firstTexture = 0;
    for (const Case& c : cases) {
        GraphicsSettings settings = plainSettings();
        settings.lightmaps = c.lightmapsOn;
        r.applySettings(settings);
        s.transform().position = baked + c.offset;
        s.mesh().seed = c.seed;
        renderFrame(r, s);
        ASSERT_EQ(r.drawItems.size(), 1u) << c.what;
        EXPECT_EQ(r.drawItems[0].lightmapSlot, c.keeps ? 0 : -1) << c.what;
        EXPECT_EQ(r.lightmapState->lightmappedDraws, c.keeps ? 1 : 0) << c.what;
        EXPECT_EQ(uniformInt(r.lit.program, "uLightmapped"), c.keeps ? 1 : 0) << c.what;
        const glm::vec3 got = litColour(r, 16, 16);
        const float difference = glm::length(got - expected);
        if (c.keeps) {
            EXPECT_LT(difference, 2e-3f) << c.what;
        } else {
            EXPECT_GT(difference, 0.05f) << c.what << ": drawn with the sun and probes instead";
        }
        // The textures are made once and kept while the built data stays.
        const uint32_t texture = s.scene.builtLighting->lightmaps[0].texture;
        if (firstTexture == 0) {
            firstTexture = texture;
        }
        EXPECT_EQ(texture, firstTexture) << c.what;
    }
}

TEST_F(LightmapGLTest, ProgramsDrawnInTurnKeepTheirLightmapsOnTheSharedUnits) {
    Renderer& r = *renderer_;
    BakedQuad s;
    // A second baked quad whose lightmap has a shadow mask.
    const entt::entity other = s.scene.createEntity("Other");
    s.scene.registry.emplace<StaticMeshComponent>(other).mesh = "Plane";
    s.scene.registry.get<TransformComponent>(other).position = glm::vec3(20.0f, 0.0f, 0.0f);
    Lighting::Lightmap& second = s.bake(other, testTexels(0.5f), 6.0f);
    second.mask.assign(kSide * kSide * 4, 128);

    RendererLighting::beginLightmapFrame(r, s.scene);
    EXPECT_FLOAT_EQ(r.lightmapState->lightmapIdealDensity, 4.0f); // (2 + 6) / 2
    DrawItem items[2];
    const entt::entity entities[2] = {s.quad, other};
    for (int i = 0; i < 2; ++i) {
        const StaticMeshComponent& component = s.scene.registry.get<StaticMeshComponent>(entities[i]);
        items[i].mesh = Scene::builtinStaticMesh("Plane", 1).get();
        items[i].model = s.scene.registry.get<TransformComponent>(entities[i]).matrix();
        RendererLighting::prepareLightmap(r, s.scene, entt::to_integral(entities[i]), component, items[i]);
        ASSERT_EQ(items[i].lightmapSlot, i);
    }
    const Lighting::BuiltData& data = *s.scene.builtLighting;

    Shader first, next;
    ASSERT_TRUE(first.load(kProbeVS, kProbeFS, "lightmap probe 1"));
    ASSERT_TRUE(next.load(kProbeVS, kProbeFS, "lightmap probe 2"));
    for (Shader* p : {&first, &next}) {
        glUseProgram(p->program);
        RendererLighting::setLightmapUniforms(r, *p);
        EXPECT_EQ(uniformInt(p->program, "uLightmap"), 11);
        EXPECT_EQ(uniformInt(p->program, "uShadowMask"), 12);
        EXPECT_FLOAT_EQ(uniformFloat(p->program, "uSunBake"), 4.0f);
    }
    const uint32_t white = r.lightmapState->whiteTexture; // made by the first program's set-up
    EXPECT_NE(white, 0u);
    EXPECT_EQ(boundOnUnit(11), white);

    glUseProgram(first.program);
    RendererLighting::bindLightmap(r, first, items[0]);
    EXPECT_EQ(boundOnUnit(11), data.lightmaps[0].texture);
    EXPECT_EQ(boundOnUnit(12), r.lightmapState->whiteTexture) << "no mask: every channel lit";
    EXPECT_EQ(uniformInt(first.program, "uLightmapped"), 1);
    EXPECT_FLOAT_EQ(uniformFloat(first.program, "uLightmapSize", 0), 4.0f);
    EXPECT_FLOAT_EQ(uniformFloat(first.program, "uLightmapDensity"), 2.0f);

    glUseProgram(next.program);
    RendererLighting::bindLightmap(r, next, items[1]);
    EXPECT_EQ(boundOnUnit(11), data.lightmaps[1].texture);
    EXPECT_EQ(boundOnUnit(12), data.lightmaps[1].maskTexture);
    EXPECT_FLOAT_EQ(uniformFloat(next.program, "uLightmapDensity"), 6.0f);

    // The first program's uniforms still show its lightmap, but the units hold the other one now.
    glUseProgram(first.program);
    RendererLighting::bindLightmap(r, first, items[0]);
    EXPECT_EQ(boundOnUnit(11), data.lightmaps[0].texture);
    EXPECT_EQ(boundOnUnit(12), white);

    // Drawn again with the same lightmap, the program and the units are left alone.
    glUniform1f(first.uniform("uLightmapDensity"), 99.0f);
    RendererLighting::bindLightmap(r, first, items[0]);
    EXPECT_FLOAT_EQ(uniformFloat(first.program, "uLightmapDensity"), 99.0f);

    // No lightmap, or a slot beyond the list: unlightmapped.
    DrawItem plain;
    RendererLighting::bindLightmap(r, first, plain);
    EXPECT_EQ(uniformInt(first.program, "uLightmapped"), 0);
    RendererLighting::bindLightmap(r, first, items[0]);
    EXPECT_EQ(uniformInt(first.program, "uLightmapped"), 1);
    DrawItem beyond = items[0];
    beyond.lightmapSlot = 2;
    RendererLighting::bindLightmap(r, first, beyond);
    EXPECT_EQ(uniformInt(first.program, "uLightmapped"), 0);
    glUseProgram(0);
    for (Shader* p : {&first, &next}) {
        glDeleteProgram(p->program);
    }
}

TEST_F(LightmapGLTest, TheSunsBakeReachesTheLitProgram) {
    Renderer& r = *renderer_;
    struct Case {
        const char* what;
        bool builtLighting;
        uint8_t mobility;
        bool sunChannel; ///< the built data holds a mask channel for the sun
        bool lightmapsOn;
        float sunBake;
    };
    const Case cases[] = {
        {"no built lighting", false, MobilityStatic, false, true, -1.0f},
        {"static sun", true, MobilityStatic, false, true, 4.0f},
        {"stationary sun with its channel", true, MobilityStationary, true, true, 2.0f},
        {"stationary sun without a channel", true, MobilityStationary, false, true, -1.0f},
        {"movable sun", true, MobilityMovable, true, true, -1.0f},
        {"lightmaps off", true, MobilityStatic, false, false, -1.0f},
    };
    for (const Case& c : cases) {
        BakedQuad s;
        if (!c.builtLighting) {
            s.scene.builtLighting.reset();
        } else if (c.sunChannel) {
            s.scene.builtLighting->stationary.push_back({0, 2});
        }
        s.scene.sun().mobility = c.mobility;
        GraphicsSettings settings = plainSettings();
        settings.lightmaps = c.lightmapsOn;
        r.applySettings(settings);
        renderFrame(r, s);
        EXPECT_FLOAT_EQ(uniformFloat(r.lit.program, "uSunBake"), c.sunBake) << c.what;
        EXPECT_EQ(uniformInt(r.lit.program, "uLightmapped"), c.lightmapsOn && c.builtLighting ? 1 : 0) << c.what;
    }
}

TEST_F(LightmapGLTest, ProbeAtlasesAndRecordsThatDoNotFit) {
    Renderer& r = *renderer_;
    const auto sizeOf = [](uint32_t texture) {
        GLint width = 0, height = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        glBindTexture(GL_TEXTURE_2D, 0);
        return glm::ivec2(width, height);
    };
    const auto withGrid = [](BakedQuad& s, std::array<int32_t, 3> count) {
        Lighting::BuiltData& data = *s.scene.builtLighting;
        data.count = count;
        data.probeIrradiance.assign(Lighting::irradianceAtlasFloats(count), 0.5f);
        data.probeDistance.assign(Lighting::distanceAtlasFloats(count), 1.0f);
    };
    {
        BakedQuad s;
        withGrid(s, {4, 2, 3});
        renderFrame(r, s);
        const Lighting::BuiltData& data = *s.scene.builtLighting;
        ASSERT_NE(data.probeIrradianceTexture, 0u);
        ASSERT_NE(data.probeDistanceTexture, 0u);
        EXPECT_EQ(sizeOf(data.probeIrradianceTexture), glm::ivec2(64, 24));
        EXPECT_EQ(sizeOf(data.probeDistanceTexture), glm::ivec2(80, 30));
    }
    // 1,639 probes a layer: the distance atlas would be 16,390 texels wide, past llvmpipe's 16,384.
    Log::clear();
    {
        BakedQuad s;
        withGrid(s, {1639, 1, 1});
        // A lightmap whose texels disagree with its size is not drawn either.
        s.scene.builtLighting->lightmaps[0].texels.resize(kSide * kSide * 3 - 3);
        renderFrame(r, s);
        renderFrame(r, s);
        EXPECT_EQ(s.scene.builtLighting->probeIrradianceTexture, 0u);
        EXPECT_EQ(s.scene.builtLighting->probeDistanceTexture, 0u);
        EXPECT_EQ(TestSupport::countLogged("Baked probes: a grid of 1639 x 1 x 1 does not fit"), 1);
        EXPECT_EQ(s.scene.builtLighting->lightmaps[0].texture, 0u);
        EXPECT_EQ(r.drawItems.at(0).lightmapSlot, -1);
        EXPECT_EQ(TestSupport::countLogged("does not match its texels"), 1);
    }
    // 1,638 a layer still fits.
    {
        BakedQuad s;
        withGrid(s, {1638, 1, 1});
        renderFrame(r, s);
        EXPECT_EQ(sizeOf(s.scene.builtLighting->probeDistanceTexture), glm::ivec2(16380, 10));
    }
}

TEST_F(LightmapGLTest, StatusSortsActorsByTheirBake) {
    BakedQuad s;
    const auto add = [&](const char* name, glm::vec3 position) {
        const entt::entity e = s.scene.createEntity(name);
        s.scene.registry.emplace<StaticMeshComponent>(e).mesh = "Plane";
        s.scene.registry.get<TransformComponent>(e).position = position;
        return e;
    };
    const entt::entity moved = add("Moved", {5.0f, 0.0f, 0.0f});
    s.bake(moved, testTexels());
    s.scene.registry.get<TransformComponent>(moved).position.x += 0.01f;
    const entt::entity reseeded = add("Reseeded", {7.0f, 0.0f, 0.0f});
    s.bake(reseeded, testTexels());
    s.scene.registry.get<StaticMeshComponent>(reseeded).seed = 3;
    add("Unbaked", {9.0f, 0.0f, 0.0f});
    s.scene.registry.get<StaticMeshComponent>(add("Movable", {11.0f, 0.0f, 0.0f})).mobility = MobilityMovable;
    s.scene.registry.get<StaticMeshComponent>(add("Hidden", {13.0f, 0.0f, 0.0f})).visible = false;
    s.scene.registry.emplace<RigidBodyComponent>(add("Falling", {15.0f, 0.0f, 0.0f})).simulatePhysics = true;
    int upToDate = -1, stale = -1, missing = -1;
    RendererLighting::lightmapStatus(s.scene, upToDate, stale, missing);
    EXPECT_EQ(upToDate, 1);
    EXPECT_EQ(stale, 2);
    EXPECT_EQ(missing, 1);
    s.scene.builtLighting.reset();
    RendererLighting::lightmapStatus(s.scene, upToDate, stale, missing);
    EXPECT_EQ(upToDate, 0);
    EXPECT_EQ(stale, 0);
    EXPECT_EQ(missing, 4);
}

} // namespace
