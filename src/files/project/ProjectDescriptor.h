#pragma once
/// The project file (".kelmorproject", one JSON object) and its record,
/// `ProjectDescriptor`. The record is a plain value: it owns its texts, lists
/// and settings document and copies deeply. The process-wide current instance
/// belongs to the project state (Projects.h); tools that read other projects
/// make their own. The functions here touch only their arguments and the named
/// file, take no lock and may be called from any thread.
///
/// This header brings in nlohmann/json; widely included code includes
/// Projects.h, which only names the type.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

/// One code module of a project.
struct ProjectModule {
    std::string Name;
    std::string Type = "Runtime";
};

/// The content of a project file. Field names are the file's keys.
struct ProjectDescriptor {
    int32_t FileVersion = 1; ///< layout version, carried through unchanged
    std::string EngineVersion; ///< engine that last saved the file
    std::string Name; ///< the project's name
    std::string Description; ///< free text
    std::string Category = "Games"; ///< group shown with the project
    std::string Template; ///< id of the template it was made from
    std::string StartupLevel; ///< level the game starts with, relative to the project folder
    std::string EditorStartupLevel; ///< level the editor opens first; empty: StartupLevel
    std::string GameExecutable; ///< a game program of the project's own
    std::vector<ProjectModule> Modules; ///< code modules
    std::vector<std::string> enabledPlugins; ///< "Plugins" entries that are on, in file order
    std::vector<std::string> disabledPlugins; ///< "Plugins" entries with "Enabled" false, in file order
    std::vector<std::string> TargetPlatforms = {"Windows", "Linux"};
    nlohmann::json Settings = nlohmann::json::object(); ///< one top-level section per owner
};

namespace Projects {

/// The record of a parsed project file. Keys of the wrong type keep their
/// defaults, except a module's "Name" or "Type" that is not a string and a
/// plugin's "Enabled" that is not a boolean: those throw nlohmann's type_error.
ProjectDescriptor parseDescriptor(const nlohmann::json& value);

/// The file's JSON object: always the thirteen keys, in byte order.
nlohmann::json descriptorToJson(const ProjectDescriptor& descriptor);

/// Reads the project file at `path` into `out`. On failure returns false,
/// leaves `out` as it was and puts one of "cannot open <path>",
/// "<path> is not a project file" or "<path>: <JSON error>" into `error`
/// when given. An empty Name becomes the file name's stem. Logs nothing.
bool readDescriptor(const std::string& path, ProjectDescriptor& out, std::string* error = nullptr);

/// Replaces the file at `path` with descriptorToJson pretty-printed (one tab
/// per level, UTF-8 unescaped, a final newline) through Files::writeSafely;
/// after a failure the previous file is still there, whole. Logs nothing.
bool writeDescriptor(const std::string& path, const ProjectDescriptor& descriptor);

} // namespace Projects
