#include "input/InputSettings.h"

#include "core/Files.h"
#include "core/Log.h"
#include "input/EnhancedInputJson.h"

#include <filesystem>

namespace EnhancedInput {

namespace {

struct InputSettingsRegistry {
    Settings settings;
    std::string projectFolder;
};

InputSettingsRegistry& inputSettingsRegistry() {
    static InputSettingsRegistry instance;
    return instance;
}

} // namespace

void Settings::fromJson(Settings& out, const nlohmann::json& document) {
    Settings read;
    if (document.is_object()) {
        if (const auto it = document.find("convertInputMap"); it != document.end()) {
            read.convertInputMap = it->get<bool>();
        }
        const auto list = document.find("defaultContexts");
        if (list != document.end() && list->is_array()) {
            for (const nlohmann::json& element : *list) {
                if (!element.is_object() || !element.contains("file")) {
                    continue;
                }
                DefaultContext entry;
                entry.file = element.at("file").get<std::string>();
                readSaturatedInt(element, "priority", entry.priority);
                read.defaultContexts.push_back(std::move(entry));
            }
        }
    }
    out = std::move(read);
}

nlohmann::json settingsToJson(const Settings& settings) {
    nlohmann::json contexts = nlohmann::json::array();
    for (const DefaultContext& entry : settings.defaultContexts) {
        contexts.push_back({{"file", entry.file}, {"priority", entry.priority}});
    }
    nlohmann::json out = nlohmann::json::object();
    out["convertInputMap"] = settings.convertInputMap;
    out["defaultContexts"] = std::move(contexts);
    return out;
}

std::string settingsFileText(const Settings& settings) { return settingsToJson(settings).dump(2) + "\n"; }

Settings& settings() { return inputSettingsRegistry().settings; }
std::string projectFolder() { return inputSettingsRegistry().projectFolder; }
void setProjectFolder(const std::string& folder) { inputSettingsRegistry().projectFolder = folder; }

bool saveSettings() {
    const std::string& folder = inputSettingsRegistry().projectFolder;
    if (folder.empty()) {
        return false;
    }
    const std::string target = (std::filesystem::path(folder) / "Config" / "EnhancedInput.json").string();
    std::string error;
    if (!Files::writeSafely(target, settingsFileText(settings()), &error)) {
        Log::print(2, "LogGame", "Enhanced Input: the settings could not be saved: %s", error.c_str());
        return false;
    }
    return true;
}

} // namespace EnhancedInput
