// Content roots: the one place where the roots of the whole system are defined.
//
// The project is served either through its Content folder or, when it has none, as its own root; then the folders
// that every project or engine checkout holds beside its content (build output, sources, settings) are skipped, and
// so is "assets" when that folder is the engine's own, which the Engine root serves. Plugins contribute a root only
// when they hold a Content folder; plugins of the engine's own folder are read-only.

#include "tools/registry/AssetRegistry.h"

#include "files/plugins/Plugins.h"
#include "files/project/Projects.h"

#include <sys/stat.h>

namespace AssetRegistry {

namespace {

bool isDirectory(const std::string& path) {
    struct stat status;
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

std::vector<Root> contentRoots(const std::string& projectFolder, const std::string& engineAssetsFolder,
                               const std::vector<PluginContent>& plugins) {
    std::vector<Root> roots;
    std::string engine = engineAssetsFolder.empty() ? std::string() : absoluteText(engineAssetsFolder);

    if (!projectFolder.empty()) {
        Root project;
        project.prefix = "Content";
        project.kind = RootKind::Project;
        std::string content = projectFolder + "/Content";
        if (isDirectory(content)) {
            project.ownerFolder = "Content";
            project.folder = genericText(content);
        } else {
            project.folder = genericText(projectFolder);
            project.skip = {"Saved",     "Packaged", "Intermediate", "Binaries", "Config",   "Source",
                            "Plugins",   "build",    "build-win",    "external", "LICENSES", "Docs",
                            "Templates", "tools",    "cmake",        "src",      "tests",    "game"};
            if (!engine.empty() && absoluteText(projectFolder + "/assets") == engine)
                project.skip.push_back("assets");
        }
        roots.push_back(std::move(project));
    }

    if (!engine.empty() && isDirectory(engine)) {
        Root root;
        root.prefix = "Engine";
        root.ownerFolder = "assets";
        root.folder = engine;
        root.kind = RootKind::Engine;
        root.readOnly = true;
        roots.push_back(std::move(root));
    }

    for (const PluginContent& plugin : plugins) {
        std::string content = plugin.folder + "/Content";
        if (!isDirectory(content))
            continue;
        Root root;
        root.prefix = "Plugins/" + plugin.name;
        root.ownerFolder = "Plugins/" + plugin.name + "/Content";
        root.folder = genericText(content);
        root.kind = RootKind::Plugin;
        root.plugin = plugin.name;
        root.readOnly = plugin.readOnly;
        roots.push_back(std::move(root));
    }
    return roots;
}

void Registry::setRoots(std::vector<Root> newRoots) {
    roots = std::move(newRoots);
    for (Root& root : roots) {
        root.folder = absoluteText(root.folder);
        while (!root.ownerFolder.empty() && root.ownerFolder.back() == '/')
            root.ownerFolder.pop_back();
    }
    assets.clear();
    pathIndex.clear();
    usedBy.clear();
    folders.clear();
    detailQueue.clear();
    ++generation;
    fingerprint = 0;
}

bool Registry::configure() {
    if (!Projects::isOpen()) {
        setRoots({});
        cachePath.clear();
        cache.clear();
        history.clear();
        return false;
    }
    std::vector<PluginContent> plugins;
    for (const Plugins::Plugin* plugin : Plugins::enabledPlugins())
        if (plugin->hasContent())
            plugins.push_back({plugin->name, plugin->folder, plugin->source == Plugins::Source::Engine});

    const std::string& project = Projects::projectDir();
    // Without an engine folder there is no engine content (not an "assets" folder of the working folder).
    std::string engineAssets = Projects::engineDir().empty() ? std::string() : Projects::engineAssetsDir();
    setRoots(contentRoots(project, engineAssets, plugins));

    std::string newCachePath = genericText(project + "/Saved/AssetRegistry.json");
    if (newCachePath != cachePath) {
        cache.clear();
        cacheLoaded = false;
        history.clear();
    }
    cachePath = newCachePath;
    backupFolder = genericText(project + "/Saved/AssetBackups");
    return true;
}

} // namespace AssetRegistry
