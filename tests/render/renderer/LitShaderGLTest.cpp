// The lit stage against a CPU evaluation of its default BRDF, driven
// directly: a test-side draw sets the uniforms the stage reads (shadows,
// clouds and GI off) and reads the four outputs back as floats. One renderer
// for the whole program (the software driver compiles "Lit" slowly), with
// the program-binary cache in the build tree.

#include "render/renderer/Renderer.h"

#include "GLTestSupport.h"
#include "SharedRenderer.h"
#include "SamplerCount.h"
#include "gpu/gl/Shader.h"

#include <glad/gl.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 64;
constexpr float kPi = 3.14159265f;

// --- the CPU reference -------------------------------------------------------------------------------------

/// The default model's direct sunlight, written from the textbook formulas
/// (GGX distribution, height-correlated Smith visibility, Schlick Fresnel,
/// Lambert diffuse weighted by 1 - F).
glm::vec3 referenceSun(glm::vec3 n, glm::vec3 v, glm::vec3 l, glm::vec3 albedo, float roughness, float metalness,
                       glm::vec3 sunColor) {
    const float nl = glm::dot(n, l);
    if (nl <= 0.0f) {
        return glm::vec3(0.0f);
    }
    roughness = std::clamp(roughness, 0.045f, 1.0f);
    metalness = std::clamp(metalness, 0.0f, 1.0f);
    const float alpha = roughness * roughness;
    const float alpha2 = alpha * alpha;
    const float nv = std::max(glm::dot(n, v), 0.0001f);
    const glm::vec3 h = glm::normalize(v + l);
    const float nh = std::max(glm::dot(n, h), 0.0f);
    const float vh = glm::dot(v, h);
    const glm::vec3 f0 = glm::mix(glm::vec3(0.04f), albedo, metalness);
    const glm::vec3 fresnel = f0 + (glm::vec3(1.0f) - f0) * std::pow(std::clamp(1.0f - vh, 0.0f, 1.0f), 5.0f);
    const float denom = nh * nh * (alpha2 - 1.0f) + 1.0f;
    const float distribution = alpha2 / (kPi * denom * denom);
    const float lambdaV = nl * std::sqrt(nv * nv * (1.0f - alpha2) + alpha2);
    const float lambdaL = nv * std::sqrt(nl * nl * (1.0f - alpha2) + alpha2);
    const float visibility = 0.5f / std::max(lambdaV + lambdaL, 0.00001f);
    const glm::vec3 specular = distribution * visibility * fresnel;
    const glm::vec3 diffuse = albedo * (1.0f - metalness) / kPi * (glm::vec3(1.0f) - fresnel);
    return (diffuse + specular) * sunColor * nl;
}

/// The tone mapping's last step for the debug views: clamp, then gamma 1/2.2, in 0..255.
float display(float linear) {
    return 255.0f * std::pow(std::clamp(linear, 0.0f, 1.0f), 1.0f / 2.2f);
}

// --- the test geometry -------------------------------------------------------------------------------------

struct Vertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec2 uv;
};

std::vector<Vertex> quadVertices() {
    const glm::vec3 n(0.0f, 0.0f, 1.0f);
    const Vertex a{{-1, -1, 0}, n, {0, 0}}, b{{1, -1, 0}, n, {1, 0}}, c{{1, 1, 0}, n, {1, 1}}, d{{-1, 1, 0}, n, {0, 1}};
    return {a, b, c, a, c, d};
}

/// The two triangles of one cell of a unit sphere, counter-clockwise seen from outside.
std::vector<Vertex> sphereCell(int ring, int segment, int rings, int segments) {
    auto at = [&](int r, int s) {
        const float theta = kPi * static_cast<float>(r) / static_cast<float>(rings);
        const float phi = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
        const glm::vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
        return Vertex{n, n, {static_cast<float>(s) / segments, static_cast<float>(r) / rings}};
    };
    const Vertex a = at(ring, segment), b = at(ring + 1, segment), c = at(ring + 1, segment + 1),
                 d = at(ring, segment + 1);
    return {a, c, b, a, d, c};
}

std::vector<Vertex> sphereVertices(int rings, int segments) {
    std::vector<Vertex> out;
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const std::vector<Vertex> cell = sphereCell(r, s, rings, segments);
            out.insert(out.end(), cell.begin(), cell.end());
        }
    }
    return out;
}

/// One material of the reference check.
struct MaterialCase {
    glm::vec3 albedo;
    float roughness;
    float metalness;
};

/// What a drawn pixel shows: its world position and normal (computed on the CPU).
struct Hit {
    bool valid = false;
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
};

class LitShaderGLTest : public ::testing::Test {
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
            glDeleteTextures(4, targets_);
            glDeleteRenderbuffers(1, &depth_);
        }
        TestSupport::stopSharedRenderer(context_, renderer_);
    }

    void SetUp() override { ASSERT_TRUE(initialised_); }

    static void makeTarget() {
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glGenTextures(4, targets_);
        for (int i = 0; i < 4; ++i) {
            glBindTexture(GL_TEXTURE_2D, targets_[i]);
            glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, kSize, kSize);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, targets_[i], 0);
        }
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kSize, kSize);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
        const GLenum buffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                  GL_COLOR_ATTACHMENT3};
        glDrawBuffers(4, buffers);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    /// The lit program's uniform setters (the program is in use).
    static void setInt(const char* name, int value) { glUniform1i(renderer_->lit.uniform(name), value); }
    static void setFloat(const char* name, float value) { glUniform1f(renderer_->lit.uniform(name), value); }
    static void setVec2(const char* name, glm::vec2 v) { glUniform2f(renderer_->lit.uniform(name), v.x, v.y); }
    static void setVec3(const char* name, glm::vec3 v) { glUniform3f(renderer_->lit.uniform(name), v.x, v.y, v.z); }
    static void setVec4(const char* name, glm::vec4 v) {
        glUniform4f(renderer_->lit.uniform(name), v.x, v.y, v.z, v.w);
    }
    static void setMat4(const char* name, const glm::mat4& m) {
        glUniformMatrix4fv(renderer_->lit.uniform(name), 1, GL_FALSE, glm::value_ptr(m));
    }

    /// Sets the frame's uniforms: camera, sun, and everything but direct light switched off.
    void setFrame() {
        glUseProgram(renderer_->lit.program);
        setMat4("uViewProj", projection_ * view_);
        setMat4("uView", view_);
        setVec3("uCameraPos", cameraPos_);
        setVec2("uScreenSize", glm::vec2(kSize, kSize));
        setVec2("uNearFar", glm::vec2(0.1f, 100.0f));
        setVec3("uSunDir", sunDir_);
        setVec3("uSunColor", sunColor_);
        setFloat("uTiling", 1.0f);
        setFloat("uGI", 1.0f);
        setFloat("uReflections", 1.0f);
        setFloat("uExposureRef", 1.0f);
        setInt("uShadows", 0);
        setInt("uLocalCount", 0);
        setInt("uCapsuleCount", 0);
        setInt("uDynamic", 1);
    }

    /// Sets one material's uniforms.
    void setMaterial(const MaterialCase& m, int shadingModel = 0) {
        setVec4("uBaseColor", glm::vec4(m.albedo, 1.0f));
        setFloat("uRoughness", m.roughness);
        setFloat("uMetallic", m.metalness);
        setVec3("uEmissive", glm::vec3(0.0f));
        setInt("uShadingModel", shadingModel);
        setVec3("uSubsurfaceColor", glm::vec3(0.85f, 0.25f, 0.12f));
        setFloat("uSubsurface", 1.0f);
        setVec4("uShadingParams", glm::vec4(0.0f));
    }

    /// Draws triangles with the lit program into the float target, after clearing it.
    void draw(const std::vector<Vertex>& vertices, const glm::mat4& model) {
        GLuint vao = 0;
        GLuint vbo = 0;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                     GL_STATIC_DRAW);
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
        for (int i = 0; i < 4; ++i) {
            glClearBufferfv(GL_COLOR, i, zero);
        }
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        setMat4("uModel", model);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        glBindVertexArray(0);
        glDeleteBuffers(1, &vbo);
        glDeleteVertexArrays(1, &vao);
    }

    /// One attachment of the target as floats, bottom row first.
    std::vector<float> readAttachment(int index) {
        std::vector<float> pixels(static_cast<size_t>(kSize) * kSize * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
        glReadBuffer(GL_COLOR_ATTACHMENT0 + index);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_FLOAT, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return pixels;
    }

    /// The ray through the centre of pixel (x, y), from the camera.
    void pixelRay(int x, int y, glm::vec3& origin, glm::vec3& direction) const {
        const glm::mat4 inverse = glm::inverse(projection_ * view_);
        const float nx = (static_cast<float>(x) + 0.5f) / kSize * 2.0f - 1.0f;
        const float ny = (static_cast<float>(y) + 0.5f) / kSize * 2.0f - 1.0f;
        glm::vec4 nearPoint = inverse * glm::vec4(nx, ny, -1.0f, 1.0f);
        glm::vec4 farPoint = inverse * glm::vec4(nx, ny, 1.0f, 1.0f);
        origin = glm::vec3(nearPoint) / nearPoint.w;
        direction = glm::normalize(glm::vec3(farPoint) / farPoint.w - origin);
    }

    /// Where pixel (x, y) meets a quad drawn with `model`, at least `margin` (local units) inside its edges.
    Hit quadHit(int x, int y, const glm::mat4& model, float margin) const {
        glm::vec3 origin, direction;
        pixelRay(x, y, origin, direction);
        const glm::vec3 centre = glm::vec3(model[3]);
        const glm::vec3 normal = glm::normalize(glm::mat3(model) * glm::vec3(0, 0, 1));
        const float denom = glm::dot(direction, normal);
        Hit hit;
        if (std::abs(denom) < 1e-4f) {
            return hit;
        }
        const float t = glm::dot(centre - origin, normal) / denom;
        const glm::vec3 p = origin + t * direction;
        const glm::vec3 local = glm::vec3(glm::inverse(model) * glm::vec4(p, 1.0f));
        if (t <= 0.0f || std::abs(local.x) > 1.0f - margin || std::abs(local.y) > 1.0f - margin) {
            return hit;
        }
        hit.valid = true;
        hit.position = p;
        hit.normal = denom < 0.0f ? normal : -normal; // a back face is shaded with its normal flipped
        return hit;
    }

    /// Where pixel (x, y) meets the tessellated unit sphere (`sphereVertices(rings, segments)`)
    /// scaled by r, away from its silhouette: the hit on the very triangle the
    /// rasteriser fills, with the vertex normals interpolated as the GPU does.
    Hit sphereHit(int x, int y, float r, int rings, int segments) const {
        glm::vec3 origin, direction;
        pixelRay(x, y, origin, direction);
        const float b = glm::dot(origin, direction);
        const float c = glm::dot(origin, origin) - r * r;
        const float disc = b * b - c;
        Hit hit;
        if (disc <= 0.0f) {
            return hit;
        }
        const glm::vec3 guess = glm::normalize(origin + (-b - std::sqrt(disc)) * direction);
        if (glm::dot(guess, -direction) < 0.35f) {
            return hit;
        }
        const float theta = std::acos(std::clamp(guess.y, -1.0f, 1.0f));
        float phi = std::atan2(guess.z, guess.x);
        if (phi < 0.0f) {
            phi += 2.0f * kPi;
        }
        const int ring0 = static_cast<int>(theta / kPi * rings);
        const int segment0 = static_cast<int>(phi / (2.0f * kPi) * segments);
        float nearest = 1e30f;
        for (int ring = std::max(ring0 - 1, 0); ring <= std::min(ring0 + 1, rings - 1); ++ring) {
            for (int ds = -1; ds <= 1; ++ds) {
                const int segment = (segment0 + ds + segments) % segments;
                const std::vector<Vertex> cell = sphereCell(ring, segment, rings, segments);
                for (size_t t = 0; t < cell.size(); t += 3) {
                    // Möller-Trumbore on the scaled triangle.
                    const glm::vec3 p0 = cell[t].position * r, p1 = cell[t + 1].position * r,
                                    p2 = cell[t + 2].position * r;
                    const glm::vec3 e1 = p1 - p0, e2 = p2 - p0;
                    const glm::vec3 pv = glm::cross(direction, e2);
                    const float det = glm::dot(e1, pv);
                    if (std::abs(det) < 1e-12f) {
                        continue;
                    }
                    const glm::vec3 tv = origin - p0;
                    const float u = glm::dot(tv, pv) / det;
                    const glm::vec3 qv = glm::cross(tv, e1);
                    const float v = glm::dot(direction, qv) / det;
                    const float distance = glm::dot(e2, qv) / det;
                    if (u < 0.0f || v < 0.0f || u + v > 1.0f || distance <= 0.0f || distance >= nearest) {
                        continue;
                    }
                    nearest = distance;
                    hit.valid = true;
                    hit.position = origin + distance * direction;
                    hit.normal = glm::normalize(cell[t].normal * (1.0f - u - v) + cell[t + 1].normal * u +
                                                cell[t + 2].normal * v);
                }
            }
        }
        return hit;
    }

    static inline GLContext::HeadlessContext* context_ = nullptr;
    static inline Renderer* renderer_ = nullptr;
    static inline bool initialised_ = false;
    static inline GLuint framebuffer_ = 0;
    static inline GLuint targets_[4] = {};
    static inline GLuint depth_ = 0;

    glm::vec3 cameraPos_{0.0f, 0.0f, 5.0f};
    glm::mat4 view_ = glm::lookAt(cameraPos_, glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    glm::mat4 projection_ = glm::perspective(glm::radians(45.0f), 1.0f, 0.1f, 100.0f);
    glm::vec3 sunDir_ = glm::normalize(glm::vec3(0.35f, 0.55f, 0.75f));
    glm::vec3 sunColor_{2.2f, 2.0f, 1.8f};
};

const MaterialCase kMaterials[] = {
    {{0.8f, 0.2f, 0.1f}, 0.0f, 0.0f}, // roughness 0 is shaded as 0.045
    {{0.5f, 0.5f, 0.5f}, 0.3f, 0.0f}, {{0.9f, 0.7f, 0.3f}, 0.35f, 1.0f},  {{0.2f, 0.6f, 0.9f}, 0.6f, 0.5f},
    {{0.7f, 0.7f, 0.7f}, 1.0f, 0.0f}, {{0.95f, 0.9f, 0.85f}, 0.8f, 2.0f}, // metalness 2 is shaded as 1
};

glm::mat4 quadModel(float yawDegrees, float pitchDegrees) {
    glm::mat4 m = glm::rotate(glm::mat4(1.0f), glm::radians(yawDegrees), glm::vec3(0, 1, 0));
    m = glm::rotate(m, glm::radians(pitchDegrees), glm::vec3(1, 0, 0));
    return glm::scale(m, glm::vec3(1.6f));
}

TEST_F(LitShaderGLTest, LitProgramsLinkWithTheirSamplersWithinTheFragmentLimit) {
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &limit);
    for (const Shader* shader : {&renderer_->lit, &renderer_->grassLit}) {
        ASSERT_NE(shader->program, 0u) << shader->name;
        const int samplers = fragmentSamplerCount(shader->program);
        EXPECT_LE(samplers, limit) << shader->name;
        EXPECT_GE(samplers, 20) << shader->name; // the stage really reads its maps, shadows and lights
    }
    // The other programs whose stages share these pieces built too.
    for (const Shader* shader :
         {&renderer_->prepassVelocity, &renderer_->grassPrepass, &renderer_->grassPrepassVelocity,
          &renderer_->shadowDepth, &renderer_->objectId, &renderer_->localLightShadow, &renderer_->selectionMask,
          &renderer_->editorGrid, &renderer_->mistWall, &renderer_->giProbeCapture, &renderer_->volumetricFog,
          &renderer_->water, &renderer_->composite}) {
        EXPECT_NE(shader->program, 0u) << shader->name;
    }
}

TEST_F(LitShaderGLTest, DirectSunMatchesTheCpuBrdfOnQuadsAndASphere) {
    struct Shape {
        const char* name;
        std::vector<Vertex> vertices;
        glm::mat4 model;
        bool sphere;
        glm::vec3 sun{0.0f}; ///< towards the sun; zero for the fixture's sun
    };
    // The fixture's sun keeps V.H near 0.94; the quads lit from behind and seen edge-on bring it down to about 0.2,
    // where the Fresnel term climbs steeply.
    const std::vector<Shape> shapes = {
        {"facing quad", quadVertices(), quadModel(0.0f, 0.0f), false},
        {"quad turned 35 degrees", quadVertices(), quadModel(35.0f, 0.0f), false},
        {"quad tilted back 50 degrees", quadVertices(), quadModel(0.0f, -50.0f), false},
        {"quad turned and tilted", quadVertices(), quadModel(-40.0f, 25.0f), false},
        {"back face of a quad", quadVertices(), quadModel(180.0f, 20.0f), false},
        {"sphere", sphereVertices(32, 64), glm::scale(glm::mat4(1.0f), glm::vec3(1.5f)), true},
        {"grazing quad lit from behind", quadVertices(), quadModel(0.0f, -78.0f), false, {0.0f, 0.35f, -0.94f}},
        {"grazing quad turned, lit from behind and aside", quadVertices(), quadModel(25.0f, -72.0f), false,
         {-0.4f, 0.4f, -0.82f}},
    };
    setFrame();
    setInt("uViewMode", 23);
    for (const Shape& shape : shapes) {
        const glm::vec3 sun = shape.sun == glm::vec3(0.0f) ? sunDir_ : glm::normalize(shape.sun);
        setVec3("uSunDir", sun);
        float lowestVoH = 1.0f;
        for (const MaterialCase& material : kMaterials) {
            setMaterial(material);
            draw(shape.vertices, shape.model);
            const std::vector<float> color = readAttachment(0);
            int compared = 0;
            float worst = 0.0f;
            for (int y = 0; y < kSize; ++y) {
                for (int x = 0; x < kSize; ++x) {
                    const Hit hit = shape.sphere ? sphereHit(x, y, 1.5f, 32, 64) : quadHit(x, y, shape.model, 0.04f);
                    if (!hit.valid) {
                        continue;
                    }
                    const glm::vec3 v = glm::normalize(cameraPos_ - hit.position);
                    const glm::vec3 direct = referenceSun(hit.normal, v, sun, material.albedo, material.roughness,
                                                          material.metalness, sunColor_);
                    lowestVoH = std::min(lowestVoH, glm::dot(v, glm::normalize(v + sun)));
                    const glm::vec3 expected = direct / (glm::vec3(1.0f) + direct);
                    const float* got = &color[(static_cast<size_t>(y) * kSize + x) * 4];
                    for (int c = 0; c < 3; ++c) {
                        worst = std::max(worst, std::abs(display(got[c]) - display(expected[c])));
                    }
                    ++compared;
                }
            }
            EXPECT_GT(compared, 200) << shape.name;
            EXPECT_LE(worst, 2.0f) << shape.name << ", roughness " << material.roughness << ", metalness "
                                   << material.metalness;
        }
        if (shape.sun != glm::vec3(0.0f)) {
            EXPECT_LT(lowestVoH, 0.3f) << shape.name << " is seen at a grazing angle";
        }
    }
    setVec3("uSunDir", sunDir_);
}

TEST_F(LitShaderGLTest, SurfaceViewsShowAlbedoRoughnessAndMetalness) {
    struct ViewCase {
        int mode;
        MaterialCase material;
        glm::vec3 expected; ///< linear value before the display gamma
    };
    const ViewCase cases[] = {
        {20, {{0.8f, 0.3f, 0.1f}, 0.5f, 0.0f}, {0.8f, 0.3f, 0.1f}},
        {21, {{0.8f, 0.3f, 0.1f}, 0.5f, 0.0f}, glm::vec3(std::pow(0.5f, 2.2f))},
        {21, {{0.8f, 0.3f, 0.1f}, 0.0f, 0.0f}, glm::vec3(std::pow(0.045f, 2.2f))},
        {22, {{0.8f, 0.3f, 0.1f}, 0.5f, 0.7f}, glm::vec3(std::pow(0.7f, 2.2f))},
        {22, {{0.8f, 0.3f, 0.1f}, 0.5f, 2.0f}, glm::vec3(1.0f)},
    };
    setFrame();
    const glm::mat4 model = quadModel(20.0f, -10.0f);
    for (const ViewCase& view : cases) {
        setInt("uViewMode", view.mode);
        setMaterial(view.material);
        draw(quadVertices(), model);
        const std::vector<float> color = readAttachment(0);
        const std::vector<float> spec = readAttachment(1);
        const std::vector<float> coverage = readAttachment(3);
        int compared = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                if (!quadHit(x, y, model, 0.04f).valid) {
                    continue;
                }
                const size_t i = (static_cast<size_t>(y) * kSize + x) * 4;
                for (int c = 0; c < 3; ++c) {
                    ASSERT_NEAR(display(color[i + c]), display(view.expected[c]), 1.0f) << "mode " << view.mode;
                }
                ASSERT_EQ(spec[i + 3], 0.0f) << "debug views write no reflection input";
                ASSERT_EQ(coverage[i + 3], 1.0f) << "a debug view still marks the pixel covered";
                ++compared;
            }
        }
        EXPECT_GT(compared, 200);
    }
}

TEST_F(LitShaderGLTest, OtherShadingModelsStayFiniteUnderSunAndLocalLights) {
    setFrame();
    setInt("uViewMode", 0);
    setInt("uDynamic", 0);
    // Three local lights of each kind: a point light with a source radius,
    // a spot light and a rect panel facing the sphere.
    const glm::vec4 pos[] = {{2.0f, 1.0f, 2.0f, 8.0f}, {-2.0f, 2.0f, 1.5f, 9.0f}, {0.0f, -2.5f, 2.0f, 7.0f}};
    const glm::vec4 color[] = {{3.0f, 2.0f, 1.0f, -1.0f}, {1.0f, 2.0f, 3.0f, -1.0f}, {2.0f, 2.0f, 2.0f, -1.0f}};
    const glm::vec4 spot[] = {{0.0f, 0.0f, 0.0f, -2.0f},
                              {glm::normalize(glm::vec3(2.0f, -2.0f, -1.5f)), 0.8f},
                              {glm::normalize(glm::vec3(0.0f, 2.5f, -2.0f)), -3.0f}};
    const glm::vec4 params[] = {{0.0f, 0.3f, -1.0f, 0.0f}, {10.0f, 0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f, 0.0f}};
    const glm::vec4 axisX[] = {{0.0f, -1.0f, 0.0f, -1.0f}, {0.0f, -1.0f, 0.0f, -1.0f}, {0.5f, 0.0f, 0.0f, -1.0f}};
    const glm::vec4 axisY[] = {{1.0f, 0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f, -1.0f}, {0.0f, 0.25f, 0.4f, -1.0f}};
    setInt("uLocalCount", 3);
    glUniform4fv(renderer_->lit.uniform("uLocalPos"), 3, glm::value_ptr(pos[0]));
    glUniform4fv(renderer_->lit.uniform("uLocalColor"), 3, glm::value_ptr(color[0]));
    glUniform4fv(renderer_->lit.uniform("uLocalSpot"), 3, glm::value_ptr(spot[0]));
    glUniform4fv(renderer_->lit.uniform("uLocalParams"), 3, glm::value_ptr(params[0]));
    glUniform4fv(renderer_->lit.uniform("uLocalAxisX"), 3, glm::value_ptr(axisX[0]));
    glUniform4fv(renderer_->lit.uniform("uLocalAxisY"), 3, glm::value_ptr(axisY[0]));

    struct ModelCase {
        const char* name;
        int model;
        glm::vec4 params;
    };
    const ModelCase models[] = {
        {"default", 0, glm::vec4(0.0f)},
        {"skin", 1, glm::vec4(0.0f, 0.5f, 0.0f, 0.0f)},
        {"skin with pores", 1, glm::vec4(0.8f, 0.0f, 0.0f, 0.0f)},
        {"eye", 2, glm::vec4(0.0f)},
        {"eye with a deep iris", 2, glm::vec4(0.45f, 0.3f, 0.25f, 1.0f)},
        {"hair", 3, glm::vec4(0.0f)},
        {"cloth", 4, glm::vec4(0.0f)},
        {"cloth with a tight sheen", 4, glm::vec4(0.01f, 0.0f, 0.0f, 0.0f)},
    };
    const std::vector<Vertex> sphere = sphereVertices(48, 96);
    for (const ModelCase& model : models) {
        for (float roughness : {0.0f, 0.5f, 1.0f}) {
            setMaterial({{0.8f, 0.6f, 0.5f}, roughness, 0.0f}, model.model);
            setVec4("uShadingParams", model.params);
            draw(sphere, glm::scale(glm::mat4(1.0f), glm::vec3(1.5f)));
            int lit = 0;
            for (int attachment = 0; attachment < 4; ++attachment) {
                const std::vector<float> pixels = readAttachment(attachment);
                for (size_t i = 0; i < pixels.size(); ++i) {
                    ASSERT_TRUE(std::isfinite(pixels[i]))
                        << model.name << " roughness " << roughness << " attachment " << attachment << " value " << i;
                    if (attachment == 0 && i % 4 != 3 && pixels[i] > 0.01f) {
                        ++lit;
                    }
                }
            }
            EXPECT_GT(lit, 500) << model.name;
        }
    }
    setInt("uLocalCount", 0);
}

TEST_F(LitShaderGLTest, SkinnedAndCrowdDrawsReadTheirJointFromTheJointTexture) {
    // Joint index 300 lies in row 1 at texels 176 to 179; its matrix moves the
    // quad up and right, every other joint's throws it behind the far plane.
    std::vector<glm::mat4> joints(512, glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -1000.0f)));
    const glm::vec3 shift(0.9f, 0.6f, 0.0f);
    joints[300] = glm::translate(glm::mat4(1.0f), shift);
    GLuint jointTexture = 0;
    glGenTextures(1, &jointTexture);
    glActiveTexture(GL_TEXTURE31);
    glBindTexture(GL_TEXTURE_2D, jointTexture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, 1024, 2);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1024, 2, GL_RGBA, GL_FLOAT, joints.data());
    glActiveTexture(GL_TEXTURE0);

    struct SkinCase {
        int jointBase;
        unsigned joint;
        bool instanced;
        float bakedFrame; ///< iExtra.y, rounded to the nearest frame
        int instanceJoints;
    };
    const SkinCase cases[] = {
        {0, 300, false, 0.0f, 0},
        {256, 44, false, 0.0f, 0},
        {100, 50, true, 1.6f, 75}, // crowd frame 2 of 75 joints: 100 + 50 + 150
        {20, 280, true, 0.4f, 64}, // frame 0
    };
    setFrame();
    setInt("uViewMode", 20);
    setMaterial({{1.0f, 1.0f, 1.0f}, 0.5f, 0.0f});
    setInt("uSkinned", 1);
    setInt("uJointTex", 31);
    const glm::mat4 model = glm::scale(glm::mat4(1.0f), glm::vec3(0.25f));
    const glm::vec4 clip = projection_ * view_ * model * glm::vec4(shift, 1.0f);
    const glm::vec2 expected = (glm::vec2(clip) / clip.w * 0.5f + 0.5f) * static_cast<float>(kSize);
    for (const SkinCase& skin : cases) {
        setInt("uJointBase", skin.jointBase);
        setInt("uInstanced", skin.instanced ? 1 : 0);
        setInt("uInstanceJoints", skin.instanceJoints);
        glVertexAttribI4ui(3, skin.joint, 0, 0, 0);
        glVertexAttrib4f(4, 1.0f, 0.0f, 0.0f, 0.0f);
        for (int column = 0; column < 4; ++column) { // iModel: the same quarter-size matrix
            glVertexAttrib4fv(8 + column, glm::value_ptr(model[column]));
        }
        glVertexAttrib4f(12, 1.0f, 1.0f, 1.0f, 0.0f);
        glVertexAttrib4f(13, 0.0f, skin.bakedFrame, 0.0f, 0.0f);
        draw(quadVertices(), model);
        const std::vector<float> coverage = readAttachment(3);
        glm::vec2 sum(0.0f);
        int covered = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                if (coverage[(static_cast<size_t>(y) * kSize + x) * 4 + 3] > 0.5f) {
                    sum += glm::vec2(x + 0.5f, y + 0.5f);
                    ++covered;
                }
            }
        }
        ASSERT_GT(covered, 4) << "joint base " << skin.jointBase << ", joint " << skin.joint;
        const glm::vec2 centre = sum / static_cast<float>(covered);
        EXPECT_NEAR(centre.x, expected.x, 1.0f) << "joint base " << skin.jointBase << ", joint " << skin.joint;
        EXPECT_NEAR(centre.y, expected.y, 1.0f) << "joint base " << skin.jointBase << ", joint " << skin.joint;
    }
    setInt("uSkinned", 0);
    setInt("uInstanced", 0);
    glVertexAttrib4f(13, 0.0f, 0.0f, 0.0f, 0.0f);
    glDeleteTextures(1, &jointTexture);
}

} // namespace
