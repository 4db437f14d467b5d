// Local lights on the software driver: the gathered lights reach a lit
// program as the local-light library's arrays and samplers, the lit stage's
// local term for a point, a spot and a rect light matches a CPU evaluation of
// it, and the light-function pictures land in their texture array. One
// renderer for the whole program (the software driver compiles "Lit"
// slowly), with the program-binary cache in the build tree.

#include "render/renderer/LocalLights.h"
#include "render/renderer/Renderer.h"
#include "render/renderer/RendererLighting.h"
#include "render/renderer/SunSky.h"
#include "render/renderer/SharedRenderer.h"

#include "GLTestSupport.h"
#include "LogSupport.h"
#include "files/media/Picture.h"
#include "assets/Assets.h"
#include "gpu/gl/Shader.h"
#include "render/lighting/BuiltLighting.h"
#include "render/lighting/LightProfiles.h"
#include "scene/Components.h"
#include "scene/LightComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kSize = 64;
constexpr float kPi = 3.14159265f;

// --- the CPU reference of the lit stage's local term (default shading model, no shadows) -------------------

struct Surface {
    glm::vec3 albedo;
    float roughness;
    float metalness;
};

float ggx(float nh, float a) {
    const float a2 = a * a;
    const float f = nh * nh * (a2 - 1.0f) + 1.0f;
    return a2 / (kPi * f * f);
}

float smithCorrelated(float nv, float nl, float a) {
    const float a2 = a * a;
    const float l = nl * std::sqrt(nv * nv * (1.0f - a2) + a2);
    const float v = nv * std::sqrt(nl * nl * (1.0f - a2) + a2);
    return 0.5f / std::max(l + v, 0.00001f);
}

/// Irradiance of a rect panel (centre c, half axes X and Y) at p with normal n, per unit intensity.
float rectIrradiance(glm::vec3 c, glm::vec3 X, glm::vec3 Y, glm::vec3 p, glm::vec3 n) {
    const glm::vec3 q[4] = {glm::normalize(c - X - Y - p), glm::normalize(c + X - Y - p), glm::normalize(c + X + Y - p),
                            glm::normalize(c - X + Y - p)};
    float sum = 0.0f;
    for (int k = 0; k < 4; ++k) {
        const glm::vec3 a = q[(k + 1) & 3], b = q[k];
        const float theta = std::acos(std::clamp(glm::dot(a, b), -0.9999f, 0.9999f));
        sum += glm::dot(glm::cross(a, b), n) * theta / std::max(std::sin(theta), 1e-4f);
    }
    return std::max(sum, 0.0f) * 0.5f / std::max(4.0f * glm::length(X) * glm::length(Y), 1e-8f);
}

/// The light one local light adds at p: range window, distance falloff, cone, panel, sphere or panel
/// representative point for the highlight, GGX and Lambert.
glm::vec3 referenceLocal(const LocalLight& light, glm::vec3 p, glm::vec3 n, glm::vec3 v, const Surface& s) {
    const glm::vec3 toL = light.position - p;
    const float d2 = std::max(glm::dot(toL, toL), 0.0001f);
    const float r2 = light.range * light.range;
    const float window = std::clamp(1.0f - (d2 / r2) * (d2 / r2), 0.0f, 1.0f);
    const bool rect = light.isRect();
    if (rect && glm::dot(toL, light.forward) >= 0.0f) {
        return glm::vec3(0.0f);
    }
    float attenuation = rect ? window * window : window * window / (d2 + 1.0f);
    const float dist = std::sqrt(d2);
    const glm::vec3 l = toL / dist;
    if (light.isSpot()) {
        const float cone = std::clamp((glm::dot(-l, light.forward) - light.cone) * light.inverseConeWidth, 0.0f, 1.0f);
        attenuation *= cone * cone;
    }
    if (attenuation <= 0.0f) {
        return glm::vec3(0.0f);
    }
    const float roughness = std::clamp(s.roughness, 0.045f, 1.0f);
    const float a = roughness * roughness;
    const float nv = std::max(glm::dot(n, v), 0.0001f);
    const glm::vec3 f0 = glm::mix(glm::vec3(0.04f), s.albedo, s.metalness);
    const glm::vec3 diffuseColor = s.albedo * (1.0f - s.metalness);
    float irradiance = std::max(glm::dot(n, l), 0.0f);
    glm::vec3 ls = l;
    float specularFactor = 1.0f;
    float normalisation = 1.0f;
    const glm::vec3 reflected = glm::reflect(-v, n);
    if (rect) {
        const glm::vec3 c = light.position, fwd = light.forward;
        irradiance = rectIrradiance(c, light.axisX, light.axisY, p, n);
        const float rn = glm::dot(reflected, fwd);
        glm::vec3 point = rn < -0.001f ? p + reflected * (glm::dot(c - p, fwd) / rn)
                                       : p + reflected * std::max(glm::dot(c - p, reflected), 0.0f);
        const float hx = glm::length(light.axisX), hy = glm::length(light.axisY);
        const glm::vec3 ux = light.axisX / std::max(hx, 1e-6f), uy = light.axisY / std::max(hy, 1e-6f);
        const glm::vec3 rel = point - c;
        point = c + ux * std::clamp(glm::dot(rel, ux), -hx, hx) + uy * std::clamp(glm::dot(rel, uy), -hy, hy);
        const glm::vec3 toP = point - p;
        const float dp2 = std::max(glm::dot(toP, toP), 1e-8f);
        ls = toP / std::sqrt(dp2);
        const float a2 = std::clamp(a + std::sqrt(4.0f * hx * hy / kPi) / (2.0f * std::sqrt(dp2)), 0.0f, 1.0f);
        normalisation = (a / std::max(a2, 1e-6f)) * (a / std::max(a2, 1e-6f));
        specularFactor = std::max(-glm::dot(ls, fwd), 0.0f) / dp2;
    } else if (light.sourceRadius > 0.0f) {
        const glm::vec3 t = glm::dot(toL, reflected) * reflected - toL;
        const glm::vec3 closest =
            toL + t * std::clamp(light.sourceRadius / std::max(glm::length(t), 1e-6f), 0.0f, 1.0f);
        ls = glm::normalize(closest);
        const float a2 = std::clamp(a + light.sourceRadius / (2.0f * dist), 0.0f, 1.0f);
        normalisation = (a / std::max(a2, 1e-6f)) * (a / std::max(a2, 1e-6f));
    }
    const glm::vec3 h = glm::normalize(v + ls);
    const float nls = std::max(glm::dot(n, ls), 0.0f);
    const glm::vec3 fresnel =
        f0 + (glm::vec3(1.0f) - f0) * std::pow(std::clamp(1.0f - glm::dot(v, h), 0.0f, 1.0f), 5.0f);
    const glm::vec3 specular =
        ggx(std::max(glm::dot(n, h), 0.0f), a) * smithCorrelated(nv, nls, a) * fresnel * normalisation;
    const glm::vec3 diffuse = diffuseColor / kPi * (glm::vec3(1.0f) - fresnel);
    return (diffuse * irradiance + specular * nls * specularFactor) * light.color * attenuation;
}

/// The tone mapping's last step for the debug views: clamp, then gamma 1/2.2, in 0..255.
float display(float linear) {
    return 255.0f * std::pow(std::clamp(linear, 0.0f, 1.0f), 1.0f / 2.2f);
}

struct Vertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec2 uv;
};

glm::vec4 uniformVec4(GLuint program, const std::string& name) {
    glm::vec4 value(-99.0f);
    const GLint location = glGetUniformLocation(program, name.c_str());
    if (location >= 0) {
        glGetUniformfv(program, location, glm::value_ptr(value));
    }
    return value;
}

GLint uniformInt(GLuint program, const char* name) {
    GLint value = -99;
    glGetUniformiv(program, glGetUniformLocation(program, name), &value);
    return value;
}

GLint boundOn(int unit, GLenum binding) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    GLint name = 0;
    glGetIntegerv(binding, &name);
    glActiveTexture(GL_TEXTURE0);
    return name;
}

class LocalLightsGLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestSupport::startSharedRenderer(context_, renderer_, initialised_);
        if (initialised_) {
            makeTarget();
        }
    }

    static void TearDownTestSuite() {
        if (framebuffer_ != 0) {
            glDeleteFramebuffers(1, &framebuffer_);
            glDeleteTextures(1, &target_);
            glDeleteRenderbuffers(1, &depth_);
        }
        if (renderer_) {
            const GLuint array = renderer_->lighting ? renderer_->lighting->lightFunctionArray : 0;
            renderer_->releaseGpu();
            EXPECT_TRUE(array == 0 || !glIsTexture(array)) << "the light-function array outlived releaseGpu";
        }
        TestSupport::stopSharedRenderer(context_, renderer_);
    }

    void SetUp() override {
        ASSERT_TRUE(initialised_);
        renderer_->localLights.clear();
        renderer_->localLightState.reset();
        renderer_->resetTemporalHistories = true;
        ASSERT_TRUE(RendererLighting::init(*renderer_));
        RendererLighting::releaseLightFunctions(*renderer_);
        renderer_->lighting->clockSeconds = 0.0;
        renderer_->lighting->builtData.reset();
    }

    static void makeTarget() {
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glGenTextures(1, &target_);
        glBindTexture(GL_TEXTURE_2D, target_);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, kSize, kSize);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kSize, kSize);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
        const GLenum buffers[] = {GL_COLOR_ATTACHMENT0};
        glDrawBuffers(1, buffers);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    entt::entity place(glm::vec3 position, glm::vec3 rotation = glm::vec3(0.0f)) {
        const entt::entity e = scene_.registry.create();
        TransformComponent& transform = scene_.registry.emplace<TransformComponent>(e);
        transform.position = position;
        transform.rotation = rotation;
        return e;
    }

    const LocalLight& lightOf(entt::entity e) const {
        for (const LocalLight& light : renderer_->localLights) {
            if (light.entity == entt::to_integral(e)) {
                return light;
            }
        }
        static const LocalLight none;
        ADD_FAILURE() << "light not gathered";
        return none;
    }

    /// The gather and the lighting update of one frame, the camera at (0, 0, 5) looking down -Z.
    void gather() {
        renderer_->gatherLocalLights(scene_, camera_, 0.016f);
        RendererLighting::updateLights(*renderer_, scene_);
        renderer_->resetTemporalHistories = false;
    }

    /// Draws a quad facing the camera (normal +Z, half size 1.6) with the lit program in view mode 23,
    /// the sun dark and the local lights set by `setLocalLightUniforms`; returns the colour target.
    std::vector<float> drawQuad(const Surface& surface) {
        Shader& lit = renderer_->lit;
        glUseProgram(lit.program);
        const glm::mat4 view = camera_.view();
        const glm::mat4 viewProj = camera_.projection(1.0f) * view;
        const glm::mat4 model = glm::scale(glm::mat4(1.0f), glm::vec3(1.6f));
        glUniformMatrix4fv(lit.uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
        glUniformMatrix4fv(lit.uniform("uView"), 1, GL_FALSE, glm::value_ptr(view));
        glUniformMatrix4fv(lit.uniform("uModel"), 1, GL_FALSE, glm::value_ptr(model));
        glUniform3fv(lit.uniform("uCameraPos"), 1, glm::value_ptr(camera_.position));
        glUniform2f(lit.uniform("uScreenSize"), kSize, kSize);
        glUniform2f(lit.uniform("uNearFar"), camera_.nearPlane, camera_.farPlane);
        glUniform3f(lit.uniform("uSunDir"), 0.0f, 1.0f, 0.0f);
        glUniform3f(lit.uniform("uSunColor"), 0.0f, 0.0f, 0.0f);
        glUniform1f(lit.uniform("uTiling"), 1.0f);
        glUniform1f(lit.uniform("uGI"), 1.0f);
        glUniform1f(lit.uniform("uExposureRef"), 1.0f);
        for (const char* off : {"uShadows", "uCapsuleCount", "uLightmapped", "uLocalContact", "uShadingModel"}) {
            glUniform1i(lit.uniform(off), 0);
        }
        glUniform1i(lit.uniform("uDynamic"), 1);
        glUniform1i(lit.uniform("uViewMode"), 23);
        glUniform4f(lit.uniform("uBaseColor"), surface.albedo.r, surface.albedo.g, surface.albedo.b, 1.0f);
        glUniform1f(lit.uniform("uRoughness"), surface.roughness);
        glUniform1f(lit.uniform("uMetallic"), surface.metalness);
        glUniform3f(lit.uniform("uEmissive"), 0.0f, 0.0f, 0.0f);
        glUniform4f(lit.uniform("uShadingParams"), 0.0f, 0.0f, 0.0f, 0.0f);
        renderer_->setLocalLightUniforms(lit, 13);

        const glm::vec3 n(0.0f, 0.0f, 1.0f);
        const Vertex a{{-1, -1, 0}, n, {0, 0}}, b{{1, -1, 0}, n, {1, 0}}, c{{1, 1, 0}, n, {1, 1}},
            d{{-1, 1, 0}, n, {0, 1}};
        const Vertex vertices[] = {a, b, c, a, c, d};
        GLuint vao = 0, vbo = 0;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(12));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(24));
        glVertexAttrib4f(5, 1.0f, 1.0f, 1.0f, 1.0f);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glViewport(0, 0, kSize, kSize);
        const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        glClearBufferfv(GL_COLOR, 0, zero);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        std::vector<float> pixels(static_cast<size_t>(kSize) * kSize * 4);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_FLOAT, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindVertexArray(0);
        glDeleteBuffers(1, &vbo);
        glDeleteVertexArrays(1, &vao);
        return pixels;
    }

    /// Where the centre of pixel (x, y) meets the plane z = 0, or false outside the quad's inner part.
    bool quadPoint(int x, int y, glm::vec3& point) const {
        const glm::mat4 inverse = glm::inverse(camera_.projection(1.0f) * camera_.view());
        const float nx = (static_cast<float>(x) + 0.5f) / kSize * 2.0f - 1.0f;
        const float ny = (static_cast<float>(y) + 0.5f) / kSize * 2.0f - 1.0f;
        const glm::vec4 nearPoint = inverse * glm::vec4(nx, ny, -1.0f, 1.0f);
        const glm::vec4 farPoint = inverse * glm::vec4(nx, ny, 1.0f, 1.0f);
        const glm::vec3 origin = glm::vec3(nearPoint) / nearPoint.w;
        const glm::vec3 direction = glm::normalize(glm::vec3(farPoint) / farPoint.w - origin);
        point = origin - direction * (origin.z / direction.z);
        return std::abs(point.x) < 1.5f && std::abs(point.y) < 1.5f;
    }

    static inline GLContext::HeadlessContext* context_ = nullptr;
    static inline Renderer* renderer_ = nullptr;
    static inline bool initialised_ = false;
    static inline GLuint framebuffer_ = 0;
    static inline GLuint target_ = 0;
    static inline GLuint depth_ = 0;

    Scene scene_;
    Camera camera_ = [] {
        Camera camera;
        camera.position = glm::vec3(0.0f, 0.0f, 5.0f);
        camera.fov = 45.0f;
        camera.farPlane = 100.0f;
        return camera;
    }();
};

TEST_F(LocalLightsGLTest, GatheredLightsReachTheLitProgramAsArraysAndSamplers) {
    const entt::entity point = place(glm::vec3(0.5f, 0.3f, 1.5f), glm::vec3(0.0f, 0.0f, 90.0f));
    PointLightComponent& p = scene_.registry.emplace<PointLightComponent>(point);
    p.sourceRadius = 0.2f;
    p.castShadows = false;
    p.iesProfile = LightProfiles::names().at(1);
    p.mobility = MobilityStatic;
    const entt::entity spot = place(glm::vec3(0.0f, 0.0f, 3.0f), glm::vec3(0.0f, 180.0f, 0.0f));
    SpotLightComponent& s = scene_.registry.emplace<SpotLightComponent>(spot);
    s.contactShadowLength = 0.3f;
    s.mobility = MobilityStationary; // without an id: dynamic
    const entt::entity rect = place(glm::vec3(0.0f, 0.4f, 4.0f), glm::vec3(0.0f, 180.0f, 0.0f));
    scene_.registry.emplace<RectLightComponent>(rect).castShadows = false;
    renderer_->lighting->builtData = std::make_shared<Lighting::BuiltData>();
    renderer_->settings.shadowQuality = 3;
    gather();
    ASSERT_EQ(renderer_->localLights.size(), 3u);
    EXPECT_EQ(lightOf(point).bakedChannel, 4);
    EXPECT_EQ(lightOf(spot).bakedChannel, -1);
    EXPECT_EQ(lightOf(spot).shadowSlot, 0);

    const GLuint program = renderer_->lit.program;
    glUseProgram(program);
    renderer_->setLocalLightUniforms(renderer_->lit, 13);
    EXPECT_EQ(uniformInt(program, "uLocalCount"), 3);
    for (size_t i = 0; i < 3; ++i) {
        const LocalLight& light = renderer_->localLights[i];
        const std::string at = "[" + std::to_string(i) + "]";
        SCOPED_TRACE(at);
        EXPECT_EQ(uniformVec4(program, "uLocalPos" + at), glm::vec4(light.position, light.range));
        EXPECT_EQ(uniformVec4(program, "uLocalColor" + at),
                  glm::vec4(light.color, static_cast<float>(light.shadowSlot)));
        EXPECT_EQ(uniformVec4(program, "uLocalSpot" + at), glm::vec4(light.forward, light.cone));
        EXPECT_EQ(uniformVec4(program, "uLocalParams" + at),
                  glm::vec4(light.inverseConeWidth, light.sourceRadius, light.iesProfile, light.contactShadowLength));
        EXPECT_EQ(uniformVec4(program, "uLocalAxisX" + at),
                  glm::vec4(light.axisX, static_cast<float>(light.bakedChannel)));
        EXPECT_EQ(uniformVec4(program, "uLocalAxisY" + at), glm::vec4(light.axisY, -1.0f));
    }
    // Nearest first: the rect (1.1 m), the spot (2 m), the point light (3.6 m).
    EXPECT_EQ(renderer_->localLights[0].entity, entt::to_integral(rect));
    const glm::vec4 params = uniformVec4(program, "uLocalParams[2]");
    EXPECT_EQ(params.y, 0.2f);
    EXPECT_EQ(params.z, 1.0f);
    EXPECT_EQ(uniformVec4(program, "uLocalParams[1]").w, 0.3f);
    EXPECT_NEAR(uniformVec4(program, "uLocalAxisX[2]").x, 1.0f, 1e-6f); // the profile axis turned by the roll
    EXPECT_EQ(uniformVec4(program, "uLocalAxisX[2]").w, 4.0f);

    // An empty list uploads no array but binds the shadow cubes, the profile atlas and the light functions.
    const glm::vec4 first = uniformVec4(program, "uLocalPos[0]");
    renderer_->localLights.clear();
    renderer_->setLocalLightUniforms(renderer_->lit, 13);
    EXPECT_EQ(uniformInt(program, "uLocalCount"), 0);
    EXPECT_EQ(uniformVec4(program, "uLocalPos[0]"), first);
    EXPECT_EQ(uniformInt(program, "uLocalShadow"), 13);
    EXPECT_EQ(uniformInt(program, "uIES"), 22);
    EXPECT_EQ(uniformInt(program, "uLightFunctions"), 30);
    EXPECT_EQ(boundOn(13, GL_TEXTURE_BINDING_CUBE_MAP_ARRAY), static_cast<GLint>(renderer_->localShadowArray));
    EXPECT_EQ(boundOn(22, GL_TEXTURE_BINDING_2D), static_cast<GLint>(LightProfiles::texture()));
    EXPECT_NE(boundOn(22, GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(boundOn(30, GL_TEXTURE_BINDING_2D_ARRAY), 0); // no light function yet
}

TEST_F(LocalLightsGLTest, PointSpotAndRectLightsShadeAsTheCpuLocalTerm) {
    const Surface surfaces[] = {{{0.8f, 0.6f, 0.5f}, 0.5f, 0.0f}, {{0.9f, 0.7f, 0.3f}, 0.3f, 1.0f}};
    struct Case {
        const char* name;
        glm::vec3 position;
        glm::vec3 rotation;
        int kind;
    };
    const Case cases[] = {
        {"point light", {0.5f, 0.3f, 1.2f}, {0.0f, 0.0f, 0.0f}, 1},
        {"point light with a source radius", {-0.6f, 0.2f, 0.8f}, {0.0f, 0.0f, 0.0f}, 4},
        {"spot light whose cone edge crosses the quad", {0.3f, -0.2f, 2.0f}, {-10.0f, 175.0f, 0.0f}, 3},
        {"rect light facing the quad", {0.0f, 0.4f, 1.0f}, {0.0f, 180.0f, 0.0f}, 2},
    };
    for (const Case& c : cases) {
        scene_.registry.clear();
        renderer_->localLightState.reset();
        renderer_->resetTemporalHistories = true;
        const entt::entity e = place(c.position, c.rotation);
        if (c.kind == 1 || c.kind == 4) {
            PointLightComponent& light = scene_.registry.emplace<PointLightComponent>(e);
            light.intensity = 6.0f;
            light.radius = 4.0f;
            light.sourceRadius = c.kind == 4 ? 0.25f : 0.0f;
            light.castShadows = false;
        } else if (c.kind == 3) {
            SpotLightComponent& light = scene_.registry.emplace<SpotLightComponent>(e);
            light.intensity = 8.0f;
            light.radius = 6.0f;
            light.innerAngle = 12.0f;
            light.outerAngle = 22.0f;
            light.castShadows = false;
        } else {
            RectLightComponent& light = scene_.registry.emplace<RectLightComponent>(e);
            light.intensity = 3.0f;
            light.castShadows = false;
        }
        gather();
        ASSERT_EQ(renderer_->localLights.size(), 1u) << c.name;
        const LocalLight light = renderer_->localLights[0];
        for (const Surface& surface : surfaces) {
            const std::vector<float> color = drawQuad(surface);
            int compared = 0, lit = 0;
            float worst = 0.0f;
            for (int y = 0; y < kSize; ++y) {
                for (int x = 0; x < kSize; ++x) {
                    glm::vec3 point;
                    if (!quadPoint(x, y, point)) {
                        continue;
                    }
                    const glm::vec3 v = glm::normalize(camera_.position - point);
                    const glm::vec3 direct = referenceLocal(light, point, glm::vec3(0.0f, 0.0f, 1.0f), v, surface);
                    const glm::vec3 expected = direct / (glm::vec3(1.0f) + direct);
                    const float* got = &color[(static_cast<size_t>(y) * kSize + x) * 4];
                    for (int k = 0; k < 3; ++k) {
                        worst = std::max(worst, std::abs(display(got[k]) - display(expected[k])));
                    }
                    ++compared;
                    lit += expected.g > 0.02f;
                }
            }
            EXPECT_GT(compared, 1000) << c.name;
            EXPECT_GT(lit, 100) << c.name << ": the light must reach the quad";
            EXPECT_LE(worst, 2.0f) << c.name << ", roughness " << surface.roughness;
        }
    }
}

TEST_F(LocalLightsGLTest, ForwardLitUniformsPutEveryServiceOnItsUnitAndSwitchShadowsByQuality) {
    SunSkyState& sunSky = SunSky::state(*renderer_);
    for (int i = 0; i < 4; ++i) {
        SunCascade& cascade = sunSky.cascades.cascades[static_cast<size_t>(i)];
        cascade.split = 10.0f * static_cast<float>(i + 1);
        cascade.size = 3.0f + static_cast<float>(i);
        cascade.depthRange = 100.0f + static_cast<float>(i);
        cascade.centre = glm::vec3(static_cast<float>(i), 1.0f, 2.0f);
        cascade.radius = 5.0f;
        cascade.viewProj = glm::scale(glm::mat4(1.0f), glm::vec3(static_cast<float>(i + 2)));
    }
    renderer_->sky.sunDirection = glm::vec3(0.0f, 1.0f, 0.0f);
    renderer_->sunContactShadows = true;
    const GLuint program = renderer_->lit.program;
    struct Case {
        int quality;
        GLint shadows, contact, filter;
    };
    for (const Case c : {Case{0, 0, 0, 0}, Case{2, 1, 0, 0}, Case{3, 1, 1, 1}}) {
        SCOPED_TRACE(c.quality);
        renderer_->settings.shadowQuality = c.quality;
        Camera camera = camera_;
        camera.orthographic = c.quality == 2;
        ViewOptions options;
        options.viewMode = DebugViewDirectOnly;
        const glm::mat4 view = camera.view();
        renderer_->setForwardLitUniforms(renderer_->lit, camera, view, camera.projection(1.0f) * view, options, 0.7f);
        EXPECT_EQ(uniformInt(program, "uShadows"), c.shadows);
        EXPECT_EQ(uniformInt(program, "uContactShadows"), c.contact);
        EXPECT_EQ(uniformInt(program, "uShadowFilter"), c.filter);
        EXPECT_EQ(uniformVec4(program, "uNearFar").x, camera.orthographic ? -0.1f : 0.1f);
        EXPECT_EQ(uniformInt(program, "uViewMode"), 23);
    }
    // The units of the table; the raw sun sampler ends on 39, after the cascade set-up.
    struct Unit {
        const char* uniform;
        GLint unit;
    };
    for (const Unit u :
         {Unit{"uAlbedo", 0}, Unit{"uShadowCmp", 1}, Unit{"uShadowRaw", 39}, Unit{"uAO", 3}, Unit{"uEnvSpecular", 5},
          Unit{"uEnvIrradiance", 6}, Unit{"uLocalShadow", 13}, Unit{"uLocalShadowRaw", 18}, Unit{"uCaptures", 19},
          Unit{"uIES", 22}, Unit{"uLightFunctions", 30}}) {
        EXPECT_EQ(uniformInt(program, u.uniform), u.unit) << u.uniform;
    }
    EXPECT_EQ(boundOn(39, GL_TEXTURE_BINDING_2D_ARRAY), static_cast<GLint>(renderer_->shadowArray));
    EXPECT_EQ(boundOn(18, GL_TEXTURE_BINDING_CUBE_MAP_ARRAY), static_cast<GLint>(renderer_->localShadowArray));
    EXPECT_EQ(boundOn(19, GL_TEXTURE_BINDING_CUBE_MAP_ARRAY), static_cast<GLint>(renderer_->captureArray));
    EXPECT_EQ(uniformInt(program, "uCaptureCount"), 0);
    EXPECT_EQ(uniformInt(program, "uDecalCount"), 0);
    EXPECT_EQ(uniformVec4(program, "uCascadeSplits"), glm::vec4(10.0f, 20.0f, 30.0f, 40.0f));
    EXPECT_EQ(uniformVec4(program, "uCascadeWidth"), glm::vec4(3.0f, 4.0f, 5.0f, 6.0f));
    EXPECT_EQ(uniformVec4(program, "uCascadeDepthRange"), glm::vec4(100.0f, 101.0f, 102.0f, 103.0f));
    glm::mat4 matrix(0.0f);
    glGetUniformfv(program, glGetUniformLocation(program, "uCascadeViewProj[2]"), glm::value_ptr(matrix));
    EXPECT_EQ(matrix, sunSky.cascades.cascades[2].viewProj);
    float gi = 0.0f;
    glGetUniformfv(program, glGetUniformLocation(program, "uGI"), &gi);
    EXPECT_EQ(gi, 0.7f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LocalLightsGLTest, MistWallsDrawOneRingEachOverTheLitSceneAndNothingWithoutTheirVertexArray) {
    renderer_->resize(kSize, kSize);
    renderer_->ensureTargets();
    ASSERT_FALSE(renderer_->lightingTarget.colorTextures.empty());
    Renderer::MistWall wall;
    wall.position = glm::vec3(0.0f, -1.0f, 0.0f);
    wall.radius = 3.0f;
    wall.bottom = 0.0f;
    wall.top = 4.0f;
    wall.opacity = 1.0f;
    wall.strength = 1.0f;
    for (glm::vec3& color : wall.colors) {
        color = glm::vec3(1.0f, 0.8f, 0.6f);
    }
    renderer_->mistWalls = {wall, wall};
    const auto readLighting = [] {
        renderer_->lightingTarget.bind();
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        std::vector<float> pixels(static_cast<size_t>(kSize) * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_FLOAT, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return pixels;
    };
    const auto clearLighting = [] {
        renderer_->lightingTarget.bind();
        const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        glClearBufferfv(GL_COLOR, 0, zero);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        // The scene behind the walls is far away: the copy of the scene depth reads 1.
        renderer_->sceneDepthCopy.bind();
        glClear(GL_DEPTH_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    };
    const glm::mat4 viewProj = camera_.projection(1.0f) * camera_.view();

    const uint32_t vao = renderer_->mistWallVao;
    renderer_->mistWallVao = 0;
    clearLighting();
    renderer_->stats.drawCalls = 0;
    renderer_->drawMistWalls(camera_, viewProj);
    renderer_->mistWallVao = vao;
    EXPECT_EQ(renderer_->stats.drawCalls, 0);
    const std::vector<float> before = readLighting();
    EXPECT_EQ(*std::max_element(before.begin(), before.end()), 0.0f);

    renderer_->drawMistWalls(camera_, viewProj);
    EXPECT_EQ(renderer_->stats.drawCalls, 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<float> after = readLighting();
    int misty = 0;
    for (size_t i = 0; i < after.size(); i += 4) {
        misty += after[i] > 0.0f || after[i + 1] > 0.0f || after[i + 2] > 0.0f;
    }
    EXPECT_GT(misty, 50) << "the rings in front of the camera show";
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    renderer_->mistWalls.clear();
}

/// Writes an RGBA picture.
void writePicture(const fs::path& path, int width, int height, const std::vector<unsigned char>& rgba) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(Picture::writePng(path.string(), width, height, 4, rgba.data(), false)) << path;
}

std::vector<unsigned char> readLayers(GLuint array, int& layers) {
    glBindTexture(GL_TEXTURE_2D_ARRAY, array);
    glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, GL_TEXTURE_DEPTH, &layers);
    std::vector<unsigned char> texels(static_cast<size_t>(std::max(layers, 0)) * 256 * 256);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RED, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    return texels;
}

TEST_F(LocalLightsGLTest, LightFunctionPicturesShareLayersAndRebuildOnlyWhenTheirOrderChanges) {
    const fs::path root = fs::path(KELMOR_TEST_BINARY_DIR) / "local-light-functions" / "content";
    const fs::path outside = fs::temp_directory_path() / "kelmor-local-light-functions" / "outside.png";
    writePicture(root / "lf" / "a.png", 2, 1, {0, 0, 0, 255, 255, 255, 255, 255});
    writePicture(root / "lf" / "b.png", 1, 1, {100, 100, 100, 255});
    writePicture(outside, 1, 1, {0, 0, 0, 255});
    const std::string previousRoot = Assets::contentRoot();
    Assets::setContentRoot(root.string());

    struct Lamp {
        int kind; ///< 1 point, 2 rect, 3 spot
        std::string picture;
        float scale;
    };
    const std::vector<Lamp> lamps = {
        {3, "lf/a.png", 2.0f}, {1, "lf/a.png", 0.001f},     {1, "lf/b.png", 1.0f},
        {2, "lf/b.png", 1.0f}, {1, "lf/missing.png", 1.0f}, {1, outside.string(), 1.0f},
    };
    std::vector<entt::entity> entities;
    for (size_t i = 0; i < lamps.size(); ++i) {
        const entt::entity e = place(glm::vec3(0.0f, 0.0f, 2.0f - static_cast<float>(i)));
        entities.push_back(e);
        if (lamps[i].kind == 1) {
            PointLightComponent& light = scene_.registry.emplace<PointLightComponent>(e);
            light.lightFunction = lamps[i].picture;
            light.lightFunctionScale = lamps[i].scale;
            light.lightFunctionPan = glm::vec2(0.5f, -1.0f);
        } else if (lamps[i].kind == 3) {
            SpotLightComponent& light = scene_.registry.emplace<SpotLightComponent>(e);
            light.lightFunction = lamps[i].picture;
            light.lightFunctionScale = lamps[i].scale;
        } else {
            scene_.registry.emplace<RectLightComponent>(e).lightFunction = lamps[i].picture;
        }
    }
    renderer_->lighting->clockSeconds = 0.25;
    const int missingBefore = TestSupport::countLogged("Light function lf/missing.png: not a picture");
    const int outsideBefore = TestSupport::countLogged("Light function " + outside.string() + ": not a picture");
    gather();
    RendererLightingState& state = *renderer_->lighting;
    const std::vector<std::string> expectedPaths = {"lf/a.png", "lf/b.png", "lf/missing.png", outside.string()};
    EXPECT_EQ(state.lightFunctionPaths, expectedPaths);
    const int expectedLayers[] = {1, 1, 2, 0, 3, 4};
    for (size_t i = 0; i < lamps.size(); ++i) {
        EXPECT_EQ(lightOf(entities[i]).lightFunction, expectedLayers[i]) << i;
    }
    EXPECT_EQ(lightOf(entities[1]).lightFunctionScale, 0.01f);
    EXPECT_EQ(lightOf(entities[1]).lightFunctionOffset, glm::vec2(0.125f, -0.25f));
    EXPECT_EQ(TestSupport::countLogged("Light function lf/missing.png: not a picture"), missingBefore + 1);
    EXPECT_EQ(TestSupport::countLogged("Light function " + outside.string() + ": not a picture"), outsideBefore + 1);

    int layers = 0;
    const GLuint array = state.lightFunctionArray;
    ASSERT_NE(array, 0u);
    std::vector<unsigned char> texels = readLayers(array, layers);
    ASSERT_EQ(layers, 4);
    EXPECT_EQ(texels[0], 0); // a.png: black left half, white right half
    EXPECT_EQ(texels[127], 0);
    EXPECT_EQ(texels[128], 255);
    EXPECT_EQ(texels[65536 + 300], 100); // b.png
    EXPECT_EQ(*std::min_element(texels.begin() + 2 * 65536, texels.end()), 255) << "unreadable pictures stay white";
    glBindTexture(GL_TEXTURE_2D_ARRAY, array);
    GLint minFilter = 0, wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, &wrap);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(wrap, GL_REPEAT);

    // The uniforms: the spot's scale, offset and layer; the rect keeps its panel axis with layer -1.
    std::vector<glm::vec4> params(lamps.size()), axisX(lamps.size()), axisY(lamps.size(), glm::vec4(7.0f));
    RendererLighting::fillLocalLightExtras(*renderer_, params, axisX, axisY);
    EXPECT_EQ(axisY[0], glm::vec4(2.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(axisY[2], glm::vec4(1.0f, 0.125f, -0.25f, 1.0f));
    EXPECT_EQ(axisY[3], glm::vec4(7.0f, 7.0f, 7.0f, -1.0f));
    std::vector<glm::vec4> shortList(1);
    RendererLighting::fillLocalLightExtras(*renderer_, shortList, shortList, shortList); // fills what it is given
    glUseProgram(renderer_->lit.program);
    RendererLighting::bindLightFunctions(*renderer_, renderer_->lit);
    EXPECT_EQ(boundOn(30, GL_TEXTURE_BINDING_2D_ARRAY), static_cast<GLint>(array));

    // A new scale is no new picture: nothing is read again.
    scene_.registry.get<SpotLightComponent>(entities[0]).lightFunctionScale = 3.0f;
    gather();
    EXPECT_EQ(TestSupport::countLogged("Light function lf/missing.png: not a picture"), missingBefore + 1);
    EXPECT_EQ(lightOf(entities[0]).lightFunctionScale, 3.0f);
    // The same pictures met in another order are another array.
    scene_.registry.get<TransformComponent>(entities[2]).position.z = 4.0f;
    gather();
    const std::vector<std::string> reordered = {"lf/b.png", "lf/a.png", "lf/missing.png", outside.string()};
    EXPECT_EQ(state.lightFunctionPaths, reordered);
    EXPECT_EQ(TestSupport::countLogged("Light function lf/missing.png: not a picture"), missingBefore + 2);
    EXPECT_EQ(readLayers(array, layers)[0], 100);

    // Nine pictures: the first eight in light order get layers, the ninth light none.
    scene_.registry.clear();
    std::vector<entt::entity> nine;
    for (int i = 0; i < 9; ++i) {
        const entt::entity e = place(glm::vec3(0.0f, 0.0f, 2.0f - static_cast<float>(i)));
        scene_.registry.emplace<PointLightComponent>(e).lightFunction = "lf/p" + std::to_string(i) + ".png";
        nine.push_back(e);
    }
    gather();
    EXPECT_EQ(state.lightFunctionPaths.size(), 8u);
    EXPECT_EQ(lightOf(nine[7]).lightFunction, 8);
    EXPECT_EQ(lightOf(nine[8]).lightFunction, 0);
    // No light function left: one white layer remains.
    scene_.registry.clear();
    gather();
    EXPECT_TRUE(state.lightFunctionPaths.empty());
    texels = readLayers(state.lightFunctionArray, layers);
    EXPECT_EQ(layers, 1);
    EXPECT_EQ(*std::min_element(texels.begin(), texels.end()), 255);
    Assets::setContentRoot(previousRoot);
}

} // namespace
