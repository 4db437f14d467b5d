#pragma once
/// Plugins: folders of content, scripts and resources that a project turns
/// on. This part keeps the plugins' places in the engine path space: reload
/// mounts the "Plugins/<Name>" folders of the open project and of the engine
/// that the project file names. Main thread, like the project state it reads.

#include <string>

namespace Plugins {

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
