// Schematic class loading and the class store.

#include "tools/schematic/SchematicClass.h"

#include "files/project/Projects.h"
#include "script/ScriptSystem.h"
#include "script/graph/GraphClasses.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Schematic {

namespace {

/// The file a class path names, refused outside the game folder, the project, its plugins and the engine folder.
bool classFile(const std::string& path, std::string& file, std::string& reason) {
    file = ScriptSystem::resolvePath(path);
    std::string relative;
    if (Projects::relativeInside(file, ScriptSystem::contentRootPath(), relative) || Projects::isContained(file))
        return true;
    reason = "the file lies outside the project";
    return false;
}

/// Ancestors are read through the same path rule as the class itself.
bool readAncestor(const std::string& path, KGraph::Asset& out) {
    std::string file, reason;
    return classFile(path, file, reason) && out.readFile(file);
}

std::vector<FileStamp> stampsOf(const Class& cls) {
    std::vector<FileStamp> stamps{{cls.path, stampFile(cls.path)}};
    for (const std::string& ancestor : cls.asset.inherited.parent_paths) stamps.push_back({ancestor, stampFile(ancestor)});
    return stamps;
}

bool unchanged(const std::vector<FileStamp>& stamps) {
    return std::all_of(stamps.begin(), stamps.end(),
                       [](const FileStamp& recorded) { return stampFile(recorded.path) == recorded.stamp; });
}

} // namespace

std::uint64_t componentsRevision(const std::vector<KGraph::Component>& components) {
    nlohmann::json list = nlohmann::json::array();
    for (const KGraph::Component& c : components) list.push_back({c.name, c.parent, c.actor});
    const std::string text = list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::uint64_t hash = 0x14650fb0739d0383ull;
    for (unsigned char byte : text) hash = (hash ^ byte) * 0x100000001b3ull;
    return hash == 0 ? 1 : hash;
}

Class::Class(const KGraph::Asset& read, const std::string& classPath) : path(classPath), asset(read) {
    if (!asset.resolved) KGraph::resolveInheritance(asset, readAncestor);
    inheritanceError = asset.inherited.error;
    components = asset.allComponents();
    revision = componentsRevision(components);
}

std::shared_ptr<Class> loadClass(const std::string& path, std::string* error) {
    auto& cache = classCache();
    const auto passOn = [error](const std::shared_ptr<Class>& cls) {
        if (error && !cls->inheritanceError.empty()) *error = cls->inheritanceError;
        return cls;
    };
    if (auto found = cache.find(path); found != cache.end() && unchanged(found->second.stamps))
        return passOn(found->second.cls);
    std::string file, reason;
    KGraph::Asset asset;
    if (!classFile(path, file, reason) || !asset.readFile(file, &reason)) {
        if (error) *error = "cannot read " + path + ": " + reason;
        return nullptr;
    }
    if (asset.kind != KGraph::Asset::Schematic) {
        if (error) *error = path + " is not a Schematic class";
        return nullptr;
    }
    auto cls = std::make_shared<Class>(asset, path);
    cache[path] = ClassCacheEntry{cls, stampsOf(*cls)};
    return passOn(cls);
}

bool classIsA(const std::string& classPath, const std::string& name) {
    const std::shared_ptr<Class> cls = loadClass(classPath);
    if (!cls) return false;
    const KGraph::Inheritance& inherited = cls->asset.inherited;
    const auto listed = [&name](const std::vector<std::string>& list) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    return name == cls->asset.name || listed(inherited.parent_paths) || listed(inherited.class_names);
}

bool isA(const std::string& classPath, const std::string& name) {
    if (name.empty()) return false;
    return name == classPath || classIsA(classPath, name);
}

} // namespace Schematic
