// Content root and asset paths.
//
// The content root is one process-wide string, stored exactly as set (no
// normalisation, no test that it exists). A relative asset path is first
// looked for under it, by plain path append, and anything that exists there
// (file, folder or other) wins; otherwise the project's resolution decides,
// for the path as it was passed in. Absolute paths are returned as they are.
// Asset paths come from components, files and scripts, so a relative path
// whose ".." elements climb above the content root is never looked for
// there; it goes to the project's resolution like any path not found.
// `liesInside` is the check readers apply to the resolved path before they
// open it: names from levels, materials and scripts may not reach outside the
// content root, the project, its plugins and the engine folder.

#include "assets/Assets.h"

#include "files/pak/Pak.h"
#include "files/project/Projects.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace Assets {
namespace {

std::string gContentRoot = ".";

// Whether the relative path, read element by element, ever climbs above its
// starting folder.
bool climbsOut(const fs::path& relative) {
    int depth = 0;
    for (const fs::path& element : relative) {
        if (element == "..") {
            if (--depth < 0) {
                return true;
            }
        } else if (!element.empty() && element != ".") {
            ++depth;
        }
    }
    return false;
}

} // namespace

void setContentRoot(const std::string& folder) {
    if (&folder != &gContentRoot) {
        gContentRoot = folder;
    }
}

const std::string& contentRoot() {
    return gContentRoot;
}

std::string resolvePath(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    const fs::path parsed(path);
    if (parsed.is_absolute() || gContentRoot.empty()) {
        return path;
    }
    if (!climbsOut(parsed)) {
        const fs::path candidate = fs::path(gContentRoot) / parsed;
        std::error_code error;
        const fs::file_status status = fs::status(candidate, error);
        if (!error && fs::exists(status)) {
            return candidate.string();
        }
    }
    return Projects::resolvePath(path);
}

bool liesInside(const std::string& path) {
    return Projects::liesWithin(path, gContentRoot) || Projects::isContained(path);
}

bool resolveContained(const std::string& path, std::string& out, std::string* error) {
    std::string resolved = resolvePath(path);
    // A path that names nothing is handed on: its reader says it cannot open it, which is the truth, and nothing
    // outside can be read through it.
    std::error_code missing;
    const bool exists = fs::exists(fs::path(resolved), missing);
    if (resolved.empty() || (exists && !liesInside(resolved))) {
        if (error)
            *error =
                "the path \"" + path + "\" lies outside the content, the project, its plugins and the engine folder";
        return false;
    }
    out = std::move(resolved);
    return true;
}

} // namespace Assets

namespace Materials {

std::string findAsset(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    const bool hasExtension = fs::path(name).extension() == ".kmaterial";
    for (const char* prefix : {"", "Content/", "Content/Materials/"}) {
        std::string candidate = prefix + name;
        if (!hasExtension) {
            candidate += ".kmaterial";
        }
        const std::string resolved = Projects::resolvePath(candidate);
        std::string text;
        if (Pak::readFile(resolved, text) && !text.empty()) {
            return resolved;
        }
    }
    return {};
}

} // namespace Materials
