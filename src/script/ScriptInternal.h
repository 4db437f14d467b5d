#pragma once
/// What the script system's source files share and nobody else needs: the process-wide error map and the set of
/// scratch systems, the reading of script files inside the places scripts may reach, and the runs of chunks.
/// Main thread only.

#include <string>

struct lua_State;
class ScriptSystem;

namespace ScriptInternal {

/// The last error of each script path (process-wide).
void setError(const std::string& path, const std::string& error);
void eraseError(const std::string& path);
std::string errorOf(const std::string& path);

/// Scratch systems try one class without touching the running game.
void addScratch(const ScriptSystem* system);
void removeScratch(const ScriptSystem* system);
bool isScratch(const ScriptSystem* system);

/// Whether a resolved path lies where scripts may read: the content root, the open project, an enabled plugin or
/// the engine folder (links followed as far as they exist).
bool readable(const std::string& resolved);
/// Reads a script file: the cooked chunk when there is one (`cooked` set), else the file from a mounted pak or the
/// disk. False when it cannot be read or lies outside the readable places.
bool readScriptFile(const std::string& resolved, std::string& bytes, bool& cooked);

/// The source of a script (ScriptSystem::loadSource): the cooked chunk (`cooked` set), a compiled graph, or the
/// file; "file not found" in `error` when none can be read.
bool readSource(const std::string& path, const std::string& resolved, std::string& source, std::string& error,
                bool& cooked);

/// Loads `source` as chunk "@" + path (binary only when `cooked`, else text only) and runs it with no arguments and
/// one result under the message handler, which the caller pushed at `handler`. Leaves the result (or the error
/// value) on top and returns the status.
int runChunk(lua_State* L, const std::string& source, const std::string& path, bool cooked, int handler);

/// The value at the index as text when it is a string or a number, else the fallback.
std::string textAt(lua_State* L, int index, const char* fallback);

} // namespace ScriptInternal
