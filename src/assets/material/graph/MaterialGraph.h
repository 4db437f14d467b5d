#pragma once
/// The material graph in memory: typed nodes on a canvas, links from output
/// pins to input pins and the render settings of the whole material, with the
/// value types that flow along links, their names and GLSL text, and the
/// queries and edits that keep a graph well formed. The node catalogue is
/// NodeCatalogue.h, the file form GraphFile.h, the compiler MaterialCompiler.h.
///
/// Free of GL: the editor, the asset caches, the render-hardware translation
/// and the fuzz build all link it. Plain values; no locks, no threads.

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace MaterialGraph {

/// The type of a value travelling along a link; the value is the number of
/// components.
enum class ValueType : uint8_t { Any = 0, Float = 1, Vector2 = 2, Vector3 = 3, Vector4 = 4 };
enum class Domain : uint8_t { Material = 0, Function = 1 };
enum class BlendMode : uint8_t { Opaque = 0, Masked = 1, Translucent = 2, Additive = 3 };
enum class ShadingModel : uint8_t { DefaultLit = 0, Unlit = 1, TwoSidedFoliage = 2 };
/// What an input pin that no link feeds yields.
enum class DefaultKind : uint8_t { Constant = 0, UV = 1, Time = 2, Normal = 3, WorldPosition = 4, None = 5 };
/// How a texture is sampled.
enum class SamplerKind : uint8_t { Color = 0, Linear = 1, Normal = 2 };

using Vec4 = std::array<float, 4>;

/// One pin of a node, as the catalogue and the pin lists hand it out.
struct Pin {
    std::string name;
    ValueType type = ValueType::Any;
    DefaultKind defaultKind = DefaultKind::Constant;
    Vec4 defaultValue{0, 0, 0, 0};
    std::string swizzle; ///< output pins: ".rgb", ".r", ...; empty for none
};

struct Node {
    int32_t id = 0;
    std::string type;
    std::array<float, 2> pos{0, 0};
    std::array<float, 2> size{240, 120};
    nlohmann::json props = nlohmann::json::object();
};

struct Link {
    int32_t fromNode = 0;
    std::string fromPin;
    int32_t toNode = 0;
    std::string toPin;
};

/// A material or a material function.
struct Graph {
    Domain domain = Domain::Material;
    BlendMode blend = BlendMode::Opaque;
    ShadingModel shading = ShadingModel::DefaultLit;
    bool twoSided = false;
    float cutoff = 0.333f;
    std::string description;
    std::vector<Node> nodes;
    std::vector<Link> links;
    int32_t nextId = 1;

    /// A new material: one "Material" node (id 1) at (400, 0); nextId 2.
    Graph();

    Node* findNode(int32_t id);
    const Node* findNode(int32_t id) const;
    Node* findMaterialNode();
    const Node* findMaterialNode() const;
    const Link* findLinkInto(int32_t nodeId, const std::string& pin) const;
    bool hasLinkInto(const Node& node, const char* pin) const;
    /// Whether node `start`'s value depends on node `target` (or is it).
    bool dependsOn(int32_t target, int32_t start) const;

    /// Links an output to an input, replacing the input's old link; false
    /// (graph unchanged) for a self link, a missing node or a loop.
    bool connect(int32_t from, const std::string& outPin, int32_t to, const std::string& inPin);
    void disconnectInput(int32_t nodeId, const std::string& pin);
    /// Adds a node of a catalogue type with that type's properties; the new
    /// id, or 0 for an unknown type, a second "Material" node or ids used up.
    int32_t addNode(const std::string& type, std::array<float, 2> position);
    /// Removes a node and its links; the "Material" node stays.
    void removeNode(int32_t id);
};

/// What a graph needs from outside while its pins are listed or it is
/// compiled. Unset callbacks behave as "not found".
struct Environment {
    /// The function graph at a path, or null; owned by the callee and alive
    /// while the caller uses it.
    std::function<const Graph*(const std::string& path)> loadFunction;
    /// 0: no such collection parameter, 1: a scalar, 2: a vector.
    std::function<int32_t(const std::string& collection, const std::string& parameter)> collectionParameterKind;
    /// The average linear colour of the texture at a path (the texture
    /// service's record; white when it has none). Filled by the GL side; unset
    /// answers white as well.
    std::function<std::array<float, 3>(const std::string& path)> averageColor;
};

const char* glslTypeName(ValueType type);
const char* valueTypeName(ValueType type);
int componentCount(ValueType type);
/// "Vec2", "Vec3", "Vec4" give the vectors; every other text Float.
ValueType parseValueType(const std::string& text);
const char* blendModeName(BlendMode mode);
const char* shadingModelName(ShadingModel model);

/// A GLSL float literal: "%.7g", non-finite as 0, ".0" when needed, a
/// negative value in parentheses. Independent of the numeric locale.
std::string glslFloat(float value);
/// A constant of the type: one float, or "vecN(" components ")".
std::string glslLiteral(const Vec4& value, ValueType type);

/// A JSON number as a float by the engine's rule (beyond the float range: the
/// largest float of its sign, Json::floatOf); 0 for anything that is not a
/// number.
float jsonFloat(const nlohmann::json& value);
/// The text member `key` of an object, or the fallback; never throws.
std::string stringProp(const nlohmann::json& props, const char* key, const std::string& fallback);
/// The number member `key` of an object as a float, or the fallback.
float numberProp(const nlohmann::json& props, const char* key, float fallback);
/// The vector rule: a number fills all four, an array fills components from
/// its numeric elements (others keep the fallback), anything else the fallback.
Vec4 vec4FromJson(const nlohmann::json& value, const Vec4& fallback);
SamplerKind samplerKindOf(const Node& node);
/// Every backslash turned into "/".
std::string normalisePath(const std::string& path);
/// The lower-cased extension of the path's file name (".kmat"); empty for
/// none, and for text that is not UTF-8.
std::string lowerExtension(const std::string& path);
/// Extension ".kmat" or ".kmatinst".
bool isMaterialAssetPath(const std::string& path);

} // namespace MaterialGraph
