// Finding the asset a user means and the read-only reports of the console (info, deps, refs, folder,
// collections). A user types a full path, a reference as files write it, or only a file name; a bare name that
// several assets share is refused with the count, so no command acts on a guess.

#include "tools/assetops/AssetOperations.h"

#include "core/AsciiText.h"
#include "tools/registry/Collections.h"
#include "tools/registry/FolderSummary.h"

namespace AssetRegistry {

const Asset* findForUser(const Registry& registry, const std::string& text, std::string* error) {
    if (const Asset* exact = registry.find(text)) {
        return exact;
    }
    if (const Asset* referenced = registry.resolveReference(text, nullptr)) {
        return referenced;
    }
    const std::string wanted = AsciiText::lowerCase(text);
    const Asset* found = nullptr;
    int matches = 0;
    for (const Asset& asset : registry.assets) {
        const std::string name = AsciiText::lowerCase(assetStem(asset));
        if (name == wanted || name + AsciiText::lowerCase(asset.extension) == wanted) {
            found = &asset;
            ++matches;
        }
    }
    if (matches == 1) {
        return found;
    }
    if (error != nullptr) {
        *error = matches > 1 ? std::to_string(matches) + " assets are called " + text + ": give the path."
                             : "There is no asset " + text + ".";
    }
    return nullptr;
}

std::string infoText(const Registry& registry, const Asset& asset) {
    std::vector<std::string> lines;
    lines.push_back(asset.path);
    if (asset.builtIn) {
        lines.push_back("  " + asset.typeName + " (made by the engine)");
    } else {
        lines.push_back("  " + asset.typeName + ", " + sizeText(asset.size) + ", " + dateText(asset.writeTime));
    }
    lines.push_back("  in " + asset.folder + (asset.readOnly ? "  (read-only)" : ""));
    for (const auto& [label, value] : asset.details) {
        lines.push_back("  " + label + ": " + value);
    }
    const auto users = registry.usedBy.find(asset.path);
    const std::size_t usedBy = users != registry.usedBy.end() ? users->second.size() : 0;
    lines.push_back("  uses " + std::to_string(asset.uses.size()) + ", used by " + std::to_string(usedBy));
    if (!asset.missing.empty()) {
        std::string line = "  names files that are not there:";
        for (const std::string& name : asset.missing) {
            line += " " + name;
        }
        lines.push_back(line);
    }
    return joinLines(lines, {});
}

std::string infoCommand(Registry& registry, const std::vector<std::string>& words) {
    if (words.empty()) {
        return "Usage: assets.info <path>";
    }
    std::string error;
    const Asset* asset = findForUser(registry, words[0], &error);
    return asset != nullptr ? infoText(registry, *asset) : error;
}

namespace {

std::string relationCommand(Registry& registry, const std::vector<std::string>& words, bool uses) {
    if (words.empty()) {
        return uses ? "Usage: assets.deps <path> [all]" : "Usage: assets.refs <path> [all]";
    }
    std::string error;
    const Asset* asset = findForUser(registry, words[0], &error);
    if (asset == nullptr) {
        return error;
    }
    const bool all = words.size() > 1 && words[1] == "all";
    const std::vector<std::string> list = uses ? registry.dependencies(*asset, all) : registry.referencers(*asset, all);
    return joinLines(list, uses ? asset->path + " uses no other asset." : "Nothing uses " + asset->path + ".");
}

} // namespace

std::string depsCommand(Registry& registry, const std::vector<std::string>& words) {
    return relationCommand(registry, words, true);
}

std::string refsCommand(Registry& registry, const std::vector<std::string>& words) {
    return relationCommand(registry, words, false);
}

std::string folderCommand(Registry& registry, const std::vector<std::string>& words) {
    const std::string folder = words.empty() ? "Content" : words[0];
    if (!registry.isFolder(folder)) {
        return "There is no folder " + folder + ".";
    }
    const FolderSummary summary = folderSummary(registry, folder);
    std::string text = folder + ": " + std::to_string(summary.count) + " asset(s) in " +
                       std::to_string(summary.subfolders + 1) + " folder(s), " + sizeText(summary.totalSize);
    if (summary.outsideSize != 0) {
        text += " (+ " + sizeText(summary.outsideSize) + " used from outside it)";
    }
    for (const KindTotal& kind : summary.kinds) {
        text += "\n  " + kind.typeName + ": " + std::to_string(kind.count) + ", " + sizeText(kind.size);
    }
    return text;
}

std::string collectionsCommand(const std::vector<std::string>& words) {
    const CollectionList& list = collections();
    if (words.empty()) {
        std::vector<std::string> lines;
        for (const Collection& collection : list.collections) {
            lines.push_back(collection.name + "  (" + std::to_string(collection.assets.size()) + ")");
        }
        return joinLines(lines, "No collections (the Content Browser makes them).");
    }
    const Collection* collection = list.find(words[0]);
    if (collection == nullptr) {
        return "No collection called " + words[0] + ".";
    }
    return joinLines(collection->assets, collection->name + " is empty.");
}

} // namespace AssetRegistry
