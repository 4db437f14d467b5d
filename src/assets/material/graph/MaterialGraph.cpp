// The material graph model.
//
// A node stores only what an artist placed: its id, type name, place, size and
// a JSON object of properties. Its pins are never stored; they are looked up in
// the catalogue (or derived from other assets for function calls) whenever they
// are needed, so a graph read from an old file always shows the current pins.
// Links name pins by their text, which keeps the file readable and lets a graph
// survive a catalogue change: a link to a pin that no longer exists is reported
// by the compiler, never dropped silently.
//
// Every query is a linear scan in vector order and the first match wins; no
// index sits beside the vectors, so an edit has nothing else to keep in step.
// The walk behind dependsOn uses an explicit stack, so a graph of any depth is
// walked in bounded stack space, and a loop read from a file ends in the
// visited set.

#include "assets/material/graph/MaterialGraph.h"

#include "core/AsciiText.h"
#include "core/JsonNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace MaterialGraph {

Graph::Graph() {
    Node material;
    material.id = nextId++;
    material.type = "Material";
    material.pos = {400, 0};
    nodes.push_back(std::move(material));
}

Node* Graph::findNode(int32_t id) {
    for (Node& node : nodes) {
        if (node.id == id) {
            return &node;
        }
    }
    return nullptr;
}

const Node* Graph::findNode(int32_t id) const {
    return const_cast<Graph*>(this)->findNode(id);
}

Node* Graph::findMaterialNode() {
    for (Node& node : nodes) {
        if (node.type == "Material") {
            return &node;
        }
    }
    return nullptr;
}

const Node* Graph::findMaterialNode() const {
    return const_cast<Graph*>(this)->findMaterialNode();
}

const Link* Graph::findLinkInto(int32_t nodeId, const std::string& pin) const {
    for (const Link& link : links) {
        if (link.toNode == nodeId && link.toPin == pin) {
            return &link;
        }
    }
    return nullptr;
}

bool Graph::hasLinkInto(const Node& node, const char* pin) const {
    for (const Link& link : links) {
        if (link.toNode == node.id && link.toPin == pin) {
            return true;
        }
    }
    return false;
}

bool Graph::dependsOn(int32_t target, int32_t start) const {
    std::vector<int32_t> stack{start};
    std::unordered_set<int32_t> visited;
    while (!stack.empty()) {
        const int32_t id = stack.back();
        stack.pop_back();
        if (id == target) {
            return true;
        }
        if (!visited.insert(id).second) {
            continue;
        }
        for (const Link& link : links) {
            if (link.toNode == id) {
                stack.push_back(link.fromNode);
            }
        }
    }
    return false;
}

bool Graph::connect(int32_t from, const std::string& outPin, int32_t to, const std::string& inPin) {
    if (from == to || !findNode(from) || !findNode(to) || dependsOn(to, from)) {
        return false;
    }
    disconnectInput(to, inPin);
    links.push_back(Link{from, outPin, to, inPin});
    return true;
}

void Graph::disconnectInput(int32_t nodeId, const std::string& pin) {
    std::erase_if(links, [&](const Link& link) { return link.toNode == nodeId && link.toPin == pin; });
}

void Graph::removeNode(int32_t id) {
    const Node* node = findNode(id);
    if (!node || node->type == "Material") {
        return;
    }
    std::erase_if(links, [&](const Link& link) { return link.fromNode == id || link.toNode == id; });
    std::erase_if(nodes, [&](const Node& each) { return each.id == id; });
}

const char* glslTypeName(ValueType type) {
    switch (type) {
    case ValueType::Float:
        return "float";
    case ValueType::Vector2:
        return "vec2";
    case ValueType::Vector3:
        return "vec3";
    case ValueType::Vector4:
        return "vec4";
    default:
        return "void";
    }
}

const char* valueTypeName(ValueType type) {
    switch (type) {
    case ValueType::Float:
        return "Float";
    case ValueType::Vector2:
        return "Vector 2";
    case ValueType::Vector3:
        return "Vector 3";
    case ValueType::Vector4:
        return "Vector 4";
    default:
        return "Any";
    }
}

int componentCount(ValueType type) {
    return static_cast<int>(type);
}

ValueType parseValueType(const std::string& text) {
    if (text == "Vec2") {
        return ValueType::Vector2;
    }
    if (text == "Vec3") {
        return ValueType::Vector3;
    }
    if (text == "Vec4") {
        return ValueType::Vector4;
    }
    return ValueType::Float;
}

const char* blendModeName(BlendMode mode) {
    static const char* const names[] = {"Opaque", "Masked", "Translucent", "Additive"};
    return names[std::min<int>(static_cast<int>(mode), 3)];
}

const char* shadingModelName(ShadingModel model) {
    static const char* const names[] = {"Default Lit", "Unlit", "Two Sided Foliage"};
    return names[std::min<int>(static_cast<int>(model), 2)];
}

std::string glslFloat(float value) {
    if (!std::isfinite(value)) {
        value = 0.0f;
    }
    char buffer[64];
    // to_chars formats as printf does in the "C" locale, whatever the
    // process's numeric locale says.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::general, 7);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    if (value < 0.0f) {
        text = "(" + text + ")";
    }
    return text;
}

std::string glslLiteral(const Vec4& value, ValueType type) {
    const int count = componentCount(type);
    if (count < 2 || count > 4) {
        return glslFloat(value[0]);
    }
    std::string text = glslTypeName(type);
    text += '(';
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += glslFloat(value[i]);
    }
    text += ')';
    return text;
}

float jsonFloat(const nlohmann::json& value) {
    return value.is_number() ? Json::floatOf(value) : 0.0f;
}

std::string stringProp(const nlohmann::json& props, const char* key, const std::string& fallback) {
    if (!props.is_object()) {
        return fallback;
    }
    const auto found = props.find(key);
    if (found == props.end() || !found->is_string()) {
        return fallback;
    }
    return found->get_ref<const std::string&>();
}

float numberProp(const nlohmann::json& props, const char* key, float fallback) {
    if (!props.is_object()) {
        return fallback;
    }
    const auto found = props.find(key);
    if (found == props.end() || !found->is_number()) {
        return fallback;
    }
    return jsonFloat(*found);
}

Vec4 vec4FromJson(const nlohmann::json& value, const Vec4& fallback) {
    Vec4 result = fallback;
    if (value.is_number()) {
        result.fill(jsonFloat(value));
    } else if (value.is_array()) {
        for (size_t i = 0; i < 4 && i < value.size(); ++i) {
            if (value[i].is_number()) {
                result[i] = jsonFloat(value[i]);
            }
        }
    }
    return result;
}

SamplerKind samplerKindOf(const Node& node) {
    const std::string kind = stringProp(node.props, "sampler", "Color");
    if (kind == "Normal") {
        return SamplerKind::Normal;
    }
    if (kind == "Linear") {
        return SamplerKind::Linear;
    }
    return SamplerKind::Color;
}

std::string normalisePath(const std::string& path) {
    std::string result = path;
    for (char& c : result) {
        if (c == '\\') {
            c = '/';
        }
    }
    return result;
}

namespace {

/// Whether the bytes are well-formed UTF-8 (no overlongs, no surrogates, at
/// most U+10FFFF).
bool isUtf8(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        int extra = 0;
        uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (size - i <= static_cast<size_t>(extra)) {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF))) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

} // namespace

std::string lowerExtension(const std::string& path) {
    if (!isUtf8(path)) {
        return {};
    }
    return AsciiText::lowerExtension(path);
}

bool isMaterialAssetPath(const std::string& path) {
    const std::string extension = lowerExtension(path);
    return extension == ".kmat" || extension == ".kmatinst";
}

} // namespace MaterialGraph
