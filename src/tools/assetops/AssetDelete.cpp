// Deleting assets and folders. Nothing is destroyed: an item goes to the registry's trash folder or the folder
// KELMOR_TRASH_DIR names when one is set, else to the desktop's trash (the freedesktop.org trash: the user's own
// when the item lies on the same file system, else the file system's ".Trash-<uid>"), from where the desktop's
// tools list and restore it; when that cannot take it, to a fallback trash folder of the project (or of the user's
// own temporary folder), one sub-folder per second. Before anything moves, the items must belong to the project
// and nothing outside the deleted set may still use them, unless forced.

#include "tools/assetops/AssetOperations.h"

#include "core/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace fs = std::filesystem;

namespace AssetRegistry {

namespace {

std::string localTime(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[64];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

bool setError(std::string* error, const std::string& message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

// ---- The desktop's trash ----------------------------------------------------------------------------------------

std::string percentEncoded(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string result;
    for (const unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            result += char(c);
        } else {
            result += '%';
            result += hex[c >> 4];
            result += hex[c & 15];
        }
    }
    return result;
}

/// The device of the path, or of the nearest folder above it that exists.
bool deviceOf(fs::path path, dev_t& device) {
    struct stat status {};
    while (!path.empty()) {
        if (::stat(path.c_str(), &status) == 0) {
            device = status.st_dev;
            return true;
        }
        if (path == path.parent_path()) {
            break;
        }
        path = path.parent_path();
    }
    return false;
}

/// A folder made 0700 when missing; false unless it is then a plain folder of the user's own.
bool ownFolder(const fs::path& folder) {
    ::mkdir(folder.c_str(), 0700);
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid();
}

/// The trash folder for an item: the user's own on the same file system, else the file system's top one.
fs::path trashFor(const fs::path& item) {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    fs::path homeTrash;
    if (data != nullptr && data[0] == '/') {
        homeTrash = fs::path(data) / "Trash";
    } else if (home != nullptr && home[0] == '/') {
        homeTrash = fs::path(home) / ".local/share/Trash";
    }
    dev_t itemDevice = 0;
    dev_t trashDevice = 0;
    if (!deviceOf(item.parent_path(), itemDevice)) {
        return {};
    }
    if (!homeTrash.empty() && deviceOf(homeTrash, trashDevice) && trashDevice == itemDevice) {
        std::error_code code;
        fs::create_directories(homeTrash, code);
        return ownFolder(homeTrash) ? homeTrash : fs::path();
    }
    fs::path top = item.parent_path();
    dev_t device = 0;
    while (top.has_parent_path() && top != top.parent_path() && deviceOf(top.parent_path(), device) &&
           device == itemDevice) {
        top = top.parent_path();
    }
    const fs::path topTrash = top / (".Trash-" + std::to_string(::getuid()));
    return ownFolder(topTrash) ? topTrash : fs::path();
}

/// Moves the item into the desktop's trash with its ".trashinfo" record; false leaves it where it was.
bool moveToDesktopTrash(const fs::path& item) {
    const fs::path trash = trashFor(item);
    if (trash.empty() || !ownFolder(trash / "files") || !ownFolder(trash / "info")) {
        return false;
    }
    const std::string name = item.filename().string();
    const std::string stem = item.stem().string();
    const std::string extension = item.extension().string();
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate = n == 1 ? name : stem + " (" + std::to_string(n) + ")" + extension;
        const fs::path info = trash / "info" / (candidate + ".trashinfo");
        const int file = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (file < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        const std::string record = "[Trash Info]\nPath=" + percentEncoded(item.string()) +
                                   "\nDeletionDate=" + localTime("%Y-%m-%dT%H:%M:%S") + "\n";
        const bool written = ::write(file, record.data(), record.size()) == ssize_t(record.size());
        ::close(file);
        const fs::path target = trash / "files" / candidate;
        std::error_code code;
        if (written && !fs::exists(fs::symlink_status(target, code)) && ::rename(item.c_str(), target.c_str()) == 0) {
            return true;
        }
        fs::remove(info, code);
        return false;
    }
    return false;
}

} // namespace

bool moveIntoFolder(const std::string& item, const std::string& folder, std::string* error) {
    std::error_code code;
    fs::create_directories(folder, code);
    const fs::path source(item);
    fs::path destination = fs::path(folder) / source.filename();
    for (int n = 2;; ++n) {
        std::error_code statusCode;
        const fs::file_status status = fs::symlink_status(destination, statusCode);
        if (statusCode || !fs::exists(status)) {
            break;
        }
        destination =
            fs::path(folder) / (source.stem().string() + " (" + std::to_string(n) + ")" + source.extension().string());
    }
    return moveFile(source, destination, error);
}

bool moveToTrash(const Registry& registry, const std::string& diskPath, std::string* error) {
    std::error_code code;
    const fs::file_status status = fs::symlink_status(diskPath, code);
    if (code || !fs::exists(status)) {
        return true;
    }
    if (!registry.trashFolder.empty()) {
        return moveIntoFolder(diskPath, registry.trashFolder, error);
    }
    const char* trashDir = std::getenv("KELMOR_TRASH_DIR");
    if (trashDir != nullptr && trashDir[0] != '\0') {
        return moveIntoFolder(diskPath, trashDir, error);
    }
    const fs::path item = fs::absolute(diskPath, code);
    if (!code && moveToDesktopTrash(item)) {
        return true;
    }
    std::string fallback;
    if (!registry.backupFolder.empty()) {
        fallback = genericText(fs::path(registry.backupFolder).parent_path().string() + "/Trash");
    } else {
        fallback = privateTempFolder("KelmorTrash");
        if (fallback.empty()) {
            return setError(error, "There is no trash folder of your own to move " + diskPath + " into.");
        }
    }
    return moveIntoFolder(diskPath, fallback + "/" + localTime("%Y%m%d-%H%M%S"), error);
}

std::vector<std::string> usersOutside(Registry& registry, const std::vector<std::string>& paths) {
    registry.pumpDetails(0.0);
    std::vector<std::string> users;
    for (const std::string& path : paths) {
        const auto found = registry.usedBy.find(path);
        if (found == registry.usedBy.end()) {
            continue;
        }
        for (const std::string& user : found->second) {
            if (std::find(paths.begin(), paths.end(), user) == paths.end()) {
                users.push_back(user);
            }
        }
    }
    std::sort(users.begin(), users.end());
    users.erase(std::unique(users.begin(), users.end()), users.end());
    return users;
}

namespace {

std::string stillUsedText(const std::vector<std::string>& users) {
    return " still used by " + std::to_string(users.size()) + " asset(s): " + users.front() +
           (users.size() > 1 ? ", ..." : "") + ".";
}

} // namespace

int32_t deleteAssets(Registry& registry, const std::vector<std::string>& paths, bool force,
                     std::vector<std::string>* usersOut, std::string* error) {
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        const Asset* asset = registry.find(path);
        if (asset == nullptr) {
            setError(error, "There is no asset " + path + ".");
            return 0;
        }
        if (asset->builtIn || asset->readOnly) {
            setError(error, assetStem(*asset) +
                                " belongs to the engine or to a built-in plugin: it cannot be deleted from a project.");
            return 0;
        }
        files.push_back(asset->diskPath);
    }
    const std::vector<std::string> users = usersOutside(registry, paths);
    if (usersOut != nullptr) {
        *usersOut = users;
    }
    if (!users.empty() && !force) {
        setError(error, (paths.size() == 1 ? baseName(paths[0]) + " is" : std::string("Some of them are")) +
                            stillUsedText(users));
        return 0;
    }
    std::vector<std::string> deleted;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!moveToTrash(registry, files[i], error)) {
            break;
        }
        deleted.push_back(paths[i]);
    }
    if (!deleted.empty()) {
        Log::print(0, "LogAsset", "Deleted %d asset(s) (to the Recycle Bin)%s", int(deleted.size()),
                   users.empty() ? "" : ", still used by others");
    }
    registry.rescan(false);
    if (registry.renameHook) {
        for (const std::string& path : deleted) {
            registry.renameHook(path, std::string(), false);
        }
    }
    registry.saveIndex();
    return int32_t(deleted.size());
}

bool deleteFolder(Registry& registry, const std::string& folder, bool force, std::vector<std::string>* usersOut,
                  std::string* error) {
    const Root* root = registry.rootOf(folder);
    if (root == nullptr || !registry.isFolder(folder)) {
        return setError(error, "There is no folder " + folder + ".");
    }
    if (folder == root->prefix || folder == "Plugins") {
        return setError(error, folder + " is where content starts: it cannot be deleted.");
    }
    if (root->readOnly) {
        return setError(error, folder + " belongs to the engine or to a built-in plugin: it cannot be deleted.");
    }
    std::vector<std::string> paths;
    for (const Asset* asset : registry.assetsInFolder(folder, true)) {
        if (!asset->builtIn) {
            paths.push_back(asset->path);
        }
    }
    const std::vector<std::string> users = usersOutside(registry, paths);
    if (usersOut != nullptr) {
        *usersOut = users;
    }
    if (!users.empty() && !force) {
        return setError(error, "Assets in " + folder + " are" + stillUsedText(users));
    }
    if (!moveToTrash(registry, registry.diskPath(folder), error)) {
        return false;
    }
    Log::print(0, "LogAsset", "Deleted the folder %s with %zu asset(s) (to the Recycle Bin)", folder.c_str(),
               paths.size());
    registry.rescan(false);
    if (registry.renameHook) {
        for (const std::string& path : paths) {
            registry.renameHook(path, std::string(), false);
        }
        registry.renameHook(folder, std::string(), true);
    }
    registry.saveIndex();
    return true;
}

std::string deleteCommand(Registry& registry, const std::vector<std::string>& words) {
    if (words.empty()) {
        return "Usage: assets.delete <path> [force]";
    }
    std::string error;
    const Asset* asset = findForUser(registry, words[0], &error);
    if (asset == nullptr) {
        return error;
    }
    const std::string path = asset->path;
    const bool force = words.size() > 1 && words[1] == "force";
    std::vector<std::string> users;
    if (deleteAssets(registry, {path}, force, &users, &error) > 0) {
        return path + " is in the Recycle Bin.";
    }
    if (!users.empty()) {
        error += "\n" + joinLines(users, {}) + "\n(assets.delete " + path + " force deletes it all the same)";
    }
    return error;
}

} // namespace AssetRegistry
