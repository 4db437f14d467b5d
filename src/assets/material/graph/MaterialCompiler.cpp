// The material graph compiler: from the Material node's inputs backwards along
// links, each node becomes a GLSL expression, computed values land in
// temporaries ("vec3 m0 = ...;") so the text travelling along links stays
// short, and the result is three functions: materialGraph() fills the surface
// record, materialMask() gives the opacity mask and materialWPO() the world
// position offset for the vertex stage.
//
// Within one generated function a node is compiled once per scope (the memo)
// and its temporary shared by every link that leaves it; temporary numbers run
// on across the three functions so their names never clash. Material
// functions are inlined: each call node opens a scope of its own, so a
// function's body is compiled once per call site, while several links from one
// call node share that scope. Loops, self-calls and runaway nesting end in
// messages, never in a hang: the visiting set catches loops, a call whose
// graph is already open above it is refused, calls nest 16 deep at most and a
// compile inlines a bounded number of call sites. The links followed in a row
// are bounded too, so a hostile file cannot run the stack out.
//
// Every message is tied to a node; inside functions it moves outwards to the
// call node the artist sees, with one "In function" prefix per level, and each
// (node, message) pair is recorded once. The compile never throws: a property
// of the wrong JSON kind surfaces as one message on the graph.

#include "assets/material/graph/MaterialCompiler.h"

#include "assets/material/graph/NodeCatalogue.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>

namespace MaterialGraph {

namespace {

const char* const kLibrary = R"(
float kgHash(vec3 p) {
    p = fract(p * vec3(0.1031, 0.1030, 0.0973));
    p += dot(p, p.yxz + 33.33);
    return fract((p.x + p.y) * p.z);
}
float kgNoise1(vec3 p) {
    vec3 i = floor(p);
    vec3 f = fract(p);
    vec3 u = f * f * (3.0 - 2.0 * f);
    float x00 = mix(kgHash(i + vec3(0.0, 0.0, 0.0)), kgHash(i + vec3(1.0, 0.0, 0.0)), u.x);
    float x10 = mix(kgHash(i + vec3(0.0, 1.0, 0.0)), kgHash(i + vec3(1.0, 1.0, 0.0)), u.x);
    float x01 = mix(kgHash(i + vec3(0.0, 0.0, 1.0)), kgHash(i + vec3(1.0, 0.0, 1.0)), u.x);
    float x11 = mix(kgHash(i + vec3(0.0, 1.0, 1.0)), kgHash(i + vec3(1.0, 1.0, 1.0)), u.x);
    return mix(mix(x00, x10, u.y), mix(x01, x11, u.y), u.z);
}
float kgNoise(vec3 p, int levels) {
    float sum = 0.0;
    float amp = 0.5;
    float total = 0.0;
    for (int octave = 0; octave < levels; ++octave) {
        sum += kgNoise1(p) * amp;
        total += amp;
        p = p * 2.03 + 17.1;
        amp *= 0.5;
    }
    return sum / max(total, 1e-4);
}
vec2 kgRotate(vec2 uv, vec2 centre, float angle) {
    float c = cos(angle);
    float s = sin(angle);
    vec2 d = uv - centre;
    return vec2(d.x * c - d.y * s, d.x * s + d.y * c) + centre;
}
vec3 kgBlendNormals(vec3 a, vec3 b) {
    vec3 t = a + vec3(0.0, 0.0, 1.0);
    vec3 u = b * vec3(-1.0, -1.0, 1.0);
    return normalize(t * dot(t, u) - u * t.z);
}
float kgFresnel(float exponent, float base, vec3 n, vec3 v) {
    float f = pow(clamp(1.0 - max(dot(normalize(n), v), 0.0), 0.0, 1.0), exponent);
    return base + (1.0 - base) * f;
}
vec3 kgDesaturate(vec3 c, float fraction) {
    return mix(c, vec3(dot(c, vec3(0.3, 0.59, 0.11))), fraction);
}
)";

const char* const kOutputStruct = "struct KGOut { vec3 baseColor; float metallic; float specular; float roughness; "
                                  "vec3 emissive; float opacity; float mask; vec3 normal; float ao; };\n";

uint64_t fnv1a(const std::string& text, uint64_t hash) {
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

/// The file name of a function path without folders and last extension.
std::string stemOf(const std::string& path) {
    return std::filesystem::path(normalisePath(path)).stem().string();
}

} // namespace

std::vector<const Node*> sortedNodesOfType(const Graph& graph, const std::string& type) {
    std::vector<const Node*> found;
    for (const Node& node : graph.nodes) {
        if (node.type == type) {
            found.push_back(&node);
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const Node* a, const Node* b) {
        const float sa = numberProp(a->props, "sort", 0), sb = numberProp(b->props, "sort", 0);
        if (sa != sb) {
            return sa < sb;
        }
        return a->id < b->id;
    });
    return found;
}

namespace {

const Graph* calledGraph(const Node& node, const Environment& environment) {
    if (!environment.loadFunction) {
        return nullptr;
    }
    return environment.loadFunction(stringProp(node.props, "function", ""));
}

std::vector<Pin> catalogueCopy(const Node& node, bool outputs) {
    const NodeType* type = findNodeType(node.type);
    if (!type) {
        return {};
    }
    return outputs ? type->outputs : type->inputs;
}

} // namespace

std::vector<Pin> outputPins(const Graph&, const Node& node, const Environment& environment) {
    if (node.type == "FunctionCall") {
        std::vector<Pin> pins;
        if (const Graph* function = calledGraph(node, environment)) {
            for (const Node* output : sortedNodesOfType(*function, "FunctionOutput")) {
                pins.push_back(Pin{stringProp(output->props, "name", "Result"), ValueType::Any});
            }
        }
        return pins;
    }
    if (node.type == "FunctionInput") {
        return {Pin{"Value", parseValueType(stringProp(node.props, "type", "Float"))}};
    }
    if (node.type == "CollectionParameter") {
        const int32_t kind = environment.collectionParameterKind
                                 ? environment.collectionParameterKind(stringProp(node.props, "collection", ""),
                                                                       stringProp(node.props, "parameter", ""))
                                 : 0;
        if (kind == 2) {
            return findNodeType("VectorParameter")->outputs; // the colour set
        }
        return {Pin{"Value", ValueType::Float}};
    }
    return catalogueCopy(node, true);
}

std::vector<Pin> inputPins(const Graph&, const Node& node, const Environment& environment) {
    if (node.type == "FunctionCall") {
        std::vector<Pin> pins;
        if (const Graph* function = calledGraph(node, environment)) {
            for (const Node* input : sortedNodesOfType(*function, "FunctionInput")) {
                const auto found = input->props.is_object() ? input->props.find("value") : input->props.end();
                pins.push_back(Pin{stringProp(input->props, "name", "In"),
                                   parseValueType(stringProp(input->props, "type", "Float")), DefaultKind::Constant,
                                   input->props.is_object() && found != input->props.end()
                                       ? vec4FromJson(*found, Vec4{0, 0, 0, 0})
                                       : Vec4{0, 0, 0, 0}});
            }
        }
        return pins;
    }
    return catalogueCopy(node, false);
}

Compiler::Compiler(const Graph& graph, const Environment& environment, CompiledMaterial& result)
    : graph_(graph), env_(environment), result_(result) {}

const Compiler::GraphIndex& Compiler::indexOf(const Graph& graph) {
    const auto [found, added] = indexes_.try_emplace(&graph);
    if (added) {
        for (const Node& node : graph.nodes) {
            found->second.nodes.try_emplace(node.id, &node);
        }
        for (const Link& link : graph.links) {
            found->second.into[link.toNode].push_back(&link);
        }
    }
    return found->second;
}

const Node* Compiler::nodeOf(const Graph& graph, int32_t id) {
    const GraphIndex& index = indexOf(graph);
    const auto found = index.nodes.find(id);
    return found == index.nodes.end() ? nullptr : found->second;
}

const Link* Compiler::linkInto(const Graph& graph, int32_t nodeId, const std::string& pin) {
    const GraphIndex& index = indexOf(graph);
    const auto found = index.into.find(nodeId);
    if (found != index.into.end()) {
        for (const Link* link : found->second) {
            if (link->toPin == pin) {
                return link;
            }
        }
    }
    return nullptr;
}

bool Compiler::linked(const Scope& scope, const Node& node, const char* pin) {
    return linkInto(*scope.graph, node.id, pin) != nullptr;
}

void Compiler::addError(const Scope& scope, int32_t nodeId, const std::string& message) {
    std::string text = message;
    const Scope* level = &scope;
    while (level->parent && level->callNode) {
        text = "In function " + stemOf(stringProp(level->callNode->props, "function", "")) + ": " + text;
        nodeId = level->callNode->id;
        level = level->parent;
    }
    if (reported_.emplace(nodeId, text).second) {
        result_.errors.push_back(CompileError{nodeId, std::move(text)});
    }
}

Expr Compiler::convert(const Expr& value, ValueType target, int32_t nodeId, const std::string& label,
                       const Scope& scope) {
    const ValueType source = value.type;
    if (source == ValueType::Any || target == ValueType::Any || source == target) {
        return value;
    }
    if (source == ValueType::Float) {
        return Expr{std::string(glslTypeName(target)) + "(" + value.text + ")", target};
    }
    if (componentCount(target) < componentCount(source)) {
        static const char* const swizzles[] = {"", ".x", ".xy", ".xyz"};
        return Expr{value.text + swizzles[componentCount(target)], target};
    }
    addError(scope, nodeId, label + ": a " + valueTypeName(source) + " cannot be used as a " + valueTypeName(target));
    return {};
}

Expr Compiler::temporary(ValueType type, const std::string& expression) {
    const std::string name = "m" + std::to_string(nextTemporary_++);
    body_ += "    ";
    body_ += glslTypeName(type);
    body_ += " " + name + " = " + expression + ";\n";
    ++functionTemporaries_;
    return Expr{name, type};
}

Expr Compiler::compileInput(const Scope& scope, const Node& node, const std::string& pin) {
    std::vector<Pin> computed;
    const std::vector<Pin>* pins = &computed;
    if (node.type == "FunctionCall") {
        computed = inputPins(*scope.graph, node, env_);
    } else if (const NodeType* type = findNodeType(node.type)) {
        pins = &type->inputs;
    }
    const auto found = std::find_if(pins->begin(), pins->end(), [&](const Pin& each) { return each.name == pin; });
    if (found == pins->end()) {
        addError(scope, node.id, "No input called " + pin);
        return {};
    }
    if (const Link* link = linkInto(*scope.graph, node.id, pin)) {
        return compileLink(scope, link->fromNode, link->fromPin, node.id);
    }
    switch (found->defaultKind) {
    case DefaultKind::UV:
        return Expr{"KG_UV0", ValueType::Vector2};
    case DefaultKind::Time:
        result_.usesTime = true;
        return Expr{"KG_TIME", ValueType::Float};
    case DefaultKind::Normal:
        return Expr{"KG_NORMAL", ValueType::Vector3};
    case DefaultKind::WorldPosition:
        return Expr{"KG_WORLDPOS", ValueType::Vector3};
    case DefaultKind::None:
        return {};
    default:
        break;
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
    const ValueType type = found->type == ValueType::Any ? ValueType::Float : found->type;
    return Expr{glslLiteral(value, type), type};
}

Expr Compiler::compileLink(const Scope& scope, int32_t sourceId, const std::string& sourcePin, int32_t targetId) {
    const Node* source = nodeOf(*scope.graph, sourceId);
    if (!source) {
        addError(scope, targetId, "A link from a node that is not there");
        return {};
    }
    if (source->type == "FunctionCall") {
        return compileCall(scope, *source, sourcePin);
    }
    const Key key{scope.index, sourceId};
    Expr value;
    if (const auto memo = memo_.find(key); memo != memo_.end()) {
        value = memo->second;
    } else if (visiting_.count(key)) {
        addError(scope, sourceId, "A loop: this node depends on itself");
        return {};
    } else if (chain_ >= kMaxChain) {
        addError(scope, sourceId, "Too many nodes in a row (a material follows at most 1000)");
        return {};
    } else {
        visiting_.insert(key);
        ++chain_;
        value = compileNode(scope, *source);
        --chain_;
        visiting_.erase(key);
        memo_[key] = value;
    }
    if (value.none()) {
        return {};
    }
    std::vector<Pin> computed;
    const std::vector<Pin>* pins = &computed;
    const NodeType* type =
        source->type == "FunctionInput" || source->type == "CollectionParameter" ? nullptr : findNodeType(source->type);
    if (type) {
        pins = &type->outputs;
    } else {
        computed = outputPins(*scope.graph, *source, env_);
    }
    const auto pin = std::find_if(pins->begin(), pins->end(), [&](const Pin& each) { return each.name == sourcePin; });
    if (pin == pins->end()) {
        addError(scope, targetId, "A link from an output that is not there (" + sourcePin + ")");
        return {};
    }
    if (pin->swizzle.empty()) {
        return value;
    }
    const int count = static_cast<int>(pin->swizzle.size()) - 1;
    if (count > componentCount(value.type)) {
        addError(scope, sourceId, "No " + sourcePin + " in a " + valueTypeName(value.type));
        return {};
    }
    return Expr{value.text + pin->swizzle, static_cast<ValueType>(count)};
}

Expr Compiler::compileCall(const Scope& scope, const Node& call, const std::string& pin) {
    const std::string path = stringProp(call.props, "function", "");
    const Graph* function = env_.loadFunction ? env_.loadFunction(path) : nullptr;
    if (!function) {
        addError(scope, call.id, path.empty() ? "No function chosen" : "Function not found: " + path);
        return {};
    }
    if (scope.depth >= kMaxCallDepth) {
        addError(scope, call.id, "Functions nested too deep (a function that calls itself?)");
        return {};
    }
    for (const Scope* level = &scope; level; level = level->parent) {
        if (level->graph == function) {
            addError(scope, call.id, "A function that calls itself");
            return {};
        }
    }
    Scope*& child = scopeMap_[{&scope, call.id}];
    if (!child) {
        if (static_cast<int>(scopes_.size()) >= kMaxScopes) {
            scopeMap_.erase({&scope, call.id});
            addError(scope, call.id, "Too many function calls (a material inlines at most 4096)");
            return {};
        }
        scopes_.push_back(Scope{function, &scope, &call, static_cast<int>(scopes_.size()), scope.depth + 1});
        child = &scopes_.back();
    }
    const Scope& inner = *child;
    const Node* output = nullptr;
    for (const Node* candidate : sortedNodesOfType(*function, "FunctionOutput")) {
        if (stringProp(candidate->props, "name", "Result") == pin) {
            output = candidate;
            break;
        }
    }
    if (!output) {
        addError(scope, call.id, "The function has no output called " + pin);
        return {};
    }
    if (!linkInto(*function, output->id, "Value")) {
        addError(scope, call.id, "The function's output " + pin + " has nothing connected");
        return {};
    }
    return compileInput(inner, *output, "Value");
}

void Compiler::startFunction() {
    body_.clear();
    functionTemporaries_ = 0;
    memo_.clear();
    visiting_.clear();
}

void OutputEmitter::emit(const char* pin, const char* field, ValueType type, bool compiled,
                         const char* defaultLiteral) {
    std::string text = defaultLiteral;
    if (compiled) {
        const Expr value =
            compiler_.convert(compiler_.compileInput(root_, material_, pin), type, material_.id, pin, root_);
        if (!value.none()) {
            text = value.text;
        }
    }
    lines_ += std::string("    o.") + field + " = " + text + ";\n";
}

std::string Compiler::generateGraphFunction(const Node& material, bool lit, bool usesOpacity) {
    OutputEmitter emitter(*this, scopes_.front(), material);
    emitter.emit("Base Color", "baseColor", ValueType::Vector3, lit, "vec3(0.0)");
    emitter.emit("Metallic", "metallic", ValueType::Float, lit, "0.0");
    emitter.emit("Specular", "specular", ValueType::Float, lit, "0.5");
    emitter.emit("Roughness", "roughness", ValueType::Float, lit, "0.5");
    emitter.emit("Emissive", "emissive", ValueType::Vector3, true, "vec3(0.0)");
    emitter.emit("Opacity", "opacity", ValueType::Float, usesOpacity, "1.0");
    emitter.emit("Opacity Mask", "mask", ValueType::Float, result_.masked, "1.0");
    emitter.emit("Normal", "normal", ValueType::Vector3, lit && result_.hasNormal, "vec3(0.0, 0.0, 1.0)");
    emitter.emit("Ambient Occlusion", "ao", ValueType::Float, lit, "1.0");
    result_.graphStatementCount = functionTemporaries_ + 9;
    return std::string(kOutputStruct) + "KGOut materialGraph() {\n" + body_ + "    KGOut o;\n" + emitter.lines() +
           "    return o;\n}\n";
}

void Compiler::run() {
    const Node* material = graph_.findMaterialNode();
    if (!material || graph_.domain == Domain::Function) {
        result_.errors.push_back(CompileError{0, "This graph has no Material node"});
        return;
    }
    result_.blend = graph_.blend;
    result_.shading = graph_.shading;
    result_.twoSided = graph_.twoSided;
    result_.cutoff = graph_.cutoff;
    result_.masked = graph_.blend == BlendMode::Masked;
    const bool usesOpacity = graph_.blend == BlendMode::Translucent || graph_.blend == BlendMode::Additive;
    const bool lit = graph_.shading != ShadingModel::Unlit;
    result_.hasNormal = graph_.hasLinkInto(*material, "Normal");
    result_.hasWorldPositionOffset = graph_.hasLinkInto(*material, "World Position Offset");
    if (material->props.is_object()) {
        const auto in = material->props.find("in");
        if (in != material->props.end() && in->is_object()) {
            const auto stored = in->find("World Position Offset");
            if (stored != in->end()) {
                const Vec4 offset = vec4FromJson(*stored, Vec4{0, 0, 0, 0});
                result_.hasWorldPositionOffset |= offset[0] != 0 || offset[1] != 0 || offset[2] != 0;
            }
        }
    }
    scopes_.push_back(Scope{&graph_, nullptr, nullptr, 0, 0});
    scopeMap_[{nullptr, 0}] = &scopes_.front();
    const Scope& root = scopes_.front();

    std::string fragmentFunctions = generateGraphFunction(*material, lit, usesOpacity);

    startFunction();
    std::string mask = "1.0";
    if (result_.masked) {
        const Expr value = convert(compileInput(root, *material, "Opacity Mask"), ValueType::Float, material->id,
                                   "Opacity Mask", root);
        if (!value.none()) {
            mask = value.text;
        }
    }
    fragmentFunctions += "float materialMask() {\n" + body_ + "    return " + mask + ";\n}\n";

    startFunction();
    std::string offset = "vec3(0.0)";
    if (result_.hasWorldPositionOffset) {
        const Expr value = convert(compileInput(root, *material, "World Position Offset"), ValueType::Vector3,
                                   material->id, "World Position Offset", root);
        if (!value.none()) {
            offset = value.text;
        }
        result_.offsetStatementCount = functionTemporaries_ + 1;
    }
    const std::string vertexFunction = "vec3 materialWPO() {\n" + body_ + "    return " + offset + ";\n}\n";

    if (result_.textures.size() > static_cast<size_t>(kMaxTextures)) {
        addError(root, material->id,
                 "Too many textures: " + std::to_string(result_.textures.size()) + " (a material has " +
                     std::to_string(kMaxTextures) + ")");
    }
    if (result_.parameterSlots > kMaxParameterSlots) {
        addError(root, material->id, "Too many parameters (a material has 64)");
    }
    if (result_.collectionParameters.size() > static_cast<size_t>(kMaxCollectionParameters)) {
        addError(root, material->id, "Too many collection parameters (a material has 32)");
    }

    std::string declarations = "uniform vec4 uKGParam[" + std::to_string(std::max(result_.parameterSlots, 1)) +
                               "];\nuniform vec4 uKGGlobal[" +
                               std::to_string(std::max<size_t>(result_.collectionParameters.size(), 1)) + "];\n";
    for (size_t i = 0; i < result_.textures.size(); ++i) {
        declarations += "uniform sampler2D uKGTex" + std::to_string(i) + ";\n";
    }
    declarations += kLibrary;
    result_.fragmentCode = declarations + fragmentFunctions;
    result_.vertexCode = declarations + vertexFunction;
    result_.ok = result_.errors.empty();

    std::string keyText = result_.fragmentCode + "\n//VS\n" + result_.vertexCode + "\n//" +
                          blendModeName(result_.blend) + "/" + shadingModelName(result_.shading);
    if (result_.hasWorldPositionOffset) {
        keyText += "/wpo";
    }
    if (result_.hasNormal) {
        keyText += "/n";
    }
    if (result_.masked) {
        keyText += glslFloat(result_.cutoff) + "/mask";
    }
    char key[33];
    std::snprintf(key, sizeof key, "%016" PRIx64 "%016" PRIx64, fnv1a(keyText, 0x14650fb0739d0383ull),
                  fnv1a(keyText, 0x9e3779b97f4a7c15ull));
    result_.key = key;

    Vec4 folded{};
    if (constantValue(graph_, env_, *material, "Base Color", folded, 0)) {
        result_.baseColor = {folded[0], folded[1], folded[2]};
    }
    result_.emissive = constantValue(graph_, env_, *material, "Emissive", folded, 0)
                           ? std::array<float, 3>{folded[0], folded[1], folded[2]}
                           : std::array<float, 3>{0, 0, 0};
    if (constantValue(graph_, env_, *material, "Metallic", folded, 0)) {
        result_.metallic = folded[0];
    }
    if (constantValue(graph_, env_, *material, "Roughness", folded, 0)) {
        result_.roughness = folded[0];
    }
    if (usesOpacity && constantValue(graph_, env_, *material, "Opacity", folded, 0)) {
        result_.opacity = folded[0];
    }
    if (!lit) {
        result_.baseColor = {0, 0, 0};
    }
}

CompiledMaterial compileGlsl(const Graph& graph, const Environment& environment) {
    CompiledMaterial result;
    try {
        Compiler compiler(graph, environment, result);
        compiler.run();
    } catch (const nlohmann::json::exception& error) {
        result.ok = false;
        result.errors.push_back(
            CompileError{0, std::string("A node holds a value of the wrong kind: ") + error.what()});
    } catch (const std::exception& error) {
        result.ok = false;
        result.errors.push_back(CompileError{0, std::string("The material could not be compiled: ") + error.what()});
    }
    return result;
}

} // namespace MaterialGraph
