// The renderer's draw uniforms and passes on the software driver: material
// and model uniforms read back from the programs, the draw filter, the graph
// program hand-over and its hook generations, the depth prepass with motion
// vectors, the tonemap against a CPU evaluation, FXAA and the selection
// outline. One context and one initialised Renderer for the whole program
// (the driver compiles slowly), with the program-binary cache in the tree.

#include "render/renderer/Renderer.h"

#include "GLTestSupport.h"
#include "LogSupport.h"
#include "SharedRenderer.h"
#include "SkinnedCube.h"
#include "TonemapReference.h"
#include "assets/Assets.h"
#include "assets/material/MaterialSystem.h"
#include "assets/material/Materials.h"
#include "assets/mesh/Mesh.h"
#include "scene/EnvironmentComponents.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/packing.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

/// A program declaring every classic material uniform, each used so that none is optimised out.
const char* const kUniformVS = R"(#version 410 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uModel;
uniform vec3 uUVRow0;
uniform vec3 uUVRow1;
uniform bool uSkinned;
uniform bool uDynamic;
uniform int uJointBase;
out vec4 vSum;
void main() {
    vSum = vec4(uUVRow0 + uUVRow1, float(uSkinned) + float(uDynamic) + float(uJointBase));
    gl_Position = uModel * vec4(aPosition, 1.0);
}
)";
const char* const kUniformFS = R"(#version 410 core
in vec4 vSum;
out vec4 oColor;
uniform bool uHasTexture, uHasNormalMap, uHasORM, uHasEmissiveMap, uHasAOMap, uHasPaintTex, uORMOcclusion;
uniform bool uMasked, uSelfLightLocal, uWorldGrid, uWorldAligned, uLandscape;
uniform vec2 uNormalScale;
uniform float uPaintScale, uTranslucency, uMetallic, uRoughness, uAlphaCutoff, uAlbedoEmissive, uTiling;
uniform vec4 uBaseColor;
uniform vec3 uEmissive, uDebugColor;
uniform int uShadingModel;
uniform sampler2D uPaintTex, uNormalMap;
void main() {
    float flags = float(uHasTexture) + float(uHasNormalMap) + float(uHasORM) + float(uHasEmissiveMap) +
                  float(uHasAOMap) + float(uHasPaintTex) + float(uORMOcclusion) + float(uMasked) +
                  float(uSelfLightLocal) + float(uWorldGrid) + float(uWorldAligned) + float(uLandscape);
    float values = uNormalScale.x + uNormalScale.y + uPaintScale + uTranslucency + uMetallic + uRoughness +
                   uAlphaCutoff + uAlbedoEmissive + uTiling + float(uShadingModel);
    oColor = vSum + uBaseColor + vec4(uEmissive + uDebugColor, flags + values) +
             texture(uPaintTex, vec2(0.5)) + texture(uNormalMap, vec2(0.5));
}
)";

GraphicsSettings passSettings() {
    GraphicsSettings s;
    s.upscaler = 0;
    s.antiAliasing = 0;
    s.occlusion = false;
    s.motionVectors = true;
    return s;
}

/// A post-process record with everything that is not a tonemapper off.
PostProcessComponent plainPost(int tonemapper) {
    PostProcessComponent pp;
    pp.autoExposure = false;
    pp.bloomIntensity = 0.0f;
    pp.vignette = 0.0f;
    pp.lightShafts = 0.0f;
    pp.tonemapper = tonemapper;
    return pp;
}

std::vector<float> readFloats(uint32_t framebuffer, int attachment, int x, int y, int width, int height, GLenum format,
                              int channels) {
    std::vector<float> values(static_cast<size_t>(width * height * channels));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(attachment));
    glReadPixels(x, y, width, height, format, GL_FLOAT, values.data());
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return values;
}

float uniformFloat(const Shader& shader, const char* name, int component = 0) {
    float values[16] = {};
    glGetUniformfv(shader.program, glGetUniformLocation(shader.program, name), values);
    return values[component];
}

int uniformInt(const Shader& shader, const char* name) {
    int value = -7;
    glGetUniformiv(shader.program, glGetUniformLocation(shader.program, name), &value);
    return value;
}

class RendererPassesGLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestSupport::startSharedRenderer(context_, renderer_, initialised_);
        cube_ = Mesh::cube();
    }

    static void TearDownTestSuite() {
        cube_.reset();
        TestSupport::stopSharedRenderer(context_, renderer_);
    }

    void SetUp() override {
        ASSERT_TRUE(initialised_);
        renderer_->applySettings(passSettings());
        renderer_->drawFilter = 0;
        renderer_->shaderHook = nullptr;
    }

    /// The test program with every material uniform, wrapped as the renderer's passes hold programs.
    static Shader& uniformProgram() {
        static Shader shader;
        if (shader.program == 0) {
            shader.program = TestSupport::buildTestProgram(kUniformVS, kUniformFS);
            shader.name = "uniform probe";
        }
        glUseProgram(shader.program);
        return shader;
    }

    static inline GLContext::HeadlessContext* context_ = nullptr;
    static inline Renderer* renderer_ = nullptr;
    static inline bool initialised_ = false;
    static inline std::shared_ptr<Mesh> cube_;
};

// --- material uniforms -----------------------------------------------------------------------------------------

TEST_F(RendererPassesGLTest, MaterialUniformsReadBack) {
    Renderer& r = *renderer_;
    Shader& p = uniformProgram();
    // A material without maps: every has-flag false, translucency -1 sent as 0.
    Material plain;
    glUniform1i(p.uniform("uHasTexture"), 1);
    glUniform1i(p.uniform("uHasPaintTex"), 1);
    r.setMaterialUniforms(p, plain, 2);
    for (const char* flag :
         {"uHasTexture", "uHasNormalMap", "uHasORM", "uHasEmissiveMap", "uHasAOMap", "uHasPaintTex"}) {
        EXPECT_EQ(uniformInt(p, flag), 0) << flag;
    }
    EXPECT_FLOAT_EQ(uniformFloat(p, "uTranslucency"), 0.0f);
    EXPECT_FLOAT_EQ(uniformFloat(p, "uRoughness"), 0.6f);
    EXPECT_FLOAT_EQ(uniformFloat(p, "uDebugColor", 0), 1.0f); // LOD 2's colour (1, 0.55, 0.1)
    EXPECT_FLOAT_EQ(uniformFloat(p, "uDebugColor", 1), 0.55f);

    // Maps, the flipped green channel, a zero paint scale and the emissive product.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    Material mapped;
    mapped.normalMap = texture;
    mapped.paintMap = texture;
    mapped.normalScale = 0.7f;
    mapped.flipNormalGreen = true;
    mapped.paintScale = 0.0f;
    mapped.translucency = 0.3f;
    mapped.emissive = glm::vec3(0.5f, 1.0f, 2.0f);
    mapped.emissiveStrength = 3.0f;
    r.setMaterialUniforms(p, mapped, 9);
    EXPECT_EQ(uniformInt(p, "uHasNormalMap"), 1);
    EXPECT_EQ(uniformInt(p, "uHasPaintTex"), 1);
    EXPECT_EQ(uniformInt(p, "uNormalMap"), 14);
    EXPECT_EQ(uniformInt(p, "uPaintTex"), 23);
    EXPECT_FLOAT_EQ(uniformFloat(p, "uNormalScale", 0), 0.7f);
    EXPECT_FLOAT_EQ(uniformFloat(p, "uNormalScale", 1), -0.7f);
    EXPECT_FLOAT_EQ(uniformFloat(p, "uPaintScale"), 0.05f);
    EXPECT_FLOAT_EQ(uniformFloat(p, "uTranslucency"), 0.3f);
    EXPECT_FLOAT_EQ(uniformFloat(p, "uEmissive", 2), 6.0f);
    EXPECT_FLOAT_EQ(uniformFloat(p, "uDebugColor", 2), 1.0f); // LODs above 5 take the last colour (0.3, 0.4, 1)
    GLint bound = 0;
    glActiveTexture(GL_TEXTURE0 + 14);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0 + 23);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(1, &texture);
}

TEST_F(RendererPassesGLTest, UntransformedDrawsSetTheUVRowsAtMostOnce) {
    Shader& p = uniformProgram();
    p.uvTransformSet = false;
    const auto sentinel = [&p] { glUniform3f(p.uniform("uUVRow0"), 7.0f, 7.0f, 7.0f); };
    sentinel();
    Material identity;
    setUVTransform(p, &identity);
    setUVTransform(p, nullptr);
    EXPECT_FLOAT_EQ(uniformFloat(p, "uUVRow0", 0), 7.0f); // nothing was sent

    Material moved;
    moved.uvRow0 = glm::vec3(2.0f, 0.0f, 0.25f);
    setUVTransform(p, &moved);
    EXPECT_FLOAT_EQ(uniformFloat(p, "uUVRow0", 0), 2.0f);
    EXPECT_TRUE(p.uvTransformSet);
    setUVTransform(p, &identity); // back to the identity once
    EXPECT_FLOAT_EQ(uniformFloat(p, "uUVRow0", 0), 1.0f);
    EXPECT_FALSE(p.uvTransformSet);
    sentinel();
    setUVTransform(p, &identity);
    EXPECT_FLOAT_EQ(uniformFloat(p, "uUVRow0", 0), 7.0f);
}

// --- model draws -----------------------------------------------------------------------------------------------

TEST_F(RendererPassesGLTest, DrawFilterTable) {
    Renderer& r = *renderer_;
    Shader& p = uniformProgram();
    Material opaque;
    Material seeThrough;
    seeThrough.translucent = true;
    struct Case {
        int filter;
        const Material* material;
        bool drawn;
    };
    const Case cases[] = {
        {0, nullptr, true},  {0, &opaque, true},  {0, &seeThrough, false},
        {1, nullptr, false}, {1, &opaque, false}, {1, &seeThrough, true},
        {2, nullptr, true},  {2, &opaque, true},  {2, &seeThrough, true},
    };
    for (const Case& c : cases) {
        DrawItem item;
        item.mesh = cube_.get();
        item.material = c.material;
        r.drawFilter = c.filter;
        for (int mode : {0, 1}) {
            EXPECT_EQ(r.setModelUniforms(p, item, mode), c.drawn)
                << "filter " << c.filter << ", material "
                << (c.material ? (c.material->translucent ? "see-through" : "opaque") : "none") << ", mode " << mode;
        }
    }
    r.drawFilter = 0;
    // A skinned item sends its palette's first joint.
    r.skinPalettes = {std::vector<glm::mat4>(3), std::vector<glm::mat4>(5)};
    r.updateJointBases();
    DrawItem skinned;
    skinned.mesh = cube_.get();
    skinned.skinPalette = 1;
    ASSERT_TRUE(r.setModelUniforms(p, skinned, 0));
    EXPECT_EQ(uniformInt(p, "uSkinned"), 1);
    EXPECT_EQ(uniformInt(p, "uJointBase"), 3);
    r.skinPalettes.clear();
}

TEST_F(RendererPassesGLTest, LitDrawsBindAMaterialOncePerRun) {
    Renderer& r = *renderer_;
    Shader& p = uniformProgram();
    r.clearDrawCache();
    r.materialSwitches = 0;
    Material a;
    Material sameAsA;
    sameAsA.graph = "named apart";
    Material b;
    b.roughness = 0.1f;
    DrawItem item;
    item.mesh = cube_.get();
    for (const Material* m : {&a, &sameAsA, &a, &b, &b}) {
        item.material = m;
        glUniform1f(p.uniform("uRoughness"), -1.0f);
        ASSERT_TRUE(r.setModelUniforms(p, item, 1));
        const bool bound = uniformFloat(p, "uRoughness") != -1.0f;
        EXPECT_EQ(bound, m == &a ? r.drawCache.material == &a && bound : bound);
    }
    // a binds, sameAsA and a are equal by content, b binds, b again is cached: two binds.
    EXPECT_EQ(r.drawCache.material, &b);
    glUniform1f(p.uniform("uRoughness"), -1.0f);
    item.material = &a;
    r.setModelUniforms(p, item, 1);
    EXPECT_FLOAT_EQ(uniformFloat(p, "uRoughness"), 0.6f);
    glUniform1f(p.uniform("uRoughness"), -1.0f);
    item.material = &sameAsA;
    r.setModelUniforms(p, item, 1);
    EXPECT_FLOAT_EQ(uniformFloat(p, "uRoughness"), -1.0f) << "an equal material is left bound";
}

// --- graph programs and the shader hook ------------------------------------------------------------------------

TEST_F(RendererPassesGLTest, GraphProgramsAndHookGenerations) {
    Renderer& r = *renderer_;
    auto set = std::make_shared<MaterialSystem::ShaderSet>();
    for (int pass : {0, 1}) {
        set->programs[static_cast<size_t>(pass)].program = TestSupport::buildTestProgram(kUniformVS, kUniformFS);
        set->states[static_cast<size_t>(pass)] = 1;
    }
    Material graph;
    graph.runtime = std::make_shared<MaterialSystem::Runtime>();
    graph.runtime->shaders = set;
    int hooked = 0;
    const auto hook = [&hooked](Shader&) { ++hooked; };

    // No hook installed: every pass keeps its own program.
    r.shaderHook = nullptr;
    EXPECT_EQ(r.materialProgram(r.lit, &graph), nullptr);
    r.setShaderHook(hook);
    EXPECT_EQ(r.materialProgram(r.editorGrid, &graph), nullptr); // not a pass graphs replace
    EXPECT_EQ(r.materialProgram(r.lit, nullptr), nullptr);
    Material plain;
    EXPECT_EQ(r.materialProgram(r.lit, &plain), nullptr);

    // The surface pass hooks once per generation.
    Shader* surface = r.materialProgram(r.lit, &graph);
    ASSERT_EQ(surface, &set->programs[0]);
    EXPECT_EQ(hooked, 1);
    r.materialProgram(r.lit, &graph);
    EXPECT_EQ(hooked, 1);
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), set->programs[0].program);

    // A second renderer drawing the same graph in the same frame hooks it again with its own values.
    {
        auto eye = std::make_unique<Renderer>();
        eye->lit.program = r.lit.program;
        int eyeHooked = 0;
        eye->setShaderHook([&eyeHooked](Shader&) { ++eyeHooked; });
        EXPECT_EQ(eye->materialProgram(eye->lit, &graph), surface);
        EXPECT_EQ(eyeHooked, 1);
        eye->lit.program = 0;
    }
    r.materialProgram(r.lit, &graph);
    EXPECT_EQ(hooked, 2) << "the first renderer's camera is set again after the other one's";

    // Depth passes use the graph only when it moves vertices or cuts holes, and hook every time.
    EXPECT_EQ(r.materialProgram(r.prepassProgram, &graph), nullptr);
    set->compiled.masked = true;
    EXPECT_EQ(r.materialProgram(r.prepassProgram, &graph), &set->programs[1]);
    EXPECT_EQ(r.materialProgram(r.prepassVelocity, &graph), &set->programs[1]);
    EXPECT_EQ(hooked, 4);
    EXPECT_EQ(r.materialProgram(r.shadowDepth, &graph), nullptr) << "a pass without a built program";

    // A graph with programs draws through them; without, its preview draws with the caller's program.
    DrawItem item;
    item.mesh = cube_.get();
    item.material = &graph;
    glUseProgram(r.lit.program);
    EXPECT_TRUE(r.setModelUniforms(r.lit, item, 1));
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), r.lit.program) << "the caller's program is bound again";
    EXPECT_EQ(r.drawCache.program, nullptr);

    for (Shader& program : set->programs) {
        if (program.program != 0) {
            glDeleteProgram(program.program);
            program.program = 0;
        }
    }
    r.shaderHook = nullptr;
}

// --- landscape layers ------------------------------------------------------------------------------------------

TEST_F(RendererPassesGLTest, LandscapeLayerArraysTakeTheLargestSideWithinLimits) {
    Renderer& r = *renderer_;
    const std::filesystem::path root = std::filesystem::path(KELMOR_TEST_BINARY_DIR) / "layer-array-content";
    std::filesystem::create_directories(root);
    const auto picture = [&root](const char* name, int width, int height, uint8_t red) {
        TestSupport::Image image;
        image.width = width;
        image.height = height;
        image.rgba.assign(static_cast<size_t>(width * height * 4), 255);
        for (size_t i = 0; i < image.rgba.size(); i += 4) {
            image.rgba[i] = red;
        }
        ASSERT_TRUE(TestSupport::savePng((root / name).string(), image));
    };
    picture("small.png", 64, 64, 200);
    picture("wide.png", 2100, 2, 40);
    picture("mid.png", 700, 8, 90);
    Assets::setContentRoot(root.string());
    Materials::clear();

    struct Case {
        const char* what;
        std::vector<std::pair<int, std::string>> paths;
        bool exists;
        int layers;
        int side;
    };
    const std::vector<Case> cases = {
        {"no layer textures", {}, false, 0, 0},
        {"small textures round up to 256", {{0, "small.png"}, {2, "small.png"}}, true, 4, 256},
        {"the largest width decides", {{0, "small.png"}, {1, "mid.png"}}, true, 4, 700},
        {"wide textures stop at 2048", {{1, "wide.png"}, {5, "small.png"}}, true, 6, 2048},
        {"a missing texture keeps its layer grey", {{0, "missing.png"}, {7, "small.png"}}, true, 8, 256},
    };
    for (const Case& c : cases) {
        LandscapeComponent land;
        for (const auto& [layer, path] : c.paths) {
            land.layerTextures[static_cast<size_t>(layer)] = path;
        }
        EXPECT_EQ(r.landscapeLayerArray(&land, false), nullptr) << c.what << ": looking up never builds";
        const Renderer::LayerArray* array = r.landscapeLayerArray(&land, true);
        ASSERT_EQ(array != nullptr, c.exists) << c.what;
        if (!array) {
            continue;
        }
        EXPECT_EQ(array->layers, c.layers) << c.what;
        EXPECT_EQ(array->side, c.side) << c.what;
        EXPECT_TRUE(array->whole) << c.what;
        EXPECT_EQ(r.landscapeLayerArray(&land, false), array) << c.what << ": found again by its paths";
        GLint width = 0, depth = 0;
        glBindTexture(GL_TEXTURE_2D_ARRAY, array->texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, GL_TEXTURE_DEPTH, &depth);
        glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
        EXPECT_EQ(width, c.side) << c.what;
        EXPECT_EQ(depth, c.layers) << c.what;
    }
    EXPECT_EQ(TestSupport::countLogged("Landscape layers: 6 in an array of 2048 x 2048"), 1);
    Assets::setContentRoot("");
    Materials::clear();
}

// --- depth prepass ---------------------------------------------------------------------------------------------

class PrepassScene {
public:
    PrepassScene() {
        box = scene.createEntity("Box");
        scene.registry.emplace<StaticMeshComponent>(box);
        camera.orthographic = true;
        camera.orthoHalfHeight = 4.0f;
        camera.position = glm::vec3(0.0f, 0.0f, 10.0f);
        options.showGrid = false;
        scene.postProcess().taa = false;
        scene.postProcess().motionBlur = 0.5f;
    }
    TransformComponent& transform() { return scene.registry.get<TransformComponent>(box); }

    Scene scene;
    entt::entity box;
    Camera camera;
    ViewOptions options;
};

TEST_F(RendererPassesGLTest, PrepassNormalsAndVelocity) {
    Renderer& r = *renderer_;
    r.resize(32, 32);
    PrepassScene s;
    s.transform().position = glm::vec3(0.0f, 0.0f, 0.0f);
    r.render(s.scene, s.camera, s.options);
    r.render(s.scene, s.camera, s.options); // the first frame after start restarts the histories
    s.transform().position.x = 0.5f;
    r.render(s.scene, s.camera, s.options);
    ASSERT_TRUE(r.motionVectorsThisFrame);

    // Sky: normal (0, 0, 0, 0), velocity (9999, 9999).
    const std::vector<float> skyNormal = readFloats(r.prepassTarget.framebuffer, 0, 0, 0, 1, 1, GL_RGBA, 4);
    for (float v : skyNormal) {
        EXPECT_EQ(v, 0.0f);
    }
    const std::vector<float> skyVelocity = readFloats(r.prepassTarget.framebuffer, 1, 0, 0, 1, 1, GL_RG, 2);
    EXPECT_NEAR(skyVelocity[0], 9999.0f, 8.0f); // a half float's step near 10,000
    EXPECT_NEAR(skyVelocity[1], 9999.0f, 8.0f);

    // The cube's face towards the camera: normal +z in view space, static code 1 (it moved: 0.75).
    const std::vector<float> normal = readFloats(r.prepassTarget.framebuffer, 0, 17, 16, 1, 1, GL_RGBA, 4);
    EXPECT_NEAR(normal[0], 0.5f, 0.01f);
    EXPECT_NEAR(normal[1], 0.5f, 0.01f);
    EXPECT_NEAR(normal[2], 1.0f, 0.01f);
    EXPECT_NEAR(normal[3], 0.75f, 0.01f);
    // Moved 0.5 m right across an 8 m wide view: 0.0625 of the picture, now minus then.
    const std::vector<float> velocity = readFloats(r.prepassTarget.framebuffer, 1, 17, 16, 1, 1, GL_RG, 2);
    EXPECT_NEAR(velocity[0], 0.0625f, 1e-3f);
    EXPECT_NEAR(velocity[1], 0.0f, 1e-3f);

    // Standing still: code 1 and no motion.
    r.render(s.scene, s.camera, s.options);
    const std::vector<float> still = readFloats(r.prepassTarget.framebuffer, 0, 17, 16, 1, 1, GL_RGBA, 4);
    EXPECT_NEAR(still[3], 1.0f, 0.01f);
    const std::vector<float> rest = readFloats(r.prepassTarget.framebuffer, 1, 17, 16, 1, 1, GL_RG, 2);
    EXPECT_NEAR(rest[0], 0.0f, 1e-3f);
}

TEST_F(RendererPassesGLTest, APointBehindTheCameraLastFrameMovesOffScreen) {
    Renderer& r = *renderer_;
    r.resize(32, 32);
    PrepassScene s;
    s.camera.orthographic = false;
    s.camera.position = glm::vec3(0.0f);
    s.transform().position = glm::vec3(0.0f, 0.0f, 6.0f); // behind the camera (it looks down -z)
    r.render(s.scene, s.camera, s.options);
    r.render(s.scene, s.camera, s.options);
    s.transform().position.z = -6.0f;
    r.render(s.scene, s.camera, s.options);
    ASSERT_TRUE(r.motionVectorsThisFrame);
    const std::vector<float> velocity = readFloats(r.prepassTarget.framebuffer, 1, 16, 16, 1, 1, GL_RG, 2);
    EXPECT_EQ(velocity[0], 4.0f);
    EXPECT_EQ(velocity[1], 4.0f);
}

TEST_F(RendererPassesGLTest, WithoutMotionVectorsOnlyTheNormalsAreDrawn) {
    Renderer& r = *renderer_;
    r.resize(32, 32);
    PrepassScene s;
    r.render(s.scene, s.camera, s.options);
    r.render(s.scene, s.camera, s.options);
    ASSERT_TRUE(r.motionVectorsThisFrame);
    const uint32_t written = r.prepassTarget.colorTextures[1];
    const uint32_t previous = r.previousVelocity;
    r.render(s.scene, s.camera, s.options);
    EXPECT_EQ(r.prepassTarget.colorTextures[1], previous) << "with motion vectors the two textures swap";
    EXPECT_EQ(r.previousVelocity, written);

    // Off: a marker in the velocity texture survives, nothing swaps.
    GraphicsSettings off = passSettings();
    off.motionVectors = false;
    r.applySettings(off);
    const GLfloat marker[4] = {-3.0f, 5.0f, 0.0f, 0.0f};
    glBindFramebuffer(GL_FRAMEBUFFER, r.prepassTarget.framebuffer);
    const GLenum both[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, both);
    glClearBufferfv(GL_COLOR, 1, marker);
    const uint32_t before = r.prepassTarget.colorTextures[1];
    r.render(s.scene, s.camera, s.options);
    EXPECT_FALSE(r.motionVectorsThisFrame);
    EXPECT_EQ(r.prepassTarget.colorTextures[1], before);
    glBindFramebuffer(GL_FRAMEBUFFER, r.prepassTarget.framebuffer);
    GLint second = -1;
    glGetIntegerv(GL_DRAW_BUFFER1, &second);
    EXPECT_EQ(second, GL_NONE);
    const std::vector<float> kept = readFloats(r.prepassTarget.framebuffer, 1, 16, 16, 1, 1, GL_RG, 2);
    EXPECT_EQ(kept[0], -3.0f);
    EXPECT_EQ(kept[1], 5.0f);
    // The normals are still drawn.
    const std::vector<float> normal = readFloats(r.prepassTarget.framebuffer, 0, 16, 16, 1, 1, GL_RGBA, 4);
    EXPECT_GT(normal[3], 0.5f);
}

TEST_F(RendererPassesGLTest, TransparentMaterialsWriteNoPrepassDepth) {
    Renderer& r = *renderer_;
    r.resize(32, 32);
    PrepassScene s;
    s.scene.registry.get<StaticMeshComponent>(s.box).material.translucent = true;
    r.render(s.scene, s.camera, s.options);
    const std::vector<float> normal = readFloats(r.prepassTarget.framebuffer, 0, 16, 16, 1, 1, GL_RGBA, 4);
    EXPECT_EQ(normal[3], 0.0f);
}

// --- tonemap, FXAA and the outline -----------------------------------------------------------------------------

/// Uploads an RGBA16F picture of `width` x `height` colours (bottom row first).
uint32_t makeHdrPicture(int width, int height, const std::vector<glm::vec3>& colours) {
    std::vector<uint16_t> halves;
    for (const glm::vec3& c : colours) {
        for (float v : {c.r, c.g, c.b, 1.0f}) {
            halves.push_back(glm::packHalf1x16(v));
        }
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, width, height, 0, GL_RGBA, GL_HALF_FLOAT, halves.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

TEST_F(RendererPassesGLTest, TonemappersMatchTheirCpuEvaluation) {
    Renderer& r = *renderer_;
    r.resize(16, 16);
    r.ensureTargets();
    ASSERT_EQ(r.postWidth, 16);
    r.selectionDrawn = false;
    r.lightShaftsDrawn = false;
    r.frameJittered = false;
    // A ramp of HDR colours: greys, saturated primaries and mixed hues over four decades.
    std::vector<glm::vec3> colours;
    const glm::vec3 hues[8] = {{1, 1, 1},       {1, 0.1f, 0.05f},   {0.1f, 1, 0.2f},    {0.05f, 0.2f, 1},
                               {1, 0.8f, 0.1f}, {0.6f, 0.1f, 0.9f}, {0.2f, 0.9f, 0.9f}, {0.9f, 0.5f, 0.4f}};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const float level = 0.002f * std::pow(2.0f, static_cast<float>(x));
            glm::vec3 c = hues[y % 8] * level * (y < 8 ? 1.0f : 0.37f);
            for (int i = 0; i < 3; ++i) {
                c[i] = glm::unpackHalf1x16(glm::packHalf1x16(c[i]));
            }
            colours.push_back(c);
        }
    }
    const uint32_t picture = makeHdrPicture(16, 16, colours);
    struct Case {
        const char* what;
        int tonemapper;
        float exposure;
        std::function<void(PostProcessComponent&)> grade;
    };
    const std::vector<Case> cases = {
        {"filmic defaults", 0, 1.0f, [](PostProcessComponent&) {}},
        {"filmic graded", 0, 1.7f,
         [](PostProcessComponent& pp) {
             pp.saturation = 1.3f;
             pp.contrast = 1.15f;
             pp.gamma = 1.2f;
             pp.gain = 0.9f;
             pp.shadowsGain = {1.2f, 1.0f, 0.9f};
             pp.highlightsGain = {0.9f, 1.0f, 1.1f};
             pp.sceneColorTint = {1.0f, 0.95f, 0.9f};
             pp.temperature = 5000.0f;
             pp.filmToe = 0.3f;
             pp.filmShoulder = 0.5f;
             pp.blueCorrection = 0.2f;
         }},
        {"ACES defaults", 1, 1.0f, [](PostProcessComponent&) {}},
        {"ACES graded", 1, 0.6f,
         [](PostProcessComponent& pp) {
             pp.saturation = 0.8f;
             pp.contrast = 1.2f;
             pp.gamma = 1.1f;
             pp.shadowsGain = {1.3f, 1.3f, 1.0f};
             pp.highlightsGain = {0.8f, 0.9f, 1.0f};
             pp.temperature = 8000.0f;
             pp.tint = 0.5f;
         }},
    };
    ViewOptions options;
    for (const Case& c : cases) {
        PostProcessComponent pp = plainPost(c.tonemapper);
        pp.exposure = c.exposure;
        c.grade(pp);
        r.tonemapComposite(pp, options, picture);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, r.pictureTarget.framebuffer);
        const TestSupport::Image image = TestSupport::readPixels(0, 0, 16, 16);
        TonemapReference::Grading g;
        g.whiteBalance = Renderer::whiteBalance(pp.temperature, pp.tint);
        g.saturation = pp.saturation;
        g.contrast = pp.contrast;
        g.gain = pp.gain;
        g.gamma = pp.gamma;
        g.shadowsGain = pp.shadowsGain;
        g.highlightsGain = pp.highlightsGain;
        g.sceneTint = pp.sceneColorTint;
        g.slope = pp.filmSlope;
        g.toe = pp.filmToe;
        g.shoulder = pp.filmShoulder;
        g.whiteClip = pp.filmWhiteClip;
        g.blueCorrection = pp.blueCorrection;
        g.expandGamut = pp.expandGamut;
        int worst = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const glm::vec3 in = colours[static_cast<size_t>(y * 16 + x)];
                const glm::vec3 expected = c.tonemapper == 0 ? TonemapReference::filmic(in, c.exposure, g)
                                                             : TonemapReference::aces(in, c.exposure, g);
                const uint8_t* got = image.at(x, 15 - y);
                for (int ch = 0; ch < 3; ++ch) {
                    const int want = static_cast<int>(std::lround(std::clamp(expected[ch], 0.0f, 1.0f) * 255.0f));
                    worst = std::max(worst, std::abs(want - static_cast<int>(got[ch])));
                }
            }
        }
        EXPECT_LE(worst, 2) << c.what;
    }

    // Non-lit modes only clamp and gamma-encode: no exposure or grading.
    PostProcessComponent pp = plainPost(1);
    pp.exposure = 4.0f;
    pp.saturation = 0.0f;
    ViewOptions normals;
    normals.viewMode = DebugViewNormals;
    r.tonemapComposite(pp, normals, picture);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.pictureTarget.framebuffer);
    const TestSupport::Image image = TestSupport::readPixels(0, 0, 16, 16);
    for (int x : {3, 8, 15}) {
        const glm::vec3 in = colours[static_cast<size_t>(1 * 16 + x)];
        for (int ch = 0; ch < 3; ++ch) {
            const int want =
                static_cast<int>(std::lround(std::pow(std::clamp(in[ch], 0.0f, 1.0f), 1.0f / 2.2f) * 255.0f));
            EXPECT_NEAR(image.at(x, 14)[ch], want, 1) << "x " << x << " channel " << ch;
        }
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteTextures(1, &picture);
}

TEST_F(RendererPassesGLTest, FxaaSoftensADiagonalEdgeAndLeavesFlatFieldsAlone) {
    Renderer& r = *renderer_;
    r.resize(32, 32);
    r.ensureTargets();
    std::vector<uint8_t> pixels(32 * 32 * 4);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const uint8_t v = x < 16 ? (x > y ? 255 : 0) : 90; // a hard diagonal on the left, flat grey right
            uint8_t* p = &pixels[static_cast<size_t>((y * 32 + x) * 4)];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
    glBindTexture(GL_TEXTURE_2D, r.pictureTarget.colorTextures[0]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    r.fxaaPass();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.fxaaTarget.framebuffer);
    const TestSupport::Image out = TestSupport::readPixels(0, 0, 32, 32);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    int softened = 0;
    for (int y = 2; y < 14; ++y) {
        for (int x = 2; x < 14; ++x) {
            const int v = out.at(x, 31 - y)[0];
            softened += (v > 20 && v < 235) ? 1 : 0;
            if (std::abs(x - y) > 2) {
                EXPECT_EQ(v, x > y ? 255 : 0) << "away from the edge at " << x << ", " << y;
            }
        }
    }
    EXPECT_GE(softened, 8);
    for (int y = 0; y < 32; ++y) {
        for (int x = 18; x < 32; ++x) {
            ASSERT_EQ(out.at(x, y)[1], 90) << x << ", " << y;
        }
    }
}

TEST_F(RendererPassesGLTest, SelectionOutlineRingsTheSelectedMesh) {
    Renderer& r = *renderer_;
    r.resize(32, 32);
    PrepassScene s;
    s.options.selection = {static_cast<uint32_t>(entt::to_integral(s.box))};
    r.render(s.scene, s.camera, s.options);
    EXPECT_TRUE(r.selectionDrawn);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.presentedFramebuffer);
    const TestSupport::Image image = TestSupport::readPixels(0, 0, 32, 32);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    const auto isOutline = [&image](int x, int y) {
        const uint8_t* p = image.at(x, y);
        return p[0] == 255 && std::abs(p[1] - 158) <= 1 && std::abs(p[2] - 31) <= 1;
    };
    // The 1 m cube spans pixels 14 to 17 of the 8 m wide view; the ring reaches two pixels beyond.
    EXPECT_TRUE(isOutline(12, 16));
    EXPECT_TRUE(isOutline(19, 16));
    EXPECT_TRUE(isOutline(16, 12));
    EXPECT_TRUE(isOutline(13, 18));
    EXPECT_FALSE(isOutline(16, 16)) << "not inside the mesh";
    EXPECT_FALSE(isOutline(11, 16)) << "not three pixels away";
    EXPECT_FALSE(isOutline(2, 2));

    s.options.gameView = true;
    r.render(s.scene, s.camera, s.options);
    EXPECT_FALSE(r.selectionDrawn);
}

// --- the lit picture -------------------------------------------------------------------------------------------

/// A lit scene of its own: a ground slab, a glossy sphere and a matte cube under the sun and a clear sky,
/// seen in perspective, with shadows, GI, fog, bloom and the editor grid off.
class LitScene {
public:
    LitScene() {
        addMesh("Ground", "Cube", {0.0f, -0.5f, 0.0f}, {30.0f, 1.0f, 30.0f}, {0.55f, 0.5f, 0.45f}, 0.9f, 0.0f);
        sphere = addMesh("Ball", "Sphere", {-0.9f, 0.6f, 0.0f}, glm::vec3(1.2f), {0.8f, 0.15f, 0.1f}, 0.35f, 0.0f);
        addMesh("Block", "Cube", {1.0f, 0.5f, -0.4f}, glm::vec3(1.0f), {0.2f, 0.6f, 0.3f}, 0.6f, 0.0f);
        camera.position = glm::vec3(0.0f, 3.2f, -4.2f);
        camera.yaw = 180.0f; // facing the sun's side
        camera.pitch = -35.0f;
        options.showGrid = false;
        options.gameView = true;
        // The default sun (34 degrees up, azimuth 125): the sky capture that other scenes of this program leave
        // behind is then the same as a fresh one.
        // Nothing that moves with the renderer's clock: no clouds, no fog.
        scene.sky().clouds = false;
        scene.sky().windSpeed = 0.0f;
        scene.fog().density = 0.0f;
        scene.fog().volumetric = false;
        PostProcessComponent& pp = scene.postProcess();
        pp = plainPost(0);
        pp.taa = false;
        pp.motionBlur = 0.0f;
    }

    entt::entity addMesh(const char* name, const char* shape, glm::vec3 position, glm::vec3 scale, glm::vec3 colour,
                         float roughness, float metallic) {
        const entt::entity e = scene.createEntity(name);
        StaticMeshComponent& mesh = scene.registry.emplace<StaticMeshComponent>(e);
        mesh.mesh = shape;
        mesh.material.baseColor = glm::vec4(colour, 1.0f);
        mesh.material.roughness = roughness;
        mesh.material.metallic = metallic;
        TransformComponent& t = scene.registry.get<TransformComponent>(e);
        t.position = position;
        t.scale = scale;
        return e;
    }

    Scene scene;
    entt::entity sphere;
    Camera camera;
    ViewOptions options;
};

GraphicsSettings litSceneSettings() {
    GraphicsSettings s = passSettings();
    s.shadowQuality = 0;
    s.giMethod = 0;
    s.bloom = false;
    return s;
}

/// The picture below the horizon (the lower 40 of 48 rows): the sky itself is left to the sky's own tests.
TestSupport::Image renderLitScene(Renderer& r, LitScene& s) {
    r.applySettings(litSceneSettings());
    r.resize(64, 48);
    r.render(s.scene, s.camera, s.options);
    r.render(s.scene, s.camera, s.options);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.presentedFramebuffer);
    TestSupport::Image image = TestSupport::readPixels(0, 0, 64, 40);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return image;
}

// The tolerance covers rounding on other builds of the software driver; a change of the sun's direction by a few
// degrees or of one material's roughness moves many pixels by far more.
constexpr int kLitReferenceTolerance = 3;

TEST_F(RendererPassesGLTest, LitSceneMatchesItsReferencePicture) {
    LitScene s;
    const TestSupport::Image image = renderLitScene(*renderer_, s);
    EXPECT_TRUE(TestSupport::matchesReference(image, "render/renderer", "lit_scene.png", kLitReferenceTolerance));

    // The same comparison fails for a slightly different sun or a smoother sphere.
    LitScene turned;
    turned.scene.sun().azimuth += 10.0f;
    if (!std::getenv("KELMOR_UPDATE_REFERENCES")) {
        EXPECT_FALSE(TestSupport::matchesReference(renderLitScene(*renderer_, turned), "render/renderer",
                                                   "lit_scene.png", kLitReferenceTolerance));
        LitScene smoother;
        smoother.scene.registry.get<StaticMeshComponent>(smoother.sphere).material.roughness = 0.25f;
        EXPECT_FALSE(TestSupport::matchesReference(renderLitScene(*renderer_, smoother), "render/renderer",
                                                   "lit_scene.png", kLitReferenceTolerance));
    }
    renderer_->applySettings(passSettings());
}

/// A 4 x 4 RGBA texture whose alpha is a checkerboard of 0 and 255.
uint32_t checkerAlphaTexture() {
    std::vector<uint8_t> texels(4 * 4 * 4, 255);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            texels[static_cast<size_t>((y * 4 + x) * 4 + 3)] = ((x + y) % 2 == 0) ? 255 : 0;
        }
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

TEST_F(RendererPassesGLTest, NoCoveredPixelUnlit) {
    Renderer& r = *renderer_;
    r.resize(48, 48);
    PrepassScene s; // the plain cube in the middle
    s.camera.orthographic = false;
    s.camera.position = glm::vec3(0.3f, 0.4f, 5.0f); // off-axis, so depth varies across every face
    s.transform().rotation = glm::vec3(20.0f, 35.0f, 10.0f);
    const std::shared_ptr<Mesh> skinned = TestSupport::skinnedCube();
    const uint32_t checker = checkerAlphaTexture();
    Material masked;
    masked.albedoMap = checker;
    masked.masked = true;
    masked.alphaCutoff = 0.5f;
    const glm::mat4 bent =
        glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 1.1f, 0.0f)), 0.7f, glm::vec3(1.0f, 0.0f, 0.0f));
    r.externalDrawProviders.push_back([&](Scene&, bool, std::vector<Renderer::ExternalDraw>& draws) {
        Renderer::ExternalDraw& body = draws.emplace_back();
        body.mesh = skinned;
        body.world = glm::translate(glm::mat4(1.0f), glm::vec3(-1.4f, -0.6f, 0.0f));
        body.previousWorld = body.world;
        body.skinPalette = {bent}; // lifts and tips it: drawn where its rest pose is not
        body.centre = glm::vec3(-1.4f, 0.5f, 0.0f);
        body.radius = 2.0f;
        Renderer::ExternalDraw& fence = draws.emplace_back();
        fence.mesh = cube_;
        fence.material = &masked;
        fence.world = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(1.5f, -0.3f, 0.5f)), 0.4f,
                                  glm::vec3(0.0f, 1.0f, 0.0f)) *
                      glm::scale(glm::mat4(1.0f), glm::vec3(1.3f));
        fence.previousWorld = fence.world;
        fence.centre = glm::vec3(1.5f, -0.3f, 0.5f);
        fence.radius = 1.5f;
    });
    r.render(s.scene, s.camera, s.options);
    r.render(s.scene, s.camera, s.options);
    r.externalDrawProviders.clear();

    const std::vector<float> normals = readFloats(r.prepassTarget.framebuffer, 0, 0, 0, 48, 48, GL_RGBA, 4);
    const std::vector<float> irradiance = readFloats(r.lightingTarget.framebuffer, 3, 0, 0, 48, 48, GL_RGBA, 4);
    int covered = 0, leftColumns = 0, rightColumns = 0, holes = 0, mismatched = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            const size_t i = static_cast<size_t>((y * 48 + x) * 4 + 3);
            const bool prepass = normals[i] > 0.0f;
            const bool lit = irradiance[i] == 1.0f;
            if (prepass != lit && mismatched++ < 5) {
                ADD_FAILURE() << "pixel " << x << ", " << y << ": prepass " << normals[i] << ", lit alpha "
                              << irradiance[i];
            }
            covered += prepass ? 1 : 0;
            leftColumns += (prepass && x < 14) ? 1 : 0;
            rightColumns += (prepass && x > 34) ? 1 : 0;
            holes += (!prepass && x > 34 && y > 14 && y < 30) ? 1 : 0;
        }
    }
    EXPECT_EQ(mismatched, 0);
    // Every mesh was drawn: the skinned body on the left, the masked cube with its holes on the right.
    EXPECT_GT(leftColumns, 20);
    EXPECT_GT(rightColumns, 20);
    EXPECT_GT(holes, 4);
    EXPECT_GT(covered, 200);
    GLuint texture = checker;
    glDeleteTextures(1, &texture);
}

} // namespace
