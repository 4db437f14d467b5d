#pragma once
/// Making a new project from a template of the template list. Everything is
/// built in a hidden staging folder beside the target and moved into place
/// by one rename as the last step, so a failure never leaves a half-made
/// project under the chosen name. Creating a project neither opens it nor
/// touches the editor settings. Main thread.

#include <string>

namespace Projects {

/// Makes the project `name` in the folder `location` from the template
/// `templateId`. True when the project folder is in place; `projectFile`
/// (when given) then receives the new project file's path in normal form.
/// False with the reason in `error` (when given) and in the log.
bool create(const std::string& templateId, const std::string& location, const std::string& name,
            std::string* projectFile = nullptr, std::string* error = nullptr);

/// True when nothing is at `path`, or it is an empty folder, or its status
/// or listing cannot be read.
bool isFreeFolder(const std::string& path);

/// Stores `message` in `error` (when given), logs it as the warning
/// "New project: %s" on "LogInit", and returns false.
bool failCreate(const std::string& message, std::string* error);

} // namespace Projects
