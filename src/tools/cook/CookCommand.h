#pragma once
/// The command form of the cook ("KelmorEngine --cook <project> [--platform
/// Linux]") and the project-level cook it runs: the project's own cook
/// settings, outputs in <project>/Saved/Cooked/<platform>. Calling thread.

#include "tools/cook/CookPlan.h"

#include <functional>
#include <string>

namespace Cook {

/// Exit code 0 when the cook gathered no error, 1 when it did, 2 when the
/// arguments were refused (no project, not a project, a platform that is not
/// one plain folder name). Prints every line to standard output as it comes
/// and, when `logFile` is not empty, writes them all there on every return.
int cookCommand(const std::string& project, const std::string& platform, const std::string& logFile);

/// Cooks the project folder for `platform` (empty: the host platform) with the
/// settings of its project file, or the defaults when that cannot be read.
Result cookProject(const std::string& projectFolder, const std::string& platform,
                   const std::function<void(const std::string&)>& log);

/// True when `platform` can name one folder: not empty, not "." or "..", no
/// separator and no control byte.
bool isPlainPlatformName(const std::string& platform);

} // namespace Cook
