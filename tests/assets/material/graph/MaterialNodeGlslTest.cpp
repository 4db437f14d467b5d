// Every node type of the catalogue, fed with values of each type it may adapt
// to, compiles to code that the reference GLSL front end accepts, prepared for
// desktop GL 4.1 core and for GL ES 3.2 like every engine shader.

#include "gpu/gl/ShaderCache.h"
#include "assets/material/graph/GraphFile.h"
#include "assets/material/graph/MaterialCompiler.h"
#include "assets/material/graph/NodeCatalogue.h"

#include "MaterialShaderCheck.h"

#include <gtest/gtest.h>

#include <map>

using namespace MaterialGraph;

namespace {

/// Function graphs "Pass1" to "Pass4": one input "In" of 1 to 4 components
/// handed straight to the output "Result".
struct PassFunctions {
    std::map<std::string, Graph> graphs;
    PassFunctions() {
        static const char* const types[] = {"Float", "Vec2", "Vec3", "Vec4"};
        for (int n = 1; n <= 4; ++n) {
            Graph graph = newFunctionGraph();
            graph.nodes[0].props["type"] = types[n - 1];
            graphs["Pass" + std::to_string(n)] = std::move(graph);
        }
    }
    Environment environment() const {
        Environment env;
        env.loadFunction = [this](const std::string& path) -> const Graph* {
            const auto found = graphs.find(path);
            return found == graphs.end() ? nullptr : &found->second;
        };
        env.collectionParameterKind = [](const std::string&, const std::string& parameter) {
            return parameter == "V" ? 2 : parameter == "S" ? 1 : 0;
        };
        return env;
    }
};

/// A constant node of `components` components, (0.25, 0.5, 0.75, 1); its
/// output pin.
std::pair<int32_t, std::string> addConstant(Graph& graph, int components) {
    static const char* const types[] = {"Constant", "Constant2Vector", "Constant3Vector", "Constant4Vector"};
    const int32_t id = graph.addNode(types[components - 1], {0, 0});
    graph.findNode(id)->props["value"] =
        components == 1 ? nlohmann::json(0.25) : nlohmann::json({0.25, 0.5, 0.75, 1.0});
    return {id, components == 4 ? "RGBA" : "Value"};
}

/// A material around one node of `type` whose every input is fed by a
/// constant of `components` components, its output `pin` index (mod the
/// number of outputs) routed into the emissive colour and the world position
/// offset, through an Append when `widen` says so.
Graph materialAround(const std::string& type, int components, bool widen, const Environment& env) {
    Graph graph;
    if (type == "Material") {
        return graph;
    }
    const int32_t id = graph.addNode(type, {0, 0});
    Node& node = *graph.findNode(id);
    if (type == "FunctionCall") {
        node.props["function"] = "Pass" + std::to_string(components);
    } else if (type == "CollectionParameter") {
        node.props["collection"] = "Global.kmpc";
        node.props["parameter"] = components % 2 ? "S" : "V";
    } else if (type == "TextureSample" || type == "TextureSampleParameter") {
        node.props["texture"] = "t.png";
        node.props["sampler"] = components == 4 ? "Normal" : components == 3 ? "Linear" : "Color";
    } else if (type == "TexCoord" && components >= 3) {
        node.props["index"] = components == 4 ? 1 : 0;
        node.props["utiling"] = 2.0;
    }
    for (const Pin& pin : inputPins(graph, *graph.findNode(id), env)) {
        const auto [constant, out] = addConstant(graph, components);
        graph.connect(constant, out, id, pin.name);
    }
    const std::vector<Pin> outputs = outputPins(graph, *graph.findNode(id), env);
    std::pair<int32_t, std::string> source{id, outputs.empty() ? "Result"
                                                               : outputs[(components - 1) % outputs.size()].name};
    if (widen) {
        const int32_t append = graph.addNode("Append", {0, 0});
        graph.connect(source.first, source.second, append, "A");
        const auto [constant, out] = addConstant(graph, 1);
        graph.connect(constant, out, append, "B");
        source = {append, "Result"};
    }
    graph.connect(source.first, source.second, 1, "Emissive");
    graph.connect(source.first, source.second, 1, "World Position Offset");
    return graph;
}

bool needsWidening(const CompiledMaterial& result) {
    for (const CompileError& error : result.errors) {
        if (error.message.find("a Vector 2 cannot be used as a Vector 3") != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(MaterialNodeGlsl, EveryNodeTypeInEveryValueTypeParses) {
    const PassFunctions functions;
    const Environment env = functions.environment();
    int compiled = 0;
    for (const NodeType& entry : nodeCatalogue()) {
        int okVariants = 0;
        for (int components = 1; components <= 4; ++components) {
            SCOPED_TRACE(std::string(entry.type) + " with " + std::to_string(components) + " components");
            CompiledMaterial result = compileGlsl(materialAround(entry.type, components, false, env), env);
            if (!result.ok && needsWidening(result)) {
                result = compileGlsl(materialAround(entry.type, components, true, env), env);
            }
            if (!result.ok) {
                continue;
            }
            ++okVariants;
            for (const bool es : {false, true}) {
                for (const bool fragment : {false, true}) {
                    const std::string source =
                        ShaderCache::adapt(fragment ? MaterialShaderCheck::fragmentShader(result.fragmentCode)
                                                    : MaterialShaderCheck::vertexShader(result.vertexCode),
                                           es, nullptr);
                    std::string log;
                    EXPECT_TRUE(MaterialShaderCheck::parses(source, fragment, &log))
                        << (es ? "ES " : "desktop ") << (fragment ? "fragment" : "vertex") << ":\n"
                        << log << "\n"
                        << source;
                }
            }
        }
        const std::string type = entry.type;
        if (type == "Comment" || type == "Material" || type == "FunctionOutput") {
            EXPECT_EQ(okVariants, type == "Material" ? 4 : 0) << type; // no value to route anywhere
        } else {
            EXPECT_GE(okVariants, 1) << type;
        }
        compiled += okVariants;
    }
    // Only the mismatches the compiler reports drop out: a Vector 2 into the
    // Vector 3 inputs of Cross, Desaturation, Fresnel and Blend Normals, a
    // Float into a mask of r and g, two Vector 3s or 4s into an Append, and
    // Comment and Function Output, which have no value.
    EXPECT_EQ(compiled, 59 * 4 - 15);
}

TEST(MaterialNodeGlsl, ReferenceFrontEndRefusesBrokenCode) {
    // The check itself: a material body with a type error is refused.
    const std::string broken =
        ShaderCache::adapt(MaterialShaderCheck::fragmentShader(
                               "struct KGOut { vec3 emissive; };\nKGOut materialGraph() { KGOut o; "
                               "o.emissive = vec2(1.0); return o; }\nfloat materialMask() { return 1.0; }\n"),
                           false, nullptr);
    EXPECT_FALSE(MaterialShaderCheck::parses(broken, true));
}
