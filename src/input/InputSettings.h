#pragma once
/// The project's enhanced-input settings ("Config/EnhancedInput.json"): the mapping contexts added at the start of
/// play with their priorities, and whether the game's input map is converted into actions.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace EnhancedInput {

struct DefaultContext {
    std::string file;
    std::int32_t priority = 0;
};

struct Settings {
    std::vector<DefaultContext> defaultContexts;
    bool convertInputMap = true;

    /// Resets the record and fills it; a non-object document leaves the defaults. A key of the wrong JSON kind
    /// raises the library's type error.
    static void fromJson(Settings& settings, const nlohmann::json& document);
};

nlohmann::json settingsToJson(const Settings& settings);
/// The file text: two-space indentation and one closing newline.
std::string settingsFileText(const Settings& settings);
/// The process-wide settings and the project folder they belong to.
Settings& settings();
std::string projectFolder();
void setProjectFolder(const std::string& folder);
/// Writes <project folder>/Config/EnhancedInput.json; false (nothing written) while no project folder is set, false
/// with an Error line in the log when the write fails.
bool saveSettings();

} // namespace EnhancedInput
