// References between assets.
//
// A file names other assets by text: an owner path, a shorter path that a few well-known prefixes complete, a path
// relative to a glTF model's folder, or a kind-prefixed name ("@sound:Boom"). Resolution tries the cheap indexes
// first (path index, name index) and walks the records only for sounds by name and for built-in records. The links
// pass turns every record's texts into its sorted uses and its missing texts, and builds usedBy from the uses.
//
// A text that resolves to no record is not missing when the file it names exists inside the project (or, for a
// model of another root, inside that root): packaging carries those files. Texts that leave that folder, and
// absolute texts, are reported as missing even when something exists there, since no package would carry them.

#include "tools/registry/References.h"

#include "tools/registry/AssetRegistry.h"

#include "core/AsciiText.h"
#include "tools/content/ContentReferences.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <sys/stat.h>

namespace AssetRegistry {

namespace {

bool endsWithGltf(const std::string& path) {
    std::string lower = AsciiText::lowerCase(path);
    auto endsWith = [&](const std::string& suffix) {
        return lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return endsWith(".glb") || endsWith(".gltf");
}

std::string slashed(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Whether `text`, taken relative to `base`, names an existing entry that stays inside `base`.
bool existsInside(const std::string& base, const std::string& text) {
    if (base.empty())
        return false;
    std::string relative = slashed(text);
    if (relative.empty() || relative[0] == '/')
        return false;
    std::string candidate = genericText(base + "/" + relative);
    while (candidate.size() > 1 && candidate.back() == '/')
        candidate.pop_back();
    if (candidate == base || !isUnder(candidate, base))
        return false;
    struct stat status;
    return ::stat(candidate.c_str(), &status) == 0;
}

// Whether `text`, relative to the folder of the model file `diskPath`, names an existing entry inside `base`.
bool existsBesideModel(const std::string& base, const std::string& diskPath, const std::string& text) {
    std::string folder = parentFolder(diskPath);
    if (diskPath.empty() || base.empty() || !isUnder(folder, base))
        return false;
    std::string below = folder.size() > base.size() ? folder.substr(base.size() + 1) : std::string();
    std::string relative = slashed(text);
    if (relative.empty() || relative[0] == '/')
        return false;
    return existsInside(base, joinPath(below, relative));
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

} // namespace

void collectReferences(const nlohmann::json& value, const std::string& key, std::set<std::string>& set) {
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (Content::isAssetReference(text)) {
            set.insert(text);
            return;
        }
        if (!text.empty() && text.size() <= 95 && text.find('\n') == std::string::npos &&
            text.find('\r') == std::string::npos && (key == "sound" || key == "model" || key == "mesh"))
            set.insert("@" + key + ":" + text);
        return;
    }
    if (value.is_object()) {
        for (auto member = value.begin(); member != value.end(); ++member)
            collectReferences(member.value(), member.key(), set);
        return;
    }
    if (value.is_array())
        for (const nlohmann::json& element : value)
            collectReferences(element, key, set);
}

const Asset* Registry::resolveReference(const std::string& text, const Asset* referrer) const {
    if (text.empty())
        return nullptr;
    auto byName = [&](const std::string& name) -> const Asset* {
        auto found = names.find(AsciiText::lowerCase(name));
        return found == names.end() ? nullptr : find(found->second);
    };

    if (text[0] == '@') {
        size_t colon = text.find(':');
        if (colon == std::string::npos)
            return nullptr;
        std::string kind = text.substr(1, colon - 1);
        std::string name = text.substr(colon + 1);
        if (const Asset* named = byName(name))
            return named;
        if (kind == "sound") {
            std::string wanted = AsciiText::lowerCase(name);
            const Asset* first = nullptr;
            for (const Asset& asset : assets) {
                if (asset.typeName != "Sound" || AsciiText::lowerCase(asset.fileName) != wanted)
                    continue;
                if (asset.rootKind == RootKind::Engine)
                    return &asset;
                if (!first)
                    first = &asset;
            }
            return first;
        }
        for (const Asset& asset : assets)
            if (asset.builtIn && asset.builtInName == name)
                return &asset;
        return nullptr;
    }

    std::string normal = genericText(slashed(text));
    if (const Asset* hit = find(normal))
        return hit;
    if (referrer && endsWithGltf(referrer->path))
        if (const Asset* hit = find(genericText(joinPath(parentFolder(referrer->path), normal))))
            return hit;
    for (const char* prefix : {"Content", "assets", "Scripts", "Textures", "Imports", "Prefabs", "IES"})
        if (const Asset* hit = find(std::string(prefix) + "/" + normal))
            return hit;
    return byName(text);
}

void Registry::addBuiltIn(Asset record) {
    record.readOnly = true;
    record.builtIn = true;
    record.detailsDone = true;
    if (record.fileName.empty()) {
        size_t slash = record.path.rfind('/');
        record.fileName = slash == std::string::npos ? record.path : record.path.substr(slash + 1);
    }
    for (Asset& existing : builtIns)
        if (existing.path == record.path) {
            existing = std::move(record);
            return;
        }
    builtIns.push_back(std::move(record));
}

void Registry::rebuildLinks() {
    pathIndex.clear();
    for (size_t i = 0; i < assets.size(); ++i)
        pathIndex[assets[i].path] = i;

    std::string projectFolder;
    std::vector<std::string> rootFolders;
    for (const Root& root : roots) {
        rootFolders.push_back(genericText(root.folder));
        if (root.kind == RootKind::Project && projectFolder.empty())
            projectFolder = genericText(root.ownerFolder.empty() ? root.folder : parentFolder(root.folder));
    }

    usedBy.clear();
    for (Asset& asset : assets) {
        asset.missing.clear();
        std::set<std::string> used;
        bool model = asset.extension == ".glb" || asset.extension == ".gltf";
        // A model's side files count when they stay inside the project (or, for a model of another root, inside
        // the root that holds it).
        std::string modelBase;
        if (model && !projectFolder.empty() && isUnder(asset.diskPath, projectFolder))
            modelBase = projectFolder;
        else if (model)
            for (const std::string& folder : rootFolders)
                if (isUnder(asset.diskPath, folder) && folder.size() > modelBase.size())
                    modelBase = folder;
        for (const std::string& text : asset.references) {
            if (const Asset* target = resolveReference(text, &asset)) {
                if (target->path != asset.path)
                    used.insert(target->path);
                continue;
            }
            if (!text.empty() && text[0] == '@')
                continue;
            if (model ? existsBesideModel(modelBase, asset.diskPath, text) : existsInside(projectFolder, text))
                continue;
            if (asset.rootKind == RootKind::Engine && (startsWith(text, "Content/") || startsWith(text, "Levels/")))
                continue;
            asset.missing.push_back(text);
        }
        asset.uses.assign(used.begin(), used.end());
    }
    for (const Asset& asset : assets)
        for (const std::string& target : asset.uses)
            usedBy[target].push_back(asset.path);
    for (auto& entry : usedBy)
        std::sort(entry.second.begin(), entry.second.end());
}

} // namespace AssetRegistry
