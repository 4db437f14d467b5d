#pragma once
/// Cooked scripts: the Lua bytecode the cook made for a script or a graph ("Cooked/<path>.luac"), which the script
/// system loads (in binary mode only) instead of the source when the game runs on cooked content. No state; any
/// thread.

#include <string>

namespace Cook {

/// True when `bytes` now hold a precompiled Lua chunk for `scriptPath` (more than 4 bytes, the first the escape
/// byte 27), read from a mounted pak or the loose file. False, with `bytes` to be ignored, when cooked content is
/// off (nothing is read), the path has no cooked counterpart, or the file is missing, short or not bytecode: the
/// caller reads the source.
bool readCookedScript(const std::string& scriptPath, std::string& bytes);

} // namespace Cook
