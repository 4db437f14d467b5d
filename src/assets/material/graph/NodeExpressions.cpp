// The GLSL of each node type. Simple values (constants, parameters, built-in
// inputs) travel along links as inline text; every computed value goes into a
// temporary, so a node's work is written once however many links leave it.
// Inputs are compiled in a fixed order per type, which fixes the order of
// temporaries and of parameter slots. A node whose required input has no value
// has no value itself, without a message of its own: the input's failure was
// already reported, so one fault gives one message.

#include "assets/material/graph/MaterialCompiler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace MaterialGraph {

namespace {

bool isVector(ValueType type) {
    return componentCount(type) >= 2 && componentCount(type) <= 4;
}

/// An integer property, saturated into int's range; the JSON library's type
/// error for a present value that is neither a number nor a boolean.
int intProp(const nlohmann::json& props, const char* key, int fallback) {
    if (!props.is_object()) {
        return fallback;
    }
    const auto found = props.find(key);
    if (found == props.end()) {
        return fallback;
    }
    if (found->is_number_float()) {
        const double value = found->get<double>();
        if (std::isnan(value)) {
            return 0;
        }
        return static_cast<int>(std::clamp(value, -2147483648.0, 2147483647.0));
    }
    if (found->is_number_unsigned()) {
        return static_cast<int>(std::min<uint64_t>(found->get<uint64_t>(), std::numeric_limits<int>::max()));
    }
    if (found->is_number_integer()) {
        return static_cast<int>(std::clamp<int64_t>(found->get<int64_t>(), std::numeric_limits<int>::min(),
                                                    std::numeric_limits<int>::max()));
    }
    return found->get<bool>() ? 1 : 0; // throws for a string, array, object or null
}

Vec4 valueProp(const Node& node) {
    if (!node.props.is_object()) {
        return Vec4{0, 0, 0, 0};
    }
    const auto found = node.props.find("value");
    return found == node.props.end() ? Vec4{0, 0, 0, 0} : vec4FromJson(*found, Vec4{0, 0, 0, 0});
}

std::string zeroOf(ValueType type) {
    return glslLiteral(Vec4{0, 0, 0, 0}, type);
}

} // namespace

Expr Compiler::compileTyped(const Scope& scope, const Node& node, const char* pin, ValueType type) {
    const Expr value = compileInput(scope, node, pin);
    if (value.none()) {
        return {};
    }
    return convert(value, type, node.id, pin, scope);
}

bool Compiler::compilePair(const Scope& scope, const Node& node, const char* first, const char* second, Expr& a,
                           Expr& b) {
    a = compileInput(scope, node, first);
    b = compileInput(scope, node, second);
    if (a.none() || b.none()) {
        return false;
    }
    ValueType common = a.type;
    if (a.type != b.type) {
        if (a.type == ValueType::Float) {
            common = b.type;
        } else if (b.type == ValueType::Float) {
            common = a.type;
        } else {
            addError(scope, node.id,
                     std::string("Arithmetic between a ") + valueTypeName(a.type) + " and a " + valueTypeName(b.type) +
                         " is not defined");
            return false;
        }
    }
    a = convert(a, common, node.id, first, scope);
    b = convert(b, common, node.id, second, scope);
    return !a.none() && !b.none();
}

bool Compiler::compileMatching(const Scope& scope, const Node& node, const Expr& main,
                               const std::vector<const char*>& pins, std::vector<Expr>& values) {
    values.clear();
    for (const char* pin : pins) {
        Expr value = compileInput(scope, node, pin);
        if (value.none()) {
            return false;
        }
        if (value.type != ValueType::Float && value.type != main.type) {
            addError(scope, node.id,
                     std::string(pin) + ": a " + valueTypeName(value.type) + " with a " + valueTypeName(main.type));
            return false;
        }
        values.push_back(std::move(value));
    }
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = convert(values[i], main.type, node.id, pins[i], scope);
        if (values[i].none()) {
            return false;
        }
    }
    return true;
}

Expr Compiler::infixOperator(const Scope& scope, const Node& node, const char* op) {
    Expr a, b;
    if (!compilePair(scope, node, "A", "B", a, b)) {
        return {};
    }
    return temporary(a.type, a.text + " " + op + " " + b.text);
}

Expr Compiler::twoArgumentFunction(const Scope& scope, const Node& node, const char* name) {
    Expr a, b;
    if (!compilePair(scope, node, "A", "B", a, b)) {
        return {};
    }
    return temporary(a.type, std::string(name) + "(" + a.text + ", " + b.text + ")");
}

Expr Compiler::oneArgumentFunction(const Scope& scope, const Node& node, const char* name) {
    const Expr input = compileInput(scope, node, "Input");
    if (input.none()) {
        return {};
    }
    return temporary(input.type, std::string(name) + "(" + input.text + ")");
}

Expr Compiler::compileTexture(const Scope& scope, const Node& node, bool parameter) {
    const Expr uv = compileTyped(scope, node, "UVs", ValueType::Vector2);
    if (uv.none()) {
        return {};
    }
    int32_t unit = 0;
    SamplerKind sampler = samplerKindOf(node);
    if (parameter) {
        unit = registerParameter(scope, node, ParameterKind::Texture);
        if (unit < 0) {
            return {};
        }
        sampler = result_.textures[static_cast<size_t>(unit)].sampler;
    } else {
        unit = registerTexture(node);
    }
    std::string text = "KG_SAMPLE(uKGTex" + std::to_string(unit) + ", " + uv.text + ")";
    if (sampler == SamplerKind::Normal) {
        text = "kgNormalMap(" + text + ")";
    }
    return temporary(ValueType::Vector4, text);
}

Expr Compiler::compileCollection(const Scope& scope, const Node& node) {
    const std::string collection = normalisePath(stringProp(node.props, "collection", ""));
    const std::string parameter = stringProp(node.props, "parameter", "");
    const int32_t kind = env_.collectionParameterKind ? env_.collectionParameterKind(collection, parameter) : 0;
    if (kind != 1 && kind != 2) {
        addError(scope, node.id,
                 collection.empty() ? "No collection chosen"
                                    : "The collection has no parameter called \"" + parameter + "\"");
        return {};
    }
    size_t slot = 0;
    while (slot < result_.collectionParameters.size() && (result_.collectionParameters[slot].collection != collection ||
                                                          result_.collectionParameters[slot].parameter != parameter)) {
        ++slot;
    }
    if (slot == result_.collectionParameters.size()) {
        result_.collectionParameters.push_back(CollectionSlot{collection, parameter, kind == 2});
    }
    const std::string text = "uKGGlobal[" + std::to_string(slot) + "]";
    return kind == 2 ? Expr{text, ValueType::Vector4} : Expr{text + ".x", ValueType::Float};
}

Expr Compiler::compileLerp(const Scope& scope, const Node& node) {
    Expr a, b;
    if (!compilePair(scope, node, "A", "B", a, b)) {
        return {};
    }
    const Expr alpha = compileInput(scope, node, "Alpha");
    if (alpha.none()) {
        return {};
    }
    ValueType type = a.type;
    if (alpha.type == ValueType::Float || alpha.type == a.type) {
        type = a.type;
    } else if (a.type == ValueType::Float && isVector(alpha.type)) {
        a = convert(a, alpha.type, node.id, "A", scope);
        b = convert(b, alpha.type, node.id, "B", scope);
        type = alpha.type;
    } else {
        addError(scope, node.id,
                 std::string("Alpha: a ") + valueTypeName(alpha.type) + " with a " + valueTypeName(a.type));
        return {};
    }
    return temporary(type, "mix(" + a.text + ", " + b.text + ", " + alpha.text + ")");
}

Expr Compiler::compileIf(const Scope& scope, const Node& node) {
    const Expr a = compileTyped(scope, node, "A", ValueType::Float);
    const Expr b = compileTyped(scope, node, "B", ValueType::Float);
    Expr greater = compileInput(scope, node, "A > B");
    Expr less = compileInput(scope, node, "A < B");
    if (a.none() || b.none() || greater.none() || less.none()) {
        return {};
    }
    Expr equal = linked(scope, node, "A == B") ? compileInput(scope, node, "A == B") : greater;
    if (equal.none()) {
        return {};
    }
    bool error = false;
    ValueType u = greater.type;
    if (greater.type != less.type) {
        if (greater.type == ValueType::Float) {
            u = less.type;
        } else if (less.type == ValueType::Float) {
            u = greater.type;
        } else {
            error = true;
        }
    }
    ValueType type = equal.type;
    if (!error && isVector(u) && u != equal.type) {
        if (equal.type == ValueType::Float) {
            type = u;
        } else {
            error = true;
        }
    }
    if (error) {
        addError(scope, node.id, "The three results must be of one type (or floats)");
        return {};
    }
    greater = convert(greater, type, node.id, "A > B", scope);
    less = convert(less, type, node.id, "A < B", scope);
    equal = convert(equal, type, node.id, "A == B", scope);
    if (greater.none() || less.none() || equal.none()) {
        return {};
    }
    return temporary(type, "(" + a.text + " > " + b.text + " ? " + greater.text + " : (" + a.text + " < " + b.text +
                               " ? " + less.text + " : " + equal.text + "))");
}

Expr Compiler::compileMask(const Scope& scope, const Node& node) {
    const Expr input = compileInput(scope, node, "Input");
    if (input.none()) {
        return {};
    }
    static const char* const keys[] = {"r", "g", "b", "a"};
    static const char* const letters[] = {"R", "G", "B", "A"};
    std::string chosen;
    for (int i = 0; i < 4; ++i) {
        const auto found = node.props.is_object() ? node.props.find(keys[i]) : node.props.end();
        const bool on = node.props.is_object() && found != node.props.end() && found->get<bool>();
        if (!on) {
            continue;
        }
        if (i >= componentCount(input.type)) {
            addError(scope, node.id, std::string("The input has no ") + letters[i] + " channel");
            return {};
        }
        chosen += keys[i];
    }
    if (chosen.empty()) {
        addError(scope, node.id, "No channel chosen");
        return {};
    }
    if (input.type == ValueType::Float) {
        return input;
    }
    return temporary(static_cast<ValueType>(chosen.size()), input.text + "." + chosen);
}

Expr Compiler::compileFunctionInput(const Scope& scope, const Node& node) {
    const ValueType type = parseValueType(stringProp(node.props, "type", "Float"));
    const std::string name = stringProp(node.props, "name", "In");
    if (scope.parent && scope.callNode) {
        const Expr value = compileInput(*scope.parent, *scope.callNode, name);
        if (value.none()) {
            return {};
        }
        return convert(value, type, scope.callNode->id, name, *scope.parent);
    }
    if (linked(scope, node, "Preview")) {
        return compileTyped(scope, node, "Preview", type);
    }
    return Expr{glslLiteral(valueProp(node), type), type};
}

Expr Compiler::compileSimple(const Scope& scope, const Node& node, bool& handled) {
    handled = true;
    const std::string& type = node.type;
    if (type == "Constant") {
        return Expr{glslFloat(numberProp(node.props, "value", 0.0f)), ValueType::Float};
    }
    if (type == "Constant2Vector" || type == "Constant3Vector" || type == "Constant4Vector") {
        const ValueType vector = static_cast<ValueType>(type[8] - '0');
        return Expr{glslLiteral(valueProp(node), vector), vector};
    }
    if (type == "Time") {
        result_.usesTime = true;
        return Expr{"KG_TIME", ValueType::Float};
    }
    if (type == "ScalarParameter" || type == "VectorParameter") {
        const bool scalar = type == "ScalarParameter";
        const int32_t slot = registerParameter(scope, node, scalar ? ParameterKind::Scalar : ParameterKind::Vector);
        if (slot < 0) {
            return {};
        }
        const std::string text = "uKGParam[" + std::to_string(slot) + "]";
        return scalar ? Expr{text + ".x", ValueType::Float} : Expr{text, ValueType::Vector4};
    }
    if (type == "SceneDepth") {
        result_.usesSceneDepth = true;
        return Expr{"KG_SCENEDEPTH", ValueType::Float};
    }
    static const std::pair<const char*, Expr> builtins[] = {
        {"WorldPosition", {"KG_WORLDPOS", ValueType::Vector3}}, {"ObjectPosition", {"KG_OBJPOS", ValueType::Vector3}},
        {"VertexNormal", {"KG_NORMAL", ValueType::Vector3}},    {"VertexColor", {"KG_VCOLOR", ValueType::Vector4}},
        {"CameraVector", {"KG_CAMVEC", ValueType::Vector3}},    {"CameraPosition", {"KG_CAMPOS", ValueType::Vector3}},
        {"PixelDepth", {"KG_PIXELDEPTH", ValueType::Float}},
    };
    for (const auto& [name, value] : builtins) {
        if (type == name) {
            return value;
        }
    }
    if (type == "TexCoord") {
        const float ut = numberProp(node.props, "utiling", 1.0f), vt = numberProp(node.props, "vtiling", 1.0f);
        const float uo = numberProp(node.props, "uoffset", 0.0f), vo = numberProp(node.props, "voffset", 0.0f);
        const std::string base = intProp(node.props, "index", 0) == 1 ? "KG_UV1" : "KG_UV0";
        if (ut == 1.0f && vt == 1.0f && uo == 0.0f && vo == 0.0f) {
            return Expr{base, ValueType::Vector2};
        }
        return temporary(ValueType::Vector2, base + " * " + glslLiteral(Vec4{ut, vt, 0, 0}, ValueType::Vector2) +
                                                 " + " + glslLiteral(Vec4{uo, vo, 0, 0}, ValueType::Vector2));
    }
    if (type == "Reroute") {
        if (!linked(scope, node, "Input")) {
            addError(scope, node.id, "Nothing is connected to this knot");
            return {};
        }
        return compileInput(scope, node, "Input");
    }
    if (type == "FunctionInput") {
        return compileFunctionInput(scope, node);
    }
    if (type == "CollectionParameter") {
        return compileCollection(scope, node);
    }
    if (type == "Comment" || type == "Material" || type == "FunctionOutput") {
        addError(scope, node.id, "This node has no value");
        return {};
    }
    handled = false;
    return {};
}

Expr Compiler::compileComputed(const Scope& scope, const Node& node, bool& handled) {
    handled = true;
    const std::string& type = node.type;
    if (type == "Add" || type == "Subtract" || type == "Multiply" || type == "Divide") {
        static const char* const ops[] = {"+", "-", "*", "/"};
        const int op = type == "Add" ? 0 : type == "Subtract" ? 1 : type == "Multiply" ? 2 : 3;
        return infixOperator(scope, node, ops[op]);
    }
    if (type == "Min" || type == "Max") {
        return twoArgumentFunction(scope, node, type == "Min" ? "min" : "max");
    }
    if (type == "Abs" || type == "Frac" || type == "Floor" || type == "Ceil") {
        return oneArgumentFunction(scope, node,
                                   type == "Abs"     ? "abs"
                                   : type == "Frac"  ? "fract"
                                   : type == "Floor" ? "floor"
                                                     : "ceil");
    }
    if (type == "TextureSample" || type == "TextureSampleParameter") {
        return compileTexture(scope, node, type == "TextureSampleParameter");
    }
    if (type == "Panner" || type == "Rotator") {
        const Expr coordinate = compileTyped(scope, node, "Coordinate", ValueType::Vector2);
        const Expr time = compileTyped(scope, node, "Time", ValueType::Float);
        if (type == "Panner") {
            const Expr speed = compileTyped(scope, node, "Speed", ValueType::Vector2);
            if (coordinate.none() || time.none() || speed.none()) {
                return {};
            }
            return temporary(ValueType::Vector2, coordinate.text + " + " + time.text + " * " + speed.text);
        }
        const Expr center = compileTyped(scope, node, "Center", ValueType::Vector2);
        const Expr speed = compileTyped(scope, node, "Speed", ValueType::Float);
        if (coordinate.none() || time.none() || center.none() || speed.none()) {
            return {};
        }
        return temporary(ValueType::Vector2, "kgRotate(" + coordinate.text + ", " + center.text + ", " + time.text +
                                                 " * " + speed.text + " * 6.2831853)");
    }
    if (type == "Power" || type == "Clamp" || type == "Smoothstep") {
        const char* mainPin = type == "Power" ? "Base" : type == "Clamp" ? "Input" : "Value";
        const Expr main = compileInput(scope, node, mainPin);
        if (main.none()) {
            return {};
        }
        std::vector<Expr> others;
        const std::vector<const char*> pins =
            type == "Power" ? std::vector<const char*>{"Exp"} : std::vector<const char*>{"Min", "Max"};
        if (!compileMatching(scope, node, main, pins, others)) {
            return {};
        }
        if (type == "Power") {
            return temporary(main.type,
                             "pow(max(" + main.text + ", " + zeroOf(main.type) + "), " + others[0].text + ")");
        }
        if (type == "Clamp") {
            return temporary(main.type, "clamp(" + main.text + ", " + others[0].text + ", " + others[1].text + ")");
        }
        return temporary(main.type, "smoothstep(" + others[0].text + ", " + others[1].text + ", " + main.text + ")");
    }
    if (type == "Lerp") {
        return compileLerp(scope, node);
    }
    if (type == "If") {
        return compileIf(scope, node);
    }
    if (type == "ComponentMask") {
        return compileMask(scope, node);
    }
    if (type == "Step" || type == "Dot" || type == "Distance") {
        Expr a, b;
        if (!compilePair(scope, node, type == "Step" ? "Edge" : "A", type == "Step" ? "X" : "B", a, b)) {
            return {};
        }
        if (type == "Step") {
            return temporary(a.type, "step(" + a.text + ", " + b.text + ")");
        }
        if (type == "Distance") {
            return temporary(ValueType::Float, "distance(" + a.text + ", " + b.text + ")");
        }
        return temporary(ValueType::Float,
                         a.type == ValueType::Float ? a.text + " * " + b.text : "dot(" + a.text + ", " + b.text + ")");
    }
    if (type == "Cross" || type == "BlendNormals") {
        const bool cross = type == "Cross";
        const Expr a = compileTyped(scope, node, cross ? "A" : "Base Normal", ValueType::Vector3);
        const Expr b = compileTyped(scope, node, cross ? "B" : "Additional Normal", ValueType::Vector3);
        if (a.none() || b.none()) {
            return {};
        }
        return temporary(ValueType::Vector3,
                         std::string(cross ? "cross(" : "kgBlendNormals(") + a.text + ", " + b.text + ")");
    }
    if (type == "Append") {
        const Expr a = compileInput(scope, node, "A");
        const Expr b = compileInput(scope, node, "B");
        if (a.none() || b.none()) {
            return {};
        }
        const int count = componentCount(a.type) + componentCount(b.type);
        if (count > 4) {
            addError(scope, node.id, "Append: more than four channels");
            return {};
        }
        const ValueType result = static_cast<ValueType>(count);
        return temporary(result, std::string(glslTypeName(result)) + "(" + a.text + ", " + b.text + ")");
    }
    if (type == "Desaturation") {
        const Expr input = compileTyped(scope, node, "Input", ValueType::Vector3);
        const Expr fraction = compileTyped(scope, node, "Fraction", ValueType::Float);
        if (input.none() || fraction.none()) {
            return {};
        }
        return temporary(ValueType::Vector3, "kgDesaturate(" + input.text + ", " + fraction.text + ")");
    }
    if (type == "Fresnel") {
        const Expr exponent = compileTyped(scope, node, "Exponent", ValueType::Float);
        const Expr base = compileTyped(scope, node, "Base Reflect Fraction", ValueType::Float);
        const Expr normal = compileTyped(scope, node, "Normal", ValueType::Vector3);
        if (exponent.none() || base.none() || normal.none()) {
            return {};
        }
        return temporary(ValueType::Float,
                         "kgFresnel(" + exponent.text + ", " + base.text + ", " + normal.text + ", KG_CAMVEC)");
    }
    if (type == "Noise") {
        Expr position = compileInput(scope, node, "Position");
        if (position.none()) {
            return {};
        }
        if (position.type == ValueType::Vector2) {
            position = Expr{"vec3(" + position.text + ", 0.0)", ValueType::Vector3};
        }
        position = convert(position, ValueType::Vector3, node.id, "Position", scope);
        if (position.none()) {
            return {};
        }
        const int levels = std::clamp(intProp(node.props, "levels", 3), 1, 8);
        return temporary(ValueType::Float, "kgNoise(" + position.text + " * " +
                                               glslFloat(numberProp(node.props, "scale", 1.0f)) + ", " +
                                               std::to_string(levels) + ")");
    }
    handled = false;
    return {};
}

Expr Compiler::compileNode(const Scope& scope, const Node& node) {
    bool handled = false;
    Expr value = compileSimple(scope, node, handled);
    if (handled) {
        return value;
    }
    value = compileComputed(scope, node, handled);
    if (handled) {
        return value;
    }
    const std::string& type = node.type;
    if (type == "Saturate" || type == "OneMinus" || type == "Normalize" || type == "Sqrt" || type == "Sine" ||
        type == "Cosine" || type == "Length") {
        const Expr input = compileInput(scope, node, "Input");
        if (input.none()) {
            return {};
        }
        const bool scalar = input.type == ValueType::Float;
        if (type == "Saturate") {
            return temporary(input.type, "clamp(" + input.text + ", 0.0, 1.0)");
        }
        if (type == "OneMinus") {
            return temporary(input.type, "1.0 - " + input.text);
        }
        if (type == "Normalize") {
            return temporary(input.type, (scalar ? "sign(" : "normalize(") + input.text + ")");
        }
        if (type == "Sqrt") {
            return temporary(input.type, "sqrt(max(" + input.text + ", " + zeroOf(input.type) + "))");
        }
        if (type == "Length") {
            return temporary(ValueType::Float, (scalar ? "abs(" : "length(") + input.text + ")");
        }
        const float period = numberProp(node.props, "period", 1.0f);
        const float k = std::fabs(period) > 1e-6f ? 6.2831855f / period : 1.0f;
        return temporary(input.type,
                         std::string(type == "Sine" ? "sin(" : "cos(") + input.text + " * " + glslFloat(k) + ")");
    }
    addError(scope, node.id, "Unknown node: " + type);
    return {};
}

} // namespace MaterialGraph
