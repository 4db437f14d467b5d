// The material runtime: resolving graphs and instance chains through the
// shared caches, compile messages, shader-set sharing between graphs that
// differ only in values, the purge of unheld programs and refused passes.

#include "RuntimeFixture.h"

#include "LogSupport.h"
#include "core/Log.h"
#include "assets/material/MaterialGraphCache.h"
#include "assets/material/MaterialSystem.h"
#include "render/renderer/Renderer.h"

#include <glad/gl.h>

#include <string>

namespace {

using namespace RuntimeTest;

/// A graph whose emissive is the vector parameter `name` with default `value`.
void storeTintGraph(const std::string& path, const std::string& name, const std::string& value,
                    const std::string& settings = "") {
    storeGraph(path,
               R"({"id": 2, "type": "VectorParameter", "props": {"name": ")" + name + R"(", "value": )" + value + "}}",
               R"([2, "RGB", 1, "Emissive"])", settings);
}

/// The value of a vector or scalar parameter of a resolved material.
glm::vec4 valueOf(const Material& material, const std::string& name) {
    const std::optional<glm::vec4> value = MaterialSystem::parameterValue(material, name);
    EXPECT_TRUE(value.has_value()) << name;
    return value.value_or(glm::vec4(-1.0f));
}

int materialLines() {
    int count = 0;
    for (const Log::Entry& entry : Log::snapshot()) {
        count += entry.category == "LogMaterial";
    }
    return count;
}

std::string firstMessage(const Material& material) {
    return material.runtime && !material.runtime->messages.empty() ? material.runtime->messages.front().message : "";
}

TEST(MaterialRuntime, ResolveKeepsCurrentRuntimesAndFollowsTheGraph) {
    renderer(); // the context
    storeTintGraph("rt/basic.kmat", "Tint", "[0.5, 0.25, 1, 1]");
    Material material;
    material.graph = "rt\\basic.kmat";
    MaterialSystem::resolve(material);
    ASSERT_TRUE(material.runtime);
    ASSERT_TRUE(material.runtime->shaders);
    EXPECT_TRUE(material.runtime->messages.empty());
    EXPECT_EQ(material.runtime->graph, "rt\\basic.kmat") << "kept as written";
    EXPECT_EQ(valueOf(material, "Tint"), glm::vec4(0.5f, 0.25f, 1.0f, 1.0f));

    // A current runtime is kept; copies share it.
    const auto* first = material.runtime.get();
    Material copy = material;
    MaterialSystem::resolve(material);
    MaterialSystem::resolve(copy);
    EXPECT_EQ(material.runtime.get(), first);
    EXPECT_EQ(copy.runtime.get(), first);

    // A new generation rebuilds the runtime but reuses the shader set.
    const auto set = material.runtime->shaders;
    MaterialGraph::storeInstance("rt/unrelated.kmatinst", {});
    MaterialSystem::resolve(material);
    EXPECT_NE(material.runtime.get(), first);
    EXPECT_EQ(material.runtime->shaders, set);

    // Clearing the graph drops the runtime and the translucency.
    material.translucent = true;
    material.graph.clear();
    MaterialSystem::resolve(material);
    EXPECT_FALSE(material.runtime);
    EXPECT_FALSE(material.translucent);
}

TEST(MaterialRuntime, BlendModesAndPreview) {
    struct Case {
        const char* blend;
        bool translucent;
    };
    const Case cases[] = {{"Opaque", false}, {"Masked", false}, {"Translucent", true}, {"Additive", true}};
    for (const Case& c : cases) {
        const std::string path = std::string("rt/blend-") + c.blend + ".kmat";
        storeGraph(path, R"({"id": 2, "type": "Constant3Vector", "props": {"value": [1.5, -0.2, 0.5]}},
                            {"id": 3, "type": "Constant", "props": {"value": 0.75}})",
                   R"([2, "Value", 1, "Base Color"], [3, "Value", 1, "Metallic"])",
                   std::string(R"("blend": ")") + c.blend + R"(", )");
        Material material;
        material.graph = path;
        material.translucent = !c.translucent;
        MaterialSystem::resolve(material);
        ASSERT_TRUE(material.runtime && material.runtime->shaders) << c.blend << " " << firstMessage(material);
        EXPECT_EQ(material.translucent, c.translucent) << c.blend;
        const Material& preview = material.runtime->preview;
        EXPECT_EQ(preview.baseColor, glm::vec4(1.0f, 0.0f, 0.5f, 1.0f)) << c.blend;
        EXPECT_FLOAT_EQ(preview.metallic, 0.75f);
        EXPECT_FALSE(preview.worldGrid);
    }
    // A material that cannot be drawn from its graph previews the world grid.
    Material missing;
    missing.graph = "rt/none.kmat";
    missing.translucent = true;
    MaterialSystem::resolve(missing);
    ASSERT_TRUE(missing.runtime);
    EXPECT_TRUE(missing.runtime->preview.worldGrid);
    EXPECT_FALSE(missing.runtime->shaders);
    EXPECT_FALSE(missing.translucent);
    EXPECT_EQ(firstMessage(missing), "Material not found: rt/none.kmat");
}

TEST(MaterialRuntime, InstancesLayerFromTheGraphUpAndTheScriptWins) {
    storeGraph("rt/layers.kmat",
               R"({"id": 2, "type": "VectorParameter", "props": {"name": "Tint", "value": [0.1, 0.1, 0.1, 1]}},
                  {"id": 3, "type": "VectorParameter", "props": {"name": "Glow", "value": [0.2, 0.2, 0.2, 1]}},
                  {"id": 4, "type": "VectorParameter", "props": {"name": "Rim", "value": [0.3, 0.3, 0.3, 1]}},
                  {"id": 5, "type": "Add"}, {"id": 6, "type": "Add"})",
               R"([2, "RGB", 5, "A"], [3, "RGB", 5, "B"], [5, "Result", 6, "A"], [4, "RGB", 6, "B"],
                  [6, "Result", 1, "Emissive"])");
    // material -> A -> B -> graph: B's values first, A's over them.
    storeInstance("rt/B.kmatinst", "rt/layers.kmat",
                  {{"Tint", {0.5f, 0.5f, 0.5f, 1}}, {"Glow", {0.6f, 0.6f, 0.6f, 1}}});
    storeInstance("rt/A.kmatinst", "rt\\B.kmatinst", {{"Tint", {0.9f, 0.9f, 0.9f, 1}}, {"Nobody", {1.0f}}});
    Material material;
    material.graph = "rt/A.kmatinst";
    MaterialSystem::resolve(material);
    ASSERT_TRUE(material.runtime && material.runtime->shaders) << firstMessage(material);
    EXPECT_EQ(valueOf(material, "Tint"), glm::vec4(0.9f, 0.9f, 0.9f, 1.0f)) << "A wins over B";
    EXPECT_EQ(valueOf(material, "Glow"), glm::vec4(0.6f, 0.6f, 0.6f, 1.0f)) << "B wins over the graph";
    EXPECT_EQ(valueOf(material, "Rim"), glm::vec4(0.3f, 0.3f, 0.3f, 1.0f)) << "the graph's default";

    // A script's value wins over every instance and survives a new generation.
    ASSERT_TRUE(MaterialSystem::setVectorParameter(material, "Tint", glm::vec4(0.25f)));
    storeInstance("rt/B.kmatinst", "rt/layers.kmat", {{"Tint", {0.7f, 0.7f, 0.7f, 1}}});
    MaterialSystem::resolve(material);
    EXPECT_EQ(valueOf(material, "Tint"), glm::vec4(0.25f));
    EXPECT_EQ(valueOf(material, "Glow"), glm::vec4(0.2f, 0.2f, 0.2f, 1.0f)) << "B no longer sets Glow";
}

TEST(MaterialRuntime, InstanceChainsResolveUpToFifteenLevels) {
    storeTintGraph("rt/chain.kmat", "Tint", "[1, 0, 0, 1]");
    // chain/i.kmatinst has parent chain/(i-1).kmatinst; level 1's parent is the graph.
    for (int level = 1; level <= 16; ++level) {
        const std::string parent =
            level == 1 ? "rt/chain.kmat" : "rt\\chain\\" + std::to_string(level - 1) + ".kmatinst";
        storeInstance("rt/chain/" + std::to_string(level) + ".kmatinst", parent);
    }
    storeInstance("rt/orphan.kmatinst", "rt/gone.kmatinst");
    storeInstance("rt/graphless.kmatinst", "rt\\gone.kmat");
    storeInstance("rt/loop.kmatinst", "rt/loop.kmatinst");

    struct Case {
        std::string graph;
        std::string message; ///< empty: resolves
    };
    const Case cases[] = {
        {"rt\\chain\\15.kmatinst", ""},
        {"rt\\chain\\16.kmatinst", "Material not found: rt\\chain\\16.kmatinst"},
        {"rt/orphan.kmatinst", "Material not found: rt/orphan.kmatinst"},
        {"rt/graphless.kmatinst", "Material not found: rt/gone.kmat"},
        {"rt/loop.kmatinst", "Material not found: rt/loop.kmatinst"},
        {"rt/chain/1.KMATINST", "Material not found: rt/chain/1.KMATINST"}, // read as a graph file
    };
    for (const Case& c : cases) {
        Log::clear();
        Material material;
        material.graph = c.graph;
        MaterialSystem::resolve(material);
        ASSERT_TRUE(material.runtime) << c.graph;
        EXPECT_EQ(firstMessage(material), c.message) << c.graph;
        EXPECT_EQ(static_cast<bool>(material.runtime->shaders), c.message.empty()) << c.graph;
        EXPECT_EQ(materialLines(), 0) << "a missing material is not logged: " << c.graph;
    }
}

TEST(MaterialRuntime, CompileFailuresLogOncePerGeneration) {
    // A Vector 2 into the Vector 3 emissive does not compile.
    storeGraph("rt/broken.kmat", R"({"id": 2, "type": "TexCoord"})", R"([2, "UV", 1, "Emissive"])");
    Log::clear();
    Material a;
    a.graph = "rt/broken.kmat";
    Material b = a;
    b.graph = "rt\\broken.kmat";
    for (int frame = 0; frame < 3; ++frame) {
        MaterialSystem::resolve(a);
        MaterialSystem::resolve(b);
    }
    EXPECT_EQ(materialLines(), 1);
    EXPECT_EQ(TestSupport::countLoggedStarting("rt/broken.kmat: "), 1u);
    ASSERT_TRUE(a.runtime);
    EXPECT_FALSE(a.runtime->shaders);
    EXPECT_FALSE(firstMessage(a).empty());
    EXPECT_EQ(firstMessage(a), firstMessage(b));

    MaterialGraph::storeInstance("rt/unrelated.kmatinst", {});
    for (int frame = 0; frame < 3; ++frame) {
        MaterialSystem::resolve(a);
    }
    EXPECT_EQ(materialLines(), 2) << "once more in the new generation";
}

TEST(MaterialRuntime, ValueOnlyTwinsShareASetButKeepTheirOwnValuesAndTextures) {
    const std::string red = writeTexel("twin-red.png", 255, 0, 0);
    const std::string blue = writeTexel("twin-blue.png", 0, 0, 255);
    const auto twin = [](const std::string& path, const std::string& name, const std::string& value,
                         const std::string& texture) {
        storeGraph(path,
                   R"({"id": 2, "type": "VectorParameter", "props": {"name": ")" + name + R"(", "value": )" + value +
                       R"(}}, {"id": 3, "type": "TextureSample", "props": {"texture": ")" + texture +
                       R"("}}, {"id": 4, "type": "Multiply"})",
                   R"([2, "RGB", 4, "A"], [3, "RGB", 4, "B"], [4, "Result", 1, "Emissive"])");
    };
    twin("rt/twin-a.kmat", "Tint", "[0.5, 0.5, 0.5, 1]", red);
    twin("rt/twin-b.kmat", "Hue", "[0.25, 0.75, 1, 1]", blue);
    Material a;
    a.graph = "rt/twin-a.kmat";
    Material b;
    b.graph = "rt/twin-b.kmat";
    MaterialSystem::resolve(a);
    MaterialSystem::resolve(b);
    ASSERT_TRUE(a.runtime && a.runtime->shaders) << firstMessage(a);
    ASSERT_TRUE(b.runtime && b.runtime->shaders) << firstMessage(b);
    EXPECT_EQ(a.runtime->shaders, b.runtime->shaders) << "one set for identical code";
    const MaterialSystem::Caches& caches = MaterialSystem::caches();
    EXPECT_EQ(caches.compiledGraphs.count("rt/twin-a.kmat"), 1u);
    EXPECT_EQ(caches.compiledGraphs.count("rt/twin-b.kmat"), 1u);

    // Each draws its own values, names and textures, not those of the graph that made the set.
    EXPECT_EQ(valueOf(a, "Tint"), glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(valueOf(b, "Hue"), glm::vec4(0.25f, 0.75f, 1.0f, 1.0f));
    EXPECT_FALSE(MaterialSystem::parameterValue(b, "Tint").has_value());
    EXPECT_TRUE(MaterialSystem::setVectorParameter(b, "Hue", glm::vec4(1.0f)));
    ASSERT_EQ(a.runtime->textures.size(), 1u);
    ASSERT_EQ(b.runtime->textures.size(), 1u);
    EXPECT_NE(a.runtime->textures[0], b.runtime->textures[0]);
    EXPECT_NE(a.runtime->textures[0], MaterialSystem::caches().whiteTexture) << "the red picture loaded";
}

TEST(MaterialRuntime, PurgeDeletesOnlyTheProgramsOfUnheldSets) {
    storeTintGraph("rt/purge-kept.kmat", "Kept", "[1, 0, 0, 1]", R"("blend": "Additive", )");
    storeTintGraph("rt/purge-dropped.kmat", "Dropped", "[0, 1, 0, 1]", R"("shading": "Unlit", )");
    Material kept;
    kept.graph = "rt/purge-kept.kmat";
    Material dropped;
    dropped.graph = "rt/purge-dropped.kmat";
    MaterialSystem::resolve(kept);
    MaterialSystem::resolve(dropped);
    ASSERT_TRUE(kept.runtime && kept.runtime->shaders) << firstMessage(kept);
    ASSERT_TRUE(dropped.runtime && dropped.runtime->shaders) << firstMessage(dropped);
    ASSERT_NE(kept.runtime->shaders, dropped.runtime->shaders);
    renderer(); // the templates
    // The outline programs build cheaply and stand for any pass.
    Shader* keptProgram = kept.runtime->shaders->program(5);
    Shader* droppedProgram = dropped.runtime->shaders->program(5);
    ASSERT_TRUE(keptProgram && droppedProgram) << kept.runtime->shaders->failure;
    const GLuint keptName = keptProgram->program;
    const GLuint droppedName = droppedProgram->program;
    const uint32_t built = MaterialSystem::builtProgramCount();

    // A stale runtime still holding its set keeps the programs alive through the purge.
    Material stale = dropped;
    dropped.graph.clear();
    MaterialSystem::resolve(dropped);
    MaterialGraph::storeInstance("rt/unrelated.kmatinst", {});
    MaterialSystem::resolve(kept);
    EXPECT_TRUE(glIsProgram(keptName));
    EXPECT_TRUE(glIsProgram(droppedName)) << "held by a stale runtime";
    EXPECT_EQ(MaterialSystem::caches().compiledGraphs.count("rt/purge-dropped.kmat"), 0u);

    // Once nobody holds it, the next generation's purge deletes its programs and the set.
    const uint32_t sets = MaterialSystem::shaderSetCount();
    stale.runtime.reset();
    glUseProgram(droppedName);
    MaterialGraph::storeInstance("rt/unrelated.kmatinst", {});
    MaterialSystem::resolve(kept);
    EXPECT_TRUE(glIsProgram(keptName));
    EXPECT_FALSE(glIsProgram(droppedName));
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0) << "a deleted program is not left current";
    EXPECT_EQ(MaterialSystem::shaderSetCount(), sets - 1);
    EXPECT_EQ(MaterialSystem::builtProgramCount(), built) << "nothing was built again";
    EXPECT_EQ(kept.runtime->shaders->program(5), keptProgram);
}

TEST(MaterialRuntime, ARefusedPassLogsOnceAndIsNeverRetried) {
    renderer();
    MaterialGraph::CompiledMaterial compiled;
    compiled.ok = true;
    compiled.key = "0123456789abcdef0123456789abcdef";
    compiled.masked = true;
    compiled.fragmentCode = "this is not GLSL;\n";
    const std::shared_ptr<MaterialSystem::ShaderSet> set = MaterialSystem::shaderSetFor(compiled);
    ASSERT_TRUE(set);
    EXPECT_EQ(MaterialSystem::shaderSetFor(compiled), set) << "found again by its key";
    Material material;
    material.runtime = std::make_shared<MaterialSystem::Runtime>();
    material.runtime->shaders = set;

    // Asked the way the renderer asks for its shadow pass.
    clearTarget();
    Log::clear();
    const uint32_t built = MaterialSystem::builtProgramCount();
    EXPECT_FALSE(drawQuad(renderer().shadowDepth, material));
    const size_t lines = Log::snapshot().size();
    EXPECT_GT(TestSupport::countLogged("Material 01234567 (shadow)"), 0);
    EXPECT_EQ(set->states[2], -1);
    EXPECT_EQ(set->failure, "The graphics card refused the program Material 01234567 (shadow) (see the Output Log)");
    for (int again = 0; again < 3; ++again) {
        EXPECT_FALSE(drawQuad(renderer().shadowDepth, material));
        EXPECT_EQ(set->program(2), nullptr);
    }
    EXPECT_EQ(Log::snapshot().size(), lines) << "no second attempt";
    EXPECT_EQ(MaterialSystem::builtProgramCount(), built);
    EXPECT_EQ(set->states[1], 0) << "other passes are untouched";
    EXPECT_EQ(set->program(-1), nullptr);
    EXPECT_EQ(set->program(6), nullptr);
}

} // namespace
