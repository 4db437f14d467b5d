#pragma once
/// The target platforms the engine knows, whether Package Project makes games
/// for each, and the naming rules that depend on the platform. The table is
/// built once on first use and only read after; any thread.

#include <string>
#include <vector>

namespace Platforms {

/// One row of the platform table.
struct PlatformInfo {
    std::string name; ///< written the same way in folder names and messages
    bool supported = false; ///< Package Project makes games for it
    std::string note; ///< one line for display
};

/// The six rows, in their fixed order; valid for the life of the process.
const std::vector<PlatformInfo>& platformTable();

/// The supported flag of the row named exactly `name`; false for no row.
bool isSupported(const std::string& name);

/// The platform the engine runs on ("Linux"), the cook's default target.
std::string hostPlatformName();

/// The file name of a platform's game runtime ("KelmorGame.exe" for Windows).
std::string gameRuntimeName(const std::string& platform);

/// The packaged game program's file name: `name` plus ".exe" for Windows.
std::string programFileName(const std::string& platform, const std::string& name);

} // namespace Platforms
