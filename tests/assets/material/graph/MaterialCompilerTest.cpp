// The material compiler's golden table: graph JSON in, exact code lines,
// messages, slots and folded constants out. The table runs twice, the second
// time under a comma-decimal locale, and must give the same results.

#include "assets/material/graph/MaterialCompiler.h"
#include "assets/material/graph/GraphFile.h"

#include "GraphText.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <clocale>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <tuple>

using namespace MaterialGraph;
using json = nlohmann::json;

namespace {

/// An in-memory environment: function graphs by path (the same object for
/// every request, or a fresh copy each time), collection kinds by
/// "collection|parameter", and average colours by path.
struct TestEnvironment {
    std::map<std::string, Graph> functions;
    std::map<std::string, int> kinds;
    bool fresh = false;
    std::deque<Graph> copies;
    Environment environment() {
        Environment env;
        env.loadFunction = [this](const std::string& path) -> const Graph* {
            const auto found = functions.find(path);
            if (found == functions.end()) {
                return nullptr;
            }
            if (!fresh) {
                return &found->second;
            }
            copies.push_back(found->second);
            return &copies.back();
        };
        env.collectionParameterKind = [this](const std::string& collection, const std::string& parameter) {
            const auto found = kinds.find(collection + "|" + parameter);
            return found == kinds.end() ? 0 : found->second;
        };
        env.averageColor = [](const std::string& path) {
            return path == "red.png" ? std::array<float, 3>{1, 0, 0} : std::array<float, 3>{1, 1, 1};
        };
        return env;
    }
};

std::vector<std::string> errorsOf(const CompiledMaterial& result) {
    std::vector<std::string> errors;
    for (const CompileError& error : result.errors) {
        errors.push_back(std::to_string(error.nodeId) + "|" + error.message);
    }
    return errors;
}

/// The text between "<name>() {" and the closing brace of that function.
std::string functionBody(const std::string& code, const std::string& name) {
    const size_t start = code.find(name + "() {\n");
    if (start == std::string::npos) {
        return "<missing " + name + ">";
    }
    const size_t open = start + name.size() + 5;
    return code.substr(open, code.find("\n}\n", open) + 1 - open);
}

struct Case {
    const char* name;
    std::string graph; ///< the material graph's JSON
    std::vector<std::string> lines; ///< each must appear in the fragment or vertex code
    std::vector<std::string> errors; ///< every message, "node|text", in order
    std::map<std::string, std::string> functions = {};
    std::map<std::string, int> kinds = {};
    std::function<void(const CompiledMaterial&)> check = nullptr;
    bool fresh = false;
};

/// "Emissive" of the Material node (id 1) fed by node `id`'s output `pin`.
std::string graph(const std::string& nodes, const std::string& links, const std::string& settings = "") {
    return "{" + settings + R"("nodes": [{"id": 1, "type": "Material"}, )" + nodes + R"(], "links": [)" + links + "]}";
}

const std::string kFunctionPassThrough =
    R"({"domain": "Function", "nodes": [{"id": 1, "type": "FunctionInput", "props": {"name": "In", "type": "Vec3"}},
        {"id": 2, "type": "FunctionOutput", "props": {"name": "Result"}}], "links": [[1, "Value", 2, "Value"]]})";

std::vector<Case> goldenTable() {
    std::vector<Case> cases;
    const auto add = [&](Case c) { cases.push_back(std::move(c)); };
    add({"AddFloatAndVector",
         graph(R"({"id": 2, "type": "Constant", "props": {"value": 2}}, {"id": 3, "type": "WorldPosition"},
                  {"id": 4, "type": "Add"})",
               R"([2, "Value", 4, "A"], [3, "XYZ", 4, "B"], [4, "Result", 1, "Emissive"])"),
         {"    vec3 m0 = vec3(2.0) + KG_WORLDPOS;\n", "    o.emissive = m0;\n"},
         {}});
    add({"AddVector2AndVector3",
         graph(R"({"id": 2, "type": "TexCoord"}, {"id": 3, "type": "WorldPosition"}, {"id": 4, "type": "Add"})",
               R"([2, "UV", 4, "A"], [3, "XYZ", 4, "B"], [4, "Result", 1, "Emissive"])"),
         {"    o.emissive = vec3(0.0);\n"},
         {"4|Arithmetic between a Vector 2 and a Vector 3 is not defined"}});
    add({"Min",
         graph(R"({"id": 2, "type": "Constant", "props": {"value": 1}}, {"id": 3, "type": "Constant",
                  "props": {"value": 2}}, {"id": 4, "type": "Min"})",
               R"([2, "Value", 4, "A"], [3, "Value", 4, "B"], [4, "Result", 1, "Metallic"])"),
         {"    float m0 = min(1.0, 2.0);\n", "    o.metallic = m0;\n"},
         {}});
    add({"LerpVectorAlpha",
         graph(R"({"id": 2, "type": "Constant", "props": {"value": 0}}, {"id": 3, "type": "Constant",
                  "props": {"value": 1}}, {"id": 4, "type": "Constant3Vector", "props": {"value": [0.5, 0.5, 0.5]}},
                  {"id": 5, "type": "Lerp"})",
               R"([2, "Value", 5, "A"], [3, "Value", 5, "B"], [4, "Value", 5, "Alpha"], [5, "Result", 1, "Emissive"])"),
         {"    vec3 m0 = mix(vec3(0.0), vec3(1.0), vec3(0.5, 0.5, 0.5));\n"},
         {}});
    add({"LerpAlphaMismatch",
         graph(R"({"id": 2, "type": "TexCoord"}, {"id": 4, "type": "WorldPosition"}, {"id": 5, "type": "Lerp"})",
               R"([2, "UV", 5, "A"], [2, "UV", 5, "B"], [4, "XYZ", 5, "Alpha"], [5, "Result", 1, "Metallic"])"),
         {},
         {"5|Alpha: a Vector 3 with a Vector 2"}});
    add({"Clamp",
         graph(R"({"id": 2, "type": "WorldPosition"}, {"id": 3, "type": "Constant", "props": {"value": 0}},
                  {"id": 4, "type": "Constant", "props": {"value": 1}}, {"id": 5, "type": "Clamp"},
                  {"id": 6, "type": "TexCoord"}, {"id": 7, "type": "Clamp"}, {"id": 8, "type": "Clamp"})",
               R"([2, "XYZ", 5, "Input"], [3, "Value", 5, "Min"], [4, "Value", 5, "Max"], [5, "Result", 1, "Emissive"],
                  [2, "XYZ", 7, "Input"], [6, "UV", 7, "Min"], [7, "Result", 1, "Normal"],
                  [2, "XYZ", 8, "Input"], [6, "UV", 8, "Max"], [8, "Result", 1, "World Position Offset"])"),
         {"    vec3 m0 = clamp(KG_WORLDPOS, vec3(0.0), vec3(1.0));\n"},
         {"7|Min: a Vector 2 with a Vector 3", "8|Max: a Vector 2 with a Vector 3"}});
    add({"Power",
         graph(R"({"id": 2, "type": "Constant", "props": {"value": 2}}, {"id": 3, "type": "Constant",
                  "props": {"value": 3}}, {"id": 4, "type": "Power"}, {"id": 5, "type": "WorldPosition"},
                  {"id": 6, "type": "Power"})",
               R"([2, "Value", 4, "Base"], [3, "Value", 4, "Exp"], [4, "Result", 1, "Metallic"],
                  [5, "XYZ", 6, "Base"], [2, "Value", 6, "Exp"], [6, "Result", 1, "Emissive"])"),
         {"    float m0 = pow(max(2.0, 0.0), 3.0);\n",
          "    vec3 m1 = pow(max(KG_WORLDPOS, vec3(0.0, 0.0, 0.0)), vec3(2.0));\n"},
         {}});
    add({"SinePeriods",
         graph(R"({"id": 2, "type": "Time"}, {"id": 3, "type": "Sine"}, {"id": 4, "type": "Sine",
                  "props": {"period": 0}}, {"id": 5, "type": "Sine", "props": {"period": 2}})",
               R"([2, "Time", 3, "Input"], [2, "Time", 4, "Input"], [2, "Time", 5, "Input"],
                  [3, "Result", 1, "Metallic"], [4, "Result", 1, "Specular"], [5, "Result", 1, "Roughness"])"),
         {"    float m0 = sin(KG_TIME * 6.283185);\n", "    float m1 = sin(KG_TIME * 1.0);\n",
          "    float m2 = sin(KG_TIME * 3.141593);\n"},
         {},
         {},
         {},
         [](const CompiledMaterial& r) { EXPECT_TRUE(r.usesTime); }});
    add({"TexCoord",
         graph(R"({"id": 2, "type": "TexCoord"}, {"id": 3, "type": "TexCoord", "props": {"index": 1, "utiling": 2}},
                  {"id": 4, "type": "Append"})",
               R"([2, "UV", 4, "A"], [3, "UV", 4, "B"], [4, "Result", 1, "Ambient Occlusion"])"),
         {"    vec2 m0 = KG_UV1 * vec2(2.0, 1.0) + vec2(0.0, 0.0);\n", "    vec4 m1 = vec4(KG_UV0, m0);\n",
          "    o.ao = m1.x;\n"},
         {}});
    add({"NormalMapSample",
         graph(R"({"id": 2, "type": "TextureSample", "props": {"texture": "n.png", "sampler": "Normal"}})",
               R"([2, "RGB", 1, "Normal"])"),
         {"    vec4 m0 = kgNormalMap(KG_SAMPLE(uKGTex0, KG_UV0));\n", "    o.normal = m0.rgb;\n",
          "uniform sampler2D uKGTex0;\n"},
         {},
         {},
         {},
         [](const CompiledMaterial& r) { EXPECT_TRUE(r.hasNormal); }});
    add({"Noise",
         graph(R"({"id": 2, "type": "Noise", "props": {"levels": 20}}, {"id": 3, "type": "Noise",
                  "props": {"levels": 0, "scale": 2.5}}, {"id": 4, "type": "TexCoord"}, {"id": 5, "type": "Noise"})",
               R"([2, "Result", 1, "Metallic"], [3, "Result", 1, "Specular"], [4, "UV", 5, "Position"],
                  [5, "Result", 1, "Roughness"])"),
         {"    float m0 = kgNoise(KG_WORLDPOS * 1.0, 8);\n", "    float m1 = kgNoise(KG_WORLDPOS * 2.5, 1);\n",
          "    float m2 = kgNoise(vec3(KG_UV0, 0.0) * 1.0, 3);\n"},
         {}});
    add({"ComponentMask",
         graph(R"({"id": 2, "type": "VertexColor"}, {"id": 3, "type": "ComponentMask", "props": {"r": true, "b": true}},
                  {"id": 4, "type": "TexCoord"}, {"id": 5, "type": "ComponentMask", "props": {"b": true}},
                  {"id": 6, "type": "ComponentMask"})",
               R"([2, "RGBA", 3, "Input"], [3, "Result", 1, "Ambient Occlusion"], [4, "UV", 5, "Input"],
                  [5, "Result", 1, "Metallic"], [4, "UV", 6, "Input"], [6, "Result", 1, "Specular"])"),
         {"    vec2 m0 = KG_VCOLOR.rb;\n"},
         {"5|The input has no B channel", "6|No channel chosen"}});
    add({"AppendTooWide",
         graph(R"({"id": 2, "type": "WorldPosition"}, {"id": 3, "type": "TexCoord"}, {"id": 4, "type": "Append"})",
               R"([2, "XYZ", 4, "A"], [3, "UV", 4, "B"], [4, "Result", 1, "Emissive"])"),
         {},
         {"4|Append: more than four channels"}});
    add({"DotLengthNormalize",
         graph(R"({"id": 2, "type": "Constant", "props": {"value": 2}}, {"id": 3, "type": "Constant",
                  "props": {"value": 3}}, {"id": 4, "type": "Dot"}, {"id": 5, "type": "Constant",
                  "props": {"value": -1}}, {"id": 6, "type": "Length"}, {"id": 7, "type": "Normalize"})",
               R"([2, "Value", 4, "A"], [3, "Value", 4, "B"], [4, "Result", 1, "Metallic"], [5, "Value", 6, "Input"],
                  [6, "Result", 1, "Specular"], [2, "Value", 7, "Input"], [7, "Result", 1, "Roughness"])"),
         {"    float m0 = 2.0 * 3.0;\n", "    float m1 = abs((-1.0));\n", "    float m2 = sign(2.0);\n"},
         {}});
    add({"IfWithoutEqualBranch",
         graph(R"({"id": 2, "type": "If"})", R"([2, "Result", 1, "Metallic"])"),
         {"    float m0 = (0.0 > 0.0 ? 1.0 : (0.0 < 0.0 ? 0.0 : 1.0));\n"},
         {}});
    add({"Reroutes",
         graph(R"({"id": 2, "type": "WorldPosition"}, {"id": 3, "type": "Reroute"}, {"id": 4, "type": "Reroute"})",
               R"([2, "XYZ", 3, "Input"], [3, "Output", 1, "Emissive"], [4, "Output", 1, "Metallic"])"),
         {"    o.emissive = KG_WORLDPOS;\n"},
         {"4|Nothing is connected to this knot"},
         {},
         {},
         [](const CompiledMaterial& r) { EXPECT_EQ(r.graphStatementCount, 9); }});
    add({"CollectionParameters",
         graph(R"({"id": 2, "type": "CollectionParameter", "props": {"collection": "Env\\World.kmpc",
                  "parameter": "Wind"}}, {"id": 3, "type": "CollectionParameter", "props": {"collection":
                  "Env/World.kmpc", "parameter": "Wind"}}, {"id": 4, "type": "CollectionParameter", "props":
                  {"collection": "Env/World.kmpc", "parameter": "Wet"}}, {"id": 5, "type": "CollectionParameter",
                  "props": {"collection": "Env/World.kmpc", "parameter": "Gone"}}, {"id": 6, "type":
                  "CollectionParameter"})",
               R"([2, "RGB", 1, "Emissive"], [3, "R", 1, "Metallic"], [4, "Value", 1, "Roughness"],
                  [5, "Value", 1, "Specular"], [6, "Value", 1, "Ambient Occlusion"])"),
         {"    o.emissive = uKGGlobal[0].rgb;\n", "    o.metallic = uKGGlobal[0].r;\n",
          "    o.roughness = uKGGlobal[1].x;\n", "uniform vec4 uKGGlobal[2];\n"},
         {"5|The collection has no parameter called \"Gone\"", "6|No collection chosen"},
         {},
         // Pin lists ask with the path as written, the compile with slashes.
         {{"Env/World.kmpc|Wind", 2}, {"Env\\World.kmpc|Wind", 2}, {"Env/World.kmpc|Wet", 1}},
         [](const CompiledMaterial& r) {
             ASSERT_EQ(r.collectionParameters.size(), 2u);
             EXPECT_TRUE(r.collectionParameters[0].isVector);
             EXPECT_EQ(r.collectionParameters[1].parameter, "Wet");
         }});
    add({"FunctionInputConversions",
         graph(
             R"({"id": 2, "type": "Constant", "props": {"value": 0.5}}, {"id": 3, "type": "FunctionCall",
                  "props": {"function": "Funcs\\Pass.kmat"}}, {"id": 4, "type": "TexCoord"},
                  {"id": 5, "type": "FunctionCall", "props": {"function": "Funcs\\Pass.kmat"}})",
             R"([2, "Value", 3, "In"], [3, "Result", 1, "Emissive"], [4, "UV", 5, "In"], [5, "Result", 1, "Normal"])"),
         {"    o.emissive = vec3(0.5);\n"},
         {"5|In: a Vector 2 cannot be used as a Vector 3"},
         {{"Funcs\\Pass.kmat", kFunctionPassThrough}}});
    add({"ParameterSlotsAndTextureUnits",
         graph(R"({"id": 2, "type": "ScalarParameter", "props": {"name": "Rough", "value": 0.2}},
                  {"id": 3, "type": "VectorParameter", "props": {"name": "Tint", "value": [1, 0]}},
                  {"id": 4, "type": "ScalarParameter", "props": {"name": "Metal", "value": 3, "group": "G"}},
                  {"id": 5, "type": "ScalarParameter", "props": {"name": "Rough", "value": 0.8}},
                  {"id": 6, "type": "TextureSample", "props": {"texture": "Tex\\rock.png"}},
                  {"id": 7, "type": "TextureSample", "props": {"texture": "Tex/rock.png"}},
                  {"id": 8, "type": "TextureSampleParameter", "props": {"name": "Detail", "texture": "Tex/rock.png"}},
                  {"id": 9, "type": "TextureSample", "props": {"texture": "Tex/rock.png", "sampler": "Normal"}},
                  {"id": 10, "type": "Multiply"}, {"id": 11, "type": "Multiply"}, {"id": 12, "type": "Add"})",
               R"([2, "Value", 1, "Metallic"], [3, "R", 1, "Specular"], [4, "Value", 1, "Roughness"],
                  [5, "Value", 1, "Ambient Occlusion"], [6, "RGB", 10, "A"], [7, "RGB", 10, "B"], [10, "Result", 12, "A"],
                  [8, "RGB", 11, "A"], [9, "RGB", 11, "B"], [11, "Result", 12, "B"], [12, "Result", 1, "Base Color"])"),
         {"    o.metallic = uKGParam[0].x;\n", "    o.specular = uKGParam[1].r;\n",
          "    o.roughness = uKGParam[2].x;\n", "    o.ao = uKGParam[0].x;\n", "uniform vec4 uKGParam[3];\n",
          "    vec4 m0 = KG_SAMPLE(uKGTex0, KG_UV0);\n", "    vec4 m1 = KG_SAMPLE(uKGTex0, KG_UV0);\n",
          "    vec4 m3 = KG_SAMPLE(uKGTex1, KG_UV0);\n", "    vec4 m4 = kgNormalMap(KG_SAMPLE(uKGTex2, KG_UV0));\n",
          "uniform sampler2D uKGTex2;\n"},
         {},
         {},
         {},
         [](const CompiledMaterial& r) {
             ASSERT_EQ(r.parameters.size(), 4u);
             EXPECT_EQ(r.parameters[0].name, "Detail"); // reached first, under the base colour
             EXPECT_EQ(r.parameters[0].slot, 1); // its texture unit
             EXPECT_EQ(r.parameters[0].texture, "Tex/rock.png");
             EXPECT_EQ(r.parameters[1].value[0], 0.2f); // the first node of a name wins
             EXPECT_EQ(r.parameters[1].slot, 0);
             EXPECT_EQ(r.parameters[2].value, (Vec4{1, 0, 1, 1}));
             EXPECT_EQ(r.parameters[2].slot, 1);
             EXPECT_EQ(r.parameters[3].slot, 2);
             EXPECT_EQ(r.parameters[3].value[0], 3.0f);
             EXPECT_EQ(r.parameters[3].max, 1.0f);
             EXPECT_EQ(r.parameters[3].group, "G");
             EXPECT_EQ(r.parameterSlots, 3);
             ASSERT_EQ(r.textures.size(), 3u);
             EXPECT_EQ(r.textures[0].path, "Tex/rock.png");
             EXPECT_EQ(r.textures[1].name, "Detail");
             EXPECT_EQ(r.textures[2].sampler, SamplerKind::Normal);
         }});
    add({"ParameterErrors",
         graph(R"({"id": 2, "type": "ScalarParameter", "props": {"name": "X"}}, {"id": 3, "type": "VectorParameter",
                  "props": {"name": "X"}}, {"id": 4, "type": "ScalarParameter"})",
               R"([2, "Value", 1, "Metallic"], [3, "RGB", 1, "Emissive"], [4, "Value", 1, "Roughness"])"),
         {"    o.emissive = vec3(0.0);\n"},
         {"4|A parameter needs a name", "3|Two parameters called \"X\" of different kinds"}});
    add({"TemporariesContinueIntoTheMask",
         graph(R"({"id": 2, "type": "Time"}, {"id": 3, "type": "Sine"}, {"id": 4, "type": "OneMinus"},
                  {"id": 5, "type": "Abs"})",
               R"([2, "Time", 3, "Input"], [3, "Result", 4, "Input"], [4, "Result", 5, "Input"],
                  [5, "Result", 1, "Metallic"], [3, "Result", 1, "Opacity Mask"])",
               R"("blend": "Masked", )"),
         {"    float m3 = sin(KG_TIME * 6.283185);\n    return m3;\n", "    o.mask = m0;\n"},
         {},
         {},
         {},
         [](const CompiledMaterial& r) {
             EXPECT_EQ(functionBody(r.fragmentCode, "float materialMask"),
                       "    float m3 = sin(KG_TIME * 6.283185);\n    return m3;\n");
             EXPECT_EQ(r.graphStatementCount, 12);
             EXPECT_TRUE(r.masked);
         }});
    add({"KeyOfAMaskedMaterialWithANormal",
         graph(R"({"id": 2, "type": "VertexNormal"})", R"([2, "XYZ", 1, "Normal"])", R"("blend": "Masked", )"),
         {"    o.mask = 1.0;\n", "    o.normal = KG_NORMAL;\n"},
         {},
         {},
         {},
         [](const CompiledMaterial& r) {
             const std::string text = r.fragmentCode + "\n//VS\n" + r.vertexCode + "\n//Masked/Default Lit/n0.333/mask";
             uint64_t a = 0x14650fb0739d0383ull, b = 0x9e3779b97f4a7c15ull;
             for (unsigned char c : text) {
                 a = (a ^ c) * 0x100000001b3ull;
                 b = (b ^ c) * 0x100000001b3ull;
             }
             char key[33];
             std::snprintf(key, sizeof key, "%016" PRIx64 "%016" PRIx64, a, b);
             EXPECT_EQ(r.key, key);
         }});
    add({"TooManyTextures",
         graph(R"({"id": 2, "type": "TextureSample", "props": {"texture": "0.png"}},
                  {"id": 3, "type": "TextureSample", "props": {"texture": "1.png"}},
                  {"id": 4, "type": "TextureSample", "props": {"texture": "2.png"}},
                  {"id": 5, "type": "TextureSample", "props": {"texture": "3.png"}},
                  {"id": 6, "type": "TextureSample", "props": {"texture": "4.png"}},
                  {"id": 7, "type": "TextureSample", "props": {"texture": "5.png"}},
                  {"id": 8, "type": "TextureSample", "props": {"texture": "6.png"}},
                  {"id": 9, "type": "TextureSample", "props": {"texture": "7.png"}},
                  {"id": 10, "type": "TextureSample", "props": {"texture": "8.png"}},
                  {"id": 11, "type": "TextureSample", "props": {"texture": "9.png"}},
                  {"id": 12, "type": "TextureSample", "props": {"texture": "10.png"}},
                  {"id": 13, "type": "Add"}, {"id": 14, "type": "Add"})",
               R"([2, "R", 1, "Metallic"], [3, "R", 1, "Specular"], [4, "R", 1, "Roughness"], [5, "RGB", 1, "Emissive"],
                  [6, "R", 13, "A"], [9, "R", 13, "B"], [13, "Result", 1, "Ambient Occlusion"], [7, "RGB", 1, "Normal"],
                  [8, "R", 14, "A"], [12, "R", 14, "B"], [14, "Result", 1, "Opacity Mask"],
                  [10, "RGB", 1, "World Position Offset"], [11, "RGB", 1, "Base Color"])",
               R"("blend": "Masked", )"),
         {"uniform sampler2D uKGTex10;\n"},
         {"1|Too many textures: 11 (a material has 10)"}});
    add({"LoopReportedOnce",
         graph(R"({"id": 2, "type": "Add"}, {"id": 3, "type": "Add"})",
               R"([2, "Result", 3, "A"], [3, "Result", 2, "A"], [3, "Result", 1, "Metallic"],
                  [3, "Result", 1, "Roughness"])"),
         {},
         {"3|A loop: this node depends on itself"}});
    add({"MessageTwoCallsDeep",
         graph(R"({"id": 7, "type": "FunctionCall", "props": {"function": "Lib\\F.kmat"}})",
               R"([7, "Result", 1, "Emissive"])"),
         {},
         {"7|In function F: In function G: Unknown node: Mystery"},
         {{"Lib\\F.kmat", R"({"domain": "Function", "nodes": [{"id": 1, "type": "FunctionCall", "props":
              {"function": "Lib/Deep/G.kmat"}}, {"id": 2, "type": "FunctionOutput"}], "links": [[1, "Result", 2, "Value"]]})"},
          {"Lib/Deep/G.kmat", R"({"domain": "Function", "nodes": [{"id": 1, "type": "Mystery"},
              {"id": 2, "type": "FunctionOutput"}], "links": [[1, "Out", 2, "Value"]]})"}}});
    const std::map<std::string, std::string> selfCalling = {
        {"F.kmat", R"({"domain": "Function", "nodes": [{"id": 1, "type": "FunctionCall", "props": {"function":
            "F.kmat"}}, {"id": 2, "type": "FunctionOutput"}], "links": [[1, "Result", 2, "Value"]]})"}};
    add({"SelfCallOneObject",
         graph(R"({"id": 2, "type": "FunctionCall", "props": {"function": "F.kmat"}})",
               R"([2, "Result", 1, "Metallic"])"),
         {},
         {"2|In function F: A function that calls itself"},
         selfCalling});
    std::string deep = "2|";
    for (int i = 0; i < kMaxCallDepth; ++i) {
        deep += "In function F: ";
    }
    add({"SelfCallFreshCopies",
         graph(R"({"id": 2, "type": "FunctionCall", "props": {"function": "F.kmat"}})",
               R"([2, "Result", 1, "Metallic"])"),
         {},
         {deep + "Functions nested too deep (a function that calls itself?)"},
         selfCalling,
         {},
         nullptr,
         true});
    add({"FunctionCallFaults",
         graph(
             R"({"id": 2, "type": "FunctionCall"}, {"id": 3, "type": "FunctionCall", "props": {"function": "No.kmat"}},
                  {"id": 4, "type": "FunctionCall", "props": {"function": "P.kmat"}},
                  {"id": 5, "type": "FunctionCall", "props": {"function": "P.kmat"}})",
             R"([2, "Result", 1, "Metallic"], [3, "Result", 1, "Roughness"], [4, "Other", 1, "Specular"],
                  [5, "Loose", 1, "Ambient Occlusion"])"),
         {},
         {"2|No function chosen", "4|The function has no output called Other", "3|Function not found: No.kmat",
          "5|The function's output Loose has nothing connected"},
         {{"P.kmat", R"({"domain": "Function", "nodes": [{"id": 1, "type": "FunctionOutput", "props": {"name":
              "Loose"}}]})"}}});
    add({"FunctionBodiesOncePerCallNode",
         graph(R"({"id": 2, "type": "FunctionCall", "props": {"function": "Two.kmat"}},
                  {"id": 3, "type": "FunctionCall", "props": {"function": "Two.kmat"}})",
               R"([2, "X", 1, "Metallic"], [2, "Y", 1, "Roughness"], [3, "X", 1, "Specular"])"),
         {"    float m0 = sin(KG_TIME * 6.283185);\n", "    o.metallic = m0;\n", "    o.roughness = m0;\n",
          "    o.specular = m1;\n"},
         {},
         {{"Two.kmat", R"({"domain": "Function", "nodes": [{"id": 1, "type": "Time"}, {"id": 2, "type": "Sine"},
              {"id": 3, "type": "FunctionOutput", "props": {"name": "X"}}, {"id": 4, "type": "FunctionOutput",
              "props": {"name": "Y", "sort": -1}}], "links": [[1, "Time", 2, "Input"], [2, "Result", 3, "Value"],
              [2, "Result", 4, "Value"]]})"}},
         {},
         [](const CompiledMaterial& r) { EXPECT_EQ(r.graphStatementCount, 11); }});
    add({"WrongKindOfProperty",
         graph(R"({"id": 2, "type": "VertexColor"}, {"id": 3, "type": "ComponentMask", "props": {"r": "yes"}})",
               R"([2, "RGBA", 3, "Input"], [3, "Result", 1, "Metallic"])"),
         {},
         {"0|A node holds a value of the wrong kind: [json.exception.type_error.302] type must be boolean, but is "
          "string"}});
    add({"LinkFaults",
         graph(R"({"id": 2, "type": "Constant"}, {"id": 3, "type": "Comment"}, {"id": 4, "type": "Add"})",
               R"([2, "Nope", 1, "Metallic"], [3, "Out", 1, "Roughness"], [2, "Value", 1, "Sparkle"],
                  [2, "Value", 4, "C"], [4, "Result", 1, "Specular"])"),
         {},
         {"1|A link from an output that is not there (Nope)", "3|This node has no value"}});
    add({"UnlitAndOpaqueDefaults",
         graph(R"({"id": 2, "type": "WorldPosition"})",
               R"([2, "XYZ", 1, "Base Color"], [2, "XYZ", 1, "Normal"], [2, "XYZ", 1, "Emissive"])",
               R"("shading": "Unlit", )"),
         {"    o.baseColor = vec3(0.0);\n    o.metallic = 0.0;\n    o.specular = 0.5;\n    o.roughness = 0.5;\n"
          "    o.emissive = KG_WORLDPOS;\n    o.opacity = 1.0;\n    o.mask = 1.0;\n    o.normal = vec3(0.0, 0.0, "
          "1.0);\n"
          "    o.ao = 1.0;\n",
          "float materialMask() {\n    return 1.0;\n}\n", "uniform vec4 uKGParam[1];\nuniform vec4 uKGGlobal[1];\n"},
         {},
         {},
         {},
         [](const CompiledMaterial& r) {
             EXPECT_EQ(r.baseColor, (std::array<float, 3>{0, 0, 0}));
             EXPECT_EQ(r.shading, ShadingModel::Unlit);
         }});
    add({"StoredWorldPositionOffset",
         R"({"nodes": [{"id": 1, "type": "Material", "props": {"in": {"World Position Offset": [0, 0, 1],
             "Metallic": 0.3}}}]})",
         {"vec3 materialWPO() {\n    return vec3(0.0, 0.0, 1.0);\n}\n", "    o.metallic = 0.3;\n"},
         {},
         {},
         {},
         [](const CompiledMaterial& r) {
             EXPECT_TRUE(r.hasWorldPositionOffset);
             EXPECT_EQ(r.offsetStatementCount, 1);
             EXPECT_EQ(r.metallic, 0.3f);
             EXPECT_EQ(r.baseColor, (std::array<float, 3>{0.8f, 0.8f, 0.8f}));
         }});
    add({"FoldedConstants",
         graph(R"({"id": 2, "type": "Constant3Vector", "props": {"value": [0.2, 0.4, 0.6]}},
                  {"id": 3, "type": "Constant", "props": {"value": 0.5}}, {"id": 4, "type": "Multiply"},
                  {"id": 5, "type": "TextureSample", "props": {"texture": "red.png"}},
                  {"id": 6, "type": "TextureSample"}, {"id": 7, "type": "Lerp"},
                  {"id": 8, "type": "Constant", "props": {"value": 0}}, {"id": 9, "type": "Constant",
                  "props": {"value": 0.8}})",
               R"([2, "Value", 4, "A"], [3, "Value", 4, "B"], [4, "Result", 1, "Base Color"], [5, "RGB", 1, "Emissive"],
                  [5, "G", 1, "Metallic"], [8, "Value", 7, "A"], [9, "Value", 7, "B"], [6, "R", 7, "Alpha"],
                  [7, "Result", 1, "Roughness"], [5, "B", 1, "Opacity"])",
               R"("blend": "Additive", )"),
         {},
         {},
         {},
         {},
         [](const CompiledMaterial& r) {
             EXPECT_NEAR(r.baseColor[0], 0.1f, 1e-6f);
             EXPECT_NEAR(r.baseColor[1], 0.2f, 1e-6f);
             EXPECT_NEAR(r.baseColor[2], 0.3f, 1e-6f);
             EXPECT_EQ(r.emissive, (std::array<float, 3>{1, 0, 0}));
             EXPECT_EQ(r.metallic, 0.0f);
             EXPECT_NEAR(r.roughness, 0.4f, 1e-6f); // the alpha of an empty texture does not fold: t = 0.5
             EXPECT_EQ(r.opacity, 0.0f);
         }});
    add({"NoRgbInAFloat",
         graph(R"({"id": 2, "type": "CollectionParameter", "props": {"collection": "C", "parameter": "Flip"}})",
               R"([2, "RGB", 1, "Emissive"])"),
         {},
         {"2|No RGB in a Float"},
         {},
         {{"C|Flip", -1}}});
    return cases;
}

/// Runs the table; on a second run checks that results equal the first's.
void runTable(std::map<std::string, CompiledMaterial>& seen) {
    for (const Case& c : goldenTable()) {
        SCOPED_TRACE(c.name);
        TestEnvironment test;
        test.fresh = c.fresh;
        for (const auto& [path, text] : c.functions) {
            test.functions[path] = graphOf(text);
        }
        test.kinds = c.kinds;
        Environment env = test.environment();
        if (c.kinds.count("C|Flip")) { // answers "scalar" to the compile, "vector" to the pin list
            auto calls = std::make_shared<int>(0);
            env.collectionParameterKind = [calls](const std::string&, const std::string&) {
                return ++*calls == 1 ? 1 : 2;
            };
        }
        const CompiledMaterial result = compileGlsl(graphOf(c.graph), env);
        const std::string code = result.fragmentCode + result.vertexCode;
        for (const std::string& line : c.lines) {
            EXPECT_NE(code.find(line), std::string::npos) << "missing:\n" << line << "\nin:\n" << code;
        }
        EXPECT_EQ(errorsOf(result), c.errors);
        EXPECT_EQ(result.ok, c.errors.empty());
        if (c.errors.empty() || c.errors[0][0] != '0') {
            EXPECT_EQ(result.key.size(), 32u);
        }
        if (c.check) {
            c.check(result);
        }
        const auto [previous, first] = seen.emplace(c.name, result);
        if (!first) {
            EXPECT_EQ(previous->second.fragmentCode, result.fragmentCode);
            EXPECT_EQ(previous->second.key, result.key);
        }
    }
}

} // namespace

TEST(MaterialCompiler, GoldenTable) {
    std::map<std::string, CompiledMaterial> seen;
    runTable(seen);
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        runTable(seen);
        std::setlocale(LC_NUMERIC, old.c_str());
    } else {
        ADD_FAILURE() << "no comma-decimal locale installed";
    }
}

TEST(MaterialCompiler, NoMaterialNode) {
    TestEnvironment test;
    for (const Graph& graph : {graphOf(R"({"domain": "Function", "nodes": []})"), newFunctionGraph()}) {
        const CompiledMaterial result = compileGlsl(graph, test.environment());
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(errorsOf(result), std::vector<std::string>{"0|This graph has no Material node"});
        EXPECT_TRUE(result.fragmentCode.empty() && result.vertexCode.empty() && result.key.empty());
    }
}

TEST(MaterialCompiler, ConstantFoldingDepthAndDiamonds) {
    // 24 Reroutes in front of a Constant fold; 25 do not.
    for (const int count : {24, 25}) {
        Graph graph;
        int32_t previous = graph.addNode("Constant", {0, 0});
        graph.findNode(previous)->props["value"] = 0.25;
        for (int i = 0; i < count; ++i) {
            const int32_t reroute = graph.addNode("Reroute", {0, 0});
            graph.connect(previous, previous == 2 ? "Value" : "Output", reroute, "Input");
            previous = reroute;
        }
        graph.connect(previous, "Output", 1, "Metallic");
        Vec4 value{};
        EXPECT_EQ(constantValue(graph, Environment(), *graph.findMaterialNode(), "Metallic", value, 0), count == 24);
        const CompiledMaterial result = compileGlsl(graph, Environment());
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.metallic, count == 24 ? 0.25f : 0.0f);
    }
    // A diamond of 24 Adds: each feeds both inputs of the next. Without a memo
    // this is 2^24 visits.
    Graph graph;
    int32_t previous = graph.addNode("Constant", {0, 0});
    const char* pin = "Value";
    for (int i = 0; i < 24; ++i) {
        const int32_t add = graph.addNode("Add", {0, 0});
        graph.connect(previous, pin, add, "A");
        graph.connect(previous, pin, add, "B");
        previous = add;
        pin = "Result";
    }
    graph.connect(previous, "Result", 1, "Metallic");
    Vec4 value{};
    ASSERT_TRUE(constantValue(graph, Environment(), *graph.findMaterialNode(), "Metallic", value, 0));
    EXPECT_EQ(value[0], 16777216.0f);
    // An unconnected input of the node itself: the "in" value, or no fold for a built-in.
    Graph stored;
    stored.nodes[0].props["in"]["Roughness"] = 0.3;
    ASSERT_TRUE(constantValue(stored, Environment(), stored.nodes[0], "Roughness", value, 0));
    EXPECT_EQ(value, (Vec4{0.3f, 0.3f, 0.3f, 0.3f}));
    const int32_t sample = stored.addNode("TextureSample", {0, 0});
    EXPECT_FALSE(constantValue(stored, Environment(), *stored.findNode(sample), "UVs", value, 0));
}

TEST(MaterialCompiler, PinListsOfFunctionsAndCollections) {
    TestEnvironment test;
    test.functions["F.kmat"] = graphOf(R"({"domain": "Function", "nodes": [
        {"id": 4, "type": "FunctionInput", "props": {"name": "Two", "sort": 2, "type": "Vec2", "value": [1, 2]}},
        {"id": 3, "type": "FunctionInput", "props": {"name": "One", "sort": 1.0, "value": 0.5}},
        {"id": 5, "type": "FunctionInput", "props": {"sort": 1}},
        {"id": 6, "type": "FunctionInput", "props": {"name": "Zero"}},
        {"id": 7, "type": "FunctionOutput"}]})");
    test.kinds["C|V"] = 2;
    const Environment env = test.environment();
    Graph graph;
    const int32_t call = graph.addNode("FunctionCall", {0, 0});
    graph.findNode(call)->props["function"] = "F.kmat";
    std::vector<std::string> names;
    for (const Pin& pin : inputPins(graph, *graph.findNode(call), env)) {
        names.push_back(pin.name + "/" + valueTypeName(pin.type) + "/" +
                        glslLiteral(pin.defaultValue, ValueType::Vector4));
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"Zero/Float/vec4(0.0, 0.0, 0.0, 0.0)", "One/Float/vec4(0.5, 0.5, 0.5, 0.5)",
                                        "In/Float/vec4(0.0, 0.0, 0.0, 0.0)", "Two/Vector 2/vec4(1.0, 2.0, 0.0, 0.0)"}));
    const std::vector<Pin> outputs = outputPins(graph, *graph.findNode(call), env);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].name, "Result");
    EXPECT_EQ(outputs[0].type, ValueType::Any);
    graph.findNode(call)->props["function"] = "Missing.kmat";
    EXPECT_TRUE(inputPins(graph, *graph.findNode(call), env).empty());
    EXPECT_TRUE(outputPins(graph, *graph.findNode(call), env).empty());

    const int32_t collection = graph.addNode("CollectionParameter", {0, 0});
    EXPECT_EQ(outputPins(graph, *graph.findNode(collection), env).size(), 1u);
    graph.findNode(collection)->props = {{"collection", "C"}, {"parameter", "V"}};
    EXPECT_EQ(outputPins(graph, *graph.findNode(collection), env).size(), 6u);
}

TEST(MaterialCompiler, LongChainsEndInAMessageNotAStackOverflow) {
    for (const int count : {900, 5000}) {
        Graph graph;
        int32_t previous = graph.addNode("Time", {0, 0});
        const char* pin = "Time";
        for (int i = 0; i < count; ++i) {
            const int32_t next = graph.addNode("OneMinus", {0, 0});
            graph.links.push_back(Link{previous, pin, next, "Input"});
            previous = next;
            pin = "Result";
        }
        graph.links.push_back(Link{previous, pin, 1, "Metallic"});
        const CompiledMaterial result = compileGlsl(graph, Environment());
        if (count == 900) {
            EXPECT_TRUE(result.ok);
            EXPECT_EQ(result.graphStatementCount, 909);
        } else {
            ASSERT_EQ(result.errors.size(), 1u);
            EXPECT_EQ(result.errors[0].message, "Too many nodes in a row (a material follows at most 1000)");
        }
    }
}

TEST(MaterialCompiler, CallFanOutIsBounded) {
    // Each level calls the next eight times: 8^6 call sites in all.
    TestEnvironment test;
    const auto levelName = [](int level) { return std::string(1, 'L').append(std::to_string(level)); };
    for (int level = 0; level < 6; ++level) {
        Graph function = newFunctionGraph();
        function.nodes[0].props["type"] = "Float";
        if (level < 5) {
            function.links.clear();
            int32_t sum = 0;
            for (int i = 0; i < 8; ++i) {
                const int32_t call = function.addNode("FunctionCall", {0, 0});
                function.findNode(call)->props["function"] = levelName(level + 1);
                function.connect(1, "Value", call, "In");
                if (sum == 0) {
                    sum = call;
                    continue;
                }
                const int32_t add = function.addNode("Add", {0, 0});
                function.links.push_back(Link{sum, "Result", add, "A"});
                function.links.push_back(Link{call, "Result", add, "B"});
                sum = add;
            }
            function.connect(sum, "Result", 2, "Value");
        }
        test.functions[levelName(level)] = std::move(function);
    }
    Graph graph;
    const int32_t call = graph.addNode("FunctionCall", {0, 0});
    graph.findNode(call)->props["function"] = "L0";
    graph.connect(call, "Result", 1, "Metallic");
    const CompiledMaterial result = compileGlsl(graph, test.environment());
    EXPECT_FALSE(result.ok);
    ASSERT_FALSE(result.errors.empty());
    EXPECT_EQ(result.errors[0].nodeId, call);
    EXPECT_NE(result.errors[0].message.find("Too many function calls (a material inlines at most 4096)"),
              std::string::npos);
}

TEST(MaterialCompiler, ConversionsAndTheirMessages) {
    const Graph graph;
    const Environment env;
    CompiledMaterial result;
    Compiler compiler(graph, env, result);
    const Scope root{&graph, nullptr, nullptr, 0, 0};
    // value text and type, target, converted text and type
    const std::vector<std::tuple<std::string, ValueType, ValueType, std::string, ValueType>> cases = {
        {"x", ValueType::Float, ValueType::Vector3, "vec3(x)", ValueType::Vector3},
        {"v", ValueType::Vector4, ValueType::Vector2, "v.xy", ValueType::Vector2},
        {"v", ValueType::Vector4, ValueType::Vector3, "v.xyz", ValueType::Vector3},
        {"v", ValueType::Vector3, ValueType::Float, "v.x", ValueType::Float},
        {"a", ValueType::Any, ValueType::Vector4, "a", ValueType::Any},
        {"v", ValueType::Vector2, ValueType::Any, "v", ValueType::Vector2},
        {"v", ValueType::Vector3, ValueType::Vector4, "", ValueType::Any},
    };
    for (const auto& [text, type, target, wantedText, wantedType] : cases) {
        const Expr converted = compiler.convert(Expr{text, type}, target, 7, "Pin", root);
        EXPECT_EQ(converted.text, wantedText);
        EXPECT_EQ(converted.type, wantedType);
    }
    EXPECT_EQ(errorsOf(result), std::vector<std::string>{"7|Pin: a Vector 3 cannot be used as a Vector 4"});
}
