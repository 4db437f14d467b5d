#pragma once
/// The graph runtime's host: puts the prelude (the Lua table `KG` that compiled graphs call) into a Lua state with
/// the host functions it expects, and loads graph classes on demand for `KG.class` and `KG.lib` by compiling their
/// files. Main thread of the Lua state only; the functions registered are guarded (no C++ exception crosses Lua).

#include <string>
#include <string_view>

struct lua_State;
struct ScriptLibraries;

namespace KGraph {

/// The prelude's Lua text.
std::string_view preludeText();
/// Runs the prelude in the state; the state keeps `KG` as a global. A failing prelude leaves the state as it was.
void openRuntime(lua_State* L);
/// loadgraph(file) -> class table: compiles the graph file (a path inside the project, its enabled plugins or the
/// engine folder) and runs the module. Raises "cannot read " + file, the compiler's error lines, the Lua loader's
/// message or "<file> did not make a class".
int luaLoadGraph(lua_State* L);
/// Fills the script system's graph slots: the runtime, graph paths as scripts, the compile switch, and which graph
/// files script pickers list.
void fillScriptHooks(ScriptLibraries& hooks);
/// Whether the file (a path the caller found on disk) reads as a class graph: not a level graph, interface,
/// Schematic class or library, and not unreadable.
bool isClassGraphFile(const std::string& file);

} // namespace KGraph
