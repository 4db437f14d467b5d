// The .kmat file: a JSON text with one tab per level, whose members come out in
// key order. The reader is tolerant where a default is harmless (a wrongly
// typed member takes its default, a malformed link is dropped) and strict only
// where guessing would corrupt the graph: node ids must be present, in range
// and unique, since links and the next id hang on them. Ids are checked
// against 1..2147483646, so the next id always fits. Properties are copied
// whole, but only up to a fixed nesting depth: the JSON library copies and
// prints recursively, and a hostile file must not run the stack out. The
// reader builds a working graph and moves it into place only at the end, so a
// failed read leaves the caller's graph exactly as it was.

#include "assets/material/graph/GraphFile.h"

#include "assets/material/graph/NodeCatalogue.h"
#include "core/Files.h"
#include "core/JsonNumbers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

namespace MaterialGraph {

namespace {

using json = nlohmann::json;

constexpr int32_t kMaxId = std::numeric_limits<int32_t>::max() - 1;

json floats(std::initializer_list<float> values) {
    json array = json::array();
    for (float value : values) {
        array.push_back(static_cast<double>(value));
    }
    return array;
}

/// A node or link id from a JSON number (a real is cut toward zero) or a
/// boolean; 0 when it lies outside 1..2147483646.
int32_t idFromJson(const json& value) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_number_unsigned()) {
        const uint64_t id = value.get<uint64_t>();
        return id <= static_cast<uint64_t>(kMaxId) ? static_cast<int32_t>(id) : 0;
    }
    if (value.is_number_integer()) {
        const int64_t id = value.get<int64_t>();
        return id >= 1 && id <= kMaxId ? static_cast<int32_t>(id) : 0;
    }
    if (value.is_number_float()) {
        const double id = std::trunc(value.get<double>());
        return id >= 1.0 && id <= static_cast<double>(kMaxId) ? static_cast<int32_t>(id) : 0;
    }
    return 0;
}

/// Whether a JSON value nests at most `limit` levels of arrays and objects.
bool nestsWithin(const json& value, int limit) {
    std::vector<std::pair<const json*, int>> stack{{&value, 1}};
    while (!stack.empty()) {
        const auto [item, depth] = stack.back();
        stack.pop_back();
        if (!item->is_structured()) {
            continue;
        }
        if (depth > limit) {
            return false;
        }
        for (const json& child : *item) {
            stack.emplace_back(&child, depth + 1);
        }
    }
    return true;
}

std::array<float, 2> pairFromJson(const json* value, std::array<float, 2> fallback) {
    if (!value) {
        return fallback;
    }
    const Vec4 read = vec4FromJson(*value, Vec4{fallback[0], fallback[1], 0, 0});
    return {read[0], read[1]};
}

const json* member(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

bool fail(std::string* error, const char* message) {
    if (error) {
        *error = message;
    }
    return false;
}

void readSettings(Graph& graph, const json& value) {
    graph.domain = stringProp(value, "domain", "") == "Function" ? Domain::Function : Domain::Material;
    const std::string blend = stringProp(value, "blend", "");
    graph.blend = blend == "Masked"        ? BlendMode::Masked
                  : blend == "Translucent" ? BlendMode::Translucent
                  : blend == "Additive"    ? BlendMode::Additive
                                           : BlendMode::Opaque;
    const std::string shading = stringProp(value, "shading", "");
    graph.shading = shading == "Unlit"               ? ShadingModel::Unlit
                    : shading == "Two Sided Foliage" ? ShadingModel::TwoSidedFoliage
                                                     : ShadingModel::DefaultLit;
    graph.cutoff = numberProp(value, "cutoff", 0.333f);
    graph.description = stringProp(value, "description", "");
}

/// The ids of the nodes read so far, and the inputs already fed by a link: each read looks nodes and links up
/// here once, so a large graph reads in time proportional to its size.
struct ReadIndex {
    std::unordered_set<int32_t> nodes;
    std::unordered_set<std::string> linkedInputs; ///< "<node id>:<pin>"

    static std::string inputKey(int32_t node, const std::string& pin) { return std::to_string(node) + ':' + pin; }
};

bool readNodes(Graph& graph, const json& nodes, ReadIndex& index, std::string* error) {
    index.nodes.reserve(nodes.size());
    for (const json& element : nodes) {
        if (!element.is_object()) {
            continue;
        }
        const json* id = member(element, "id");
        if (id && !id->is_number() && !id->is_boolean()) {
            return fail(error, "a node's id is not a number");
        }
        Node node;
        node.id = id ? idFromJson(*id) : 0;
        if (node.id < 1 || !index.nodes.insert(node.id).second) {
            return fail(error, "a node without an id of its own");
        }
        node.type = stringProp(element, "type", "");
        node.pos = pairFromJson(member(element, "pos"), {0, 0});
        node.size = pairFromJson(member(element, "size"), {240, 120});
        const json* props = member(element, "props");
        if (props && props->is_object()) {
            if (!nestsWithin(*props, kMaxPropsDepth)) {
                return fail(error, "a node's props are nested too deep");
            }
            node.props = *props;
        }
        graph.nextId = std::max(graph.nextId, node.id + 1);
        graph.nodes.push_back(std::move(node));
    }
    return true;
}

void readLinks(Graph& graph, const json& links, ReadIndex& index) {
    for (const json& element : links) {
        if (!element.is_array() || element.size() < 4 || !element[0].is_number() || !element[2].is_number() ||
            !element[1].is_string() || !element[3].is_string()) {
            continue;
        }
        Link link{idFromJson(element[0]), element[1].get<std::string>(), idFromJson(element[2]),
                  element[3].get<std::string>()};
        if (link.fromNode < 1 || link.toNode < 1 || !index.nodes.count(link.fromNode) ||
            !index.nodes.count(link.toNode) ||
            !index.linkedInputs.insert(ReadIndex::inputKey(link.toNode, link.toPin)).second) {
            continue;
        }
        graph.links.push_back(std::move(link));
    }
}

} // namespace

json toJson(const Graph& graph) {
    json value = json::object();
    value["kelmorMaterial"] = 1;
    value["domain"] = graph.domain == Domain::Function ? "Function" : "Material";
    if (graph.domain != Domain::Function) {
        value["blend"] = blendModeName(graph.blend);
        value["shading"] = shadingModelName(graph.shading);
        value["twoSided"] = graph.twoSided;
        value["cutoff"] = static_cast<double>(graph.cutoff);
    }
    if (!graph.description.empty()) {
        value["description"] = graph.description;
    }
    json nodes = json::array();
    for (const Node& node : graph.nodes) {
        json item = json::object();
        item["id"] = node.id;
        item["type"] = node.type;
        item["pos"] = floats({node.pos[0], node.pos[1]});
        if (node.type == "Comment") {
            item["size"] = floats({node.size[0], node.size[1]});
        }
        if (!node.props.is_null() && !((node.props.is_object() || node.props.is_array()) && node.props.empty())) {
            item["props"] = node.props;
        }
        nodes.push_back(std::move(item));
    }
    value["nodes"] = std::move(nodes);
    json links = json::array();
    for (const Link& link : graph.links) {
        links.push_back(json::array({link.fromNode, link.fromPin, link.toNode, link.toPin}));
    }
    value["links"] = std::move(links);
    return value;
}

bool fromJson(Graph& graph, const json& value, std::string* error) {
    try {
        const json* nodes = value.is_object() ? member(value, "nodes") : nullptr;
        if (!nodes || !nodes->is_array()) {
            return fail(error, "not a material graph");
        }
        Graph working;
        working.nodes.clear();
        working.nextId = 1;
        readSettings(working, value);
        if (const json* twoSided = member(value, "twoSided")) {
            if (!twoSided->is_boolean()) {
                return fail(error, "\"twoSided\" is not true or false");
            }
            working.twoSided = twoSided->get<bool>();
        }
        ReadIndex index;
        if (!readNodes(working, *nodes, index, error)) {
            return false;
        }
        if (const json* links = member(value, "links"); links && links->is_array()) {
            readLinks(working, *links, index);
        }
        if (working.domain == Domain::Material && !working.findMaterialNode()) {
            Node material;
            if (working.nextId <= kMaxId) {
                material.id = working.nextId++;
            } else {
                // Ids are used up to the top: the node takes the lowest free one.
                std::vector<int32_t> ids;
                for (const Node& node : working.nodes) {
                    ids.push_back(node.id);
                }
                std::sort(ids.begin(), ids.end());
                material.id = 1;
                for (int32_t id : ids) {
                    if (id == material.id) {
                        ++material.id;
                    }
                }
            }
            material.type = "Material";
            working.nodes.push_back(std::move(material));
        }
        graph = std::move(working);
        return true;
    } catch (const std::exception& exception) {
        // Only allocation can fail here; the graph is still untouched.
        return fail(error, exception.what());
    }
}

bool writeJsonFile(const std::string& path, const json& value) {
    std::string text;
    try {
        json finite = value;
        Json::storeFiniteNumbers(finite);
        text = finite.dump(1, '\t');
    } catch (const json::exception&) {
        return false; // text that is not UTF-8: nothing is written
    }
    text += '\n';
    return Files::writeSafely(path, text);
}

bool saveGraph(const Graph& graph, const std::string& path) {
    return writeJsonFile(path, toJson(graph));
}

} // namespace MaterialGraph
