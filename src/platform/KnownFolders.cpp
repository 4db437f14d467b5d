// Known folders from the XDG base-directory rules: a variable that is unset,
// empty or relative is ignored, and the fallback hangs off $HOME.

#include "platform/KnownFolders.h"

#include <cstdlib>

namespace Platform {

std::string applicationDataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return data;
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0')
        return std::string(home) + "/.local/share";
    return {};
}

} // namespace Platform
