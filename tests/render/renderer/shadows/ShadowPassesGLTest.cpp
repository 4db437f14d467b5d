// The lighting state's shadow passes on the software driver, with a bare
// renderer holding only the two shadow programs and the shadow arrays: the
// local lights' cube cache (static casters drawn once, only faces a mover
// touches now or touched last frame refreshed, the result equal to a fresh
// drawing and to a CPU ray test on the floor), the culled faces of a spot
// turned around, the far cascade's redraw rules at a fixed frame time, caster
// identity, and the record's life across two contexts.

#include "render/renderer/RendererLighting.h"

#include "GLTestSupport.h"
#include "assets/mesh/Mesh.h"
#include "render/renderer/InstancedMeshes.h"
#include "render/renderer/Renderer.h"
#include "render/renderer/RendererPrograms.h"
#include "render/renderer/SunSky.h"
#include "scene/LightComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFace = RendererLightingState::kLocalShadowSize;

bool loadProgram(Shader& shader, const char* name) {
    for (const RendererPrograms::ProgramSpec& spec : RendererPrograms::table()) {
        if (std::strcmp(spec.name, name) == 0) {
            return shader.load(RendererPrograms::stageSource(spec, false), RendererPrograms::stageSource(spec, true),
                               name);
        }
    }
    return false;
}

DrawItem itemOf(const std::shared_ptr<Mesh>& mesh, const glm::vec3& position, const glm::vec3& scale, uint32_t entity,
                bool isStatic) {
    DrawItem item;
    item.mesh = mesh.get();
    item.model = glm::scale(glm::translate(glm::mat4(1.0f), position), scale);
    item.entity = entity;
    item.centre = position;
    item.radius = glm::length(scale) * 0.5f;
    item.lightmapped = isStatic;
    item.moved = !isStatic;
    return item;
}

LocalLight lamp(const glm::vec3& position, float range, const glm::vec3& forward, float cone, int slot) {
    LocalLight light;
    light.position = position;
    light.range = range;
    light.forward = forward;
    light.cone = cone;
    light.castShadows = true;
    light.shadowSlot = slot;
    return light;
}

LocalShadowLight shadowView(const LocalLight& l) {
    return {l.position, l.range, l.forward, l.cone, l.shadowSlot};
}

/// Does the segment from `a` to `b` cross the box (slab test, ends excluded)?
bool segmentHitsBox(const glm::vec3& a, const glm::vec3& b, const glm::vec3& low, const glm::vec3& high) {
    float t0 = 1e-4f, t1 = 1.0f - 1e-4f;
    const glm::vec3 d = b - a;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(d[i]) < 1e-9f) {
            if (a[i] < low[i] || a[i] > high[i]) {
                return false;
            }
            continue;
        }
        float n = (low[i] - a[i]) / d[i], f = (high[i] - a[i]) / d[i];
        if (n > f) {
            std::swap(n, f);
        }
        t0 = std::max(t0, n);
        t1 = std::min(t1, f);
        if (t0 > t1) {
            return false;
        }
    }
    return true;
}

class ShadowPassesGLTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        r_ = std::make_unique<Renderer>();
        ASSERT_TRUE(loadProgram(r_->shadowDepth, "ShadowDepth"));
        ASSERT_TRUE(loadProgram(r_->localLightShadow, "LocalLightShadow"));
        r_->cascadeSize = 256;
        glGenTextures(1, &r_->shadowArray);
        glBindTexture(GL_TEXTURE_2D_ARRAY, r_->shadowArray);
        glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT32F, 256, 256, 4, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                     nullptr);
        glGenFramebuffers(1, &r_->shadowFbo);
        glGenTextures(1, &r_->localShadowArray);
        glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, r_->localShadowArray);
        glTexImage3D(GL_TEXTURE_CUBE_MAP_ARRAY, 0, GL_DEPTH_COMPONENT16, kFace, kFace, 48, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_SHORT, nullptr);
        glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        ASSERT_TRUE(RendererLighting::init(*r_));
        cube_ = Mesh::cube();
        plane_ = Mesh::plane(1);
    }
    void TearDown() override {
        RendererLighting::release(*r_);
        glDeleteTextures(1, &r_->shadowArray);
        glDeleteTextures(1, &r_->localShadowArray);
        glDeleteFramebuffers(1, &r_->shadowFbo);
        glDeleteProgram(r_->shadowDepth.program);
        glDeleteProgram(r_->localLightShadow.program);
        cube_.reset();
        plane_.reset();
        r_.reset();
        GLTest::TearDown();
    }

    RendererLightingState& state() { return *r_->lighting; }

    /// The six faces of a slot in the live array, 16-bit depths, face after face.
    std::vector<uint16_t> liveFaces(int slot) {
        std::vector<uint16_t> texels(static_cast<size_t>(kFace) * kFace * 6);
        glGetTextureSubImage(r_->localShadowArray, 0, 0, 0, 6 * slot, kFace, kFace, 6, GL_DEPTH_COMPONENT,
                             GL_UNSIGNED_SHORT, static_cast<GLsizei>(texels.size() * 2), texels.data());
        return texels;
    }

    /// The stored depth (0..1 of the range) in the centre of one live face.
    float faceCentre(int slot, int face) {
        const std::vector<uint16_t> texels = liveFaces(slot);
        const size_t i = static_cast<size_t>(face) * kFace * kFace + (kFace / 2) * kFace + kFace / 2;
        return texels[i] / 65535.0f;
    }

    std::unique_ptr<Renderer> r_;
    std::shared_ptr<Mesh> cube_, plane_;
};

/// Lit (255) or shadowed (0) for floor points seen from straight above, x and z in [-4, 4], read from slot 0.
const char* const kFloorVS = R"(#version 410 core
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";
const char* const kFloorFS = R"(#version 410 core
uniform samplerCubeArrayShadow uShadow;
uniform vec3 uLightPos;
uniform float uRadius;
out vec4 oColor;
void main() {
    vec3 p = vec3(-4.0 + 8.0 * gl_FragCoord.x / 128.0, 0.0, -4.0 + 8.0 * gl_FragCoord.y / 128.0);
    vec3 fromLight = p - uLightPos;
    float lit = texture(uShadow, vec4(fromLight, 0.0), (length(fromLight) - 0.04) / uRadius);
    oColor = vec4(lit, 0.0, 0.0, 1.0);
}
)";

TEST_F(ShadowPassesGLTest, PointLightCachesStaticCastersAndRefreshesOnlyFacesAMoverTouches) {
    const glm::vec3 light(0.0f, 3.0f, 0.0f);
    const float range = 12.0f;
    const glm::vec3 boxAt(1.5f, 0.5f, 1.0f);
    r_->settings.shadowQuality = 3;
    r_->localLights = {lamp(light, range, {0, -1, 0}, -2.0f, 0)};
    const auto moverAt = [](int frame) {
        // Along the floor, then a jump beside the light for the last frame.
        return frame < 9 ? glm::vec3(-3.0f + 0.75f * frame, 0.5f, -1.5f) : glm::vec3(-2.2f, 2.6f, 0.4f);
    };
    glm::vec3 previous(0.0f);
    for (int frame = 0; frame < 10; ++frame) {
        const glm::vec3 mover = moverAt(frame);
        r_->drawItems = {itemOf(plane_, {0, 0, 0}, {10, 1, 10}, 1, true),
                         itemOf(cube_, boxAt, glm::vec3(1.0f), 2, true),
                         itemOf(cube_, mover, glm::vec3(1.0f), 3, false)};
        state().shadowStats.shadowDraws = 0;
        RendererLighting::localShadowPass(*r_);
        const ShadowFrameStats& s = state().shadowStats;
        EXPECT_EQ(s.localLights, 1);
        int touchedNow = 0, refreshed = 0;
        for (int f = 0; f < 6; ++f) {
            const glm::vec4 now(mover, r_->drawItems[2].radius), before(previous, r_->drawItems[2].radius);
            const bool touches = RendererLighting::moverTouchesFace(f, light, now);
            touchedNow += touches ? 1 : 0;
            refreshed += touches || (frame > 0 && RendererLighting::moverTouchesFace(f, light, before)) ? 1 : 0;
        }
        if (frame == 0) {
            // Both static casters on all six faces, the mover on the faces it touches.
            EXPECT_EQ(s.facesDrawn, 6);
            EXPECT_EQ(s.shadowDraws, 12 + touchedNow);
        } else {
            EXPECT_EQ(s.facesDrawn, refreshed) << "frame " << frame;
            EXPECT_EQ(s.facesFromCache, 6 - refreshed) << "frame " << frame;
            EXPECT_EQ(s.shadowDraws, touchedNow) << "frame " << frame; // no static caster drawn again
        }
        previous = mover;
    }
    EXPECT_GT(state().shadowStats.facesFromCache, 0);
    EXPECT_EQ(RendererLighting::shadowStatsText(*r_),
              "Shadows: quality 3 | far cascade off | local lights with shadows 1: cube faces drawn " +
                  std::to_string(state().shadowStats.facesDrawn) + ", from the cache " +
                  std::to_string(state().shadowStats.facesFromCache) + " | shadow draws " +
                  std::to_string(state().shadowStats.shadowDraws));

    // The refreshed cube equals one drawn from nothing: no mover left behind on any face.
    const std::vector<uint16_t> kept = liveFaces(0);
    RendererLighting::resetCaches(*r_);
    RendererLighting::localShadowPass(*r_);
    EXPECT_EQ(state().shadowStats.facesDrawn, 6);
    EXPECT_TRUE(kept == liveFaces(0));

    // The floor's shadows against a CPU ray test, away from the shadow edges.
    const uint32_t program = TestSupport::buildTestProgram(kFloorVS, kFloorFS);
    glUseProgram(program);
    glUniform3f(glGetUniformLocation(program, "uLightPos"), light.x, light.y, light.z);
    glUniform1f(glGetUniformLocation(program, "uRadius"), range);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, r_->localShadowArray);
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glViewport(0, 0, 128, 128);
    glDisable(GL_DEPTH_TEST);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    const TestSupport::Image image = TestSupport::readPixels(0, 0, 128, 128);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);

    const glm::vec3 mover = moverAt(9);
    const auto shadowed = [&](int x, int y) {
        const glm::vec3 p(-4.0f + 8.0f * (x + 0.5f) / 128.0f, 0.0f, -4.0f + 8.0f * (y + 0.5f) / 128.0f);
        return segmentHitsBox(p, light, boxAt - 0.5f, boxAt + 0.5f) ||
               segmentHitsBox(p, light, mover - 0.5f, mover + 0.5f);
    };
    int compared = 0, wrong = 0, dark = 0;
    for (int y = 2; y < 126; ++y) {
        for (int x = 2; x < 126; ++x) {
            const bool expected = shadowed(x, y);
            bool edge = false;
            for (int dy = -2; dy <= 2 && !edge; ++dy) {
                for (int dx = -2; dx <= 2 && !edge; ++dx) {
                    edge = shadowed(x + dx, y + dy) != expected;
                }
            }
            if (edge) {
                continue;
            }
            ++compared;
            dark += expected ? 1 : 0;
            const bool got = image.at(x, 127 - y)[0] < 128;
            wrong += got != expected ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 200);
    EXPECT_GT(compared, 12000);
    EXPECT_EQ(wrong, 0);
}

TEST_F(ShadowPassesGLTest, SpotTurnedUpShadowsTheCeilingAndSlotsHoldOneLight) {
    const glm::vec3 light(0.0f, 2.0f, 0.0f);
    r_->drawItems = {itemOf(cube_, {0.0f, 3.5f, 0.0f}, glm::vec3(1.0f), 1, true)}; // a box above the lamp
    r_->localLightState = std::make_shared<LocalLightState>();
    const float cosOuter = std::cos(glm::radians(40.0f));
    r_->localLights = {lamp(light, 10.0f, {0, -1, 0}, cosOuter, 0)};
    EXPECT_EQ(RendererLighting::culledFaceMask(shadowView(r_->localLights[0])), 1u << 2);
    RendererLighting::localShadowPass(*r_);
    EXPECT_EQ(faceCentre(0, 2), 1.0f); // the culled +Y face holds only a clear

    // The same lamp, position and range, turned up: the +Y face is drawn now.
    r_->localLights[0].forward = {0, 1, 0};
    EXPECT_EQ(RendererLighting::cachedSlotFor(state(), shadowView(r_->localLights[0])), -1);
    RendererLighting::localShadowPass(*r_);
    EXPECT_NEAR(faceCentre(0, 2), 1.0f / 10.0f, 0.002f);
    EXPECT_EQ(RendererLighting::cachedSlotFor(state(), shadowView(r_->localLights[0])), 0);
    EXPECT_EQ(r_->localLightState->shadowSlots[0].culledFaces, 1u << 3); // what the slot holds, for the gathering

    // A second lamp naming a taken slot is not drawn over the first.
    r_->localLights.push_back(lamp({5.0f, 2.0f, 0.0f}, 10.0f, {0, 1, 0}, -2.0f, 0));
    RendererLighting::localShadowPass(*r_);
    EXPECT_EQ(state().shadowStats.localLights, 1);
    EXPECT_EQ(state().localCache[0].sphere, glm::vec4(light, 10.0f));
    EXPECT_NEAR(faceCentre(0, 2), 1.0f / 10.0f, 0.002f);

    // No slot at all: nothing counted, no GL work.
    r_->localLights = {lamp(light, 10.0f, {0, 1, 0}, -2.0f, -1)};
    RendererLighting::localShadowPass(*r_);
    EXPECT_EQ(state().shadowStats.localLights, 0);
    EXPECT_EQ(state().shadowStats.facesDrawn, 0);
}

/// A scene with a far sun, frames at a fixed 62.5 ms (exact in binary).
class FarCascadeGLTest : public ShadowPassesGLTest {
protected:
    void SetUp() override {
        ShadowPassesGLTest::SetUp();
        scene_ = std::make_unique<Scene>();
        scene_->sun().shadowDistance = 90.0f;
        scene_->sun().farShadowDistance = 1600.0f; // b / 8 = 200 m
        r_->settings.shadowQuality = 3;
        r_->settings.farShadows = true;
        r_->sky.sunColor = glm::vec3(3.0f);
        r_->sky.sunDirection = glm::normalize(glm::vec3(0.3f, 0.8f, 0.2f));
        r_->clampedFrameTime = 0.0625f;
        r_->drawItems = {itemOf(cube_, {0, 0.5f, 0}, glm::vec3(1.0f), 1, true)};
    }
    void TearDown() override {
        scene_.reset();
        ShadowPassesGLTest::TearDown();
    }
    /// One frame: start, caster tracking, far pass. True when the cascade was drawn.
    bool frame() {
        RendererLighting::beginFrame(*r_, *scene_, camera_);
        RendererLighting::trackCasters(*r_, state());
        RendererLighting::farShadowPass(*r_, camera_);
        return state().farDrawnThisFrame;
    }
    double now() const { return r_->lighting->clockSeconds * 1000.0; }

    std::unique_ptr<Scene> scene_;
    Camera camera_;
};

TEST_F(FarCascadeGLTest, KeptOverSmallMovesRedrawnPastAStepOrABand) {
    SunSky::state(*r_).cascadesCleared = true;
    ASSERT_TRUE(frame());
    EXPECT_FALSE(r_->sunSky->cascadesCleared); // the grown array holds no cascade yet
    GLint layers = 0;
    glBindTexture(GL_TEXTURE_2D_ARRAY, r_->shadowArray);
    glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, GL_TEXTURE_DEPTH, &layers);
    EXPECT_EQ(layers, 6);
    EXPECT_EQ(state().shadowStats.shadowDraws, 1);
    struct Move {
        glm::vec3 to;
        bool redraw;
    } const moves[] = {
        {{1, 0, 0}, false},    {{99, 0, -99}, false}, {{101, 0, 0}, true},
        {{101, 24, 0}, false}, {{101, 26, 0}, true},  {{101, 26, 1}, false},
    };
    for (const Move& m : moves) {
        camera_.position = m.to;
        EXPECT_EQ(frame(), m.redraw) << m.to.x << " " << m.to.y << " " << m.to.z;
    }
    EXPECT_EQ(state().farCenter, glm::vec3(200.0f, 50.0f, 0.0f));
    EXPECT_NE(RendererLighting::shadowStatsText(*r_).find("| far cascade on | local"), std::string::npos);

    // An orthographic camera, or a far distance within 1.2 times the sun cascades, turns it off.
    camera_.orthographic = true;
    EXPECT_FALSE(frame());
    EXPECT_FALSE(state().farActive);
    camera_.orthographic = false;
    scene_->sun().farShadowDistance = 100.0f;
    EXPECT_FALSE(frame());
    scene_->sun().farShadowDistance = 1600.0f;
    EXPECT_TRUE(frame()); // back in use: drawn at once
}

TEST_F(FarCascadeGLTest, ATurningSunRedrawsAtMostEvery300MsAndFadesTheOldLayer) {
    ASSERT_TRUE(frame());
    std::vector<double> drawnAt{now()};
    std::vector<int> layers{state().farLayer};
    float angle = 0.0f;
    for (int i = 0; i < 24; ++i) {
        angle += 0.01f;
        r_->sky.sunDirection = glm::normalize(glm::vec3(0.3f + angle, 0.8f, 0.2f));
        if (frame()) {
            drawnAt.push_back(now());
            layers.push_back(state().farLayer);
        } else if (state().farPrevValid) {
            // Between drawings the old layer fades out along the smoothstep.
            const double t = (now() - drawnAt.back()) / 300.0;
            EXPECT_NEAR(RendererLighting::farFadeWeight(*r_), t > 1.0 ? 0.0 : 1.0 - t * t * (3.0 - 2.0 * t), 1e-5);
        }
    }
    ASSERT_GE(drawnAt.size(), 3u);
    for (size_t i = 1; i < drawnAt.size(); ++i) {
        EXPECT_EQ(drawnAt[i] - drawnAt[i - 1], 312.5); // the first frame past 300 ms
        EXPECT_EQ(layers[i], layers[i - 1] == 4 ? 5 : 4);
    }
    EXPECT_EQ(layers[0], 4);

    // The uniforms a lit program reads.
    const uint32_t program = TestSupport::buildTestProgram(
        "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n",
        "#version 410 core\nuniform vec4 uFarShadow; uniform vec4 uFarPrev; uniform vec2 uFarLayers;\n"
        "out vec4 o;\nvoid main() { o = uFarShadow + uFarPrev + uFarLayers.xyxy; }\n");
    Shader shader;
    shader.program = program;
    while (!frame()) {
    }
    frame(); // 62.5 ms after a drawing
    glUseProgram(program);
    RendererLighting::setFarShadowUniforms(*r_, shader);
    float farShadow[4], farPrev[4], farLayers[2];
    glGetUniformfv(program, glGetUniformLocation(program, "uFarShadow"), farShadow);
    glGetUniformfv(program, glGetUniformLocation(program, "uFarPrev"), farPrev);
    glGetUniformfv(program, glGetUniformLocation(program, "uFarLayers"), farLayers);
    const double t = 62.5 / 300.0;
    EXPECT_FLOAT_EQ(farShadow[0], 1.0f);
    EXPECT_FLOAT_EQ(farShadow[1], 0.97f * 1600.0f);
    EXPECT_FLOAT_EQ(farShadow[2], 3200.0f / 256.0f);
    EXPECT_NEAR(farPrev[0], 1.0 - t * t * (3.0 - 2.0 * t), 1e-5);
    EXPECT_EQ(farLayers[0], static_cast<float>(state().farLayer));
    EXPECT_EQ(farLayers[1], state().farLayer == 4 ? 5.0f : 4.0f);
    r_->lighting->farValid = false;
    RendererLighting::setFarShadowUniforms(*r_, shader);
    glGetUniformfv(program, glGetUniformLocation(program, "uFarShadow"), farShadow);
    EXPECT_EQ(farShadow[0], 0.0f);
    shader.program = 0;
    glDeleteProgram(program);
}

TEST_F(FarCascadeGLTest, AStaticMeshMovedSoonAfterADrawingIsRedrawnAt500Ms) {
    ASSERT_TRUE(frame());
    const double drawn = now();
    EXPECT_FALSE(frame());
    EXPECT_FALSE(frame()); // 125 ms after the drawing
    r_->drawItems[0].model = glm::translate(glm::mat4(1.0f), glm::vec3(4.0f, 0.5f, 0.0f));
    r_->drawItems[0].centre = {4.0f, 0.5f, 0.0f};
    EXPECT_FALSE(frame());
    EXPECT_EQ(state().changedSpheres.size(), 2u); // old and new place
    state().castersChanged = false; // the probe update lowers the flag in the same frame
    while (!frame()) {
        ASSERT_LT(now() - drawn, 1000.0);
    }
    EXPECT_EQ(state().farDrawnAt - drawn, 562.5); // the first frame past 500 ms
    EXPECT_FALSE(frame()); // one change, one drawing
}

TEST_F(ShadowPassesGLTest, CastersAreKnownByEntityAndMeshTogether) {
    Scene scene;
    Camera camera;
    // Entity 16 with mesh 0 and entity 0 with mesh 2^24: one key under (entity << 20) ^ mesh.
    DrawItem a = itemOf(cube_, {0, 0, 0}, glm::vec3(1.0f), 0, true);
    DrawItem b = itemOf(cube_, {5, 0, 0}, glm::vec3(1.0f), 16, true);
    a.mesh = reinterpret_cast<Mesh*>(uintptr_t{1} << 24);
    b.mesh = nullptr;
    r_->drawItems = {a, b};
    for (int i = 0; i < 3; ++i) {
        RendererLighting::beginFrame(*r_, scene, camera);
        RendererLighting::trackCasters(*r_, state());
        EXPECT_EQ(state().casters.size(), 2u);
        EXPECT_EQ(state().changedSpheres.size(), i == 0 ? 2u : 0u) << "frame " << i;
    }
    // A material colour counts; a caster gone leaves its sphere.
    Material red;
    red.baseColor = {1, 0, 0, 1};
    r_->drawItems[1].material = &red;
    RendererLighting::beginFrame(*r_, scene, camera);
    RendererLighting::trackCasters(*r_, state());
    EXPECT_EQ(state().changedSpheres.size(), 2u);
    r_->drawItems.pop_back();
    RendererLighting::beginFrame(*r_, scene, camera);
    RendererLighting::trackCasters(*r_, state());
    ASSERT_EQ(state().changedSpheres.size(), 1u);
    EXPECT_EQ(state().changedSpheres[0], glm::vec4(5, 0, 0, std::sqrt(3.0f) * 0.5f));
    r_->drawItems.clear();
}

TEST_F(ShadowPassesGLTest, AnInstancedMeshIsOneCasterAndPartOfTheLightKey) {
    Scene scene;
    Camera camera;
    InstancedMeshCache& cache = r_->instancingState().instancedCaches[7];
    cache.revision = 1;
    cache.seen = true;
    cache.instanceCount = 2;
    cache.clusters = {{{0, 0, 0}, 1.0f, 0, 1, -1}, {{4, 0, 0}, 1.0f, 1, 1, -1}};
    r_->localLights = {lamp({0, 3, 0}, 8.0f, {0, -1, 0}, -2.0f, 0)};
    const auto step = [&] {
        RendererLighting::beginFrame(*r_, scene, camera);
        RendererLighting::trackCasters(*r_, state());
        RendererLighting::localShadowPass(*r_);
    };
    step();
    ASSERT_EQ(state().changedSpheres.size(), 1u);
    EXPECT_EQ(state().changedSpheres[0], glm::vec4(2, 0, 0, std::sqrt(36.0f + 4.0f + 4.0f) * 0.5f));
    EXPECT_EQ(state().shadowStats.facesDrawn, 6);
    step();
    EXPECT_TRUE(state().changedSpheres.empty());
    EXPECT_EQ(state().shadowStats.facesFromCache, 6);
    // Rebuilt from a new revision: a change where it stands, and the light's static cube drawn again.
    cache.revision = 2;
    step();
    EXPECT_EQ(state().changedSpheres.size(), 2u);
    EXPECT_EQ(state().shadowStats.facesDrawn, 6);
    // Not met by the gather: gone.
    cache.seen = false;
    step();
    EXPECT_EQ(state().changedSpheres.size(), 1u);
    EXPECT_TRUE(state().casters.empty());
}

TEST_F(ShadowPassesGLTest, ARecordDroppedUnderAnotherContextDeletesNothing) {
    r_->localLights = {lamp({0, 2, 0}, 5.0f, {0, -1, 0}, -2.0f, 0)};
    r_->drawItems = {itemOf(cube_, {0, 0, 0}, glm::vec3(1.0f), 1, true)};
    RendererLighting::localShadowPass(*r_);
    uint32_t cubes = state().localCacheCubes;
    ASSERT_NE(cubes, 0u);
    ASSERT_TRUE(glIsTexture(cubes));
    EXPECT_EQ(state().glContext, GLContext::currentHandle());

    std::shared_ptr<RendererLightingState> record = r_->lighting;
    r_->lighting.reset();
    {
        GLContext::HeadlessContext other;
        std::string error;
        ASSERT_TRUE(other.create({}, error)) << error;
        EXPECT_NE(GLContext::currentHandle(), record->glContext);
        // The other context holds a texture of the same name, which a stray delete would take.
        std::vector<GLuint> names(cubes);
        glGenTextures(static_cast<GLsizei>(cubes), names.data());
        for (GLuint name : names) {
            glBindTexture(GL_TEXTURE_2D, name);
        }
        ASSERT_TRUE(glIsTexture(cubes));
        record.reset(); // destroyed here: no GL call reaches the other context
        EXPECT_TRUE(glIsTexture(cubes));
        ASSERT_TRUE(context_.makeCurrent());
    }
    ASSERT_TRUE(context_.makeCurrent());
    EXPECT_TRUE(glIsTexture(cubes));
    glDeleteTextures(1, &cubes);

    // Under its own context the record frees its names when dropped.
    ASSERT_TRUE(RendererLighting::init(*r_));
    r_->localLights = {lamp({0, 2, 0}, 5.0f, {0, -1, 0}, -2.0f, 0)};
    RendererLighting::localShadowPass(*r_);
    const uint32_t again = state().localCacheCubes;
    ASSERT_TRUE(glIsTexture(again));
    r_->lighting.reset();
    EXPECT_FALSE(glIsTexture(again));

    // A renderer destroyed with its record: the record frees its own names, nothing of the dying renderer.
    auto other = std::make_unique<Renderer>();
    other->outputWidth = 64;
    ASSERT_TRUE(RendererLighting::init(*other));
    other->lighting->whiteTexture = 0;
    glGenTextures(1, &other->lighting->whiteTexture);
    const uint32_t white = other->lighting->whiteTexture;
    glBindTexture(GL_TEXTURE_2D, white);
    other.reset();
    EXPECT_FALSE(glIsTexture(white));
}

TEST(ShadowFaceTest, SpheresTouchCubeFacesByTheirFrustum) {
    struct Case {
        int face;
        glm::vec3 centre;
        float radius;
        bool touches;
    } const cases[] = {
        {0, {3, 0, 0}, 0.5f, true},      {1, {3, 0, 0}, 0.5f, false},    {0, {-0.5f, 0, 0}, 0.5f, true},
        {0, {-0.8f, 0, 0}, 0.5f, false}, {2, {0, 1, 3}, 0.5f, false},    {2, {0, 1, 2.5f}, 0.5f, true},
        {3, {0, -2, 0}, 0.1f, true},     {5, {0.2f, 0.1f, -4}, 1, true}, {4, {0.2f, 0.1f, -4}, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RendererLighting::sphereTouchesCubeFace(c.face, c.centre, c.radius), c.touches)
            << c.face << " " << c.centre.x << "," << c.centre.y << "," << c.centre.z;
    }
    // Within two radii of the light every face counts.
    EXPECT_TRUE(RendererLighting::moverTouchesFace(1, glm::vec3(0.0f), {0.9f, 0, 0, 0.5f}));
}

TEST(ShadowFaceTest, FarCentreSnapsHalfAwayFromZero) {
    EXPECT_EQ(RendererLighting::farCenterFor({100, 25, -100}, 1600.0f), glm::vec3(200, 50, -200));
    EXPECT_EQ(RendererLighting::farCenterFor({99, -24, -99}, 1600.0f), glm::vec3(0, 0, 0));
    EXPECT_EQ(RendererLighting::farCenterFor({5, -25, 0}, 0.0f), glm::vec3(0, -50, 0));
}

TEST(ShadowFaceTest, WithoutARecordEverythingIsQuiet) {
    Renderer r;
    Scene scene;
    RendererLighting::beginFrame(r, scene, Camera{});
    RendererLighting::localShadowPass(r);
    RendererLighting::resetCaches(r);
    RendererLighting::release(r);
    EXPECT_EQ(RendererLighting::farShadowDistance(r), 0.0f);
    EXPECT_EQ(RendererLighting::farFadeWeight(r), 0.0f);
    EXPECT_EQ(RendererLighting::giStatsText(r), "GI: the probes' programs are not built (sky light only)");
    EXPECT_FALSE(RendererLighting::voxelGIState(r));
}

} // namespace
