#pragma once
/// Class assets: the vocabulary the graph compiler, the cook and the Schematic runtime share about graph classes,
/// and the machinery that puts a Schematic class on top of its parents.
///
/// - Asset kinds have a title and a file extension; a Schematic class sits on an engine base class ("Actor",
///   "Pawn", "Character"), which gives it components.
/// - Event nodes have a signature: the method the compiled event becomes, the engine hook that runs it, its title,
///   the hook's Lua arguments and the node's output pins.
/// - `resolveInheritance` walks a class's parent chain through a resolver and gathers what the class inherits into
///   its `inherited` record (GraphModel.h); `refreshNodes` brings the pin copies of nodes that call into other
///   assets up to date; `Asset::overrideFunction` gives a child its own version of an inherited function.
///
/// Other graph assets are loaded through a `Resolver`; an empty one stands for `loadGraphFile`, which turns the path
/// into a file through the graph path hook. The tables here are read-only statics; everything else works on the
/// caller's assets on the caller's thread.

#include "script/graph/GraphModel.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace KGraph {

// ---- Asset kinds and engine base classes ---------------------------------------------------------------------

/// "Graph Class", "Level Graph", "Interface", "Schematic Class", "Function Library", "Macro Library"; any other
/// value "Graph Class".
const char* kindTitle(uint32_t kind);
/// ".kgraph", ".kbpi" (interface), ".kbp" (Schematic class), ".kbpfl", ".kbpml"; any other value ".kgraph".
const char* kindExtension(int32_t kind);
/// "Actor", "Pawn", "Character".
const std::vector<std::string>& engineBaseClasses();
/// Exact, case-sensitive equality with one of the engine base classes.
bool isEngineBaseClass(std::string_view name);
/// The engine classes a base class stands on, itself first: Character gives Character, Pawn, Actor; Pawn gives
/// Pawn, Actor; any other name Actor alone.
std::vector<std::string> engineClassChain(std::string_view name);
/// The components (an entity-JSON object) an engine base class gives a Schematic class's root.
nlohmann::json baseClassComponents(std::string_view name);

// ---- Event signatures ------------------------------------------------------------------------------------------

/// What an event node becomes in a compiled class. The five members, in order, are the five of the script
/// system's function signature record (name, category, tooltip, library, parameters) put to this use.
struct FunctionSignature {
    std::string method; ///< the method name of the compiled event ("ev_Tick"); empty when the node is no event
    std::string hook; ///< the script instance's method that runs it ("update"); empty for signals
    std::string title; ///< "Tick", "Input Action Jump"
    std::string luaArgs; ///< the hook's Lua argument list ("damage, instigator")
    std::vector<Variable> pins; ///< the node's data outputs, each with its type's default value
};

/// Texts of one event row: node type, method, hook, title, Lua arguments, pins ("Delta Seconds:float").
using SignatureRow = std::array<std::string_view, 6>;

/// The signature of a row (the node type is not kept).
FunctionSignature signatureFromRow(const SignatureRow& row);
FunctionSignature makeSignature(std::string_view method, std::string_view hook, std::string_view title,
                                std::string_view luaArgs, std::string_view pins);
/// The signature of an event node: decided by its prop "method" when it has one, else by its type. Empty when the
/// node is no event.
FunctionSignature eventSignature(const Node& node);

// ---- Loading other graph assets --------------------------------------------------------------------------------

/// Loads the graph asset a path names into `out`; false when it cannot.
using Resolver = std::function<bool(const std::string& path, Asset& out)>;

/// Turns a graph path named by a file or a script into the file to read; false refuses the path.
using GraphPathHook = std::function<bool(const std::string& path, std::string& file)>;
/// Sets the hook (an empty one restores the default: the engine path resolved by the project layer and refused
/// when it lies outside the project, its plugins and the engine folder). Set once at start-up, before graphs are
/// loaded on other threads.
void setGraphPathHook(GraphPathHook hook);

/// The default resolver: the path through the graph path hook, then `Asset::readFile`.
bool loadGraphFile(const std::string& path, Asset& asset);

// ---- Inheritance ---------------------------------------------------------------------------------------------

/// Most Schematic ancestors one resolution reads; a chain needing more is reported as a loop.
constexpr std::size_t kMaxAncestors = 33;

/// Empties and refills `asset.inherited` from the parent chain and sets `asset.resolved`. True when the chain is
/// sound; otherwise `inherited.error` holds "the class is its own parent (through X)", "the parent class X cannot be
/// read" or "X is not a Schematic class", and what the ancestors read before the fault gave is kept.
bool resolveInheritance(Asset& asset, const Resolver& resolver);

// ---- Node refresh ----------------------------------------------------------------------------------------------

/// The assets one refresh has loaded, by path exactly as the props name them; failures are remembered too.
class AssetCache {
public:
    explicit AssetCache(Resolver resolver) : resolver_(std::move(resolver)) {}
    /// The asset of the path, loaded (and, for a Schematic class, resolved) on first request; null when the path is
    /// empty or cannot be read.
    const Asset* get(const std::string& path);

private:
    Resolver resolver_;
    std::map<std::string, std::unique_ptr<Asset>> assets_;
};

/// Puts the value under "inputs" unless the props hold an equal value there; sets *changed when it writes.
void setNodeInputs(bool* changed, Node& node, const nlohmann::json& value);
/// The same for "outputs".
void setNodeOutputs(bool* changed, Node& node, const nlohmann::json& value);
/// Brings the pin copies of every node that calls into another asset (or the parent class) up to date; gives the
/// number of nodes whose props changed. Nodes whose callee cannot be read, or whose props are of the wrong JSON
/// type, are left alone.
int refreshNodes(Asset& asset, const Resolver& resolver);

} // namespace KGraph
