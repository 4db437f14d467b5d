#pragma once
/// The material graph compiler: turns a material graph into the GLSL pieces
/// the material runtime splices into its shader templates, with the
/// parameter, texture and collection slots it uses, a key of code and render
/// state, and the messages of a failed compile, each tied to a node.
///
/// One compileGlsl call runs on the caller's thread and touches only its own
/// Compiler and result; the environment's callbacks run on that thread too.

#include "assets/material/graph/MaterialGraph.h"

#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace MaterialGraph {

/// One compiled value; type Any with empty text is no value.
struct Expr {
    std::string text;
    ValueType type = ValueType::Any;
    bool none() const { return type == ValueType::Any && text.empty(); }
};

/// One level of function calls.
struct Scope {
    const Graph* graph = nullptr;
    const Scope* parent = nullptr;
    const Node* callNode = nullptr;
    int index = 0;
    int depth = 0;
};

struct CompileError {
    int32_t nodeId = 0; ///< 0 for the graph as a whole
    std::string message;
};

enum class ParameterKind : uint8_t { Scalar = 0, Vector = 1, Texture = 2 };

struct Parameter {
    ParameterKind kind = ParameterKind::Scalar;
    std::string name;
    std::string group;
    Vec4 value{0, 0, 0, 0};
    float min = 0;
    float max = 1;
    std::string texture;
    int32_t slot = 0; ///< "uKGParam" index, or texture unit
};

/// One texture unit ("uKGTex" N, N its place in the list).
struct TextureSlot {
    std::string name; ///< parameter name; empty for a plain texture sample
    std::string path;
    SamplerKind sampler = SamplerKind::Color;
};

/// One "uKGGlobal" slot.
struct CollectionSlot {
    std::string collection;
    std::string parameter;
    bool isVector = false;
};

struct CompiledMaterial {
    bool ok = false;
    std::vector<CompileError> errors;
    std::string fragmentCode; ///< declarations, library, KGOut, materialGraph(), materialMask()
    std::string vertexCode; ///< declarations, library, materialWPO()
    BlendMode blend = BlendMode::Opaque;
    ShadingModel shading = ShadingModel::DefaultLit;
    bool twoSided = false;
    float cutoff = 0.333f;
    bool hasWorldPositionOffset = false;
    bool hasNormal = false;
    bool masked = false;
    bool usesSceneDepth = false;
    bool usesTime = false;
    std::vector<Parameter> parameters;
    int parameterSlots = 0;
    std::vector<TextureSlot> textures;
    std::vector<CollectionSlot> collectionParameters;
    int graphStatementCount = 0;
    int offsetStatementCount = 0;
    std::string key; ///< 32 lower-case hex digits
    std::array<float, 3> baseColor{0.5f, 0.5f, 0.5f};
    std::array<float, 3> emissive{0, 0, 0};
    float metallic = 0.0f;
    float roughness = 0.5f;
    float opacity = 1.0f;
};

/// Limits of one material.
constexpr int kMaxTextures = 10;
constexpr int kMaxParameterSlots = 64;
constexpr int kMaxCollectionParameters = 32;
/// Deepest function call nesting.
constexpr int kMaxCallDepth = 16;
/// Function call sites inlined in one compile, all levels together.
constexpr int kMaxScopes = 4096;
/// Longest chain of links followed from one output.
constexpr int kMaxChain = 1000;

/// Compiles a material graph. Never throws.
CompiledMaterial compileGlsl(const Graph& graph, const Environment& environment);

/// The pins links may leave a node from / enter it by (computed for function
/// calls, function inputs and collection parameters; the catalogue's
/// otherwise). New lists of copies.
std::vector<Pin> outputPins(const Graph& graph, const Node& node, const Environment& environment);
std::vector<Pin> inputPins(const Graph& graph, const Node& node, const Environment& environment);
/// The nodes of a type, by ascending "sort" prop, then id.
std::vector<const Node*> sortedNodesOfType(const Graph& graph, const std::string& type);

/// The constant an input folds to; false when it does not fold. Callers pass
/// depth 0.
bool constantValue(const Graph& graph, const Environment& environment, const Node& node, const std::string& pin,
                   Vec4& out, int depth);

class Compiler;

/// Writes the assignment lines of materialGraph(), one per surface field.
class OutputEmitter {
public:
    OutputEmitter(Compiler& compiler, const Scope& root, const Node& material)
        : compiler_(compiler), root_(root), material_(material) {}

    /// Appends "    o.<field> = <value>;": the Material node's input `pin`
    /// converted to `type` when `compiled`, else (or when it has no value)
    /// the default literal.
    void emit(const char* pin, const char* field, ValueType type, bool compiled, const char* defaultLiteral);

    const std::string& lines() const { return lines_; }

private:
    Compiler& compiler_;
    const Scope& root_;
    const Node& material_;
    std::string lines_;
};

/// The working state of one compile (see compileGlsl).
class Compiler {
public:
    Compiler(const Graph& graph, const Environment& environment, CompiledMaterial& result);

    /// Runs the whole compile into the result.
    void run();

    Expr compileInput(const Scope& scope, const Node& node, const std::string& pin);
    Expr compileLink(const Scope& scope, int32_t sourceId, const std::string& sourcePin, int32_t targetId);
    Expr compileNode(const Scope& scope, const Node& node);
    Expr temporary(ValueType type, const std::string& expression);
    void addError(const Scope& scope, int32_t nodeId, const std::string& message);
    Expr convert(const Expr& value, ValueType target, int32_t nodeId, const std::string& label, const Scope& scope);

    int32_t registerParameter(const Scope& scope, const Node& node, ParameterKind kind);
    int32_t registerTexture(const Node& node);

    /// Both pins compiled and brought to their common type; false when either
    /// has no value or the types do not agree.
    bool compilePair(const Scope& scope, const Node& node, const char* first, const char* second, Expr& a, Expr& b);
    bool compileMatching(const Scope& scope, const Node& node, const Expr& main, const std::vector<const char*>& pins,
                         std::vector<Expr>& values);
    Expr infixOperator(const Scope& scope, const Node& node, const char* op);
    Expr twoArgumentFunction(const Scope& scope, const Node& node, const char* name);
    Expr oneArgumentFunction(const Scope& scope, const Node& node, const char* name);

private:
    using Key = std::pair<int, int32_t>;

    /// Lookups into one graph for the length of a compile: the first node of
    /// each id and, per target node, the links into it in list order.
    struct GraphIndex {
        std::unordered_map<int32_t, const Node*> nodes;
        std::unordered_map<int32_t, std::vector<const Link*>> into;
    };
    const GraphIndex& indexOf(const Graph& graph);
    const Node* nodeOf(const Graph& graph, int32_t id);
    const Link* linkInto(const Graph& graph, int32_t nodeId, const std::string& pin);
    bool linked(const Scope& scope, const Node& node, const char* pin);

    Expr compileCall(const Scope& scope, const Node& call, const std::string& pin);
    Expr compileTyped(const Scope& scope, const Node& node, const char* pin, ValueType type);
    Expr compileTexture(const Scope& scope, const Node& node, bool parameter);
    Expr compileCollection(const Scope& scope, const Node& node);
    Expr compileLerp(const Scope& scope, const Node& node);
    Expr compileIf(const Scope& scope, const Node& node);
    Expr compileMask(const Scope& scope, const Node& node);
    Expr compileFunctionInput(const Scope& scope, const Node& node);
    Expr compileSimple(const Scope& scope, const Node& node, bool& handled);
    Expr compileComputed(const Scope& scope, const Node& node, bool& handled);
    void startFunction();
    std::string generateGraphFunction(const Node& material, bool lit, bool usesOpacity);

    const Graph& graph_;
    const Environment& env_;
    CompiledMaterial& result_;
    std::deque<Scope> scopes_;
    std::map<std::pair<const Scope*, int32_t>, Scope*> scopeMap_;
    std::string body_;
    int nextTemporary_ = 0;
    int functionTemporaries_ = 0;
    std::map<Key, Expr> memo_;
    std::set<Key> visiting_;
    std::set<std::pair<int32_t, std::string>> reported_;
    int chain_ = 0; ///< links being followed at the moment
    std::unordered_map<const Graph*, GraphIndex> indexes_;
};

} // namespace MaterialGraph
