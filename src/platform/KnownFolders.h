#pragma once
/// The user's standard folders, as the desktop names them. Each is read from
/// the environment on every call and created by no one here. Any thread.

#include <string>

namespace Platform {

/// The per-user folder for application data ($XDG_DATA_HOME when it is set to
/// an absolute path, else $HOME/.local/share); empty when neither is known.
std::string applicationDataFolder();

/// The user's documents folder: $XDG_DOCUMENTS_DIR when it is an absolute
/// path, else the XDG_DOCUMENTS_DIR line of "user-dirs.dirs" in the
/// configuration folder ($XDG_CONFIG_HOME when absolute, else $HOME/.config;
/// "$HOME" in the line is expanded, a result that is not absolute is
/// ignored), else $HOME/Documents; empty when none of these is known.
std::string documentsFolder();

} // namespace Platform
