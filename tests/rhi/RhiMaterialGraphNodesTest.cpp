// Every node type of the catalogue in a material of its own, carried into
// the scene renderer's source and compiled for all six graph entry points.

#include "assets/material/graph/GraphFile.h"
#include "assets/material/graph/MaterialCompiler.h"
#include "assets/material/graph/NodeCatalogue.h"
#include "rhi/RhiMaterialGraph.h"

#include "SpirvCheck.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using MaterialGraph::CompiledMaterial;
using namespace SpirvCheck;

namespace {

/// A material around one node of `type`, every input fed by a constant of
/// `components` components, its output routed into the emissive colour and
/// the world position offset (widened by an Append when `widen`); null
/// results are skipped by the caller.
MaterialGraph::Graph materialAround(const std::string& type, int components, bool widen,
                                    const MaterialGraph::Environment& env) {
    using namespace MaterialGraph;
    Graph graph;
    const int32_t id = graph.addNode(type, {0, 0});
    Node& node = *graph.findNode(id);
    if (type == "FunctionCall") {
        node.props["function"] = "Pass";
    } else if (type == "CollectionParameter") {
        node.props["collection"] = "World";
        node.props["parameter"] = components % 2 ? "Gust" : "Wind";
    } else if (type == "TextureSample" || type == "TextureSampleParameter") {
        node.props["texture"] = "t.png";
        node.props["sampler"] = components == 4 ? "Normal" : "Color";
    }
    static const char* const constants[] = {"Constant", "Constant2Vector", "Constant3Vector", "Constant4Vector"};
    for (const Pin& pin : inputPins(graph, *graph.findNode(id), env)) {
        const int32_t constant = graph.addNode(constants[components - 1], {0, 0});
        graph.findNode(constant)->props["value"] =
            components == 1 ? nlohmann::json(0.25) : nlohmann::json({0.25, 0.5, 0.75, 1.0});
        graph.connect(constant, components == 4 ? "RGBA" : "Value", id, pin.name);
    }
    const std::vector<Pin> outputs = outputPins(graph, *graph.findNode(id), env);
    std::pair<int32_t, std::string> source{id, outputs.empty() ? "Result" : outputs[0].name};
    if (widen) {
        const int32_t append = graph.addNode("Append", {0, 0});
        graph.connect(source.first, source.second, append, "A");
        const int32_t constant = graph.addNode("Constant", {0, 0});
        graph.connect(constant, "Value", append, "B");
        source = {append, "Result"};
    }
    graph.connect(source.first, source.second, 1, "Emissive");
    graph.connect(source.first, source.second, 1, "World Position Offset");
    return graph;
}

} // namespace

// One material per node type that gives a value: its variant compiles for
// all six graph entry points, and the validator accepts every module.
TEST(RhiMaterialGraph, EveryNodeTypeCompilesForEveryEntryPoint) {
    using namespace MaterialGraph;
    Graph pass = newFunctionGraph();
    pass.nodes[0].props["type"] = "Vec3";
    Environment env;
    env.loadFunction = [&pass](const std::string& path) { return path == "Pass" ? &pass : nullptr; };
    env.collectionParameterKind = [](const std::string&, const std::string& parameter) {
        return parameter == "Wind" ? 2 : 1;
    };
    int materials = 0;
    for (const NodeType& entry : nodeCatalogue()) {
        const std::string type = entry.type;
        if (type == "Material" || type == "Comment" || type == "FunctionOutput") {
            continue; // nothing to route
        }
        CompiledMaterial material;
        for (int components = 1; components <= 4 && !material.ok; ++components) {
            for (const bool widen : {false, true}) {
                material = compileGlsl(materialAround(type, components, widen, env), env);
                if (material.ok) {
                    break;
                }
            }
        }
        SCOPED_TRACE(type);
        ASSERT_TRUE(material.ok) << material.errors[0].message;
        ASSERT_TRUE(material.hasWorldPositionOffset);
        ++materials;
        const std::string source = RhiMaterialGraph::shaderSource(material);
        for (const EntryPoint& point : kEntryPoints) {
            std::vector<uint32_t> spirv;
            std::string error;
            EXPECT_TRUE(RhiMaterialGraph::compileSpirv(source, point.stage, point.name, spirv, &error))
                << point.name << ": " << error << "\n"
                << RhiMaterialGraph::materialCode(material);
            EXPECT_EQ(validatorComplaint(spirv, type + "_" + point.name), "");
        }
    }
    EXPECT_EQ(materials, static_cast<int>(nodeCatalogue().size()) - 3);
}
