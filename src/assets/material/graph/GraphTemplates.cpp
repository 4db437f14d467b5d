// Node creation and the ready-made graphs. Every new node carries exactly the
// properties of its kind, so the editor, the file and the compiler agree on
// what a fresh node holds; the templates build graphs through the same
// addNode and connect an artist's edits go through.

#include "assets/material/graph/GraphFile.h"
#include "assets/material/graph/NodeCatalogue.h"

#include <cmath>
#include <limits>

namespace MaterialGraph {

namespace {

using json = nlohmann::json;

json reals(std::initializer_list<double> values) {
    return json(std::vector<double>(values));
}

/// The properties a new node of the type starts with.
json newProps(const std::string& type) {
    if (type == "Constant") {
        return {{"value", 1.0}};
    }
    if (type == "Constant2Vector") {
        return {{"value", reals({0.0, 0.0})}};
    }
    if (type == "Constant3Vector") {
        return {{"value", reals({1.0, 1.0, 1.0})}};
    }
    if (type == "Constant4Vector") {
        return {{"value", reals({1.0, 1.0, 1.0, 1.0})}};
    }
    if (type == "ScalarParameter") {
        return {{"name", "Param"}, {"group", ""}, {"value", 0.5}, {"min", 0.0}, {"max", 1.0}};
    }
    if (type == "VectorParameter") {
        return {{"name", "Color"}, {"group", ""}, {"value", reals({1.0, 1.0, 1.0, 1.0})}};
    }
    if (type == "TextureSampleParameter") {
        return {{"name", "Texture"}, {"group", ""}, {"texture", ""}, {"sampler", "Color"}};
    }
    if (type == "TextureSample") {
        return {{"texture", ""}, {"sampler", "Color"}};
    }
    if (type == "TexCoord") {
        return {{"index", 0}, {"utiling", 1.0}, {"vtiling", 1.0}, {"uoffset", 0.0}, {"voffset", 0.0}};
    }
    if (type == "Sine" || type == "Cosine") {
        return {{"period", 1.0}};
    }
    if (type == "ComponentMask") {
        return {{"r", true}, {"g", true}, {"b", false}, {"a", false}};
    }
    if (type == "Noise") {
        return {{"scale", 1.0}, {"levels", 3}};
    }
    if (type == "CollectionParameter") {
        return {{"collection", ""}, {"parameter", ""}};
    }
    if (type == "FunctionCall") {
        return {{"function", ""}};
    }
    if (type == "FunctionInput") {
        return {{"name", "In"}, {"type", "Float"}, {"value", reals({0.0, 0.0, 0.0, 0.0})}, {"sort", 0}};
    }
    if (type == "FunctionOutput") {
        return {{"name", "Result"}, {"sort", 0}};
    }
    if (type == "Comment") {
        return {{"text", "Comment"}};
    }
    return json::object();
}

bool differsFromOne(float value) {
    return !(value == 1.0f);
}

} // namespace

int32_t Graph::addNode(const std::string& type, std::array<float, 2> position) {
    if (!findNodeType(type) || (type == "Material" && findMaterialNode()) || nextId < 1 ||
        nextId >= std::numeric_limits<int32_t>::max()) {
        return 0;
    }
    Node node;
    node.id = nextId++;
    node.type = type;
    node.pos = position;
    node.props = newProps(type);
    nodes.push_back(std::move(node));
    return nodes.back().id;
}

Graph newFunctionGraph() {
    Graph graph;
    graph.nodes.clear();
    graph.domain = Domain::Function;
    graph.nextId = 1;
    const int32_t input = graph.addNode("FunctionInput", {-200, 0});
    const int32_t output = graph.addNode("FunctionOutput", {200, 0});
    graph.findNode(input)->props["name"] = "In";
    graph.findNode(input)->props["type"] = "Vec3";
    graph.findNode(output)->props["name"] = "Result";
    graph.connect(input, "Value", output, "Value");
    return graph;
}

Graph defaultMaterialGraph(std::array<float, 3> baseColor, float metallic, float roughness,
                           std::array<float, 3> emissive, const std::string& baseColorTexture,
                           const std::string& normalTexture, const std::string& metalRoughnessTexture, float tiling) {
    Graph graph;
    const int32_t material = graph.findMaterialNode()->id;
    const bool anyTexture = !baseColorTexture.empty() || !normalTexture.empty() || !metalRoughnessTexture.empty();
    int32_t uv = 0;
    if (anyTexture && differsFromOne(tiling)) {
        uv = graph.addNode("TexCoord", {-900, 100});
        graph.findNode(uv)->props["utiling"] = static_cast<double>(tiling);
        graph.findNode(uv)->props["vtiling"] = static_cast<double>(tiling);
    }
    const auto addSample = [&](const std::string& path, const char* sampler, std::array<float, 2> position) {
        const int32_t sample = graph.addNode("TextureSample", position);
        graph.findNode(sample)->props["texture"] = path;
        graph.findNode(sample)->props["sampler"] = sampler;
        if (uv) {
            graph.connect(uv, "UV", sample, "UVs");
        }
        return sample;
    };
    const auto setIn = [&](int32_t id, const char* pin, json value) {
        graph.findNode(id)->props["in"][pin] = std::move(value);
    };
    const int32_t colour = graph.addNode("Constant3Vector", {-420, -160});
    graph.findNode(colour)->props["value"] = reals({baseColor[0], baseColor[1], baseColor[2]});
    if (!baseColorTexture.empty()) {
        const int32_t sample = addSample(baseColorTexture, "Color", {-640, -40});
        const int32_t multiply = graph.addNode("Multiply", {-160, -100});
        graph.connect(sample, "RGB", multiply, "A");
        graph.connect(colour, "Value", multiply, "B");
        graph.connect(multiply, "Result", material, "Base Color");
    } else {
        graph.connect(colour, "Value", material, "Base Color");
    }
    if (!metalRoughnessTexture.empty()) {
        const int32_t sample = addSample(metalRoughnessTexture, "Linear", {-640, 220});
        const int32_t rough = graph.addNode("Multiply", {-160, 220});
        const int32_t metal = graph.addNode("Multiply", {-160, 120});
        setIn(rough, "B", static_cast<double>(roughness));
        setIn(metal, "B", static_cast<double>(metallic));
        graph.connect(sample, "G", rough, "A");
        graph.connect(sample, "B", metal, "A");
        graph.connect(rough, "Result", material, "Roughness");
        graph.connect(metal, "Result", material, "Metallic");
    } else {
        setIn(material, "Metallic", static_cast<double>(metallic));
        setIn(material, "Roughness", static_cast<double>(roughness));
    }
    if (!normalTexture.empty()) {
        const int32_t sample = addSample(normalTexture, "Normal", {-640, 480});
        graph.connect(sample, "RGB", material, "Normal");
    }
    if (!(emissive[0] == 0.0f) || !(emissive[1] == 0.0f) || !(emissive[2] == 0.0f)) {
        setIn(material, "Emissive", reals({emissive[0], emissive[1], emissive[2]}));
    }
    return graph;
}

} // namespace MaterialGraph
