// Project paths.
//
// The project layer keeps one process-wide state: the engine folder, the open
// project's folder and file, the open flag, the current descriptor and the
// plugin mount table. Opening and closing (ProjectOpening.cpp) write the first
// four and then call Plugins::reload, which replaces the mount table; the
// engine folder changes only through setEngineDir. Every function below reads
// the state as it is at the moment of the call, so nothing here is cached.
//
// An engine path is resolved by asking the file system, in order: the
// enabled plugin whose "Plugins/<Name>" prefix the path starts with, the
// project folder, the mounted paks (a file only a pak holds resolves to the
// place it would have on disk), the working folder and the engine folder.
// Each candidate is tested in the normal form in which it is returned, so the
// text that was tested is the text the caller opens. Joining is done on text:
// a right-hand side that begins with "/" is appended, never allowed to
// replace the folder on its left, so a relative engine path cannot escape to
// the root by its first character. Only a path that is absolute as given
// ("/..." on this platform) is passed through untouched.
//
// Paths that come from outside the program (a project's start level, script
// arguments) must also stay inside the places the engine serves content from:
// resolveContained and the start-level paths check the canonical result
// (links followed) against the project folder, the enabled plugins' folders
// and the engine folder, and refuse anything else with a sentence naming the
// path.

#include "files/project/ProjectState.h"

#include "platform/KnownFolders.h"
#include "files/pak/Pak.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Projects {

namespace detail {

State& state() {
    static State instance;
    return instance;
}

std::string joinPath(const std::string& a, const std::string& b) {
    if (a.empty())
        return b;
    std::string out;
    out.reserve(a.size() + 1 + b.size());
    out = a;
    if (!isSeparator(a.back()))
        out += '/';
    out += b;
    return out;
}

bool absolutePath(const std::string& path, std::string& out, std::string* error) {
    // A leading "\\" roots a path as "/" does (normalPath's rule too).
    if (!path.empty() && isSeparator(path[0])) {
        out = path[0] == '/' ? path : normalPath(path);
        return true;
    }
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer)) {
        if (error)
            *error = std::string("The working folder cannot be read: ") + std::strerror(errno);
        return false;
    }
    out = joinPath(buffer, path);
    return true;
}

std::string lastElement(const std::string& path) {
    size_t i = path.size();
    while (i > 0 && !isSeparator(path[i - 1]))
        --i;
    return path.substr(i);
}

bool exists(const std::string& path) {
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

bool isFolder(const std::string& path) {
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace detail

using namespace detail;

namespace {

// The elements of a path (in normal form or not), without empty ones.
std::vector<std::string_view> elementsOf(const std::string& path) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && isSeparator(path[i]))
            ++i;
        size_t start = i;
        while (i < path.size() && !isSeparator(path[i]))
            ++i;
        if (i > start)
            out.emplace_back(path.data() + start, i - start);
    }
    return out;
}

// Absolute, normal, and with links resolved for the part that exists.
bool canonicalOf(const std::string& path, std::string& out) {
    std::string absolute;
    if (!absolutePath(path, absolute))
        return false;
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(fs::path(normalPath(absolute)), error);
    if (error)
        return false;
    out = normalPath(canonical.string());
    return true;
}

// True when the canonical `path` is `root` or lies below it (both canonical).
bool isWithin(const std::string& path, const std::string& root) {
    auto inner = elementsOf(path);
    auto outer = elementsOf(root);
    return inner.size() >= outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

bool isContainedIn(const std::string& path) {
    const State& s = state();
    std::string canonical;
    if (path.empty() || !canonicalOf(path, canonical))
        return false;
    if (s.open && liesWithin(canonical, s.projectDir))
        return true;
    for (const PluginMount& mount : s.mounts)
        if (liesWithin(canonical, mount.folder))
            return true;
    return liesWithin(canonical, s.engineDir);
}

std::string outsideMessage(const char* what, const std::string& path) {
    return std::string(what) + " \"" + path + "\" lies outside the project, its plugins and the engine folder.";
}

std::string containedLevel(const std::string& level, std::string* error) {
    std::string path = normalPath(joinPath(state().projectDir, level));
    if (isContainedIn(path))
        return path;
    if (error)
        *error = outsideMessage("The start level", level);
    return {};
}

} // namespace

// ---- State ------------------------------------------------------------------

const std::string& engineDir() {
    return state().engineDir;
}
const std::string& projectDir() {
    return state().projectDir;
}
const std::string& projectFile() {
    return state().projectFile;
}
bool isOpen() {
    return state().open;
}
const ProjectDescriptor& descriptor() {
    return state().descriptor;
}
ProjectDescriptor& editDescriptor() {
    return state().descriptor;
}
std::vector<PluginMount>& pluginMounts() {
    return state().mounts;
}

bool setEngineDir(const std::string& path, std::string* error) {
    if (path.empty()) {
        state().engineDir.clear();
        return true;
    }
    std::string absolute;
    if (!absolutePath(path, absolute, error))
        return false;
    state().engineDir = normalPath(absolute);
    return true;
}

// ---- Path texts ---------------------------------------------------------------

std::string normalPath(const std::string& path) {
    if (path.empty())
        return {};
    const bool rooted = isSeparator(path[0]);
    // Each kept element with whether a separator follows it in the output.
    struct Element {
        std::string_view name;
        bool separatorAfter;
    };
    std::vector<Element> kept;
    kept.reserve(16);
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && isSeparator(path[i]))
            ++i;
        size_t start = i;
        while (i < path.size() && !isSeparator(path[i]))
            ++i;
        if (i == start)
            break;
        std::string_view name(path.data() + start, i - start);
        bool separatorAfter = i < path.size();
        if (name == ".")
            continue;
        if (name == "..") {
            if (!kept.empty() && kept.back().name != "..") {
                kept.pop_back();
                continue;
            }
            if (rooted)
                continue; // nothing above the root
        }
        kept.push_back({name, separatorAfter});
    }
    if (!kept.empty() && kept.back().name == "..")
        kept.back().separatorAfter = false;

    std::string out;
    out.reserve(path.size());
    if (rooted)
        out += '/';
    for (const Element& element : kept) {
        out.append(element.name);
        if (element.separatorAfter)
            out += '/';
    }
    if (out.empty())
        out.push_back('.'); // (not out = ".": GCC 12 warns wrongly on that)
    return out;
}

bool relativeInside(const std::string& target, const std::string& folder, std::string& relative) {
    std::string canonicalTarget, canonicalFolder;
    if (!canonicalOf(target, canonicalTarget) || !canonicalOf(folder, canonicalFolder) || canonicalFolder.empty())
        return false;
    auto to = elementsOf(canonicalTarget);
    auto from = elementsOf(canonicalFolder);
    size_t shared = 0;
    while (shared < to.size() && shared < from.size() && to[shared] == from[shared])
        ++shared;
    std::string out;
    for (size_t i = shared; i < from.size(); ++i)
        out += out.empty() ? ".." : "/..";
    for (size_t i = shared; i < to.size(); ++i) {
        if (!out.empty())
            out += '/';
        out.append(to[i]);
    }
    if (out.empty())
        out.push_back('.'); // (not out = ".": GCC 12 warns wrongly on that)
    if (out.size() > 1 && out.compare(0, 2, "..") == 0)
        return false;
    relative = std::move(out);
    return true;
}

std::string pathKey(const std::string& path) {
    std::string key;
    if (!canonicalOf(path, key)) {
        std::string absolute;
        key = normalPath(absolutePath(path, absolute) ? absolute : path);
    }
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return key;
}

// ---- Resolution -----------------------------------------------------------------

std::string resolvePath(const std::string& path) {
    if (path.empty())
        return {};
    if (isSeparator(path[0])) // rooted, by "/" or "\\" alike
        return path[0] == '/' ? path : normalPath(path);
    const State& s = state();

    if (!s.mounts.empty()) {
        const std::string normal = normalPath(path);
        for (const PluginMount& mount : s.mounts) {
            const std::string& prefix = mount.prefix;
            if (normal.size() <= prefix.size() || normal[prefix.size()] != '/' ||
                normal.compare(0, prefix.size(), prefix) != 0)
                continue;
            if (!mount.folder.empty()) {
                std::string candidate = normalPath(joinPath(mount.folder, normal.substr(prefix.size() + 1)));
                if (exists(candidate))
                    return candidate;
                break; // on with the project folder and the rest
            }
            // A plugin that is found but not enabled serves nothing of its own.
            if (s.open) {
                std::string candidate = normalPath(joinPath(s.projectDir, path));
                if (exists(candidate))
                    return candidate;
            }
            return path;
        }
    }

    if (s.open) {
        std::string candidate = normalPath(joinPath(s.projectDir, path));
        if (exists(candidate) || (Pak::anyMounted() && Pak::isPacked(candidate)))
            return candidate;
    }
    // The working folder: test the relative text first, so that a miss costs
    // no getcwd.
    if (exists(normalPath(path))) {
        std::string absolute;
        if (absolutePath(path, absolute))
            return normalPath(absolute);
    }
    if (!s.engineDir.empty()) {
        std::string candidate = normalPath(joinPath(s.engineDir, path));
        if (exists(candidate))
            return candidate;
    }
    return path;
}

bool resolveContained(const std::string& path, std::string& out, std::string* error) {
    std::string resolved = resolvePath(path);
    if (!isContainedIn(resolved)) {
        if (error)
            *error = outsideMessage("The path", path);
        return false;
    }
    out = std::move(resolved);
    return true;
}

bool isContained(const std::string& path) {
    return isContainedIn(path);
}

bool liesWithin(const std::string& path, const std::string& folder) {
    std::string canonicalPath, canonicalFolder;
    return !path.empty() && !folder.empty() && canonicalOf(path, canonicalPath) &&
           canonicalOf(folder, canonicalFolder) && isWithin(canonicalPath, canonicalFolder);
}

std::string virtualPath(const std::string& path) {
    const State& s = state();
    std::string relative;
    for (const PluginMount& mount : s.mounts)
        if (!mount.folder.empty() && relativeInside(path, mount.folder, relative))
            return mount.prefix + "/" + relative;
    if (s.open && relativeInside(path, s.projectDir, relative))
        return relative;
    if (!s.engineDir.empty() && relativeInside(path, s.engineDir, relative))
        return relative;
    return normalPath(path);
}

// ---- Folders -----------------------------------------------------------------------

std::string projectName() {
    const State& s = state();
    if (!s.descriptor.Name.empty())
        return s.descriptor.Name;
    if (s.open)
        return lastElement(s.projectDir);
    return {};
}

std::string engineAssetsDir() {
    return normalPath(joinPath(state().engineDir, "assets"));
}
std::string templatesDir() {
    return normalPath(joinPath(state().engineDir, "Templates"));
}
std::string projectConfigDir() {
    return normalPath(joinPath(state().projectDir, "Config"));
}
std::string projectContentDir() {
    return normalPath(joinPath(state().projectDir, "Content"));
}

std::string savedDir() {
    std::string path = normalPath(joinPath(state().projectDir, "Saved"));
    std::error_code error;
    fs::create_directories(fs::path(path), error);
    return path;
}

std::string levelsDir() {
    return contentPath(state().projectDir, "Levels");
}

std::string startupLevelPath(std::string* error) {
    const std::string& level = state().descriptor.StartupLevel;
    return level.empty() ? std::string() : containedLevel(level, error);
}

std::string editorStartupLevelPath(std::string* error) {
    const ProjectDescriptor& d = state().descriptor;
    const std::string& level = d.EditorStartupLevel.empty() ? d.StartupLevel : d.EditorStartupLevel;
    return level.empty() ? std::string() : containedLevel(level, error);
}

std::string contentPath(const std::string& root, const std::string& name) {
    std::string content = joinPath(root, "Content");
    return normalPath(joinPath(isFolder(normalPath(content)) ? content : root, name));
}

std::string findProjectFile(const std::string& folder) {
    std::string candidate = normalPath(joinPath(folder, lastElement(folder) + ".kelmorproject"));
    if (exists(candidate))
        return candidate;
    DIR* listing = ::opendir(folder.empty() ? "" : normalPath(folder).c_str());
    if (!listing)
        return {};
    std::string found;
    while (dirent* entry = ::readdir(listing)) {
        std::string_view name(entry->d_name);
        size_t dot = name.rfind('.');
        if (dot != std::string_view::npos && dot != 0 && name.substr(dot) == ".kelmorproject") {
            found = normalPath(joinPath(folder, std::string(name)));
            break;
        }
    }
    ::closedir(listing);
    return found;
}

std::string findLevelFile(const std::string& root, const std::string& level) {
    if (level.empty())
        return {};
    // A pak entry is a level file, and so is a regular file on disk unless a
    // mounted patch deleted it; a folder of the level's name (world-partition
    // cells and the like) is not.
    auto isLevelFile = [](const std::string& normal) {
        return Pak::isPacked(normal) || (isRegularFile(normal) && Pak::exists(normal));
    };
    if (level[0] == '/') {
        std::string normal = normalPath(level);
        return isLevelFile(normal) ? normal : std::string();
    }
    std::string levels = contentPath(root, "Levels");
    std::string name = lastElement(level);
    bool hasParent = name.size() < level.size();
    size_t dot = name.rfind('.');
    bool hasExtension = dot != std::string::npos && dot != 0;

    for (int pass = 0; pass < (hasExtension ? 1 : 2); ++pass) {
        const char* suffix = pass == 0 ? "" : ".klevel";
        std::string candidates[] = {joinPath(root, level + suffix), joinPath(joinPath(root, "Content"), level + suffix),
                                    joinPath(levels, level + suffix), hasParent ? joinPath(levels, name + suffix) : ""};
        for (const std::string& candidate : candidates) {
            if (candidate.empty())
                continue;
            std::string normal = normalPath(candidate);
            if (isLevelFile(normal))
                return normal;
        }
    }
    return {};
}

std::string userDir() {
    const char* user = std::getenv("KELMOR_USER_DIR");
    if (user && user[0] != '\0')
        return normalPath(user);
    std::string data = Platform::applicationDataFolder();
    if (!data.empty())
        return normalPath(joinPath(data, "Kelmor Engine"));
    std::string working;
    if (!absolutePath("KelmorEngineUser", working))
        working = "KelmorEngineUser";
    return normalPath(working);
}

} // namespace Projects

namespace EditorSettings {

std::string path() {
    return Projects::detail::joinPath(Projects::userDir(), "EditorSettings.json");
}

} // namespace EditorSettings
