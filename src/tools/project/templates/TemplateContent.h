#pragma once
/// What a built-in template adds to a new project besides its level: the
/// project's input map file and the template's project settings. Main
/// thread: the input map is process-wide and is borrowed for the duration of
/// a call (it holds exactly what it held before when the call returns).

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace Projects {

/// Writes "Config/InputMap.json" (the default actions plus the template's
/// own, one final line feed) into `folder`, the 2D templates' art into
/// "Content/Sprites" and the third-person template's motion-matching files
/// into "Content/Animations". A folder the art cannot be put in throws the
/// file system's error; other write failures are logged or skipped.
void writeTemplateContent(const std::string& id, const std::string& folder);

/// Appends an action to the process-wide input map with the bindings of the
/// texts that are controls (others skipped), even when one of that name
/// exists.
void addTemplateInputAction(const std::string& name, const std::vector<std::string>& controls);

/// Writes the template's keys into a project's Settings object, each key
/// replaced whole; other templates leave it alone.
void applyTemplateSettings(const std::string& id, nlohmann::json& settings);

} // namespace Projects
