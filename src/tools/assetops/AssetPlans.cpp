// Rename and move plans: what moves where, and which texts of which files must change. Planning reads the
// registry (after its pending detail jobs are finished, so every reference is known) and one file per referring
// asset; it changes nothing. Refusals are the plan's problems; references that cannot be rewritten become notes.

#include "tools/assetops/AssetOperations.h"

#include "core/AsciiText.h"

#include <algorithm>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace AssetRegistry {

namespace {

std::string slashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

/// The moves of every asset in a folder (recursively) to the same place below the new folder.
void addFolderAssets(Registry& registry, RenamePlan& plan, const std::string& folder, const std::string& newFolder) {
    plan.folderMoves.emplace_back(folder, newFolder);
    const std::string oldPrefix = registry.ownerRelativePath(folder);
    const std::string newPrefix = registry.ownerRelativePath(newFolder);
    for (const Asset* asset : registry.assetsInFolder(folder, true)) {
        if (asset->builtIn) {
            continue;
        }
        plan.moves.emplace_back(asset->path,
                                newPrefix + asset->path.substr(std::min(oldPrefix.size(), asset->path.size())));
    }
}

/// The checks a folder must pass to be moved or renamed; empty when it may.
std::string folderProblem(const Registry& registry, const std::string& folder) {
    const Root* root = registry.rootOf(folder);
    if (root == nullptr || !registry.isFolder(folder)) {
        return "There is no folder " + folder + ".";
    }
    if (folder == root->prefix || folder == "Plugins") {
        return folder + " is where content starts: it cannot be moved or renamed.";
    }
    if (root->readOnly) {
        return folder + " belongs to the engine or to a built-in plugin: it cannot be moved or renamed.";
    }
    return {};
}

/// The new text of a reference inside a glTF model: the target's file after the plan, relative to the model's
/// folder after the plan.
std::string gltfReference(const std::string& reference, const fs::path& target, const fs::path& modelFolder) {
    std::string text = genericText(target.lexically_relative(modelFolder).string());
    if (reference.find("%20") != std::string::npos) {
        std::string spaced;
        for (const char c : text) {
            spaced += c == ' ' ? std::string("%20") : std::string(1, c);
        }
        text = spaced;
    }
    return text;
}

} // namespace

void planReferences(Registry& registry, RenamePlan& plan) {
    const std::map<std::string, std::string> moved(plan.moves.begin(), plan.moves.end());
    std::set<std::string> files;
    for (const auto& [from, to] : plan.moves) {
        const auto users = registry.usedBy.find(from);
        if (users != registry.usedBy.end()) {
            files.insert(users->second.begin(), users->second.end());
        }
        if (isGltfPath(from)) {
            files.insert(from);
        }
    }
    const auto newPathOf = [&moved](const std::string& path) {
        const auto found = moved.find(path);
        return found != moved.end() ? found->second : path;
    };
    for (const std::string& file : files) {
        const Asset* record = registry.find(file);
        if (record == nullptr || record->builtIn) {
            continue;
        }
        const bool fileMoves = moved.count(file) != 0;
        const fs::path folderNow = fs::path(record->diskPath).parent_path();
        const fs::path folderAfter =
            fileMoves ? fs::path(registry.ownerPathFile(newPathOf(file))).parent_path() : folderNow;
        const bool model = isGltfPath(file);
        std::map<std::string, std::string> names;
        for (const std::string& reference : record->references) {
            const Asset* target = registry.resolveReference(reference, record);
            if (target == nullptr) {
                if (model && fileMoves && plan.folderMoves.empty() && !reference.empty() && reference[0] != '@') {
                    const fs::path picture = (folderNow / reference).lexically_normal();
                    const fs::path place = (folderAfter / reference).lexically_normal();
                    std::error_code code;
                    if (fs::is_regular_file(picture, code) && picture != place) {
                        if (pathExists(place)) {
                            plan.problems.push_back(place.filename().string() + " is already in the folder " +
                                                    assetStem(*record) + " would move to.");
                        } else {
                            const std::pair<std::string, std::string> pair(genericText(picture.string()),
                                                                           genericText(place.string()));
                            if (std::find(plan.companions.begin(), plan.companions.end(), pair) ==
                                plan.companions.end()) {
                                plan.companions.push_back(pair);
                            }
                        }
                    }
                }
                continue;
            }
            if (target == record) {
                continue;
            }
            const bool targetMoves = moved.count(target->path) != 0;
            if (!reference.empty() && reference[0] == '@') {
                const std::string newName =
                    AsciiText::lowerCase(fs::path(baseName(newPathOf(target->path))).stem().string());
                if (targetMoves && newName != AsciiText::lowerCase(assetStem(*target))) {
                    plan.notes.push_back(file + " uses " + assetStem(*target) +
                                         " by its name, not its path: that name is not rewritten.");
                }
                continue;
            }
            if (!model || registry.find(slashes(reference)) != nullptr) {
                if (targetMoves && newPathOf(target->path) != reference) {
                    names[reference] = newPathOf(target->path);
                }
                continue;
            }
            const fs::path targetAfter =
                targetMoves ? fs::path(registry.ownerPathFile(newPathOf(target->path))) : fs::path(target->diskPath);
            const std::string newText = gltfReference(reference, targetAfter, folderAfter);
            if (newText != slashes(reference)) {
                names[reference] = newText;
            }
        }
        if (names.empty()) {
            continue;
        }
        if (record->readOnly) {
            plan.notes.push_back(file + " is read-only (the engine's or a built-in plugin's): the names in it are not "
                                        "rewritten.");
            continue;
        }
        if (AsciiText::lowerExtension(file) == ".glb") {
            plan.notes.push_back(file + " is a binary model that names its pictures beside it: they are not rewritten "
                                        "in it (keep them together).");
            continue;
        }
        std::string text;
        if (!readWholeFile(record->diskPath, text)) {
            plan.notes.push_back(file + " cannot be read: the names in it are not rewritten.");
            continue;
        }
        const bool lua = AsciiText::lowerExtension(file) == ".lua";
        for (const auto& [oldText, newText] : names) {
            int32_t count = 0;
            int32_t blocked = 0;
            replaceQuotedNames(text, {{oldText, newText}}, lua, &count, &blocked);
            if (count > 0) {
                plan.rewrites.push_back({file, oldText, newText, count});
            }
            if (blocked > 0) {
                plan.notes.push_back(file + " names " + oldText + " in quotes that " + newText +
                                     " cannot stand in without escaping (it is left as it is there).");
            } else if (count == 0) {
                plan.notes.push_back(file + " names " + oldText +
                                     " in a way that cannot be rewritten (it is left as it "
                                     "is).");
            }
        }
    }
    std::sort(plan.rewrites.begin(), plan.rewrites.end(),
              [](const RenamePlan::Rewrite& a, const RenamePlan::Rewrite& b) {
                  return a.file != b.file ? a.file < b.file : a.oldText < b.oldText;
              });
}

RenamePlan planRename(Registry& registry, const std::string& path, const std::string& newName) {
    registry.pumpDetails(0.0);
    RenamePlan plan;
    const Asset* asset = registry.find(path);
    const std::string name = asset != nullptr ? assetStem(*asset) : path;
    plan.what = "Rename " + name + " to " + newName;
    std::string reason;
    if (asset == nullptr) {
        plan.problems.push_back("There is no asset " + path + ".");
    } else if (asset->builtIn) {
        plan.problems.push_back(name + " is made by the engine itself: it has no file to rename.");
    } else if (asset->readOnly) {
        plan.problems.push_back(name + " belongs to the engine or to a built-in plugin: it cannot be renamed from a "
                                       "project.");
    } else if (!checkName(newName, &reason)) {
        plan.problems.push_back(reason);
    } else if (newName == name) {
        plan.problems.push_back("That is its name already.");
    }
    if (!plan.problems.empty()) {
        return plan;
    }
    const fs::path disk(asset->diskPath);
    const std::string fileName = newName + disk.extension().string();
    const fs::path newDisk = disk.parent_path() / fileName;
    if (pathExists(newDisk) && !sameFile(disk, newDisk)) {
        plan.problems.push_back("There is a file called " + fileName + " in that folder already.");
        return plan;
    }
    plan.moves.emplace_back(path, joinPath(parentFolder(path), fileName));
    planReferences(registry, plan);
    return plan;
}

RenamePlan planMove(Registry& registry, const std::vector<std::string>& paths, const std::string& folder) {
    registry.pumpDetails(0.0);
    RenamePlan plan;
    plan.what =
        (paths.size() == 1 ? "Move " + baseName(paths[0]) : "Move " + std::to_string(paths.size()) + " assets") +
        " to " + folder;
    const std::string place = registry.isFolder(folder) ? registry.diskPath(folder) : std::string();
    if (place.empty()) {
        plan.problems.push_back("There is no folder " + folder + ".");
        return plan;
    }
    if (registry.isReadOnly(folder)) {
        plan.problems.push_back(folder +
                                " belongs to the engine or to a built-in plugin: nothing can be moved into it.");
        return plan;
    }
    const std::string prefix = registry.ownerRelativePath(folder);
    std::set<std::string> taken;
    for (const std::string& path : paths) {
        const Asset* asset = registry.find(path);
        if (asset == nullptr) {
            plan.problems.push_back("There is no asset " + path + ".");
            continue;
        }
        if (asset->folder == folder) {
            continue;
        }
        if (asset->builtIn) {
            plan.problems.push_back(assetStem(*asset) + " is made by the engine itself: it has no file to move.");
            continue;
        }
        if (asset->readOnly) {
            plan.problems.push_back(assetStem(*asset) +
                                    " belongs to the engine or to a built-in plugin: it cannot be moved (Duplicate "
                                    "makes a copy).");
            continue;
        }
        const std::string fileName = baseName(path);
        if (pathExists(fs::path(place) / fileName) || !taken.insert(AsciiText::lowerCase(fileName)).second) {
            plan.problems.push_back("There is a file called " + fileName + " in " + folder + " already.");
            continue;
        }
        plan.moves.emplace_back(path, joinPath(prefix, fileName));
    }
    if (plan.problems.empty() && plan.moves.empty()) {
        plan.problems.push_back("They are in that folder already.");
    }
    if (plan.problems.empty()) {
        planReferences(registry, plan);
    }
    return plan;
}

RenamePlan planFolderMove(Registry& registry, const std::string& folder, const std::string& destination) {
    registry.pumpDetails(0.0);
    RenamePlan plan;
    plan.what = "Move the folder " + baseName(folder) + " to " + destination;
    const std::string newFolder = joinPath(destination, baseName(folder));
    std::string problem = folderProblem(registry, folder);
    if (problem.empty()) {
        if (!registry.isFolder(destination) || registry.diskPath(destination).empty()) {
            problem = "There is no folder " + destination + ".";
        } else if (registry.isReadOnly(destination)) {
            problem = destination + " belongs to the engine or to a built-in plugin: nothing can be moved into it.";
        } else if (folder.empty() || destination == folder || isUnder(destination, folder)) {
            problem = "A folder cannot be moved into itself.";
        } else if (parentFolder(folder) == destination) {
            problem = "It is in that folder already.";
        } else if (pathExists(registry.diskPath(newFolder))) {
            problem = "There is a folder called " + baseName(folder) + " in " + destination + " already.";
        }
    }
    if (!problem.empty()) {
        plan.problems.push_back(problem);
        return plan;
    }
    addFolderAssets(registry, plan, folder, newFolder);
    planReferences(registry, plan);
    return plan;
}

RenamePlan planFolderRename(Registry& registry, const std::string& folder, const std::string& newName) {
    registry.pumpDetails(0.0);
    RenamePlan plan;
    plan.what = "Rename the folder " + baseName(folder) + " to " + newName;
    const std::string newFolder = joinPath(parentFolder(folder), newName);
    std::string problem = folderProblem(registry, folder);
    std::string reason;
    if (problem.empty()) {
        if (!checkName(newName, &reason)) {
            problem = reason;
        } else if (newName == baseName(folder)) {
            problem = "That is its name already.";
        } else if (pathExists(registry.diskPath(newFolder)) &&
                   !sameFile(registry.diskPath(newFolder), registry.diskPath(folder))) {
            problem = "There is a folder called " + newName + " there already.";
        }
    }
    if (!problem.empty()) {
        plan.problems.push_back(problem);
        return plan;
    }
    addFolderAssets(registry, plan, folder, newFolder);
    planReferences(registry, plan);
    return plan;
}

std::string planText(const RenamePlan& plan) {
    std::string text = plan.what + ":";
    for (const std::string& problem : plan.problems) {
        text += "\n  cannot: " + problem;
    }
    if (!plan.problems.empty()) {
        return text;
    }
    for (const auto& [from, to] : plan.moves) {
        text += "\n  " + from + "  ->  " + to;
    }
    for (const RenamePlan::Rewrite& rewrite : plan.rewrites) {
        text += "\n  in " + rewrite.file + ": " + rewrite.oldText + "  ->  " + rewrite.newText;
        if (rewrite.count > 1) {
            text += "  (" + std::to_string(rewrite.count) + " times)";
        }
    }
    for (const std::string& note : plan.notes) {
        text += "\n  note: " + note;
    }
    return text;
}

namespace {

std::string runPlanCommand(Registry& registry, const std::vector<std::string>& words, bool rename) {
    if (words.size() < 2) {
        return rename ? "Usage: assets.rename <path> <new name> [dry]" : "Usage: assets.move <path> <folder> [dry]";
    }
    std::string error;
    const Asset* asset = findForUser(registry, words[0], &error);
    if (asset == nullptr) {
        return error;
    }
    const std::string path = asset->path;
    const RenamePlan plan = rename ? planRename(registry, path, words[1]) : planMove(registry, {path}, words[1]);
    const bool dry = words.size() > 2 && words[2] == "dry";
    if (!plan.problems.empty() || (plan.moves.empty() && plan.folderMoves.empty()) || dry) {
        return planText(plan);
    }
    const MoveReport report = applyPlan(registry, plan);
    return report.ok ? planText(plan) + "\nDone (assets.undo puts it back)." : "Failed: " + report.error;
}

} // namespace

std::string renameCommand(Registry& registry, const std::vector<std::string>& words) {
    return runPlanCommand(registry, words, true);
}

std::string moveCommand(Registry& registry, const std::vector<std::string>& words) {
    return runPlanCommand(registry, words, false);
}

} // namespace AssetRegistry
