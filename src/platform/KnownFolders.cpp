// Known folders from the XDG base-directory rules: a variable that is unset,
// empty or relative is ignored, and the fallback hangs off $HOME.

#include "platform/KnownFolders.h"

#include <cstdlib>
#include <fstream>

namespace Platform {

namespace {

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home && home[0] != '\0' ? std::string(home) : std::string();
}

/// The value of `key` in a user-dirs.dirs file (KEY="value" lines, "$HOME"
/// expanded, "\" escapes dropped); empty when the file or line is missing.
std::string userDirsEntry(const std::string& file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    std::string found;
    while (std::getline(in, line)) {
        const std::string prefix = key + "=\"";
        if (line.compare(0, prefix.size(), prefix) != 0 || line.size() < prefix.size() + 1 || line.back() != '"')
            continue;
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        std::string unescaped;
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            unescaped += value[i];
        }
        if (unescaped.compare(0, 5, "$HOME") == 0) {
            const std::string home = homeFolder();
            if (home.empty())
                continue;
            unescaped = home + unescaped.substr(5);
        }
        found = unescaped; // the last line of the key wins, as the shell reading the file would
    }
    return found;
}

} // namespace

std::string documentsFolder() {
    const char* direct = std::getenv("XDG_DOCUMENTS_DIR");
    if (direct && direct[0] == '/')
        return direct;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string configFolder;
    if (config && config[0] == '/')
        configFolder = config;
    else if (!homeFolder().empty())
        configFolder = homeFolder() + "/.config";
    if (!configFolder.empty()) {
        const std::string entry = userDirsEntry(configFolder + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR");
        if (!entry.empty() && entry[0] == '/')
            return entry;
    }
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/Documents";
}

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
