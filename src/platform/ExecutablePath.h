#pragma once
/// The full path of the running program's executable file.

#include <string>

namespace Platform {

/// The executable's absolute path as UTF-8, or empty when the system cannot
/// tell (callers then fall back to argv[0]). Any thread.
std::string executablePath();

} // namespace Platform
