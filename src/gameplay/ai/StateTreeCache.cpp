// The state tree cache: one shared, linked tree per path, read again only when the file or a tree file it
// links has changed on disk (by Files::stamp). A file that cannot be read is remembered as null until its stamp
// changes, so its error is logged once per change. Linked assets are read afresh with every read of the tree
// that links them and are not cached on their own. Every read makes a new tree; holders of an older one keep it.
//
// Linked asset paths come from files: a path is resolved by Assets::resolvePath and, when nothing is there,
// looked up beside the top tree file; either way a path that Assets::liesInside refuses is not read (the
// asset counts as unreadable), so "../../x" or "/etc/x" in a tree file reads nothing outside the game.

#include "gameplay/ai/StateTree.h"
#include "gameplay/ai/FileStamps.h"

#include "assets/Assets.h"
#include "core/Log.h"

#include <filesystem>
#include <map>
#include <system_error>

namespace AI {
namespace {

struct Entry {
    std::shared_ptr<StateTree> tree;
    Files::FileStamp stamp;
    std::vector<StateTreeDependency> dependencies;
};

std::map<std::string, Entry>& cache() {
    static std::map<std::string, Entry> entries;
    return entries;
}


bool exists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::exists(std::filesystem::path(path), error);
}

/// The asset beside the top tree file: the folder and the text joined as text (a rooted asset text stays
/// joined below the folder, never replacing it).
std::string besideTree(const std::string& treeFolder, const std::string& assetPath) {
    if (treeFolder.empty()) {
        return assetPath;
    }
    return treeFolder.back() == '/' ? treeFolder + assetPath : treeFolder + "/" + assetPath;
}

} // namespace

std::shared_ptr<StateTree> loadStateTree(const std::string& assetPath, const std::string& treeFolder,
                                         std::vector<StateTreeDependency>& dependencies) {
    std::string path = Assets::resolvePath(assetPath);
    if (!exists(path)) {
        path = besideTree(treeFolder, assetPath);
    }
    dependencies.push_back({path, Files::stamp(path)});
    if (path.empty() || !Assets::liesInside(path)) {
        return nullptr;
    }
    auto tree = std::make_shared<StateTree>();
    return tree->load(path) ? tree : nullptr;
}

std::shared_ptr<StateTree> stateTree(const std::string& path) {
    const Files::FileStamp stamp = Files::stamp(path);
    auto& entries = cache();
    if (const auto it = entries.find(path); it != entries.end() && sameFileState(it->second.stamp, stamp)) {
        bool fresh = true;
        for (const StateTreeDependency& dependency : it->second.dependencies) {
            if (!sameFileState(dependency.stamp, Files::stamp(dependency.path))) {
                fresh = false;
                break;
            }
        }
        if (fresh) {
            return it->second.tree;
        }
    }
    auto tree = std::make_shared<StateTree>();
    std::string error;
    if (!tree->load(path, &error)) {
        Log::print(2, "LogGame", "State Tree %s: %s", path.c_str(), error.c_str());
        entries[path] = Entry{nullptr, stamp, {}};
        return nullptr;
    }
    const std::string folder = std::filesystem::path(path).parent_path().string();
    std::vector<StateTreeDependency> dependencies;
    const std::vector<std::string> problems = tree->link(
        [&](const std::string& asset) { return loadStateTree(asset, folder, dependencies); });
    for (const std::string& problem : problems) {
        Log::print(1, "LogGame", "State Tree %s: %s", path.c_str(), problem.c_str());
    }
    Log::print(0, "LogGame", "State Tree %s: %d states", path.c_str(), int(tree->states.size()));
    entries[path] = Entry{tree, stamp, std::move(dependencies)};
    return tree;
}

} // namespace AI
