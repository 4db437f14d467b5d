// Parameters, textures and constant folding of the material compiler.
//
// Parameters are registered in the order the compiler first reaches their
// nodes, so slots follow the walk from the Material node's inputs. One name is
// one parameter across a material and all the functions it calls: a second
// node of the same name and kind shares the first one's slot, a second of
// another kind is an error. Scalars and vectors draw "uKGParam" slots from one
// counter; textures take units beside the plain texture samples, which share
// a unit per (path, sampler kind).
//
// Folding answers which constant an input of the Material node comes to, for
// the runtime's cheap paths (a flat colour for distant draws, the emissive
// colour for lighting). It follows links through constants, parameters'
// defaults, reroutes and simple arithmetic, at most 24 nodes deep, and
// memoises each (node, pin, depth) within one fold, so a diamond of shared
// nodes costs one visit per node and depth instead of one per path.

#include "assets/material/graph/MaterialCompiler.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

namespace MaterialGraph {

namespace {

/// Reads a Parameter from a parameter node's props.
Parameter parameterOf(const Node& node, ParameterKind kind, const std::string& name) {
    Parameter parameter;
    parameter.kind = kind;
    parameter.name = name;
    parameter.group = stringProp(node.props, "group", "");
    if (kind == ParameterKind::Scalar) {
        parameter.value.fill(numberProp(node.props, "value", 0.0f));
        parameter.min = numberProp(node.props, "min", 0.0f);
        parameter.max = numberProp(node.props, "max", 1.0f);
    } else if (kind == ParameterKind::Vector) {
        const auto found = node.props.is_object() ? node.props.find("value") : node.props.end();
        parameter.value = node.props.is_object() && found != node.props.end() ? vec4FromJson(*found, Vec4{1, 1, 1, 1})
                                                                              : Vec4{1, 1, 1, 1};
    } else {
        parameter.texture = stringProp(node.props, "texture", "");
    }
    return parameter;
}

Vec4 vectorProp(const Node& node, const Vec4& fallback) {
    if (!node.props.is_object()) {
        return fallback;
    }
    const auto found = node.props.find("value");
    return found == node.props.end() ? fallback : vec4FromJson(*found, fallback);
}

class Folder {
public:
    Folder(const Graph& graph, const Environment& environment) : graph_(graph), env_(environment) {}

    std::optional<Vec4> fold(const Node& node, const std::string& pin, int depth) {
        if (depth >= 25) {
            return std::nullopt;
        }
        const auto key = std::make_tuple(node.id, pin, depth);
        if (const auto found = memo_.find(key); found != memo_.end()) {
            return found->second;
        }
        const std::optional<Vec4> value = compute(node, pin, depth);
        memo_[key] = value;
        return value;
    }

private:
    std::optional<Vec4> compute(const Node& node, const std::string& pin, int depth) {
        const Link* link = graph_.findLinkInto(node.id, pin);
        if (!link) {
            return unlinked(node, pin);
        }
        const Node* source = graph_.findNode(link->fromNode);
        if (!source) {
            return std::nullopt;
        }
        return fromSource(*source, link->fromPin, depth);
    }

    std::optional<Vec4> unlinked(const Node& node, const std::string& pin) {
        const std::vector<Pin> pins = inputPins(graph_, node, env_);
        const auto found = std::find_if(pins.begin(), pins.end(), [&](const Pin& each) { return each.name == pin; });
        if (found == pins.end() || found->defaultKind != DefaultKind::Constant) {
            return std::nullopt;
        }
        Vec4 value = found->defaultValue;
        if (node.props.is_object()) {
            const auto in = node.props.find("in");
            if (in != node.props.end() && in->is_object()) {
                const auto stored = in->find(pin);
                if (stored != in->end()) {
                    value = vec4FromJson(*stored, value);
                }
            }
        }
        if (found->type == ValueType::Any || found->type == ValueType::Float) {
            value.fill(value[0]);
        }
        return value;
    }

    std::optional<Vec4> fromSource(const Node& source, const std::string& pin, int depth) {
        const std::string& type = source.type;
        if (type == "Constant" || type == "ScalarParameter") {
            Vec4 value;
            value.fill(numberProp(source.props, "value", 0.0f));
            return value;
        }
        if (type == "Constant2Vector" || type == "Constant3Vector") {
            return vectorProp(source, Vec4{0, 0, 0, 0});
        }
        if (type == "Constant4Vector" || type == "VectorParameter") {
            return channel(vectorProp(source, Vec4{1, 1, 1, 1}), pin);
        }
        if (type == "Reroute") {
            return fold(source, "Input", depth + 1);
        }
        if (type == "OneMinus" || type == "Saturate") {
            std::optional<Vec4> value = fold(source, "Input", depth + 1);
            if (value) {
                for (float& c : *value) {
                    c = type == "OneMinus" ? 1.0f - c : std::clamp(c, 0.0f, 1.0f);
                }
            }
            return value;
        }
        if (type == "Add" || type == "Subtract" || type == "Multiply" || type == "Min" || type == "Max" ||
            type == "Lerp") {
            const std::optional<Vec4> a = fold(source, "A", depth + 1);
            const std::optional<Vec4> b = a ? fold(source, "B", depth + 1) : std::nullopt;
            if (!a || !b) {
                return std::nullopt;
            }
            Vec4 t{0.5f, 0.5f, 0.5f, 0.5f};
            if (type == "Lerp") {
                if (const std::optional<Vec4> alpha = fold(source, "Alpha", depth + 1)) {
                    t = *alpha;
                }
            }
            Vec4 value;
            for (int i = 0; i < 4; ++i) {
                const float x = (*a)[i], y = (*b)[i];
                value[i] = type == "Add"        ? x + y
                           : type == "Subtract" ? x - y
                           : type == "Multiply" ? x * y
                           : type == "Min"      ? std::min(x, y)
                           : type == "Max"      ? std::max(x, y)
                                                : (1.0f - t[i]) * x + t[i] * y;
            }
            return value;
        }
        if (type == "TextureSample" || type == "TextureSampleParameter") {
            const std::string path = stringProp(source.props, "texture", "");
            if (path.empty() || path.rfind("surface:", 0) == 0) {
                return std::nullopt;
            }
            const std::array<float, 3> c = env_.averageColor ? env_.averageColor(path) : std::array<float, 3>{1, 1, 1};
            if (pin == "R" || pin == "G" || pin == "B") {
                const float value = c[pin == "R" ? 0 : pin == "G" ? 1 : 2];
                return Vec4{value, value, value, value};
            }
            if (pin == "A") {
                return Vec4{1, 1, 1, 1};
            }
            return Vec4{c[0], c[1], c[2], 1};
        }
        return std::nullopt;
    }

    static Vec4 channel(const Vec4& value, const std::string& pin) {
        static const char* const names[] = {"R", "G", "B", "A"};
        for (int i = 0; i < 4; ++i) {
            if (pin == names[i]) {
                return Vec4{value[i], value[i], value[i], value[i]};
            }
        }
        return value;
    }

    const Graph& graph_;
    const Environment& env_;
    std::map<std::tuple<int32_t, std::string, int>, std::optional<Vec4>> memo_;
};

} // namespace

bool constantValue(const Graph& graph, const Environment& environment, const Node& node, const std::string& pin,
                   Vec4& out, int depth) {
    Folder folder(graph, environment);
    const std::optional<Vec4> value = folder.fold(node, pin, depth);
    if (value) {
        out = *value;
    }
    return value.has_value();
}

int32_t Compiler::registerParameter(const Scope& scope, const Node& node, ParameterKind kind) {
    const std::string name = stringProp(node.props, "name", "");
    if (name.empty()) {
        addError(scope, node.id, "A parameter needs a name");
        return -1;
    }
    for (const Parameter& parameter : result_.parameters) {
        if (parameter.name == name) {
            if (parameter.kind == kind) {
                return parameter.slot;
            }
            addError(scope, node.id, "Two parameters called \"" + name + "\" of different kinds");
            return -1;
        }
    }
    Parameter parameter = parameterOf(node, kind, name);
    if (kind == ParameterKind::Texture) {
        parameter.slot = static_cast<int32_t>(result_.textures.size());
        result_.textures.push_back(TextureSlot{name, parameter.texture, samplerKindOf(node)});
    } else {
        parameter.slot = result_.parameterSlots++;
    }
    result_.parameters.push_back(std::move(parameter));
    return result_.parameters.back().slot;
}

int32_t Compiler::registerTexture(const Node& node) {
    const std::string path = normalisePath(stringProp(node.props, "texture", ""));
    const SamplerKind sampler = samplerKindOf(node);
    for (size_t i = 0; i < result_.textures.size(); ++i) {
        const TextureSlot& slot = result_.textures[i];
        if (slot.name.empty() && slot.path == path && slot.sampler == sampler) {
            return static_cast<int32_t>(i);
        }
    }
    result_.textures.push_back(TextureSlot{"", path, sampler});
    return static_cast<int32_t>(result_.textures.size() - 1);
}

} // namespace MaterialGraph
