// Graph pass programs built from the renderer's own templates and handed over
// by the renderer, drawn on the software driver and read back: the values an
// Unlit graph computes, masks and offsets alike in every pass, the prepass
// velocity, and ten textures on their units.

#include "RuntimeFixture.h"

#include "assets/material/MaterialSystem.h"
#include "assets/mesh/Mesh.h"
#include "render/renderer/Renderer.h"

#include <glad/gl.h>

#include <string>
#include <vector>

namespace {

using namespace RuntimeTest;

/// The pixel (x, y) of an RGBA float read-back.
glm::vec4 pixel(const std::vector<float>& rgba, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

/// Which pixels a draw covered (depth below the cleared 1).
std::vector<bool> coverage(const std::vector<float>& depth) {
    std::vector<bool> covered(depth.size());
    for (size_t i = 0; i < depth.size(); ++i) {
        covered[i] = depth[i] < 1.0f;
    }
    return covered;
}

int count(const std::vector<bool>& mask) {
    int n = 0;
    for (bool b : mask) {
        n += b;
    }
    return n;
}

Material resolved(const std::string& graph) {
    Material material;
    material.graph = graph;
    MaterialSystem::resolve(material);
    EXPECT_TRUE(material.runtime && material.runtime->shaders)
        << graph << ": "
        << (material.runtime && !material.runtime->messages.empty() ? material.runtime->messages[0].message : "");
    return material;
}

/// Mask = U: the quad's left half (U below the cutoff 0.5) is a hole.
void storeMaskedGraph() {
    storeGraph("passes/masked.kmat",
               R"({"id": 2, "type": "TexCoord"}, {"id": 3, "type": "ComponentMask", "props": {"r": true}},
                  {"id": 4, "type": "Constant3Vector", "props": {"value": [1, 1, 1]}})",
               R"([2, "UV", 3, "Input"], [3, "Result", 1, "Opacity Mask"], [4, "Value", 1, "Emissive"])",
               R"("blend": "Masked", "cutoff": 0.5, "shading": "Unlit", )");
}

TEST(MaterialPassSources, DefinesAndSplicing) {
    struct Case {
        const char* what;
        bool masked;
        float cutoff;
        bool offset;
        bool normal;
        MaterialGraph::ShadingModel shading;
        const char* defines;
    };
    using S = MaterialGraph::ShadingModel;
    const Case cases[] = {
        {"plain", false, 0.5f, false, false, S::DefaultLit, "#define MATERIAL_GRAPH 1\n"},
        {"default cutoff", true, 0.333f, false, false, S::DefaultLit,
         "#define MATERIAL_GRAPH 1\n#define MATERIAL_MASKED 1\n#define KG_CUTOFF 0.333000\n"},
        {"cutoff above 1", true, 1.7f, false, false, S::DefaultLit,
         "#define MATERIAL_GRAPH 1\n#define MATERIAL_MASKED 1\n#define KG_CUTOFF 1.000000\n"},
        {"cutoff below 0", true, -0.5f, false, false, S::DefaultLit,
         "#define MATERIAL_GRAPH 1\n#define MATERIAL_MASKED 1\n#define KG_CUTOFF 0.000000\n"},
        {"everything", true, 0.25f, true, true, S::Unlit,
         "#define MATERIAL_GRAPH 1\n#define MATERIAL_GRAPH_WPO 1\n#define MATERIAL_MASKED 1\n"
         "#define KG_CUTOFF 0.250000\n#define MATERIAL_NORMAL 1\n#define MATERIAL_UNLIT 1\n"},
    };
    for (const Case& c : cases) {
        MaterialSystem::ShaderSet set;
        set.compiled.masked = c.masked;
        set.compiled.cutoff = c.cutoff;
        set.compiled.hasWorldPositionOffset = c.offset;
        set.compiled.hasNormal = c.normal;
        set.compiled.shading = c.shading;
        EXPECT_EQ(MaterialSystem::materialDefines(set), c.defines) << c.what;
    }

    EXPECT_EQ(MaterialSystem::splice("a\n//@M@ the note\nb\n", "//@M@", "code();"), "a\ncode();\n// the note\nb\n");
    EXPECT_EQ(MaterialSystem::splice("no marker\n", "//@M@", "code();"), "no marker\n");

    renderer(); // the templates
    MaterialSystem::ShaderSet set;
    set.compiled.vertexCode = "vec3 materialWPO() { return vec3(0.0); }\n";
    const std::string still = MaterialSystem::vertexSource(set);
    EXPECT_EQ(still.rfind("#version 410 core\n#define MATERIAL_GRAPH 1\n", 0), 0u);
    EXPECT_NE(still.find("uniform vec4 uKGViewZ;\n\nflat out vec3 vKGObjPos;\n"), std::string::npos);
    EXPECT_EQ(still.find("materialWPO() {"), std::string::npos) << "no offset code without an offset";
    EXPECT_NE(still.find("vKGObjPos = "), std::string::npos);
    set.compiled.hasWorldPositionOffset = true;
    EXPECT_NE(MaterialSystem::vertexSource(set).find("materialWPO() {"), std::string::npos);
    const std::string shadow = MaterialSystem::fragmentSource(set, 2);
    EXPECT_NE(shadow.find("#define KG_PASS 2\n\nin vec3 vWorldPos;\n"), std::string::npos);
    EXPECT_NE(shadow.find("#define KG_SCENEDEPTH KG_PIXELDEPTH\n"), std::string::npos);
    EXPECT_NE(MaterialSystem::fragmentSource(set, 0).find("#define KG_SCENEDEPTH kgSceneDepth()\n"), std::string::npos);
}

TEST(MaterialPasses, UnlitGraphsDrawTheValuesTheyCompute) {
    // Emissive = Lerp(A, B, 0.25), unlit, so the picture is the computed colour.
    storeGraph("passes/lerp.kmat",
               R"({"id": 2, "type": "VectorParameter", "props": {"name": "A", "value": [0.2, 0.4, 0.6, 1]}},
                  {"id": 3, "type": "VectorParameter", "props": {"name": "B", "value": [1, 0, 0.2, 1]}},
                  {"id": 4, "type": "Constant", "props": {"value": 0.25}}, {"id": 5, "type": "Lerp"})",
               R"([2, "RGB", 5, "A"], [3, "RGB", 5, "B"], [4, "Value", 5, "Alpha"], [5, "Result", 1, "Emissive"])",
               R"("shading": "Unlit", )");
    storeInstance("passes/lerp-b.kmatinst", "passes/lerp.kmat", {{"B", {0.6f, 0.8f, 1.0f, 1.0f}}});
    struct Case {
        const char* graph;
        glm::vec3 expected;
    };
    const Case cases[] = {{"passes/lerp.kmat", {0.4f, 0.3f, 0.5f}}, {"passes/lerp-b.kmatinst", {0.3f, 0.5f, 0.7f}}};
    for (const Case& c : cases) {
        const Material material = resolved(c.graph);
        clearTarget();
        ASSERT_TRUE(drawQuad(renderer().lit, material)) << material.runtime->shaders->failure;
        const glm::vec4 got = pixel(readColor(0), kSize / 2, kSize / 2);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(got[i], c.expected[i], 1e-3f) << c.graph << " channel " << i;
        }
    }
    // Both share one set: the instance only changes a value.
    EXPECT_EQ(resolved("passes/lerp.kmat").runtime->shaders, resolved("passes/lerp-b.kmatinst").runtime->shaders);
}

TEST(MaterialPasses, MasksCutTheSameHolesInEveryPass) {
    storeMaskedGraph();
    const Material material = resolved("passes/masked.kmat");
    Renderer& r = renderer();
    std::vector<bool> prepass;
    for (Shader* pass : {&r.prepassVelocity, &r.shadowDepth, &r.localLightShadow, &r.selectionMask, &r.lit}) {
        clearTarget();
        ASSERT_TRUE(drawQuad(*pass, material)) << material.runtime->shaders->failure;
        const std::vector<bool> covered = coverage(readDepth());
        if (pass == &r.prepassVelocity) {
            prepass = covered;
            // The quad spans pixels 8 to 23; its left half is cut away.
            EXPECT_EQ(count(covered), 8 * 16);
            EXPECT_FALSE(covered[static_cast<size_t>(16 * kSize + 10)]);
            EXPECT_TRUE(covered[static_cast<size_t>(16 * kSize + 20)]);
        } else {
            EXPECT_EQ(covered, prepass) << "the same holes as the prepass";
        }
    }
}

TEST(MaterialPasses, OffsetsMoveTheMeshAlikeInEveryPass) {
    // The offset moves the quad right by half the picture (clip space = world space here).
    storeGraph("passes/offset.kmat",
               R"({"id": 2, "type": "Constant3Vector", "props": {"value": [0.5, 0, 0]}},
                  {"id": 3, "type": "Constant3Vector", "props": {"value": [1, 1, 1]}})",
               R"([2, "Value", 1, "World Position Offset"], [3, "Value", 1, "Emissive"])", R"("shading": "Unlit", )");
    const Material material = resolved("passes/offset.kmat");
    Renderer& r = renderer();
    clearTarget();
    ASSERT_TRUE(drawQuad(r.shadowDepth, material));
    const std::vector<bool> shadow = coverage(readDepth());
    EXPECT_EQ(count(shadow), 16 * 16);
    EXPECT_TRUE(shadow[static_cast<size_t>(16 * kSize + 24)]) << "moved right";
    EXPECT_FALSE(shadow[static_cast<size_t>(16 * kSize + 10)]);

    // The lit pass against the prepass's depth with LEQUAL, as the frame draws it: no covered pixel unlit.
    clearTarget();
    ASSERT_TRUE(drawQuad(r.prepassProgram, material));
    const std::vector<bool> prepass = coverage(readDepth());
    EXPECT_EQ(prepass, shadow);
    const float zero[4] = {0, 0, 0, 0};
    glClearBufferfv(GL_COLOR, 0, zero);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    ASSERT_TRUE(drawQuad(r.lit, material));
    glDepthMask(GL_TRUE);
    const std::vector<float> lit = readColor(0);
    int unlit = 0;
    for (size_t i = 0; i < prepass.size(); ++i) {
        unlit += prepass[i] != (lit[i * 4] > 0.5f);
    }
    EXPECT_EQ(unlit, 0);
}

TEST(MaterialPasses, ThePrepassMarksMotionAsUnknownAndDynamicObjects) {
    storeMaskedGraph();
    const Material material = resolved("passes/masked.kmat");
    Renderer& r = renderer();
    struct Case {
        bool dynamic;
        bool moving;
        float alpha;
    };
    const Case cases[] = {{false, false, 1.0f}, {true, false, 0.75f}, {false, true, 0.75f}};
    for (const Case& c : cases) {
        frame().dynamic = c.dynamic;
        frame().moving = c.moving;
        clearTarget();
        ASSERT_TRUE(drawQuad(r.prepassVelocity, material));
        const std::vector<float> normals = readColor(0);
        const std::vector<float> velocity = readColor(1);
        const glm::vec4 n = pixel(normals, 20, 16);
        EXPECT_NEAR(n.z, 1.0f, 1e-3f) << "facing the camera";
        EXPECT_EQ(n.w, c.alpha) << c.dynamic << c.moving;
        EXPECT_EQ(pixel(velocity, 20, 16).x, 9999.0f) << "no motion data";
        EXPECT_EQ(pixel(velocity, 20, 16).y, 9999.0f);
        EXPECT_EQ(pixel(velocity, 10, 16).x, 0.0f) << "the hole writes nothing";
    }
    frame() = Frame{};
}

TEST(MaterialPasses, TenTexturesLinkAndBindTheirUnits) {
    // Ten pictures summed into the emissive: red from four, green from three, blue from three.
    std::string nodes;
    std::string links;
    for (int n = 0; n < 10; ++n) {
        const uint8_t r = n < 4 ? 255 : 0, g = n >= 4 && n < 7 ? 255 : 0, b = n >= 7 ? 255 : 0;
        const std::string path = writeTexel("ten-" + std::to_string(n) + ".png", r, g, b);
        const int sample = 10 + n;
        nodes += R"({"id": )" + std::to_string(sample) + R"(, "type": "TextureSample", "props": {"texture": ")" + path +
                 R"("}}, )";
        if (n > 0) {
            const int add = 30 + n;
            nodes += R"({"id": )" + std::to_string(add) + R"(, "type": "Add"}, )";
            const int previous = n == 1 ? 10 : 30 + n - 1;
            links += "[" + std::to_string(previous) + (n == 1 ? R"(, "RGB", )" : R"(, "Result", )") +
                     std::to_string(add) + R"(, "A"], [)" + std::to_string(sample) + R"(, "RGB", )" +
                     std::to_string(add) + R"(, "B"], )";
        }
    }
    nodes.resize(nodes.size() - 2);
    links += R"([39, "Result", 1, "Emissive"])";
    storeGraph("passes/ten.kmat", nodes, links, R"("shading": "Unlit", )");
    const Material material = resolved("passes/ten.kmat");
    ASSERT_EQ(material.runtime->textures.size(), 10u);

    clearTarget();
    ASSERT_TRUE(drawQuad(renderer().lit, material)) << material.runtime->shaders->failure;
    const Shader* program = material.runtime->shaders->program(0);
    const std::vector<float> picture = readColor(0);
    for (size_t n = 0; n < MaterialSystem::kGraphTextureUnits.size(); ++n) {
        const int unit = MaterialSystem::kGraphTextureUnits[n];
        GLint sampler = -1;
        const std::string name = "uKGTex" + std::to_string(n);
        glGetUniformiv(program->program, glGetUniformLocation(program->program, name.c_str()), &sampler);
        EXPECT_EQ(sampler, unit) << name;
        GLint bound = 0;
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<uint32_t>(bound), material.runtime->textures[n]) << "unit " << unit;
    }
    glActiveTexture(GL_TEXTURE0);
    glValidateProgram(program->program);
    GLint valid = 0;
    glGetProgramiv(program->program, GL_VALIDATE_STATUS, &valid);
    char log[4096] = {};
    glGetProgramInfoLog(program->program, sizeof log, nullptr, log);
    EXPECT_EQ(valid, GL_TRUE) << "no unit holds two sampler types: " << log;
    const glm::vec4 got = pixel(picture, kSize / 2, kSize / 2);
    EXPECT_NEAR(got.r, 4.0f, 1e-3f);
    EXPECT_NEAR(got.g, 3.0f, 1e-3f);
    EXPECT_NEAR(got.b, 3.0f, 1e-3f);
}

} // namespace

namespace {

TEST(MaterialPasses, TheRendererMarksMovingGraphMeshesInThePrepass) {
    // An offset (even a zero one) makes the graph replace the depth programs.
    storeGraph("passes/still.kmat",
               R"({"id": 2, "type": "Constant3Vector", "props": {"value": [0, 0, 0]}},
                  {"id": 3, "type": "Constant3Vector", "props": {"value": [1, 1, 1]}})",
               R"([2, "Value", 1, "World Position Offset"], [3, "Value", 1, "Emissive"])", R"("shading": "Unlit", )");
    const Material material = resolved("passes/still.kmat");
    const std::shared_ptr<Mesh> cube = Mesh::cube();
    DrawItem item;
    item.mesh = cube.get();
    item.material = &material;
    item.model = glm::mat4(0.5f);
    item.model[3][3] = 1.0f;
    for (const bool moved : {false, true, false}) {
        item.moved = moved;
        clearTarget();
        renderer().drawMaterialGraphModel(renderer().prepassVelocity, item, 1);
        const glm::vec4 centre = pixel(readColor(0), kSize / 2, kSize / 2);
        EXPECT_EQ(centre.w, moved ? 0.75f : 1.0f) << "moved " << moved;
        EXPECT_EQ(pixel(readColor(1), kSize / 2, kSize / 2).x, 9999.0f);
    }
}

} // namespace
