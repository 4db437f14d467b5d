#include "tools/content/CookPlatforms.h"

namespace Platforms {

const std::vector<PlatformInfo>& platformTable() {
    static const std::vector<PlatformInfo> table = {
        {"Windows", true, "Package Project makes a Windows game (64-bit)"},
        {"Linux", true,
         "Package Project makes a Linux game (x86-64): a folder and a .tar.gz with a launcher and a .desktop file"},
        {"Android", false,
         "EXPERIMENTAL, UNTESTED: only a project skeleton is written (Platforms > Android); no APK is built by the "
         "engine yet"},
        {"Web", false, "Not supported yet"},
        {"macOS", false, "Not supported yet"},
        {"iOS", false, "Not supported yet"},
    };
    return table;
}

bool isSupported(const std::string& name) {
    for (const PlatformInfo& row : platformTable()) {
        if (row.name == name)
            return row.supported;
    }
    return false;
}

std::string hostPlatformName() {
    return "Linux";
}

std::string gameRuntimeName(const std::string& platform) {
    return platform == "Windows" ? "KelmorGame.exe" : "KelmorGame";
}

std::string programFileName(const std::string& platform, const std::string& name) {
    return platform == "Windows" ? name + ".exe" : name;
}

} // namespace Platforms
