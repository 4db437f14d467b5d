#pragma once
/// The editor's per-user settings: one JSON object kept in memory for the
/// whole process and stored as "EditorSettings.json" in the user folder
/// (`EditorSettings::path()`, Projects.h). The project layer keeps the last
/// folder chosen, the recent projects, what to open on start and the last
/// template here; other editor features keep values of their own through
/// `get` and `set`.
///
/// The object is loaded on first use and written whole by every change.
/// Threads: none of this is guarded; use it from the main thread only.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace EditorSettings {

/// The object (always a JSON object); reads the file on the first call
/// after start or after `forget`.
nlohmann::json& root();
/// Writes the object to the file now; a failure is logged and kept quiet.
void save();
/// Makes the next `root` read the file again.
void forget();

/// A copy of the value under `key`; null when absent.
nlohmann::json get(const std::string& key);
/// Stores the value and saves, unless the key already holds an equal value.
void set(const std::string& key, const nlohmann::json& value);

/// Stores the absolute path text of `path` as the last folder chosen.
void setLastLocation(const std::string& path);

/// The recent projects that still exist on disk, newest first.
std::vector<std::string> recentProjects();
/// Puts the project first (one entry per project, whatever the spelling; at
/// most 20) and saves.
void addRecentProject(const std::string& path);
/// Removes every entry naming the project and saves.
void removeRecentProject(const std::string& path);

/// True when the editor opens the last project on start.
bool loadLastProjectOnStartup();
void setLoadLastProjectOnStartup(bool flag);

/// The template chosen last ("ThirdPerson" when none or not a text).
std::string lastTemplate();
void setLastTemplate(const std::string& id);

} // namespace EditorSettings

namespace Projects {

/// The folder proposed for new projects: $KELMOR_PROJECTS_DIR, else the last
/// folder chosen, else the user's documents folder + "Kelmor Engine
/// Projects". Not created.
std::string defaultProjectsDir();

} // namespace Projects
