// The material graph model, its value names and literals, the node catalogue
// and node creation with the ready-made graphs.

#include "assets/material/graph/GraphFile.h"
#include "assets/material/graph/MaterialGraph.h"
#include "assets/material/graph/NodeCatalogue.h"

#include "GraphText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

using namespace MaterialGraph;
using json = nlohmann::json;

namespace {

std::vector<std::array<int32_t, 2>> linkIds(const Graph& graph) {
    std::vector<std::array<int32_t, 2>> ids;
    for (const Link& link : graph.links) {
        ids.push_back({link.fromNode, link.toNode});
    }
    return ids;
}

} // namespace

TEST(MaterialGraphModel, ConnectRefusesSelfMissingAndLoopsAndReplacesTheOldLink) {
    Graph graph = graphOf(R"({"nodes": [{"id": 1, "type": "Add"}, {"id": 2, "type": "Add"}, {"id": 3, "type": "Add"},
        {"id": 9, "type": "Material"}], "links": [[1, "Result", 2, "A"], [2, "Result", 3, "A"]]})");
    EXPECT_FALSE(graph.connect(3, "Result", 3, "A"));
    EXPECT_FALSE(graph.connect(3, "Result", 1, "A")); // would close 1 -> 2 -> 3 -> 1
    EXPECT_FALSE(graph.connect(7, "Result", 1, "A"));
    EXPECT_EQ(graph.links.size(), 2u);
    EXPECT_TRUE(graph.connect(1, "Result", 3, "B"));
    EXPECT_TRUE(graph.connect(1, "Result", 3, "No such pin"));
    // A second source into input A of node 3 replaces the old one and comes last.
    EXPECT_TRUE(graph.connect(1, "Result", 3, "A"));
    EXPECT_EQ(linkIds(graph), (std::vector<std::array<int32_t, 2>>{{1, 2}, {1, 3}, {1, 3}, {1, 3}}));
    EXPECT_EQ(graph.links.back().toPin, "A");
    EXPECT_TRUE(graph.dependsOn(5, 5));
    EXPECT_TRUE(graph.dependsOn(1, 3));
    EXPECT_FALSE(graph.dependsOn(3, 1));

    graph.disconnectInput(2, "B"); // no link: nothing changes
    EXPECT_EQ(graph.links.size(), 4u);
    graph.removeNode(9); // the Material node stays
    graph.removeNode(42);
    EXPECT_EQ(graph.nodes.size(), 4u);
    graph.removeNode(1);
    EXPECT_EQ(graph.nodes.size(), 3u);
    EXPECT_TRUE(graph.links.empty());
    EXPECT_EQ(graph.nextId, 10);
}

TEST(MaterialGraphModel, DependsOnEndsOnALoopReadFromAFile) {
    const Graph graph = graphOf(R"({"nodes": [{"id": 1}, {"id": 2}, {"id": 3}],
        "links": [[1, "Result", 2, "A"], [2, "Result", 1, "A"], [3, "Result", 1, "B"]]})");
    EXPECT_FALSE(graph.dependsOn(4, 1));
    EXPECT_TRUE(graph.dependsOn(3, 2));
}

TEST(MaterialGraphModel, NamesLiteralsAndPaths) {
    EXPECT_EQ(glslFloat(std::nanf("")), "0.0");
    EXPECT_EQ(glslFloat(std::numeric_limits<float>::infinity()), "0.0");
    const std::pair<float, const char*> floats[] = {
        {1, "1.0"},          {0.5f, "0.5"},          {-2, "(-2.0)"},
        {0.04f, "0.04"},     {0.00000001f, "1e-08"}, {123456789, "1.234568e+08"},
        {-0.0f, "-0.0"},     {100, "100.0"},         {10000000, "1e+07"},
        {-0.25f, "(-0.25)"}, {0.333f, "0.333"}};
    for (const auto& [value, text] : floats) {
        EXPECT_EQ(glslFloat(value), text) << value;
    }
    EXPECT_EQ(glslLiteral({1, 2, 3, 4}, ValueType::Any), "1.0");
    EXPECT_EQ(glslLiteral({1, 2, 3, 4}, ValueType::Vector4), "vec4(1.0, 2.0, 3.0, 4.0)");
    EXPECT_EQ(glslLiteral({0.8f, 0.8f, 0.8f, 0}, ValueType::Vector3), "vec3(0.8, 0.8, 0.8)");
    EXPECT_EQ(glslLiteral({-1, 0.5f, 0, 0}, ValueType::Vector2), "vec2((-1.0), 0.5)");

    EXPECT_EQ(parseValueType("Vec3"), ValueType::Vector3);
    EXPECT_EQ(parseValueType("vec3"), ValueType::Float);
    EXPECT_EQ(parseValueType("Vec3 "), ValueType::Float);
    EXPECT_EQ(parseValueType(""), ValueType::Float);
    EXPECT_STREQ(blendModeName(static_cast<BlendMode>(7)), "Additive");
    EXPECT_STREQ(shadingModelName(static_cast<ShadingModel>(9)), "Two Sided Foliage");
    EXPECT_STREQ(valueTypeName(static_cast<ValueType>(9)), "Any");
    EXPECT_STREQ(glslTypeName(static_cast<ValueType>(9)), "void");
    EXPECT_STREQ(valueTypeName(ValueType::Vector2), "Vector 2");

    EXPECT_EQ(stringProp(json{{"sampler", 2}}, "sampler", "Color"), "Color");
    EXPECT_EQ(stringProp(json::array(), "sampler", "Color"), "Color");
    Node node;
    node.props = {{"sampler", "normal"}};
    EXPECT_EQ(samplerKindOf(node), SamplerKind::Color);
    node.props = {{"sampler", "Normal"}};
    EXPECT_EQ(samplerKindOf(node), SamplerKind::Normal);
    EXPECT_EQ(numberProp(json{{"v", true}}, "v", 3), 3);
    EXPECT_EQ(numberProp(json{{"v", 1e300}}, "v", 3), std::numeric_limits<float>::max());
    EXPECT_EQ(numberProp(json{{"v", -1e39}}, "v", 3), -std::numeric_limits<float>::max());

    EXPECT_EQ(normalisePath("Materials\\Rock\\rock.kmat"), "Materials/Rock/rock.kmat");
    EXPECT_EQ(lowerExtension("Mats/Rock.KMAT"), ".kmat");
    EXPECT_EQ(lowerExtension("Mats.old/readme"), "");
    EXPECT_EQ(lowerExtension("Mats/.kmat"), "");
    EXPECT_EQ(lowerExtension(".."), "");
    EXPECT_EQ(lowerExtension("a/b.tar.GZ"), ".gz");
    EXPECT_EQ(lowerExtension("Mats/Ünï.KMAT"), ".kmat");
    // Text that is not UTF-8 has no extension, and never throws.
    EXPECT_EQ(lowerExtension("Mats/\xff\xfe.kmat"), "");
    EXPECT_EQ(lowerExtension("Mats/\xed\xa0\x80.kmat"), ""); // an encoded surrogate
    EXPECT_TRUE(isMaterialAssetPath("a/B.KMATINST"));
    EXPECT_FALSE(isMaterialAssetPath("a/B.kmat.bak"));
}

TEST(MaterialGraphModel, GlslFloatIgnoresACommaDecimalLocale) {
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        GTEST_SKIP() << "no comma-decimal locale installed";
    }
    const std::string half = glslFloat(0.5f);
    const std::string third = glslLiteral({0.333f, -1.5f, 0, 0}, ValueType::Vector2);
    std::setlocale(LC_NUMERIC, old.c_str());
    EXPECT_EQ(half, "0.5");
    EXPECT_EQ(third, "vec2(0.333, (-1.5))");
}

TEST(MaterialGraphCatalogue, EntriesPinsAndDefaults) {
    const auto& catalogue = nodeCatalogue();
    ASSERT_EQ(catalogue.size(), 59u);
    EXPECT_STREQ(catalogue.front().type, "Material");
    EXPECT_STREQ(catalogue.back().type, "FunctionOutput");
    ASSERT_NE(findNodeType("Material"), nullptr);
    EXPECT_STREQ(findNodeType("Material")->category, "");
    EXPECT_EQ(findNodeType("material"), nullptr);
    EXPECT_EQ(findNodeType(""), nullptr);
    for (const char* type : {"Comment", "FunctionCall"}) {
        EXPECT_TRUE(findNodeType(type)->inputs.empty() && findNodeType(type)->outputs.empty()) << type;
    }
    const std::vector<std::string> colour{"RGB", "R", "G", "B", "A", "RGBA"};
    for (const char* type :
         {"TextureSample", "TextureSampleParameter", "VectorParameter", "VertexColor", "Constant4Vector"}) {
        std::vector<std::string> names;
        for (const Pin& pin : findNodeType(type)->outputs) {
            names.push_back(pin.name + pin.swizzle);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"RGB.rgb", "R.r", "G.g", "B.b", "A.a", "RGBA"})) << type;
    }
    for (const NodeType& entry : catalogue) {
        for (const Pin& pin : entry.inputs) {
            EXPECT_TRUE(pin.swizzle.empty()) << entry.type;
        }
        for (const Pin& pin : entry.outputs) {
            EXPECT_EQ(pin.defaultKind, DefaultKind::Constant) << entry.type;
        }
    }
    EXPECT_EQ(findNodeType("Panner")->inputs[2].defaultValue, (Vec4{0.1f, 0, 0, 0}));
    EXPECT_EQ(findNodeType("Rotator")->inputs[2].defaultValue, (Vec4{0.5f, 0.5f, 0, 0}));
    EXPECT_EQ(findNodeType("Rotator")->inputs[3].defaultValue[0], 0.25f);
    EXPECT_EQ(findNodeType("Multiply")->inputs[1].defaultValue, (Vec4{1, 1, 1, 1}));
    EXPECT_EQ(findNodeType("Material")->inputs[0].defaultValue, (Vec4{0.8f, 0.8f, 0.8f, 1}));
    const NodeType* ifNode = findNodeType("If");
    EXPECT_EQ(ifNode->inputs[0].type, ValueType::Float);
    EXPECT_EQ(ifNode->inputs[1].type, ValueType::Float);
    EXPECT_EQ(ifNode->inputs[3].defaultKind, DefaultKind::None);
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(ifNode->inputs[i].type, ValueType::Any);
    }
}

TEST(MaterialGraphTemplates, AddNodeGivesPropsAndRefusesWhatItMust) {
    Graph graph;
    EXPECT_EQ(graph.addNode("NoSuchNode", {0, 0}), 0);
    EXPECT_EQ(graph.nextId, 2);
    EXPECT_EQ(graph.addNode("Material", {0, 0}), 0);
    EXPECT_EQ(graph.addNode("ScalarParameter", {1, 2}), 2);
    EXPECT_EQ(graph.addNode("ScalarParameter", {1, 2}), 3);
    EXPECT_EQ(graph.findNode(3)->props, json::parse(R"({"name":"Param","group":"","value":0.5,"min":0.0,"max":1.0})"));
    EXPECT_EQ(graph.findNode(3)->size, (std::array<float, 2>{240, 120}));
    EXPECT_EQ(graph.addNode("TexCoord", {0, 0}), 4);
    EXPECT_EQ(graph.findNode(4)->props.dump(),
              R"({"index":0,"uoffset":0.0,"utiling":1.0,"voffset":0.0,"vtiling":1.0})");
    EXPECT_EQ(graph.findNode(graph.addNode("Add", {0, 0}))->props, json::object());

    Graph function = newFunctionGraph();
    EXPECT_EQ(function.addNode("Material", {0, 0}), 3); // a function graph has none yet
    // The ids are used up: no node is added and nextId does not overflow.
    graph.nextId = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(graph.addNode("Add", {0, 0}), 0);
    EXPECT_EQ(graph.nextId, std::numeric_limits<int32_t>::max());
}

TEST(MaterialGraphTemplates, FunctionAndStarterGraphs) {
    const Graph function = newFunctionGraph();
    EXPECT_EQ(function.domain, Domain::Function);
    ASSERT_EQ(function.nodes.size(), 2u);
    EXPECT_EQ(function.nodes[0].type, "FunctionInput");
    EXPECT_EQ(function.nodes[0].props["type"], "Vec3");
    EXPECT_EQ(function.nodes[1].id, 2);
    ASSERT_EQ(function.links.size(), 1u);
    EXPECT_EQ(function.links[0].fromPin + function.links[0].toPin, "ValueValue");
    EXPECT_EQ(function.nextId, 3);

    struct Case {
        const char* base;
        const char* normal;
        const char* metalRough;
        float tiling;
        std::vector<std::string> types;
        std::vector<std::array<int32_t, 2>> links;
    };
    const Case cases[] = {
        {"", "", "", 2.0f, {"Material", "Constant3Vector"}, {{2, 1}}},
        {"", "n.png", "", 1.0f, {"Material", "Constant3Vector", "TextureSample"}, {{2, 1}, {3, 1}}},
        {"b.png",
         "",
         "",
         2.0f,
         {"Material", "TexCoord", "Constant3Vector", "TextureSample", "Multiply"},
         {{2, 4}, {4, 5}, {3, 5}, {5, 1}}},
        {"b.png",
         "n.png",
         "mr.png",
         2.0f,
         {"Material", "TexCoord", "Constant3Vector", "TextureSample", "Multiply", "TextureSample", "Multiply",
          "Multiply", "TextureSample"},
         {{2, 4}, {4, 5}, {3, 5}, {5, 1}, {2, 6}, {6, 7}, {6, 8}, {7, 1}, {8, 1}, {2, 9}, {9, 1}}},
        {"b.png",
         "",
         "",
         std::nanf(""),
         {"Material", "TexCoord", "Constant3Vector", "TextureSample", "Multiply"},
         {{2, 4}, {4, 5}, {3, 5}, {5, 1}}},
    };
    for (const Case& c : cases) {
        const Graph graph =
            defaultMaterialGraph({0.2f, 0.4f, 0.6f}, 0.25f, 0.75f, {0, 0, 0}, c.base, c.normal, c.metalRough, c.tiling);
        std::vector<std::string> types;
        for (const Node& node : graph.nodes) {
            types.push_back(node.type);
        }
        EXPECT_EQ(types, c.types) << c.base << c.normal << c.metalRough;
        EXPECT_EQ(linkIds(graph), c.links) << c.base << c.normal << c.metalRough;
    }
    const Graph plain = defaultMaterialGraph({0.2f, 0.4f, 0.6f}, 0.25f, 0.75f, {0, 0, 0}, "", "", "", 1.0f);
    EXPECT_EQ(plain.nodes[0].props.dump(), R"({"in":{"Metallic":0.25,"Roughness":0.75}})");
    EXPECT_EQ(plain.links[0].toPin, "Base Color");
    const Graph glowing = defaultMaterialGraph({1, 1, 1}, 0, 0.5f, {0, 2, 0}, "", "", "mr.png", 1.0f);
    EXPECT_EQ(glowing.nodes[0].props.dump(), R"({"in":{"Emissive":[0.0,2.0,0.0]}})");
    EXPECT_EQ(glowing.findNode(4)->props["in"].dump(), R"({"B":0.5})"); // roughness multiplier
    EXPECT_EQ(glowing.findNode(5)->props["in"].dump(), R"({"B":0.0})"); // metallic multiplier
    EXPECT_EQ(glowing.findNode(3)->props["sampler"], "Linear");
}
