// Graph materials on the render hardware interface: the word and line
// conversions, the graph compiler's real output carried into the scene
// source, the defines and marker of a variant, and the SPIR-V of every graph
// entry point, its push-constant blocks without bindings.

#include "rhi/RhiMaterialGraph.h"
#include "assets/material/graph/GraphFile.h"
#include "assets/material/graph/MaterialCompiler.h"
#include "rhi/SceneHlsl.h"

#include "SpirvCheck.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <clocale>
#include <set>

using MaterialGraph::CompiledMaterial;
using namespace SpirvCheck;

namespace {

/// A material graph of these nodes and links (the Material node is id 1).
CompiledMaterial compiled(const std::string& nodes, const std::string& links, const std::string& settings = "") {
    const std::string text =
        "{" + settings + R"("nodes": [{"id": 1, "type": "Material"}, )" + nodes + R"(], "links": [)" + links + "]}";
    MaterialGraph::Graph graph;
    std::string error;
    EXPECT_TRUE(MaterialGraph::fromJson(graph, nlohmann::json::parse(text), &error)) << error;
    MaterialGraph::Environment environment;
    environment.collectionParameterKind = [](const std::string&, const std::string& parameter) {
        return parameter == "Wind" ? 2 : 1;
    };
    CompiledMaterial result = MaterialGraph::compileGlsl(graph, environment);
    EXPECT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0].message);
    return result;
}

struct GraphCase {
    const char* name;
    std::string nodes;
    std::string links;
    std::string settings;
};

/// Graphs covering the node kinds whose code differs between the two
/// languages, and every define.
std::vector<GraphCase> graphCases() {
    return {
        {"LerpOfParameters",
         R"({"id": 2, "type": "VectorParameter", "props": {"name": "A", "value": [1, 0, 0, 1]}},
            {"id": 3, "type": "VectorParameter", "props": {"name": "B", "value": [0, 0, 1, 1]}},
            {"id": 4, "type": "ScalarParameter", "props": {"name": "T", "value": 0.25}},
            {"id": 5, "type": "Lerp"}, {"id": 6, "type": "Frac"}, {"id": 7, "type": "Time"})",
         R"([2, "RGB", 5, "A"], [3, "RGB", 5, "B"], [4, "Value", 5, "Alpha"], [5, "Result", 1, "Base Color"],
            [7, "Time", 6, "Input"], [6, "Result", 1, "Roughness"])",
         ""},
        {"OffsetWithTextureAndCollection",
         R"({"id": 2, "type": "TextureSample", "props": {"texture": "wind.png"}},
            {"id": 3, "type": "CollectionParameter", "props": {"collection": "World", "parameter": "Wind"}},
            {"id": 4, "type": "Multiply"}, {"id": 5, "type": "Noise"}, {"id": 6, "type": "WorldPosition"},
            {"id": 7, "type": "Constant3Vector", "props": {"value": [0.5, 0.5, 0.5]}}, {"id": 8, "type": "Add"})",
         R"([2, "RGB", 4, "A"], [3, "RGB", 4, "B"], [4, "Result", 1, "World Position Offset"],
            [6, "XYZ", 5, "Position"], [5, "Result", 8, "A"], [7, "Value", 8, "B"], [8, "Result", 1, "Emissive"],
            [2, "RGB", 1, "Base Color"])",
         ""},
        {"MaskedWithSceneDepth",
         R"({"id": 2, "type": "TextureSample", "props": {"texture": "leaf.png"}}, {"id": 3, "type": "SceneDepth"},
            {"id": 4, "type": "PixelDepth"}, {"id": 5, "type": "Subtract"}, {"id": 6, "type": "Saturate"})",
         R"([2, "A", 1, "Opacity Mask"], [3, "Depth", 5, "A"], [4, "Depth", 5, "B"], [5, "Result", 6, "Input"],
            [6, "Result", 1, "Metallic"])",
         R"("blend": "Masked", "cutoff": 0.4, )"},
        {"UnlitWithNormal",
         R"({"id": 2, "type": "VertexColor"}, {"id": 3, "type": "Fresnel"}, {"id": 4, "type": "Multiply"},
            {"id": 5, "type": "ScalarParameter", "props": {"name": "Glow", "value": 2}})",
         R"([2, "RGB", 4, "A"], [3, "Result", 4, "B"], [4, "Result", 1, "Emissive"], [5, "Value", 3, "Exponent"])",
         R"("shading": "Unlit", )"},
        {"FoliageRotatedAndDesaturated",
         R"({"id": 2, "type": "Rotator"}, {"id": 3, "type": "TextureSample", "props": {"texture": "a.png"}},
            {"id": 4, "type": "Desaturation"}, {"id": 5, "type": "CameraVector"}, {"id": 6, "type": "Dot"},
            {"id": 7, "type": "VertexNormal"}, {"id": 8, "type": "Smoothstep"}, {"id": 9, "type": "ObjectPosition"},
            {"id": 10, "type": "CameraPosition"}, {"id": 11, "type": "Distance"}, {"id": 12, "type": "TexCoord",
            "props": {"index": 1}}, {"id": 13, "type": "TextureSample", "props": {"texture": "n.png", "sampler":
            "Normal"}})",
         R"([12, "UV", 2, "Coordinate"], [2, "UV", 3, "UVs"], [3, "RGB", 4, "Input"], [4, "Result", 1, "Base Color"],
            [5, "XYZ", 6, "A"], [7, "XYZ", 6, "B"], [6, "Result", 8, "X"], [8, "Result", 1, "Specular"],
            [9, "XYZ", 11, "A"], [10, "XYZ", 11, "B"], [11, "Result", 1, "Ambient Occlusion"], [13, "RGB", 1, "Normal"])",
         R"("shading": "Two Sided Foliage", )"},
    };
}

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

} // namespace

TEST(RhiMaterialGraph, WordConversionTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"myvec3 mixer vec3x", "myvec3 mixer vec3x"},
        {"fract(x) + inversesqrt(d)", "frac(x) + rsqrt(d)"},
        {"mix(a, b, t)", "lerp(a, b, t)"},
        {"vec3(0.0)", "((float3)(0.0))"},
        {"vec4(c, 1.0)", "float4(c, 1.0)"},
        {"vec4(vec3(1.0), 1.0)", "float4(((float3)(1.0)), 1.0)"},
        {"vec3(f(a, b))", "((float3)(f(a, b)))"},
        {"vec2(mix(a, b, fract(t)))", "((float2)(lerp(a, b, frac(t))))"},
        {"ivec2(1, 2) ivec2(1) ivec3 ivec4", "int2(1, 2) int2(1) int3 int4"},
        {"vec3 m1 = x;", "float3 m1 = x;"},
        {"vec3 (1.0)", "float3 (1.0)"},
        {"x = vec2", "x = float2"},
        {"vec4(a, b", "float4(a, b)"},
        {"vec3(mix(a", "((float3)(lerp(a))"},
        {"0.5vec2 Vec3 VEC4", "0.5vec2 Vec3 VEC4"},
        {"\xc3\xa9vec3\xc3\xa9 vec2\xff(", "\xc3\xa9"
                                           "float3\xc3\xa9 float2\xff("},
        {"", ""},
    };
    for (const auto& [glsl, hlsl] : cases) {
        EXPECT_EQ(RhiMaterialGraph::convertWords(glsl), hlsl) << glsl;
    }
}

TEST(RhiMaterialGraph, LineConversionTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"uniform vec4 uKGParam[4];\nfloat a;", "float a;\n"},
        {"    uniform vec4 uKGParam[4];\n", "    uniform float4 kgParam(4);\n"},
        {"uniform\nuniformX y;\n", "uniform\nuniformX y;\n"},
        {"x = uKGParam[3].x + uKGGlobal[12].y;", "x = kgParam(3).x + kgGlobal(12).y;\n"},
        {"uKGParam[i] uKGParam[ 3 ] uKGGlobal[]", "uKGParam[i] uKGParam[ 3 ] uKGGlobal[]\n"},
        {"vec3 v = vec3(uKGParam[0].x);", "float3 v = ((float3)(kgParam(0).x));\n"},
        {"a\n\nb\n", "a\n\nb\n"},
        {"", ""},
    };
    for (const auto& [glsl, hlsl] : cases) {
        EXPECT_EQ(RhiMaterialGraph::glslToHlsl(glsl), hlsl) << glsl;
    }
}

// The compiler's own output: nothing of the OpenGL declarations or words is
// left, and the offset's texture reads happen at mip level 0.
TEST(RhiMaterialGraph, CompiledGraphsConvert) {
    for (const GraphCase& c : graphCases()) {
        SCOPED_TRACE(c.name);
        const CompiledMaterial material = compiled(c.nodes, c.links, c.settings);
        const std::string code = RhiMaterialGraph::materialCode(material);
        for (const char* gone : {"uniform ", "uKGParam", "uKGGlobal", "vec2", "vec3", "vec4", "mix(", "fract("}) {
            EXPECT_EQ(code.find(gone), std::string::npos) << gone << " in:\n" << code;
        }
        EXPECT_EQ(countOf(code, "KGOut materialGraph()"), 1u);
        EXPECT_EQ(countOf(code, "float materialMask()"), 1u);
        EXPECT_EQ(countOf(code, "float kgHash("), 1u) << "the library comes once";
        EXPECT_EQ(countOf(code, "float3 materialWPO()"), material.hasWorldPositionOffset ? 1u : 0u);
    }
    const std::vector<GraphCase> cases = graphCases();
    const CompiledMaterial lerp = compiled(cases[0].nodes, cases[0].links);
    const std::string lerpCode = RhiMaterialGraph::materialCode(lerp);
    EXPECT_NE(lerpCode.find("lerp("), std::string::npos);
    EXPECT_NE(lerpCode.find("kgParam(0)"), std::string::npos);
    EXPECT_NE(lerpCode.find("kgParam(2)"), std::string::npos);

    const CompiledMaterial offset = compiled(cases[1].nodes, cases[1].links);
    ASSERT_TRUE(offset.hasWorldPositionOffset);
    const std::string offsetCode = RhiMaterialGraph::materialCode(offset);
    const size_t wpo = offsetCode.find("float3 materialWPO()");
    ASSERT_NE(wpo, std::string::npos);
    EXPECT_EQ(offsetCode.find("KG_SAMPLE_LOD("), offsetCode.find("KG_SAMPLE_LOD(uKGTex0, ", wpo));
    EXPECT_EQ(offsetCode.find("KG_SAMPLE(", wpo), std::string::npos);
    EXPECT_NE(offsetCode.find("KG_SAMPLE(uKGTex0, "), std::string::npos) << "the pixel stage keeps its mip chain";
    EXPECT_NE(offsetCode.find("kgGlobal(0)"), std::string::npos);

    const CompiledMaterial normal = compiled(cases[4].nodes, cases[4].links, cases[4].settings);
    EXPECT_TRUE(normal.hasNormal);
    EXPECT_NE(RhiMaterialGraph::materialCode(normal).find("kgNormalMap(KG_SAMPLE(uKGTex1, "), std::string::npos);

    // An offset without its function in the vertex code: the fragment part only.
    CompiledMaterial broken = offset;
    broken.vertexCode = "vec3 materialWPO2() { return vec3(0.0); }\n";
    EXPECT_EQ(RhiMaterialGraph::materialCode(broken), RhiMaterialGraph::glslToHlsl(offset.fragmentCode));
    broken.vertexCode.clear();
    EXPECT_EQ(RhiMaterialGraph::materialCode(broken), RhiMaterialGraph::glslToHlsl(offset.fragmentCode));
    // No offset flag: the vertex code is not read.
    CompiledMaterial flat = offset;
    flat.hasWorldPositionOffset = false;
    EXPECT_EQ(RhiMaterialGraph::materialCode(flat), RhiMaterialGraph::glslToHlsl(offset.fragmentCode));
}

TEST(RhiMaterialGraph, VariantDefinesAndMarker) {
    using MaterialGraph::ShadingModel;
    struct Case {
        bool offset;
        bool masked;
        float cutoff;
        bool normal;
        ShadingModel shading;
        const char* defines;
    };
    const Case cases[] = {
        {false, false, 0.5f, false, ShadingModel::DefaultLit, "#define MATERIAL_GRAPH 1\n"},
        {true, true, 1.7f, false, ShadingModel::DefaultLit,
         "#define MATERIAL_GRAPH 1\n#define MATERIAL_GRAPH_WPO 1\n#define MATERIAL_MASKED 1\n#define KG_CUTOFF "
         "1.000000\n"},
        {false, true, -0.2f, false, ShadingModel::TwoSidedFoliage,
         "#define MATERIAL_GRAPH 1\n#define MATERIAL_MASKED 1\n#define KG_CUTOFF 0.000000\n#define MATERIAL_FOLIAGE "
         "1\n"},
        {false, true, 0.333f, false, ShadingModel::DefaultLit,
         "#define MATERIAL_GRAPH 1\n#define MATERIAL_MASKED 1\n#define KG_CUTOFF 0.333000\n"},
        {false, true, 0.0000004f, false, ShadingModel::DefaultLit,
         "#define MATERIAL_GRAPH 1\n#define MATERIAL_MASKED 1\n#define KG_CUTOFF 0.000000\n"},
        {false, false, 0.5f, true, ShadingModel::Unlit,
         "#define MATERIAL_GRAPH 1\n#define MATERIAL_NORMAL 1\n#define MATERIAL_UNLIT 1\n"},
    };
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const bool commaLocale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defines);
        CompiledMaterial material;
        material.fragmentCode = "uniform vec4 uKGParam[1];\nvec3 f() { return vec3(uKGParam[0].x); }\n";
        material.vertexCode = "uniform vec4 uKGParam[1];\nvec3 materialWPO() { return vec3(0.0); }\n";
        material.hasWorldPositionOffset = c.offset;
        material.masked = c.masked;
        material.cutoff = c.cutoff;
        material.hasNormal = c.normal;
        material.shading = c.shading;
        const std::string code = RhiMaterialGraph::materialCode(material);
        EXPECT_EQ(RhiMaterialGraph::shaderSource(material, "head\n//@KG_CODE@ rest of line\ntail //@KG_CODE@\n"),
                  c.defines + std::string("head\n") + code + " rest of line\ntail //@KG_CODE@\n");
        EXPECT_EQ(RhiMaterialGraph::shaderSource(material, "//@KG_CODE"), "");
        EXPECT_EQ(RhiMaterialGraph::shaderSource(material, ""), "");
        const std::string scene = RhiMaterialGraph::shaderSource(material);
        EXPECT_EQ(scene.rfind(c.defines, 0), 0u);
        EXPECT_NE(scene.find(code), std::string::npos);
    }
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_TRUE(commaLocale) << "no comma-decimal locale installed";
}

// What the converted code and the scene renderer rely on: one marker inside
// the graph block, the KG_ names before it, the six entry points after it.
TEST(RhiMaterialGraph, SceneSourceLayout) {
    const std::string scene(SceneHlsl::text());
    ASSERT_EQ(countOf(scene, "//@KG_CODE@"), 1u);
    const size_t marker = scene.find("//@KG_CODE@");
    const size_t block = scene.find("#ifdef MATERIAL_GRAPH\n");
    const size_t blockEnd = scene.find("#endif // MATERIAL_GRAPH");
    ASSERT_NE(block, std::string::npos);
    EXPECT_LT(block, marker);
    EXPECT_LT(marker, blockEnd);
    // The graph block stays open from its start to the marker.
    int depth = 0;
    for (size_t line = block; line < marker; line = scene.find('\n', line) + 1) {
        depth += scene.compare(line, 3, "#if") == 0 ? 1 : scene.compare(line, 6, "#endif") == 0 ? -1 : 0;
        EXPECT_GT(depth, 0) << scene.substr(line, scene.find('\n', line) - line);
    }
    for (const char* name : {"KG_UV0 ", "KG_UV1 ", "KG_TIME ", "KG_WORLDPOS ", "KG_NORMAL ", "KG_CAMPOS ", "KG_CAMVEC ",
                             "KG_VCOLOR ", "KG_OBJPOS ", "KG_PIXELDEPTH ", "KG_SCENEDEPTH ", "uKGTex0 ", "uKGTex1 ",
                             "uKGTex2 ", "uKGTex3 ", "uKGTex4 ", "uKGTex5 ", "KG_SAMPLE(", "KG_SAMPLE_LOD("}) {
        const size_t defined = scene.find("#define " + std::string(name));
        EXPECT_TRUE(defined > block && defined < marker) << name;
    }
    for (const char* function : {"float4 kgParam(int", "float4 kgGlobal(int", "float4 kgNormalMap(float4"}) {
        const size_t defined = scene.find(function);
        EXPECT_TRUE(defined > block && defined < marker) << function;
    }
    for (const EntryPoint& entry : kEntryPoints) {
        const size_t defined = scene.find(" " + std::string(entry.name) + "(");
        EXPECT_TRUE(defined > marker && defined < blockEnd) << entry.name;
    }
}

// Every entry point the scene renderer compiles for a variant, through the
// SPIR-V compiler: a module whose entry point carries the HLSL function's
// name, that the validator accepts, whose push constants have no binding.
TEST(RhiMaterialGraph, VariantsCompileToSpirv) {
    size_t modules = 0;
    for (const GraphCase& c : graphCases()) {
        SCOPED_TRACE(c.name);
        const CompiledMaterial material = compiled(c.nodes, c.links, c.settings);
        const std::string source = RhiMaterialGraph::shaderSource(material);
        ASSERT_FALSE(source.empty());
        for (const EntryPoint& entry : kEntryPoints) {
            if (entry.shadowOnly && !material.masked && !material.hasWorldPositionOffset) {
                continue;
            }
            SCOPED_TRACE(entry.name);
            std::vector<uint32_t> spirv{1, 2, 3};
            std::string error = "left over";
            ASSERT_TRUE(RhiMaterialGraph::compileSpirv(source, entry.stage, entry.name, spirv, &error)) << error;
            ++modules;
            EXPECT_EQ(error, "left over") << "the error text is only written on failure";
            ASSERT_GT(spirv.size(), 5u);
            EXPECT_EQ(spirv[0], 0x07230203u);
            std::set<uint32_t> pushConstants;
            std::string entryName;
            const std::vector<Instruction> instructions = instructionsOf(spirv);
            for (const Instruction& in : instructions) {
                if (in.opcode == 15 && in.operands.size() > 2) { // OpEntryPoint
                    EXPECT_EQ(in.operands[0], entry.stage == 0 ? 0u : 4u);
                    entryName = literalAt(in.operands, 2);
                }
                if (in.opcode == 59 && in.operands.size() > 2 && in.operands[2] == 9) {
                    pushConstants.insert(in.operands[1]);
                }
            }
            EXPECT_EQ(entryName, entry.name);
            EXPECT_EQ(pushConstants.size(), 1u);
            for (const Instruction& in : instructions) {
                if (in.opcode == 71 && pushConstants.count(in.operands[0])) {
                    EXPECT_NE(in.operands[1], 33u);
                    EXPECT_NE(in.operands[1], 34u);
                }
            }
            EXPECT_EQ(validatorComplaint(spirv, std::string(c.name) + "_" + entry.name), "");
        }
    }
    EXPECT_EQ(modules, 2u * 6u + 3u * 3u); // two variants are masked or offset
}

TEST(RhiMaterialGraph, PushConstantDecorationsAreTheOnlyOnesRemoved) {
    const char* const source = R"(
[[vk::push_constant]] cbuffer Push : register(b1) { float4 scale; float4 bias; };
[[vk::binding(3, 2)]] cbuffer Other : register(b0) { float4 offset; };
float4 main(float4 p : POSITION) : SV_Position { return p * scale + bias + offset; }
)";
    std::vector<uint32_t> spirv;
    std::string error;
    ASSERT_TRUE(RhiMaterialGraph::compileSpirv(source, 0, "main", spirv, &error)) << error;
    uint32_t push = 0;
    uint32_t other = 0;
    const std::vector<Instruction> instructions = instructionsOf(spirv);
    for (const Instruction& in : instructions) {
        if (in.opcode == 59 && in.operands.size() > 2) {
            if (in.operands[2] == 9) { // PushConstant
                push = in.operands[1];
            } else if (in.operands[2] == 2) { // Uniform
                other = in.operands[1];
            }
        }
    }
    ASSERT_NE(push, 0u);
    ASSERT_NE(other, 0u);
    std::multiset<std::pair<uint32_t, uint32_t>> decorations; // (target, decoration)
    size_t memberOffsets = 0;
    for (const Instruction& in : instructions) {
        if (in.opcode == 71) {
            decorations.emplace(in.operands[0], in.operands[1]);
        }
        if (in.opcode == 72 && in.operands.size() > 2 && in.operands[2] == 35) { // OpMemberDecorate Offset
            ++memberOffsets;
        }
    }
    EXPECT_EQ(decorations.count({push, 33}), 0u);
    EXPECT_EQ(decorations.count({push, 34}), 0u);
    EXPECT_EQ(decorations.count({other, 33}), 1u);
    EXPECT_EQ(decorations.count({other, 34}), 1u);
    EXPECT_EQ(memberOffsets, 3u);
    EXPECT_EQ(validatorComplaint(spirv, "push_constants"), "");
}

TEST(RhiMaterialGraph, CompileRefusals) {
    const std::string scene = RhiMaterialGraph::shaderSource(CompiledMaterial{});
    struct Case {
        std::string source;
        uint8_t stage;
        const char* entry;
        const char* prefix;
    };
    const Case cases[] = {
        {"float4 main() : SV_Target0 { return undefinedName; }", 1, "main", "HLSL: "},
        {"#include \"Common.hlsl\"\nfloat4 main() : SV_Target0 { return 1.0; }", 1, "main", "HLSL: "},
        {"float4 main() : SV_Target0 { return 1.0; }", 1, "NoSuchEntry", "link: "},
        {"", 0, "main", "link: "},
        // A variant whose material code does not compile (it lacks its functions).
        {scene, 1, "PSGraph", "HLSL: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        std::vector<uint32_t> spirv{7, 7};
        std::string error = "old text";
        EXPECT_FALSE(RhiMaterialGraph::compileSpirv(c.source, c.stage, c.entry, spirv, &error));
        EXPECT_TRUE(spirv.empty());
        EXPECT_EQ(error.rfind(c.prefix, 0), 0u) << error;
        EXPECT_EQ(error.find("old text"), std::string::npos);
        spirv = {7};
        EXPECT_FALSE(RhiMaterialGraph::compileSpirv(c.source, c.stage, c.entry, spirv, nullptr));
        EXPECT_TRUE(spirv.empty());
    }
    // The source's own length counts, not a terminating zero.
    const std::string full = "float4 main() : SV_Target0 { return 1.0; }\nthis is not HLSL";
    const std::string_view shader = std::string_view(full).substr(0, full.find('\n'));
    std::vector<uint32_t> spirv;
    EXPECT_FALSE(RhiMaterialGraph::compileSpirv(full, 1, "main", spirv, nullptr));
    EXPECT_TRUE(RhiMaterialGraph::compileSpirv(shader, 1, "main", spirv, nullptr));
    // Any stage value other than vertex and pixel is a compute entry point.
    EXPECT_TRUE(RhiMaterialGraph::compileSpirv("[numthreads(8, 1, 1)] void cs() {}", 200, "cs", spirv, nullptr));
}
