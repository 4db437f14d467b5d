#pragma once
/// Inside the project layer only: the one project state and the small path
/// helpers that Projects.cpp and ProjectOpening.cpp share. Main thread.

#include "files/project/ProjectDescriptor.h"
#include "files/project/Projects.h"

#include <string>
#include <vector>

namespace Projects::detail {

struct State {
    std::string engineDir;
    std::string projectDir;
    std::string projectFile;
    bool open = false;
    ProjectDescriptor descriptor;
    std::vector<PluginMount> mounts;
};

State& state();

inline bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

/// `a` and `b` with one separator between them; `b` is appended as text even
/// when it begins with a separator (it never replaces `a`).
std::string joinPath(const std::string& a, const std::string& b);

/// `path` made absolute against the working folder (as text, not normalised).
/// False when the working folder cannot be asked; the reason goes to `error`.
bool absolutePath(const std::string& path, std::string& out, std::string* error = nullptr);

/// The text after the last separator (empty when the path ends with one).
std::string lastElement(const std::string& path);

/// Anything (file, folder) is at the path; errors count as nothing.
bool exists(const std::string& path);
bool isFolder(const std::string& path);
bool isRegularFile(const std::string& path);

} // namespace Projects::detail
