#pragma once
/// The compiler object of one compile: the state every phase reads and writes, and the operations the phases share.
/// Internal to the compiler library; made by `KGraph::compile`, driven once by `run`, then read out and destroyed.

#include "script/graph/compiler/GraphCompiler.h"
#include "script/graph/NodeCatalogue.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace KGraph {

class Compiler {
public:
    /// A body being written: a function, an event block, a shared chain or a continuation closure.
    struct Emitter {
        std::string text;
        int level = 0;
        bool inFunction = false;
        std::string returnList;
        std::set<std::pair<int, std::string>> shared; ///< (node, exec input) written as local functions
        bool sharedInTable = false; ///< shared chains live in the table `fc` (too many for Lua's locals)
        std::set<int> running;
        std::set<int> guard; ///< pure nodes whose expression is being built
        std::set<int> cache; ///< nodes whose result statement stands for the current exec node

        void line(const std::string& text);
        void returnCheck();
    };

    struct Callback {
        std::string name, params, body, hook, title;
    };

    using PinKey = std::pair<int, std::string>;
    struct PinKeyHash {
        std::size_t operator()(const PinKey& k) const {
            return std::hash<std::string>()(k.second) * 31u + static_cast<std::size_t>(k.first);
        }
    };

    Compiler(const Asset& asset, const CompileOptions& options);

    void run();
    CompileResult result();

    // ---- shared operations ----
    bool resolve(const std::string& path, Asset& out);
    const Asset* library(const std::string& path);
    void error(int node, const std::string& pin, const std::string& message);
    void warn(int node, const std::string& pin, const std::string& message);
    PinKey execTarget(int node, const std::string& pin) const;
    bool hasExecWire(int node, const std::string& pin) const { return execTarget(node, pin).first != 0; }
    bool hasDataWire(int node, const std::string& pin) const { return dataWires.count({node, pin}) > 0; }
    nlohmann::json typedValue(const Node& node, const std::string& pin) const;
    std::string slot(int node, const std::string& pin) const;
    std::string chainName(int node, const std::string& pin) const;
    std::string selfCall(const std::string& function, const std::vector<std::string>& args) const;
    std::string stLine() const;
    std::string title(const Node& node) const;
    int editorId(int node) const;
    const std::vector<Pin>& pins(int node) const;
    const Pin* findPin(int node, const std::string& name, bool output) const;
    Node* node(int id);
    /// A text prop that never throws: a prop of another JSON type is an error on the node.
    std::string prop(const Node& node, const std::string& name);
    std::vector<Variable> params(const Node& node, const std::string& name);
    /// True while the compile still runs: false once a bound (nodes made, text written, nesting) was passed.
    bool live() const { return !stopped; }
    void stop(int node, const std::string& message);

    // ---- checks (Checks.cpp) ----
    void checkNodes();
    void checkName(const std::string& name, const std::string& description, int node, const std::string& sheet);
    bool checkLibraryCall(const Node& node);
    const Node* findCustomEvent(const std::string& name) const;

    // ---- sheets, wires and macros (Sheets.cpp) ----
    void prepareSheet(const Sheet& sheet);
    Sheet expandMacros(const Sheet& sheet, int depth, std::map<int, int>& ids, std::vector<std::string> chain,
                       int reportAs = 0);

    // ---- expressions (Expressions.cpp) ----
    std::string pinValue(Emitter& e, const Node& node, const std::string& pin);
    std::string defaultText(const Node& node, const Pin& pin);
    std::string expandTemplate(Emitter& e, const Node& node, const std::string& text);
    std::string engineCall(Emitter& e, const Node& node, const ApiFunction& api, const std::string& output,
                           const std::string& callback);
    std::string parentCall(Emitter& e, const Node& node);

    // ---- statements (Statements.cpp) ----
    /// Writes the node's statements; gives the exec output whose chain follows at the same level (empty: none).
    std::string emitNode(Emitter& e, const Node& node, const std::string& entry);

    // ---- bodies (Bodies.cpp) ----
    void emitChain(Emitter& e, int node, const std::string& pin);
    void emitBody(Emitter& outer, const Node& entry, const std::string& pin, const std::vector<std::string>& prologue,
                  bool doBlock);
    std::string continuation(Emitter& e, const Node& node, const std::string& pin,
                             const std::vector<std::pair<std::string, std::string>>& params,
                             const std::string& firstLine);
    void emitFunction(const Sheet& sheet, std::string& out);
    void emitLibrary(std::string& out);

    // ---- module and events (Module.cpp, Events.cpp) ----
    void handleEvent(const Node& node);
    void addCallbackBlock(const std::string& name, const std::string& params, const std::vector<std::string>& prologue,
                          const Node& node, const std::string& comment);
    Callback& callback(const std::string& name, const std::string& params);
    void writeCallbacks(std::string& out);

    // ---- state ----
    Asset asset;
    bool debug = false;
    std::string key;
    std::function<bool(const std::string&, Asset&)> resolverFn;
    std::map<std::string, std::unique_ptr<Asset>> libraries;
    Sheet current;
    std::string sheetName;
    std::map<int, int> idMap;
    std::unordered_map<int, std::vector<Pin>> pinLists;
    std::unordered_map<PinKey, PinKey, PinKeyHash> dataWires;
    std::unordered_map<PinKey, PinKey, PinKeyHash> execWires;
    std::unordered_map<int, std::size_t> nodeIndex;
    std::vector<std::string> initLines;
    std::set<std::tuple<std::string, int, std::string>> reported;
    std::vector<Diagnostic> diagnostics;
    int nextId = 1000000;
    std::map<std::string, std::string> callables;
    std::vector<Callback> callbacks;
    std::string functions;
    double triggerRadius = 0.0;
    std::string lua;
    bool stopped = false;
    long long nodesMade = 0;
    std::size_t textMade = 0;
    int exprDepth = 0;
};

/// A text that stays inside a "--" comment: line feeds and carriage returns become blanks.
std::string commentText(const std::string& text);

/// Bounds past which a compile stops with one error instead of running out of memory, time or stack.
constexpr long long kMaxNodesMade = 1000000;
constexpr std::size_t kMaxText = 64u * 1024u * 1024u;
constexpr int kMaxNesting = 120; ///< block nesting of generated Lua (Lua refuses about 200)
constexpr int kMaxExpressionDepth = 90; ///< pure nodes inlined into each other (Lua's C stack limit is 200)
constexpr std::size_t kMaxLocalChains = 100; ///< more shared chains than this go into one local table

} // namespace KGraph
