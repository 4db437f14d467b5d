// The project file. Reading is lenient about the shape of each key (a key of
// the wrong type keeps its default) but strict about the JSON itself, and the
// three ways a read can fail each have one fixed message. The text goes
// through the one parser of outside JSON, so Settings nested without bound are
// refused before anything copies them. Writing always puts
// out all thirteen keys in byte order, so a file read and written again comes
// out byte for byte the same, whatever its Settings hold.

#include "files/project/ProjectDescriptor.h"

#include "core/Files.h"
#include "core/JsonParse.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace Projects {

namespace {

using nlohmann::json;

// The whole regular file at `path`; false when it cannot be opened or read,
// or is not a regular file (a folder opens on Linux but has no bytes).
bool readWholeFile(const std::string& path, std::string& out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    struct stat info {};
    bool ok = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    std::string text;
    char buffer[16384];
    while (ok) {
        size_t got = std::fread(buffer, 1, sizeof buffer, file);
        text.append(buffer, got);
        if (got < sizeof buffer) {
            ok = !std::ferror(file);
            break;
        }
    }
    std::fclose(file);
    if (ok)
        out = std::move(text);
    return ok;
}

void takeString(const json& object, const char* key, std::string& field) {
    auto it = object.find(key);
    if (it != object.end() && it->is_string())
        field = it->get<std::string>();
}

void readModules(const json& modules, std::vector<ProjectModule>& out) {
    for (const json& element : modules) {
        if (!element.is_object())
            continue;
        ProjectModule module;
        auto name = element.find("Name");
        if (name != element.end())
            module.Name = name->get<std::string>(); // throws type_error 302 when not a string
        auto type = element.find("Type");
        if (type != element.end())
            module.Type = type->get<std::string>();
        out.push_back(std::move(module));
    }
}

void readPlugins(const json& plugins, ProjectDescriptor& out) {
    for (const json& element : plugins) {
        if (element.is_string()) {
            out.enabledPlugins.push_back(element.get<std::string>());
            continue;
        }
        if (!element.is_object())
            continue;
        auto name = element.find("Name");
        if (name == element.end() || !name->is_string() || name->get_ref<const std::string&>().empty())
            continue;
        bool enabled = true;
        auto flag = element.find("Enabled");
        if (flag != element.end())
            enabled = flag->get<bool>(); // throws type_error 302 when not a boolean
        (enabled ? out.enabledPlugins : out.disabledPlugins).push_back(name->get<std::string>());
    }
}

} // namespace

ProjectDescriptor parseDescriptor(const json& value) {
    ProjectDescriptor out;
    if (!value.is_object())
        return out;

    auto version = value.find("FileVersion");
    if (version != value.end()) {
        if (version->is_number_unsigned())
            out.FileVersion = int32_t(uint32_t(version->get<uint64_t>()));
        else if (version->is_number_integer())
            out.FileVersion = int32_t(version->get<int64_t>());
    }
    takeString(value, "EngineVersion", out.EngineVersion);
    takeString(value, "Name", out.Name);
    takeString(value, "Description", out.Description);
    takeString(value, "Category", out.Category);
    takeString(value, "Template", out.Template);
    takeString(value, "StartupLevel", out.StartupLevel);
    takeString(value, "EditorStartupLevel", out.EditorStartupLevel);
    takeString(value, "GameExecutable", out.GameExecutable);

    auto modules = value.find("Modules");
    if (modules != value.end() && modules->is_array())
        readModules(*modules, out.Modules);
    auto plugins = value.find("Plugins");
    if (plugins != value.end() && plugins->is_array())
        readPlugins(*plugins, out);
    auto platforms = value.find("TargetPlatforms");
    if (platforms != value.end() && platforms->is_array()) {
        out.TargetPlatforms.clear();
        for (const json& element : *platforms)
            if (element.is_string())
                out.TargetPlatforms.push_back(element.get<std::string>());
    }
    auto settings = value.find("Settings");
    if (settings != value.end() && settings->is_object())
        out.Settings = *settings;
    return out;
}

json descriptorToJson(const ProjectDescriptor& d) {
    json modules = json::array();
    for (const ProjectModule& module : d.Modules)
        modules.push_back({{"Name", module.Name}, {"Type", module.Type}});
    json plugins = json::array();
    for (const std::string& name : d.enabledPlugins)
        plugins.push_back({{"Enabled", true}, {"Name", name}});
    for (const std::string& name : d.disabledPlugins)
        plugins.push_back({{"Enabled", false}, {"Name", name}});

    json out = json::object();
    out["FileVersion"] = d.FileVersion;
    out["EngineVersion"] = d.EngineVersion;
    out["Name"] = d.Name;
    out["Description"] = d.Description;
    out["Category"] = d.Category;
    out["Template"] = d.Template;
    out["StartupLevel"] = d.StartupLevel;
    out["EditorStartupLevel"] = d.EditorStartupLevel;
    out["GameExecutable"] = d.GameExecutable;
    out["Modules"] = std::move(modules);
    out["Plugins"] = std::move(plugins);
    out["TargetPlatforms"] = d.TargetPlatforms;
    out["Settings"] = d.Settings.is_object() ? d.Settings : json::object();
    return out; // nlohmann's object keeps its keys sorted by byte
}

bool readDescriptor(const std::string& path, ProjectDescriptor& out, std::string* error) {
    std::string text;
    if (!readWholeFile(path, text)) {
        if (error)
            *error = "cannot open " + path;
        return false;
    }
    try {
        json document;
        std::string reason;
        if (!Json::parse(text, document, reason)) {
            if (error)
                *error = path + ": " + reason;
            return false;
        }
        if (!document.is_object()) {
            if (error)
                *error = path + " is not a project file";
            return false;
        }
        out = parseDescriptor(document);
    } catch (const json::exception& e) {
        if (error)
            *error = path + ": " + e.what();
        return false;
    }
    if (out.Name.empty())
        out.Name = std::filesystem::path(path).stem().string();
    return true;
}

bool writeDescriptor(const std::string& path, const ProjectDescriptor& descriptor) {
    // Texts come from outside (a project file, a user's typing): invalid UTF-8
    // is written as U+FFFD instead of throwing.
    std::string text = descriptorToJson(descriptor).dump(1, '\t', false, json::error_handler_t::replace);
    text += '\n';
    return Files::writeSafely(path, text, nullptr);
}

} // namespace Projects
