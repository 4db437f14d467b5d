#pragma once
/// Plugins: folders of content, scripts and resources that a project turns
/// on. This part keeps the plugins' places in the engine path space: reload
/// mounts the "Plugins/<Name>" folders of the open project and of the engine
/// that the project file names. Main thread, like the project state it reads.

#include <string>
#include <vector>

namespace Plugins {

/// Where a plugin was found.
enum class Source { Engine, Project };

/// One plugin of the current set (made by reload).
struct Plugin {
    std::string name;   ///< also its folder's name under "Plugins/"
    std::string folder; ///< absolute, normal form
    Source source = Source::Project;
    bool enabled = false;

    /// Whether the plugin's folder holds a directory named "Content".
    bool hasContent() const;
};

/// The current plugin set: every plugin the project file names whose folder exists, in name order.
const std::vector<Plugin>& plugins();

/// The enabled plugins of the current set, in the order of the project's list of enabled names, as pointers into
/// the set (valid until the next reload); names without a plugin are left out.
std::vector<const Plugin*> enabledPlugins();

/// The ".lua" files of the "Scripts" folder of every enabled plugin, as "Plugins/<Name>/Scripts/" + the file's path
/// below that folder ("/"-separated), in the order of `enabledPlugins` (one plugin's files in byte order).
std::vector<std::string> scriptFiles();

/// The files with `extension` (".lua", with its dot; compared exactly) in the "Content" folder of every enabled
/// plugin, below `subFolder` when it is not empty, as "Plugins/<Name>/Content/..." paths, in the order of
/// `enabledPlugins` (one plugin's files in byte order).
std::vector<std::string> listContentFiles(const std::string& extension, const std::string& subFolder);

/// Rebuilds the plugin mount table (Projects::pluginMounts) from the open
/// project: one entry per plugin the project file names whose folder
/// <project>/Plugins/<Name> (else <engine>/Plugins/<Name>) exists, in name
/// order, with its folder when the project turns it on and an empty folder
/// when it turns it off. With nothing open the table becomes empty. Reads the
/// open flag, the project and engine folders and the current descriptor, so
/// callers set those first.
void reload();

/// Whether `name` can be a plugin's name: 1 to 32 ASCII letters, digits and
/// "_", starting with a letter, and not the name of a project folder. False
/// with the reason in `error` (when given) otherwise.
bool checkPluginName(const std::string& name, std::string* error = nullptr);

} // namespace Plugins
