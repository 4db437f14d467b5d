#pragma once
/// The user's standard folders, as the desktop names them. Each is read from
/// the environment on every call and created by no one here. Any thread.

#include <string>

namespace Platform {

/// The per-user folder for application data ($XDG_DATA_HOME when it is set to
/// an absolute path, else $HOME/.local/share); empty when neither is known.
std::string applicationDataFolder();

} // namespace Platform
