// Graph material values on the software driver: the layering of defaults,
// instances and script values; script changes on one of two materials that
// share a runtime; collection values shared by every material, changed by a
// script and restored at the start of play; texture fallbacks; and what
// `setUniforms` leaves in a program, read back with glGetUniform*.

#include "assets/material/MaterialSystem.h"

#include "../texture/TextureGLTestSupport.h"
#include "assets/material/Material.h"
#include "assets/material/MaterialGraphCache.h"
#include "assets/material/Materials.h"
#include "assets/material/graph/GraphFile.h"
#include "assets/texture/TextureFileLoad.h"

#include <glad/gl.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace {

using MaterialGraph::SamplerKind;

// A graph with a scalar "Rough" (0.2), a scalar "Metal" (0.1), a vector
// "Tint" (1, 0, 0, 1), a normal-map texture parameter "Bumps" and the
// collection value `collection`/"Wind".
MaterialGraph::Graph parameterGraph(const std::string& collection) {
    const std::string text = R"({"kelmorMaterial": 1, "nodes": [{"id": 1, "type": "Material"},
        {"id": 2, "type": "ScalarParameter", "props": {"name": "Rough", "value": 0.2}},
        {"id": 3, "type": "VectorParameter", "props": {"name": "Tint", "value": [1, 0, 0, 1]}},
        {"id": 4, "type": "ScalarParameter", "props": {"name": "Metal", "value": 0.1}},
        {"id": 5, "type": "TextureSampleParameter", "props": {"name": "Bumps", "texture": "none.png",
            "sampler": "Normal"}},
        {"id": 6, "type": "CollectionParameter", "props": {"collection": ")" +
                             collection + R"(", "parameter": "Wind"}},
        {"id": 7, "type": "Multiply"}],
        "links": [[2, "Value", 1, "Roughness"], [3, "RGB", 7, "A"], [6, "Value", 7, "B"],
                  [7, "Result", 1, "Base Color"], [4, "Value", 1, "Metallic"], [5, "RGB", 1, "Normal"]]})";
    MaterialGraph::Graph graph;
    std::string error;
    EXPECT_TRUE(MaterialGraph::fromJson(graph, nlohmann::json::parse(text), &error)) << error;
    return graph;
}

MaterialGraph::ParameterCollection windCollection(float scalar, const MaterialGraph::Vec4* vector) {
    MaterialGraph::ParameterCollection collection;
    collection.scalars.push_back({"Wind", scalar});
    collection.scalars.push_back({"Calm", 0.5f});
    if (vector) {
        collection.vectors.push_back({"Wind", *vector});
    }
    return collection;
}

glm::vec4 valueOf(const Material& material, const std::string& name) {
    const std::optional<glm::vec4> value = MaterialSystem::parameterValue(material, name);
    EXPECT_TRUE(value.has_value()) << name;
    return value.value_or(glm::vec4(-1.0f));
}

// A program declaring every uniform `setUniforms` writes, so that all of
// them stay active.
const char* const kVertex = R"(#version 450 core
void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }
)";
const char* const kFragment = R"(#version 450 core
uniform float uKGTime;
uniform vec3 uKGCamera;
uniform vec4 uKGViewZ;
uniform vec4 uKGParam[3];
uniform vec4 uKGGlobal[2];
uniform sampler2D uKGTex0, uKGTex1, uKGTex2, uKGTex3, uKGTex4, uKGTex5, uKGTex6, uKGTex7, uKGTex8, uKGTex9;
out vec4 colour;
void main() {
    vec4 t = texture(uKGTex0, vec2(0.5)) + texture(uKGTex1, vec2(0.5)) + texture(uKGTex2, vec2(0.5)) +
             texture(uKGTex3, vec2(0.5)) + texture(uKGTex4, vec2(0.5)) + texture(uKGTex5, vec2(0.5)) +
             texture(uKGTex6, vec2(0.5)) + texture(uKGTex7, vec2(0.5)) + texture(uKGTex8, vec2(0.5)) +
             texture(uKGTex9, vec2(0.5));
    colour = t + uKGParam[0] + uKGParam[1] + uKGParam[2] + uKGGlobal[0] + uKGGlobal[1] +
             vec4(uKGCamera, uKGTime) + uKGViewZ;
}
)";

glm::vec4 uniformVec4(uint32_t program, const std::string& name) {
    glm::vec4 value(-7.0f);
    glGetUniformfv(program, glGetUniformLocation(program, name.c_str()), &value.x);
    return value;
}

class MaterialUniformTest : public TextureTest::ContentRootTest {
protected:
    void TearDown() override {
        MaterialGraph::forgetCached("");
        MaterialSystem::resetGlobals();
        Materials::clear();
        // The next test's context may hand out the same texture names: forget the fallbacks with this one.
        MaterialSystem::caches().whiteTexture = 0;
        MaterialSystem::caches().flatNormalTexture = 0;
        ContentRootTest::TearDown();
    }

    // A material on a graph stored under `path`, resolved.
    Material graphMaterial(const std::string& path, const std::string& collection) {
        MaterialGraph::storeGraph(path, parameterGraph(collection));
        Material material;
        material.graph = path;
        MaterialSystem::resolve(material);
        EXPECT_TRUE(material.runtime && material.runtime->shaders) << path;
        return material;
    }

    // Red, green, blue and alpha of the one texel of a 1 x 1 texture; -1s for any other size.
    static std::array<int, 4> texel(uint32_t texture) {
        int width = 0, height = 0;
        uint8_t rgba[4] = {0, 0, 0, 0};
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        if (width == 1 && height == 1) {
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        if (width != 1 || height != 1) {
            return {-1, -1, -1, -1};
        }
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
};

TEST_F(MaterialUniformTest, InstancesLayerFromTheGraphOutAndScriptsWinOverAll) {
    MaterialGraph::storeCollection("Env/Layers.kmatcol", windCollection(0.5f, nullptr));
    MaterialGraph::storeGraph("M/Base.kmat", parameterGraph("Env/Layers.kmatcol"));
    MaterialGraph::MaterialInstance nearGraph; // B: applied first
    nearGraph.parent = "M/Base.kmat";
    nearGraph.scalars = {{"Rough", 0.5f}, {"Tint", 0.25f}};
    nearGraph.vectors = {{"Metal", {0.3f, 0.6f, 0.9f, 1.0f}}};
    MaterialGraph::storeInstance("M/B.kmatinst", nearGraph);
    MaterialGraph::MaterialInstance own; // A: wins over B
    own.parent = "M\\B.kmatinst";
    own.scalars = {{"Rough", 0.7f}, {"Bumps", 3.0f}, {"Ghost", 1.0f}};
    own.textures = {{"Tint", "wrong-kind.png"}};
    MaterialGraph::storeInstance("M/A.kmatinst", own);

    Material material;
    material.graph = "M/A.kmatinst";
    MaterialSystem::resolve(material);
    ASSERT_TRUE(material.runtime && material.runtime->shaders);
    EXPECT_EQ(valueOf(material, "Rough"), glm::vec4(0.7f)); // A over B over the default
    EXPECT_EQ(valueOf(material, "Tint"), glm::vec4(0.25f)); // a scalar override fills a vector
    EXPECT_EQ(valueOf(material, "Metal"), glm::vec4(0.3f)); // a vector override of a scalar keeps x
    EXPECT_FALSE(MaterialSystem::parameterValue(material, "Bumps").has_value()); // a texture has no value
    EXPECT_FALSE(MaterialSystem::parameterValue(material, "Ghost").has_value());

    EXPECT_TRUE(MaterialSystem::setScalarParameter(material, "Rough", 0.9f));
    EXPECT_EQ(valueOf(material, "Rough"), glm::vec4(0.9f));
    // A new asset generation rebuilds the runtime from the files; the script's value stays on top.
    MaterialGraph::storeGraph("M/Unrelated.kmat", parameterGraph("Env/Layers.kmatcol"));
    MaterialSystem::resolve(material);
    EXPECT_EQ(valueOf(material, "Rough"), glm::vec4(0.9f));
    EXPECT_EQ(valueOf(material, "Tint"), glm::vec4(0.25f));
}

TEST_F(MaterialUniformTest, ScriptValuesChangeOnlyTheMaterialTheyAreSetOn) {
    MaterialGraph::storeCollection("Env/Shared.kmatcol", windCollection(0.5f, nullptr));
    Material first = graphMaterial("M/Shared.kmat", "Env/Shared.kmatcol");
    Material second = first; // a second mesh of the same model shares the runtime
    ASSERT_EQ(first.runtime, second.runtime);
    const uint32_t sharedBumps = first.runtime->textures.at(0);

    EXPECT_TRUE(MaterialSystem::setScalarParameter(first, "Rough", 0.9f));
    EXPECT_TRUE(MaterialSystem::setVectorParameter(first, "Tint", {0, 1, 0, 0.5f}));
    EXPECT_NE(first.runtime, second.runtime);
    EXPECT_EQ(valueOf(first, "Rough"), glm::vec4(0.9f));
    EXPECT_EQ(valueOf(second, "Rough"), glm::vec4(0.2f));
    EXPECT_EQ(valueOf(first, "Tint"), glm::vec4(0, 1, 0, 0.5f));
    EXPECT_EQ(valueOf(second, "Tint"), glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(first.runtime->shaders, second.runtime->shaders); // the programs stay shared

    const Materials::SurfaceTextures* bricks = Materials::surface(Materials::presetNames().front());
    ASSERT_NE(bricks, nullptr);
    EXPECT_TRUE(
        MaterialSystem::setTextureParameter(first, "Bumps", "surface:" + Materials::presetNames().front() + ":normal"));
    EXPECT_EQ(first.runtime->textures.at(0), bricks->normal);
    EXPECT_EQ(second.runtime->textures.at(0), sharedBumps);

    struct Refused {
        const char* name;
        int kind; // 0 scalar, 1 vector, 2 texture setter
    };
    const Refused refused[] = {{"Tint", 0},  {"Bumps", 0}, {"Ghost", 0}, {"Rough", 1},
                               {"Bumps", 1}, {"Rough", 2}, {"", 2}};
    for (const Refused& c : refused) {
        const MaterialSystem::Runtime before = *first.runtime;
        const bool set = c.kind == 0   ? MaterialSystem::setScalarParameter(first, c.name, 5.0f)
                         : c.kind == 1 ? MaterialSystem::setVectorParameter(first, c.name, glm::vec4(5.0f))
                                       : MaterialSystem::setTextureParameter(first, c.name, "x.png");
        EXPECT_FALSE(set) << c.name << " " << c.kind;
        EXPECT_EQ(first.runtime->parameterValues, before.parameterValues) << c.name;
        EXPECT_EQ(first.runtime->textures, before.textures) << c.name;
        EXPECT_EQ(first.runtime->valueOverrides, before.valueOverrides) << c.name;
    }

    Material plain; // no graph: nothing to set
    EXPECT_FALSE(MaterialSystem::setScalarParameter(plain, "Rough", 1.0f));
    EXPECT_FALSE(MaterialSystem::parameterValue(plain, "Rough").has_value());
}

TEST_F(MaterialUniformTest, CollectionValuesReachEveryMaterialUntilPlayStartsAgain) {
    const MaterialGraph::Vec4 gust{1, 2, 3, 4};
    MaterialGraph::storeCollection("Env/World.kmatcol", windCollection(0.5f, &gust));
    Material first = graphMaterial("M/First.kmat", "Env/World.kmatcol");
    // The JSON text holds one backslash.
    Material second = graphMaterial("M/Second.kmat", "Env\\\\World.kmatcol");
    ASSERT_EQ(first.runtime->globals.size(), 1u);
    ASSERT_EQ(second.runtime->globals.size(), 1u);
    EXPECT_EQ(first.runtime->globals[0], second.runtime->globals[0]); // one shared value
    EXPECT_EQ(*first.runtime->globals[0], glm::vec4(1, 2, 3, 4)); // the vector of the name wins

    const uint32_t program = TestSupport::buildTestProgram(kVertex, kFragment);
    Shader shader;
    shader.program = program;
    glUseProgram(program);
    const auto drawnWind = [&](const Material& material) {
        MaterialSystem::setUniforms(shader, *material.runtime, 0.0f, glm::vec3(0.0f), glm::vec4(0.0f));
        return uniformVec4(program, "uKGGlobal[0]");
    };

    const std::vector<const glm::vec4*> pointers = first.runtime->globals;
    EXPECT_TRUE(MaterialSystem::setCollectionScalar("Env/World.kmatcol", "Wind", 7.0f));
    EXPECT_EQ(first.runtime->globals, pointers); // nothing was rebuilt
    EXPECT_EQ(drawnWind(first), glm::vec4(7.0f));
    EXPECT_EQ(drawnWind(second), glm::vec4(7.0f));
    EXPECT_EQ(MaterialSystem::collectionValue("Env/World.kmatcol", "Wind"), glm::vec4(7.0f));

    // A new file value reaches values no script overrode; the overridden one keeps the script's.
    const MaterialGraph::Vec4 newGust{4, 3, 2, 1};
    MaterialGraph::storeCollection("Env/World.kmatcol", windCollection(0.5f, &newGust));
    EXPECT_EQ(MaterialSystem::collectionValue("Env/World.kmatcol", "Wind"), glm::vec4(7.0f));
    EXPECT_EQ(MaterialSystem::collectionValue("Env/World.kmatcol", "Calm"), glm::vec4(0.5f));

    MaterialSystem::resetGlobals();
    EXPECT_EQ(drawnWind(first), glm::vec4(4, 3, 2, 1));
    EXPECT_EQ(drawnWind(second), glm::vec4(4, 3, 2, 1));

    EXPECT_TRUE(MaterialSystem::setCollectionValue("Env/World.kmatcol", "Calm", {9, 8, 7, 6}));
    EXPECT_EQ(MaterialSystem::collectionValue("Env/World.kmatcol", "Calm"), glm::vec4(9, 8, 7, 6));
    const size_t entries = MaterialSystem::caches().globalValues.size();
    EXPECT_FALSE(MaterialSystem::setCollectionScalar("Env/World.kmatcol", "Storm", 1.0f));
    EXPECT_FALSE(MaterialSystem::setCollectionScalar("Env/Nowhere.kmatcol", "Wind", 1.0f));
    EXPECT_FALSE(MaterialSystem::collectionValue("Env/Nowhere.kmatcol", "Wind").has_value());
    EXPECT_EQ(MaterialSystem::caches().globalValues.size(), entries); // misses enter nothing
    glUseProgram(0);
    glDeleteProgram(program);
}

TEST_F(MaterialUniformTest, BareCollectionNamesAreFoundAnywhereUnderTheContentFolder) {
    std::filesystem::create_directories(dir_.path() / "A" / "Deep");
    std::filesystem::create_directories(dir_.path() / "Saved");
    const auto write = [&](const std::filesystem::path& path, float wind) {
        std::ofstream(path) << R"({"kelmorMaterialCollection": 1, "scalars": [{"name": "Wind", "value": )" << wind
                            << "}]}";
    };
    write(dir_.path() / "Saved" / "Gusts.kmatcol", 1.0f); // never listed
    write(dir_.path() / "A" / "Deep" / "Gusts.kmatcol", 2.0f);
    write(dir_.path() / "B.kmatcol", 3.0f);
    write(dir_.path() / "Gusts.kmatcol", 4.0f);
    write(dir_.path() / "Calm.kmatcol", 5.0f);
    EXPECT_EQ(MaterialSystem::collectionValue("Gusts", "Wind"), glm::vec4(2.0f)); // first in sorted order
    EXPECT_EQ(MaterialSystem::collectionValue("Calm", "Wind"), glm::vec4(5.0f));
    EXPECT_FALSE(MaterialSystem::collectionValue("Gust", "Wind").has_value());
}

TEST_F(MaterialUniformTest, TexturePathsNeverGiveZero) {
    const std::string preset = Materials::presetNames().front();
    const Materials::SurfaceTextures* surface = Materials::surface(preset);
    ASSERT_NE(surface, nullptr);
    writePicture("Tex/grey.png", 100, 100, 100);

    const uint32_t white = MaterialSystem::textureFor("", SamplerKind::Color);
    const uint32_t flat = MaterialSystem::textureFor("", SamplerKind::Normal);
    EXPECT_EQ(texel(white), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(texel(flat), (std::array<int, 4>{128, 128, 255, 255}));
    struct Case {
        std::string path;
        SamplerKind sampler;
        uint32_t expected;
    };
    const Case cases[] = {
        {"missing.png", SamplerKind::Color, white},
        {"missing.png", SamplerKind::Linear, white},
        {"missing.png", SamplerKind::Normal, flat},
        {"surface:" + preset, SamplerKind::Color, surface->albedo},
        {"surface:" + preset + ":normal", SamplerKind::Normal, surface->normal},
        {"surface:" + preset + ":orm", SamplerKind::Linear, surface->orm},
        {"surface:" + preset + ":other", SamplerKind::Color, surface->albedo},
        {"surface:NoSuchPreset", SamplerKind::Color, white},
        {"surface:NoSuchPreset:normal", SamplerKind::Normal, flat},
        {"surface:", SamplerKind::Normal, flat},
        {"Tex/grey.png", SamplerKind::Color, Textures::loadFile("Tex/grey.png", true, false, 0.5f)},
        {"Tex/grey.png", SamplerKind::Normal, Textures::loadFile("Tex/grey.png", false, false, 0.5f)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaterialSystem::textureFor(c.path, c.sampler), c.expected) << c.path;
    }
    EXPECT_NE(MaterialSystem::textureFor("Tex/grey.png", SamplerKind::Color),
              MaterialSystem::textureFor("Tex/grey.png", SamplerKind::Linear)); // sRGB and linear apart

    // Fallbacks deleted behind the runtime's back are made again.
    GLuint dead = white;
    glDeleteTextures(1, &dead);
    const uint32_t again = MaterialSystem::textureFor("missing.png", SamplerKind::Color);
    EXPECT_TRUE(glIsTexture(again));
    EXPECT_EQ(texel(again), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST_F(MaterialUniformTest, SetUniformsUploadsDeclaredSlotsAndBindsTheTenUnits) {
    const uint32_t program = TestSupport::buildTestProgram(kVertex, kFragment);
    Shader shader;
    shader.program = program;
    glUseProgram(program);

    MaterialSystem::Runtime runtime;
    const glm::vec4 globals[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    runtime.globals = {&globals[0], &globals[1]};
    runtime.parameterValues = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}, {9, 9, 9, 9}};
    std::vector<GLuint> textures(11);
    glGenTextures(11, textures.data());
    for (GLuint texture : textures) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    runtime.textures.assign(textures.begin(), textures.end());

    // Without a shader set nothing is touched.
    MaterialSystem::setUniforms(shader, runtime, 3.0f, {1, 2, 3}, {0, 0, 1, 2});
    float time = -1.0f;
    glGetUniformfv(program, glGetUniformLocation(program, "uKGTime"), &time);
    EXPECT_EQ(time, 0.0f);

    runtime.shaders = std::make_shared<MaterialSystem::ShaderSet>();
    runtime.shaders->compiled.parameterSlots = 2; // the third value is past the declared slots
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glBindSampler(17, sampler);
    MaterialSystem::setUniforms(shader, runtime, 3.0f, {1, 2, 3}, {0, 0, 1, 2});
    glGetUniformfv(program, glGetUniformLocation(program, "uKGTime"), &time);
    EXPECT_EQ(time, 3.0f);
    EXPECT_EQ(glm::vec3(uniformVec4(program, "uKGCamera")), glm::vec3(1, 2, 3));
    EXPECT_EQ(uniformVec4(program, "uKGViewZ"), glm::vec4(0, 0, 1, 2));
    EXPECT_EQ(uniformVec4(program, "uKGParam[0]"), glm::vec4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(uniformVec4(program, "uKGParam[1]"), glm::vec4(0.5f, 0.6f, 0.7f, 0.8f));
    EXPECT_EQ(uniformVec4(program, "uKGParam[2]"), glm::vec4(0.0f));
    EXPECT_EQ(uniformVec4(program, "uKGGlobal[0]"), globals[0]);
    EXPECT_EQ(uniformVec4(program, "uKGGlobal[1]"), globals[1]);

    const int units[10] = {0, 14, 15, 17, 23, 24, 25, 26, 27, 28};
    for (int n = 0; n < 10; ++n) {
        GLint unit = -1;
        glGetUniformiv(program, glGetUniformLocation(program, ("uKGTex" + std::to_string(n)).c_str()), &unit);
        EXPECT_EQ(unit, units[n]) << n;
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(units[n]));
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), textures[static_cast<size_t>(n)]) << n;
        GLint boundSampler = -1;
        glGetIntegerv(GL_SAMPLER_BINDING, &boundSampler);
        EXPECT_EQ(boundSampler, 0) << n;
    }
    glActiveTexture(GL_TEXTURE1); // the eleventh texture went nowhere
    GLint unitOne = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unitOne);
    EXPECT_NE(static_cast<GLuint>(unitOne), textures[10]);

    glUseProgram(0);
    glDeleteSamplers(1, &sampler);
    glDeleteTextures(11, textures.data());
    glDeleteProgram(program);
}

TEST_F(MaterialUniformTest, SetUniformsLeavesTheLastMaterialUnitActive) {
    const uint32_t program = TestSupport::buildTestProgram(kVertex, kFragment);
    Shader shader;
    shader.program = program;
    glUseProgram(program);
    MaterialGraph::storeCollection("Env/Active.kmatcol", windCollection(0.5f, nullptr));
    Material material = graphMaterial("M/Active.kmat", "Env/Active.kmatcol");
    const MaterialGraph::Parameter* rough = nullptr;
    for (const MaterialGraph::Parameter& parameter : material.runtime->parameters) {
        rough = parameter.name == "Rough" ? &parameter : rough;
    }
    ASSERT_NE(rough, nullptr);
    glActiveTexture(GL_TEXTURE3);
    MaterialSystem::setUniforms(shader, *material.runtime, 0.0f, glm::vec3(0.0f), glm::vec4(0.0f));
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0); // one texture: unit 0 was the last bound
    EXPECT_EQ(uniformVec4(program, "uKGParam[" + std::to_string(rough->slot) + "]"), glm::vec4(0.2f));
    EXPECT_EQ(uniformVec4(program, "uKGGlobal[0]"), glm::vec4(0.5f));
    glUseProgram(0);
    glDeleteProgram(program);
}

} // namespace
