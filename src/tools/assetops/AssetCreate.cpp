// Content that enters a project: new assets written by their kind's maker, new folders, duplicates under a free
// name, and files imported from anywhere on disk (converted by a model importer, or copied with the files a glTF
// model names beside it). Each checks where it writes (known folders of the project only), never overwrites a
// different file unless asked, and rescans the registry after writing.

#include "tools/assetops/AssetOperations.h"

#include "core/Files.h"
#include "core/Log.h"
#include "tools/content/FileDependencies.h"
#include "tools/importers/ImporterList.h"
#include "tools/registry/AssetTypes.h"

namespace fs = std::filesystem;

namespace AssetRegistry {

namespace {

std::string failed(std::string* error, const std::string& message) {
    if (error != nullptr) {
        *error = message;
    }
    return {};
}

/// Rescans and saves the scan cache after a change.
void afterChange(Registry& registry) {
    registry.rescan(false);
    registry.saveIndex();
}

/// The name without a final "_" and one to four digits ("Crate_3" gives "Crate").
std::string numberlessBase(const std::string& name) {
    const std::size_t bar = name.rfind('_');
    if (bar == std::string::npos) {
        return name;
    }
    const std::string digits = name.substr(bar + 1);
    const bool numbered =
        !digits.empty() && digits.size() <= 4 && digits.find_first_not_of("0123456789") == std::string::npos;
    return numbered ? name.substr(0, bar) : name;
}

} // namespace

std::string newAsset(Registry& registry, const std::string& kindName, const std::string& folder,
                     const std::string& wanted, std::string* error) {
    const AssetType* kind = findType(kindName);
    if (kind == nullptr) {
        return failed(error, "There is no kind of asset called " + kindName + ".");
    }
    if (!kind->newFile || kind->extensions.empty()) {
        return failed(error,
                      "A new " + kind->name + " cannot be made from here yet (nothing in the engine makes one).");
    }
    const std::string place = registry.isFolder(folder) ? registry.diskPath(folder) : std::string();
    if (place.empty()) {
        return failed(error, "There is no folder " + folder + ".");
    }
    if (registry.isReadOnly(folder)) {
        return failed(error, folder + " belongs to the engine or to a built-in plugin: assets cannot be made in it.");
    }
    std::string name = wanted.empty() ? kind->newName : wanted;
    if (name.empty()) {
        name = "New";
        for (const char c : kind->name) {
            if (c != ' ') {
                name += c;
            }
        }
    }
    std::string reason;
    if (!checkName(name, &reason)) {
        return failed(error, reason);
    }
    const std::string& extension = kind->extensions.front();
    const std::string stem = registry.uniqueName(folder, name, extension);
    const std::string target = genericText(place + "/" + stem + extension);
    std::error_code code;
    fs::create_directories(fs::path(target).parent_path(), code);
    std::string makerError;
    if (!kind->newFile(target, &makerError) || !pathExists(target)) {
        return failed(error, !makerError.empty() ? makerError : "The new " + kind->name + " could not be written.");
    }
    const std::string result = registry.ownerRelativePathIn(folder, stem + extension);
    Log::print(0, "LogAsset", "New %s: %s", kind->name.c_str(), result.c_str());
    afterChange(registry);
    return result;
}

bool newFolder(Registry& registry, const std::string& parent, const std::string& name, std::string* made,
               std::string* error) {
    std::string reason;
    if (!checkName(name, &reason)) {
        failed(error, reason);
        return false;
    }
    const std::string place = registry.isFolder(parent) ? registry.diskPath(parent) : std::string();
    if (place.empty()) {
        failed(error, "There is no folder " + parent + ".");
        return false;
    }
    if (registry.isReadOnly(parent)) {
        failed(error, parent + " belongs to the engine or to a built-in plugin: folders cannot be made in it.");
        return false;
    }
    const fs::path target = fs::path(place) / name;
    if (pathExists(target)) {
        failed(error, "There is a folder called " + name + " there already.");
        return false;
    }
    std::error_code code;
    if (!fs::create_directories(target, code) || code) {
        failed(error, "Cannot make the folder: " + code.message());
        return false;
    }
    if (made != nullptr) {
        *made = joinPath(parent, name);
    }
    registry.rescan(false);
    return true;
}

std::string duplicate(Registry& registry, const std::string& path, std::string* error) {
    const Asset* asset = registry.find(path);
    if (asset == nullptr) {
        return failed(error, "There is no asset " + path + ".");
    }
    const std::string name = fs::path(asset->fileName).stem().string();
    if (asset->builtIn) {
        return failed(error, name + " is made by the engine itself: there is no file to copy.");
    }
    std::string folder = asset->folder;
    if (asset->readOnly) {
        folder.clear();
        for (const Root& root : registry.roots) {
            if (root.kind == RootKind::Project && !root.readOnly) {
                folder = root.prefix;
                break;
            }
        }
        if (folder.empty()) {
            return failed(error, "There is no project folder to copy it into.");
        }
    }
    const std::string extension = fs::path(asset->diskPath).extension().string();
    const fs::path place = registry.diskPath(folder);
    std::string stem;
    if (asset->readOnly) {
        stem = registry.uniqueName(folder, name, extension);
    } else {
        const std::string base = numberlessBase(name);
        for (int n = 2;; ++n) {
            stem = base + "_" + std::to_string(n);
            if (!pathExists(place / (stem + extension))) {
                break;
            }
        }
    }
    const fs::path target = place / (stem + extension);
    std::error_code code;
    fs::create_directories(target.parent_path(), code);
    if (!fs::copy_file(asset->diskPath, target, fs::copy_options::none, code)) {
        return failed(error, "Cannot copy " + name + ": " + code.message());
    }
    const std::string result = registry.ownerRelativePathIn(folder, stem + extension);
    Log::print(0, "LogAsset", "Duplicated %s as %s", path.c_str(), result.c_str());
    afterChange(registry);
    return result;
}

std::string newCommand(Registry& registry, const std::vector<std::string>& words) {
    if (words.empty()) {
        return "Usage: assets.new <type> [folder] [name]";
    }
    std::string error;
    const std::string made = newAsset(registry, words[0], words.size() > 1 ? words[1] : "Content",
                                      words.size() > 2 ? words[2] : std::string(), &error);
    return made.empty() ? "Failed: " + error : made;
}

std::string duplicateCommand(Registry& registry, const std::vector<std::string>& words) {
    if (words.empty()) {
        return "Usage: assets.duplicate <path>";
    }
    std::string error;
    const Asset* asset = findForUser(registry, words[0], &error);
    if (asset == nullptr) {
        return error;
    }
    const std::string made = duplicate(registry, asset->path, &error);
    return made.empty() ? "Failed: " + error : made;
}

// ---- Importing ----------------------------------------------------------------------------------------------

namespace {

std::string importThrough(Registry& registry, const Importer& importer, const std::string& source,
                          const std::string& folder, bool replace, std::string* error) {
    const std::string place = registry.isFolder(folder) ? registry.diskPath(folder) : std::string();
    if (place.empty() || registry.isReadOnly(folder)) {
        return failed(error, "Nothing can be imported into " + folder + ".");
    }
    const std::string stem = fs::path(source).stem().string();
    const std::string name = replace ? stem : registry.uniqueName(folder, stem, importer.outputExtension);
    std::error_code code;
    fs::create_directories(place, code);
    const std::string written = importer.import(source, place, name, error);
    if (written.empty()) {
        return {};
    }
    const std::string result = registry.ownerRelativePathIn(folder, fs::path(written).filename().string());
    Log::print(0, "LogAsset", "Imported %s as %s (%s)", source.c_str(), result.c_str(), importer.name.c_str());
    afterChange(registry);
    return result;
}

/// The first companion of a glTF source that already stands in the destination folder.
bool companionsClash(const std::vector<std::string>& companions, const fs::path& destination) {
    for (const std::string& companion : companions) {
        if (pathExists(destination / companion)) {
            return true;
        }
    }
    return false;
}

int copyCompanions(const std::vector<std::string>& companions, const fs::path& sourceFolder,
                   const fs::path& destination) {
    int copied = 0;
    for (const std::string& companion : companions) {
        const fs::path relative = fs::path(companion).lexically_normal();
        if (relative.is_absolute() || relative.empty() || *relative.begin() == "..") {
            continue;
        }
        const fs::path from = sourceFolder / relative;
        const fs::path to = destination / relative;
        std::error_code code;
        if (!fs::is_regular_file(from, code) || pathExists(to)) {
            continue;
        }
        fs::create_directories(to.parent_path(), code);
        if (fs::copy_file(from, to, fs::copy_options::none, code)) {
            ++copied;
        }
    }
    return copied;
}

} // namespace

std::string importFile(Registry& registry, const std::string& source, const std::string& folder, bool replace,
                       std::string* error) {
    std::error_code code;
    if (!fs::is_regular_file(source, code)) {
        return failed(error, "There is no file " + source + ".");
    }
    const fs::path sourcePath(source);
    const std::string extension = sourcePath.extension().string();
    if (const Importer* importer = findImporter(extension); importer != nullptr && importer->import) {
        return importThrough(registry, *importer, source, folder, replace, error);
    }
    if (typeForExtension(extension) == nullptr) {
        return failed(error,
                      sourcePath.filename().string() + ": not a kind of file the engine uses (" + extension + ").");
    }
    const std::string place = registry.isFolder(folder) ? registry.diskPath(folder) : std::string();
    if (place.empty()) {
        return failed(error, "There is no folder " + folder + ".");
    }
    if (registry.isReadOnly(folder)) {
        return failed(error,
                      folder + " belongs to the engine or to a built-in plugin: nothing can be imported into it.");
    }
    const fs::path home(place);
    std::string stem = sourcePath.stem().string();
    fs::path destination = home;
    fs::path target = home / (stem + extension);
    if (sameFile(sourcePath, target)) {
        return registry.ownerRelativePathIn(folder, stem + extension);
    }
    const bool gltf = isGltfPath(source);
    const std::vector<std::string> companions = gltf ? Content::dependenciesOf(source) : std::vector<std::string>();
    const std::string holder = fs::absolute(sourcePath, code).parent_path().filename().string();
    if (!replace) {
        const bool clash = gltf && companionsClash(companions, home);
        if (gltf && (clash || pathExists(target)) && !companions.empty()) {
            const std::string sub =
                registry.uniqueName(folder, (holder.empty() ? stem : holder) + "_" + stem, std::string());
            destination = home / sub;
            target = destination / (stem + extension);
        } else if (pathExists(target)) {
            stem = registry.uniqueName(folder, holder.empty() ? stem : holder + "_" + stem, extension);
            target = home / (stem + extension);
        }
    }
    fs::create_directories(destination, code);
    std::error_code copyCode;
    if (!Files::copyFile(sourcePath, target, copyCode)) {
        return failed(error, "Cannot copy " + sourcePath.filename().string() + ": " + copyCode.message());
    }
    const int copied = gltf ? copyCompanions(companions, fs::absolute(sourcePath, code).parent_path(), destination) : 0;
    const std::string result =
        destination != home
            ? registry.ownerRelativePathIn(folder, genericText(target.lexically_relative(home).string()))
            : registry.ownerRelativePathIn(folder, stem + extension);
    const std::string extra = copied > 0 ? " (+" + std::to_string(copied) + " of its files)" : std::string();
    Log::print(0, "LogAsset", "Imported %s as %s%s", source.c_str(), result.c_str(), extra.c_str());
    afterChange(registry);
    return result;
}

} // namespace AssetRegistry
