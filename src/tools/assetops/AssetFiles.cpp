// The small file and text functions every asset operation shares.
//
// Moves: a rename first; across file systems a recursive copy and a removal of the source. POSIX rename silently
// replaces an empty folder, so a folder is renamed with RENAME_NOREPLACE: a folder never replaces anything, while a
// file replaces a file as the operations expect. A failed copy removes only what it made.

#include "tools/assetops/AssetOperations.h"

#include "core/AsciiText.h"
#include "files/pak/PakHash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace AssetRegistry {

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isGltfPath(const std::string& path) {
    std::error_code code;
    const std::string extension = AsciiText::lowerCase(fs::path(path).extension().string());
    return extension == ".glb" || extension == ".gltf";
}

bool sameFile(const fs::path& a, const fs::path& b) {
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) {
        return false;
    }
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool readWholeFile(const fs::path& path, std::string& out) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

std::string joinLines(const std::vector<std::string>& lines, const std::string& whenEmpty) {
    if (lines.empty()) {
        return whenEmpty;
    }
    std::string result;
    for (const std::string& line : lines) {
        if (!result.empty()) {
            result += '\n';
        }
        result += line;
    }
    return result;
}

namespace {

/// rename(2) that never replaces a folder: a folder source uses RENAME_NOREPLACE.
bool renamePath(const fs::path& from, const fs::path& to, std::error_code& code) {
    struct stat status {};
    const bool folder = ::lstat(from.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    const int result = folder ? ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE)
                              : ::rename(from.c_str(), to.c_str());
    if (result == 0) {
        code.clear();
        return true;
    }
    code = std::error_code(errno, std::generic_category());
    return false;
}

} // namespace

bool moveFile(const fs::path& from, const fs::path& to, std::string* error) {
    std::error_code code;
    if (to.has_parent_path()) {
        fs::create_directories(to.parent_path(), code);
    }
    if (renamePath(from, to, code)) {
        // Two names of one file (hard links): rename leaves both, so the old name goes.
        if (fs::exists(from, code) && sameFile(from, to) && from != to) {
            fs::remove(from, code);
        }
        return true;
    }
    std::error_code ignored;
    const bool stoodThere = fs::exists(fs::symlink_status(to, ignored));
    if (!fs::is_directory(from, ignored) && fs::is_directory(to, ignored)) {
        // std::filesystem::copy would put a file into a folder of the target's name: a file never replaces a folder.
        code = std::make_error_code(std::errc::is_a_directory);
    } else {
        fs::copy(from, to, fs::copy_options::recursive, code);
    }
    if (!code) {
        fs::remove_all(from, ignored);
        return true;
    }
    if (error != nullptr) {
        *error = "Cannot move " + from.generic_string() + " to " + to.generic_string() + ": " + code.message();
    }
    if (!stoodThere) {
        fs::remove_all(to, ignored);
    }
    return false;
}

void rollBackMoves(std::vector<std::pair<std::string, std::string>>& movedFiles,
                   const std::vector<std::string>& createdFolders) {
    for (auto it = movedFiles.rbegin(); it != movedFiles.rend(); ++it) {
        moveFile(it->second, it->first, nullptr);
    }
    for (auto it = createdFolders.rbegin(); it != createdFolders.rend(); ++it) {
        std::error_code code;
        if (fs::is_directory(*it, code) && fs::is_empty(*it, code)) {
            fs::remove(*it, code);
        }
    }
    movedFiles.clear();
}

bool pathExists(const fs::path& path) {
    std::error_code code;
    return fs::exists(fs::symlink_status(path, code));
}

std::string assetStem(const Asset& asset) {
    return fs::path(asset.fileName).stem().string();
}

std::string writtenHash(const std::string& bytes) {
    return std::to_string(Pak::hash64(bytes.data(), bytes.size()));
}

std::string privateTempFolder(const std::string& name) {
    std::error_code code;
    fs::path base = fs::temp_directory_path(code);
    if (code) {
        base = "/tmp";
    }
    const fs::path folder = base / (name + "-" + std::to_string(::getuid()));
    ::mkdir(folder.c_str(), 0700);
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid() ||
        (status.st_mode & 077) != 0) {
        return {};
    }
    return genericText(folder.string());
}

} // namespace AssetRegistry
