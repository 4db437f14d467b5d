// The console's "assets." commands and the listings among them. The handlers capture nothing: each reads the
// registry singleton when it runs, so a command always works on the project the registry is set up for then.

#include "tools/assetops/AssetOperations.h"

#include "core/Console.h"
#include "tools/registry/AssetTypes.h"
#include "tools/registry/Collections.h"
#include "tools/registry/Search.h"

namespace AssetRegistry {

std::string listText(Registry& registry, const std::vector<std::string>& words) {
    constexpr std::size_t kShown = 200;
    std::string search;
    for (const std::string& word : words) {
        if (!search.empty()) {
            search += ' ';
        }
        search += word;
    }
    const std::vector<const Asset*> found =
        registry.search(parseQuery(search), std::string(), true, &collections(), &favorites());
    if (found.empty()) {
        return "No assets match.";
    }
    std::string text;
    for (std::size_t i = 0; i < found.size() && i < kShown; ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += found[i]->path + "  (" + found[i]->typeName + ")";
    }
    if (found.size() > kShown) {
        text += "\n... and " + std::to_string(found.size() - kShown) + " more";
    }
    text += "\n" + std::to_string(found.size()) + " asset(s)";
    return text;
}

std::string typesText() {
    std::vector<std::string> lines;
    for (const AssetType& kind : types()) {
        std::string line = kind.name + ":";
        for (const std::string& extension : kind.extensions) {
            line += " " + extension;
        }
        if (kind.extensions.empty()) {
            line += " (.glb / .gltf, told by what is in the file)";
        }
        if (kind.newFile) {
            line += "   [Add]";
        }
        lines.push_back(line);
    }
    return joinLines(lines, {});
}

std::string rescanText(Registry& registry) {
    const int32_t changed = registry.rescan(true);
    registry.saveIndex();
    return std::to_string(registry.assets.size()) + " assets, " + std::to_string(changed) + " changed (" +
           std::to_string(registry.filesRead) + " files read).";
}

void registerConsole(Console::Registry& console) {
    using Words = const std::vector<std::string>&;
    const auto list = [](Words words) { return listText(instance(), words); };
    console.addCommand("assets.list", "assets.list [search]",
                       "The assets of the project, the engine and the enabled plugins (with a search: only those it "
                       "finds)",
                       list);
    console.addCommand("assets.find", "assets.find <search>",
                       "Finds assets: words, type:mesh, path:Content/Props, name:crate, ext:png, size>1mb, refs:0, "
                       "is:unused",
                       list);
    console.addCommand("assets.info", "assets.info <path>", "What an asset is: its kind, size, date, what it uses",
                       [](Words words) { return infoCommand(instance(), words); });
    console.addCommand("assets.refs", "assets.refs <path> [all]", "Who uses an asset (all: and who uses those)",
                       [](Words words) { return refsCommand(instance(), words); });
    console.addCommand("assets.deps", "assets.deps <path> [all]", "What an asset uses (all: and what those use)",
                       [](Words words) { return depsCommand(instance(), words); });
    console.addCommand("assets.types", "assets.types", "The kinds of asset the engine knows, with their extensions",
                       [](Words) { return typesText(); });
    console.addCommand("assets.rescan", "assets.rescan", "Reads the content folders again",
                       [](Words) { return rescanText(instance()); });
    console.addCommand("assets.folder", "assets.folder [folder]",
                       "A folder's totals: how many assets, their size, by kind",
                       [](Words words) { return folderCommand(instance(), words); });
    console.addCommand("assets.rename", "assets.rename <path> <new name> [dry]",
                       "Renames an asset and fixes every reference to it (dry: only says what it would do)",
                       [](Words words) { return renameCommand(instance(), words); });
    console.addCommand("assets.move", "assets.move <path> <folder> [dry]",
                       "Moves an asset to another folder and fixes every reference to it",
                       [](Words words) { return moveCommand(instance(), words); });
    console.addCommand("assets.undo", "assets.undo", "Puts back the last rename or move",
                       [](Words) { return undoCommand(instance()); });
    console.addCommand("assets.duplicate", "assets.duplicate <path>", "A copy of an asset beside it",
                       [](Words words) { return duplicateCommand(instance(), words); });
    console.addCommand("assets.delete", "assets.delete <path> [force]",
                       "Deletes an asset to the Recycle Bin; refused while others use it, unless force",
                       [](Words words) { return deleteCommand(instance(), words); });
    console.addCommand("assets.new", "assets.new <type> [folder] [name]",
                       "A new asset of a kind (assets.types says which can be made)",
                       [](Words words) { return newCommand(instance(), words); });
    console.addCommand("assets.collections", "assets.collections [name]", "The collections, or the assets of one",
                       [](Words words) { return collectionsCommand(words); });
}

} // namespace AssetRegistry
