// Cooked scripts. Only the first byte of the bytecode is looked at here: loading it (in binary mode, so that a
// text file under a cooked name is never run as source) is the script system's work, and a chunk of another Lua
// version fails there.

#include "files/cook/CookedScripts.h"

#include "files/cook/CookedContent.h"

#include "files/pak/Pak.h"

namespace Cook {

bool readCookedScript(const std::string& scriptPath, std::string& bytes) {
    if (!cookedContentEnabled())
        return false;
    const std::string cooked = cookedPathFor(scriptPath, ".luac");
    if (cooked.empty() || !Pak::readFile(cooked, bytes))
        return false;
    return bytes.size() > 4 && static_cast<unsigned char>(bytes[0]) == 27;
}

} // namespace Cook
