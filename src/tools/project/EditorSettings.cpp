// The editor settings object and its file. Loading is forgiving: a missing
// file, a file that is not JSON and a document that is not an object all
// start the editor with empty settings (only the broken file is mentioned in
// the log), and a key holding a value of the wrong type reads as absent.
// Saving always writes the whole object through the safe write, keys in
// byte order, so the file never holds half a document.

#include "tools/project/EditorSettings.h"

#include "core/Files.h"
#include "core/JsonParse.h"
#include "core/Log.h"
#include "files/project/Projects.h"
#include "platform/KnownFolders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace EditorSettings {

namespace {

/// Settings files larger than this are not the editor's and are not read.
constexpr uint64_t kMaxFileBytes = 16u << 20;

struct State {
    nlohmann::json object = nlohmann::json::object();
    bool loaded = false;
};

State& state() {
    static State settings;
    return settings;
}

void load(State& settings) {
    settings.loaded = true;
    settings.object = nlohmann::json::object();
    const std::string file = path();
    std::error_code error;
    if (!fs::exists(file, error))
        return;
    std::string bytes;
    nlohmann::json document;
    std::string parseError;
    if (!Files::readRegularFile(file, bytes, kMaxFileBytes) || !Json::parse(bytes, document, parseError)) {
        Log::print(1, "LogInit", "Editor settings: %s is not valid; starting with none", file.c_str());
        return;
    }
    if (document.is_object())
        settings.object = std::move(document);
}

/// The absolute, normal path text of `path` (unchanged when the working
/// folder cannot be asked).
std::string absoluteText(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(Projects::normalPath(path)), error);
    return Projects::normalPath(error ? path : absolute.generic_string());
}

/// The key by which two spellings of one project compare equal.
std::string comparisonKey(const std::string& path) {
    std::string text = absoluteText(path);
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return Projects::pathKey(text);
}

const nlohmann::json* member(const char* key) {
    const nlohmann::json& object = root();
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

/// The text under a key, or `fallback` when it is absent or not a text.
std::string textOr(const char* key, const char* fallback) {
    const nlohmann::json* value = member(key);
    return value && value->is_string() ? value->get<std::string>() : std::string(fallback);
}

void store(const char* key, nlohmann::json value) {
    root()[key] = std::move(value);
    save();
}

} // namespace

nlohmann::json& root() {
    State& settings = state();
    if (!settings.loaded)
        load(settings);
    return settings.object;
}

void save() {
    const std::string text = root().dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string error;
    if (!Files::writeSafely(path(), text, &error))
        Log::print(1, "LogInit", "Editor settings could not be saved: %s", error.c_str());
}

void forget() {
    state().loaded = false;
}

nlohmann::json get(const std::string& key) {
    const nlohmann::json& object = root();
    const auto it = object.find(key);
    return it == object.end() ? nlohmann::json() : *it;
}

void set(const std::string& key, const nlohmann::json& value) {
    nlohmann::json& object = root();
    const auto it = object.find(key);
    if (it != object.end() && *it == value)
        return;
    object[key] = value;
    save();
}

void setLastLocation(const std::string& path) {
    store("lastLocation", absoluteText(path));
}

std::vector<std::string> recentProjects() {
    std::vector<std::string> existing;
    const nlohmann::json* list = member("recentProjects");
    if (!list || !list->is_array())
        return existing;
    for (const nlohmann::json& element : *list) {
        if (!element.is_string())
            continue;
        std::error_code error;
        if (fs::exists(element.get<std::string>(), error))
            existing.push_back(element.get<std::string>());
    }
    return existing;
}

void addRecentProject(const std::string& path) {
    const std::string text = absoluteText(path);
    const std::string key = comparisonKey(text);
    nlohmann::json list = nlohmann::json::array({text});
    const nlohmann::json* old = member("recentProjects");
    if (old && old->is_array())
        for (const nlohmann::json& element : *old) {
            if (!element.is_string() || comparisonKey(element.get<std::string>()) == key)
                continue;
            if (list.size() < 20)
                list.push_back(element);
        }
    store("recentProjects", std::move(list));
}

void removeRecentProject(const std::string& path) {
    const std::string key = comparisonKey(path);
    nlohmann::json list = nlohmann::json::array();
    const nlohmann::json* old = member("recentProjects");
    if (old && old->is_array())
        for (const nlohmann::json& element : *old)
            if (element.is_string() && comparisonKey(element.get<std::string>()) != key)
                list.push_back(element);
    store("recentProjects", std::move(list));
}

bool loadLastProjectOnStartup() {
    return textOr("loadOnStartup", "HomePanel") == "LastProject";
}

void setLoadLastProjectOnStartup(bool flag) {
    store("loadOnStartup", flag ? "LastProject" : "HomePanel");
}

std::string lastTemplate() {
    return textOr("lastTemplate", "ThirdPerson");
}

void setLastTemplate(const std::string& id) {
    store("lastTemplate", id);
}

} // namespace EditorSettings

namespace Projects {

std::string defaultProjectsDir() {
    const char* fromEnvironment = std::getenv("KELMOR_PROJECTS_DIR");
    if (fromEnvironment && fromEnvironment[0] != '\0')
        return normalPath(fromEnvironment);
    const nlohmann::json last = EditorSettings::get("lastLocation");
    if (last.is_string() && !last.get<std::string>().empty())
        return last.get<std::string>();
    std::string base = Platform::documentsFolder();
    if (base.empty()) {
        std::error_code error;
        base = fs::current_path(error).generic_string();
    }
    return normalPath((fs::path(base) / "Kelmor Engine Projects").generic_string());
}

} // namespace Projects
