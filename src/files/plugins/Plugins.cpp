// Plugins and their mount table.
//
// A plugin lives in a folder named after it under the engine's or the
// project's "Plugins" folder; the project's copy wins. The mount table gives
// every plugin the project file names, on or off, an entry "Plugins/<Name>",
// so that Projects::resolvePath serves the enabled ones from their folders and
// keeps the others' paths away from the working and engine folders. Names come
// from the project file, outside the program's control: a name that is not a
// valid plugin name (a separator or ".." in it) never becomes a folder.

#include "files/plugins/Plugins.h"

#include "core/AsciiText.h"
#include "core/Log.h"
#include "files/project/ProjectDescriptor.h"
#include "files/project/Projects.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace Plugins {

namespace {

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isFolder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The plugin's folder: the project's Plugins folder first, then the engine's.
std::string folderOf(const std::string& name, Source* source = nullptr) {
    for (const std::string* root : {&Projects::projectDir(), &Projects::engineDir()}) {
        if (root->empty())
            continue;
        std::string folder = Projects::normalPath(*root + "/Plugins/" + name);
        if (isFolder(folder)) {
            if (source)
                *source = root == &Projects::projectDir() ? Source::Project : Source::Engine;
            return folder;
        }
    }
    return {};
}

struct Found {
    std::string name;
    std::string folder;
    bool enabled;
    Source source;
};

std::vector<Plugin>& pluginSet() {
    static std::vector<Plugin> set;
    return set;
}

} // namespace

bool Plugin::hasContent() const {
    return !folder.empty() && isFolder(folder + "/Content");
}

const std::vector<Plugin>& plugins() {
    return pluginSet();
}

std::vector<const Plugin*> enabledPlugins() {
    std::vector<const Plugin*> result;
    if (!Projects::isOpen())
        return result;
    for (const std::string& name : Projects::descriptor().enabledPlugins) {
        std::string lower = AsciiText::lowerCase(name);
        for (const Plugin& plugin : pluginSet())
            if (plugin.enabled && AsciiText::lowerCase(plugin.name) == lower &&
                std::find(result.begin(), result.end(), &plugin) == result.end())
                result.push_back(&plugin);
    }
    return result;
}

namespace {

/// The files below `folder` (recursively) whose extension is `extension`, as prefix + "/" + their relative path.
void addFilesBelow(const std::string& folder, const std::string& extension, const std::string& prefix,
                   std::vector<std::string>& out) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::error_code error;
    const fs::path root = fs::path(folder);
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (it->is_regular_file(kind) && it->path().extension().string() == extension)
            found.push_back(prefix + "/" + it->path().lexically_relative(root).generic_string());
    }
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
}

} // namespace

std::vector<std::string> scriptFiles() {
    std::vector<std::string> files;
    for (const Plugin* plugin : enabledPlugins())
        addFilesBelow(plugin->folder + "/Scripts", ".lua", "Plugins/" + plugin->name + "/Scripts", files);
    return files;
}

std::vector<std::string> listContentFiles(const std::string& extension, const std::string& subFolder) {
    std::vector<std::string> files;
    for (const Plugin* plugin : enabledPlugins()) {
        std::string below = "/Content";
        if (!subFolder.empty())
            below += "/" + subFolder;
        addFilesBelow(plugin->folder + below, extension, "Plugins/" + plugin->name + below, files);
    }
    return files;
}

bool checkPluginName(const std::string& name, std::string* error) {
    const char* problem = nullptr;
    if (name.empty())
        problem = "The plugin needs a name.";
    else if (name.size() > 32)
        problem = "A plugin's name has at most 32 characters.";
    else if (!isLetter(name[0]))
        problem = "A plugin's name starts with a letter.";
    else if (!std::all_of(name.begin(), name.end(),
                          [](char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '_'; }))
        problem = "A plugin's name has only letters (a-z), digits and _ in it.";
    else {
        std::string lower = AsciiText::lowerCase(name);
        for (const char* taken : {"engine", "content", "plugins", "source", "scripts", "resources", "config", "saved"})
            if (lower == taken)
                problem = "That name is taken by a folder of every project.";
    }
    if (problem && error)
        *error = problem;
    return !problem;
}

void reload() {
    std::vector<Found> found;
    if (Projects::isOpen()) {
        const ProjectDescriptor& project = Projects::descriptor();
        auto add = [&](const std::string& name, bool enabled) {
            if (!checkPluginName(name))
                return;
            std::string lower = AsciiText::lowerCase(name);
            for (const Found& known : found)
                if (AsciiText::lowerCase(known.name) == lower)
                    return;
            Source source = Source::Project;
            std::string folder = folderOf(name, &source);
            if (!folder.empty())
                found.push_back({name, std::move(folder), enabled, source});
        };
        for (const std::string& name : project.enabledPlugins)
            add(name, true);
        for (const std::string& name : project.disabledPlugins)
            add(name, false);
        std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
            return AsciiText::lowerCase(a.name) < AsciiText::lowerCase(b.name);
        });
    }

    std::vector<Projects::PluginMount> mounts;
    std::string enabledNames;
    size_t enabledCount = 0;
    std::vector<Plugin>& set = pluginSet();
    set.clear();
    for (const Found& plugin : found)
        set.push_back({plugin.name, plugin.folder, plugin.source, plugin.enabled});
    for (Found& plugin : found) {
        if (plugin.enabled) {
            enabledNames += (enabledCount++ ? ", " : "") + plugin.name;
        }
        mounts.push_back({"Plugins/" + plugin.name, plugin.enabled ? std::move(plugin.folder) : std::string()});
    }
    Projects::pluginMounts() = std::move(mounts);
    if (enabledCount > 0)
        Log::print(0, "LogInit", "Plugins: %zu found, %zu enabled (%s)", found.size(), enabledCount,
                   enabledNames.c_str());
}

} // namespace Plugins
