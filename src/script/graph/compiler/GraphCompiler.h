#pragma once
/// The graph compiler: turns one graph asset into the text of one Lua module (a script class, a Schematic class or
/// a library table) that the graph runtime's table `KG` and the engine's script API run later.
///
/// `compile` never throws and never stops at a problem: every problem becomes a `Diagnostic` and the whole module
/// is still written. Each call keeps all its state in a compiler object of its own, so compiles may run on several
/// threads at once (the cook's workers); the process-wide tables it reads are built once under the language's
/// guard for static initialisation. Nothing here writes a file or logs.

#include "script/graph/GraphModel.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace KGraph {

/// What the caller asks of one compile.
struct CompileOptions {
    bool debug = false; ///< debug compile: `KG.dbg`, `KG.w` and `KG.entry` calls, and `KG.debug(G)`
    std::string key; ///< the graph key: the asset's path as scripts name it
    /// Loads another graph asset (parent, interface, library) by path; empty: the project's graph loader.
    std::function<bool(const std::string& path, Asset& out)> resolver;
};

/// One report of a compile, shown by the editor on the node it names.
struct Diagnostic {
    int kind = 0; ///< 0 error, 1 warning
    std::string sheet; ///< empty for reports about the asset as a whole
    int node = 0; ///< the node id the editor shows; 0 for none
    std::string pin;
    std::string message;
};

struct CompileResult {
    bool ok = false; ///< no error and the text parses as Lua
    std::string lua; ///< the module text, also when ok is false
    std::vector<Diagnostic> diagnostics; ///< errors first, then warnings, each in report order
};

/// Compiles a copy of `asset`; the caller's asset is never changed.
CompileResult compile(const Asset& asset, const CompileOptions& options);

/// Reads the graph file at `path` and compiles it with the key `name` (debug as the process switch says). False
/// with the reader's message (and `lua` untouched) when the file does not read; false with `lua` set and one line
/// per error ("name [sheet]: message") when the compile fails. Never throws.
bool compileFile(const std::string& path, const std::string& name, std::string& lua, std::string& error);

/// The errors of a compile as `compileFile` gives them: one line per error, "name [sheet]: message", joined by
/// line feeds; warnings left out.
std::string errorLines(const CompileResult& result, const std::string& name);

/// The process-wide debug-compile switch read by `compileFile`: a plain global, no lock.
int debugCompiles();
void setDebugCompiles(int on);

/// Names a graph's functions, events and variables may not take.
const std::set<std::string>& reservedNames();
/// The texts joined by ", ".
std::string joinList(const std::vector<std::string>& texts);
/// The thirteen engine hooks in the order a class module writes them.
const std::vector<std::string>& engineHookOrder();

} // namespace KGraph
