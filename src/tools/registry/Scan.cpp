// The project scan.
//
// One walk serves both the scan and the content fingerprint, so the two can never disagree about which entries
// count. The walk reads each folder with readdir and asks the file system for one status per entry at most: folders
// are known from the directory entry itself, regular files need their size and write time anyway, and only links
// and entries of unknown type are resolved. Linked folders count as folders but are not entered. Skipped folders
// (dot folders, the root's skip list, and in a project used as its own root any folder holding "CMakeCache.txt" or
// ".git") are passed over with everything below them.
//
// A file whose size and write time match its scan-cache entry is never opened. Large levels, prefabs, JSON files
// and text glTF files can be left to the background details job; everything else is read at once on this thread.

#include "tools/registry/AssetRegistry.h"

#include "core/AsciiText.h"
#include "tools/registry/AssetTypes.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace AssetRegistry {

namespace {

constexpr uint64_t kBackgroundThreshold = 2097152; // 2 MiB; larger files may wait for the background job

// One file that counts, as the walk found it.
struct WalkedFile {
    const Root* root = nullptr;
    std::string relative; ///< below the root folder, "/" separated
    std::string name;
    std::string extension; ///< lower-cased, with its "."
    uint64_t size = 0;
    int64_t writeTime = 0;
};

uint64_t textHash(std::string_view text) {
    uint64_t hash = 0x14650FB0739D0383ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001B3ULL;
    }
    return hash;
}

uint64_t mix(uint64_t seed, uint64_t value) {
    return seed ^ (value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2));
}

uint64_t fileTerm(const std::string& path, uint64_t size, int64_t writeTime) {
    return mix(0x51ED, mix(textHash(path), mix(size, uint64_t(writeTime))));
}

uint64_t folderTerm(const std::string& folder) {
    return mix(0x51ED, textHash(folder));
}

std::string extensionOf(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return AsciiText::lowerCase(name.substr(dot));
}

bool holdsEntry(int folderFd, const char* name, const char* inner) {
    std::string path = std::string(name) + "/" + inner;
    return faccessat(folderFd, path.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0;
}

// Walks one root: every counted folder goes to `onFolder` as a registry path, every counted file to `onFile`.
template <class OnFolder, class OnFile> void walkRoot(const Root& root, OnFolder&& onFolder, OnFile&& onFile) {
    bool ownRoot = root.ownerFolder.empty();
    std::vector<std::string> pending{std::string()}; // relative folders still to read
    std::string base = root.folder;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    while (!pending.empty()) {
        std::string relative = std::move(pending.back());
        pending.pop_back();
        std::string full = relative.empty() ? base : base + "/" + relative;
        DIR* folder = opendir(full.c_str());
        if (!folder) {
            if (errno == EACCES || errno == EPERM)
                continue; // folders that may not be read are passed over
            return;
        }
        int fd = dirfd(folder);
        std::vector<std::string> children;
        for (;;) {
            errno = 0;
            dirent* entry = readdir(folder);
            if (!entry) {
                if (errno != 0) {
                    closedir(folder);
                    return;
                }
                break;
            }
            const char* name = entry->d_name;
            if (name[0] == '\0' || name[0] == '.')
                continue; // ".", "..", and hidden entries: no folder and no file of those counts
            bool isFolder = false;
            bool isFile = false;
            bool linked = false;
            bool statusKnown = false;
            struct stat status {};
            unsigned char type = entry->d_type;
            if (type == DT_DIR) {
                isFolder = true;
            } else if (type == DT_REG) {
                isFile = true;
                statusKnown = fstatat(fd, name, &status, 0) == 0;
            } else if (type == DT_LNK || type == DT_UNKNOWN) {
                if (fstatat(fd, name, &status, 0) != 0)
                    continue;
                statusKnown = true;
                linked = type == DT_LNK;
                if (type == DT_UNKNOWN) {
                    struct stat own {};
                    linked = fstatat(fd, name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
                }
                isFolder = S_ISDIR(status.st_mode);
                isFile = S_ISREG(status.st_mode);
            }
            std::string childRelative = relative.empty() ? std::string(name) : relative + "/" + name;
            if (isFolder) {
                if (relative.empty() && std::find(root.skip.begin(), root.skip.end(), name) != root.skip.end())
                    continue;
                if (ownRoot && (holdsEntry(fd, name, "CMakeCache.txt") || holdsEntry(fd, name, ".git")))
                    continue;
                onFolder(joinPath(root.prefix, childRelative));
                if (!linked)
                    children.push_back(std::move(childRelative));
                continue;
            }
            if (!isFile)
                continue;
            std::string_view nameView(name);
            if (nameView.find("-backup-") != std::string_view::npos)
                continue;
            std::string extension = extensionOf(std::string(nameView));
            if (extension == ".saving" || !typeForExtension(extension))
                continue;
            if (ownRoot && relative.empty())
                continue;
            WalkedFile file;
            file.root = &root;
            file.relative = std::move(childRelative);
            file.name = name;
            file.extension = std::move(extension);
            if (statusKnown) {
                file.size = uint64_t(status.st_size);
                file.writeTime = writeTimeFromUnix(int64_t(status.st_mtim.tv_sec));
            } else {
                file.size = std::numeric_limits<uint64_t>::max();
                file.writeTime = 0;
            }
            onFile(file);
        }
        closedir(folder);
        // Read the children in the order the folder listed them.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back(std::move(*child));
    }
}

// Walks every root in order: prefix folders, counted folders, and the counted files whose owner path no earlier
// root produced.
template <class OnFolder, class OnFile>
void walkRoots(const std::vector<Root>& roots, OnFolder&& onFolder, OnFile&& onFile) {
    std::unordered_set<std::string> produced;
    for (const Root& root : roots) {
        for (std::string prefix = root.prefix; !prefix.empty(); prefix = parentFolder(prefix))
            onFolder(prefix);
        walkRoot(root, onFolder, [&](const WalkedFile& file) {
            std::string path = joinPath(root.ownerFolder, file.relative);
            if (!produced.insert(path).second)
                return;
            onFile(file, path);
        });
    }
}

std::string diskPathOf(const WalkedFile& file) {
    std::string base = file.root->folder;
    if (base.empty() || base.back() != '/')
        base += '/';
    return genericText(base + file.relative);
}

// Takes details and references from a cache entry; a malformed element ends the reading of what follows.
void takeCachedDetails(const CacheEntry& entry, Asset& record) {
    if (!entry.details.is_array())
        return;
    for (const nlohmann::json& pair : entry.details) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
            return;
        record.details.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
    if (!entry.references.is_array())
        return;
    for (const nlohmann::json& reference : entry.references) {
        if (!reference.is_string())
            return;
        record.references.push_back(reference.get<std::string>());
    }
}

bool mayWait(const std::string& extension) {
    return extension == ".klevel" || extension == ".gltf" || extension == ".json" || extension == ".kprefab";
}

} // namespace

int32_t Registry::rescan(bool readAll) {
    if (!cacheLoaded)
        loadIndex();

    struct Seen {
        uint64_t size;
        int64_t writeTime;
    };
    std::map<std::string, Seen> old;
    for (const Asset& asset : assets)
        if (!asset.builtIn)
            old.emplace(asset.path, Seen{asset.size, asset.writeTime});
    filesRead = 0;

    std::vector<std::string> folderSet;
    std::vector<Asset> records;
    std::unordered_set<std::string> paths;
    uint64_t sum = 0;
    walkRoots(
        roots, [&](const std::string& folder) { folderSet.push_back(folder); },
        [&](const WalkedFile& file, const std::string& path) {
            Asset record;
            record.path = path;
            record.diskPath = diskPathOf(file);
            record.fileName = file.name;
            record.extension = file.extension;
            if (const AssetType* kind = typeForExtension(file.extension))
                record.typeName = kind->name;
            record.folder = joinPath(file.root->prefix, parentFolder(file.relative));
            record.rootKind = file.root->kind;
            record.pluginName = file.root->plugin;
            record.readOnly = file.root->readOnly;
            record.size = file.size;
            record.writeTime = file.writeTime;
            sum += fileTerm(record.path, record.size, record.writeTime);
            paths.insert(path);

            auto cached = cache.find(record.diskPath);
            if (cached != cache.end() && cached->second.size == record.size &&
                cached->second.writeTime == record.writeTime) {
                const CacheEntry& entry = cached->second;
                if (isGltfExtension(record.extension) && !entry.typeName.empty() && findType(entry.typeName))
                    record.typeName = entry.typeName;
                takeCachedDetails(entry, record);
                record.detailsDone = true;
                record.unreadable = entry.unreadable;
            } else if (!readAll && record.size > kBackgroundThreshold && mayWait(record.extension)) {
                // Left for the background job: detailsDone stays false.
            } else {
                computeDetailsNow(record);
            }
            records.push_back(std::move(record));
        });

    for (const Asset& builtIn : builtIns) {
        if (paths.count(builtIn.path))
            continue;
        records.push_back(builtIn);
        for (std::string folder = builtIn.folder; !folder.empty(); folder = parentFolder(folder))
            folderSet.push_back(folder);
    }

    std::sort(records.begin(), records.end(), [](const Asset& a, const Asset& b) { return a.path < b.path; });
    assets = std::move(records);
    detailQueue.clear();
    for (size_t i = 0; i < assets.size(); ++i)
        if (!assets[i].detailsDone && !assets[i].builtIn)
            detailQueue.push_back(i);

    std::sort(folderSet.begin(), folderSet.end());
    folderSet.erase(std::unique(folderSet.begin(), folderSet.end()), folderSet.end());
    folders = std::move(folderSet);
    for (const std::string& folder : folders)
        sum += folderTerm(folder);
    fingerprint = sum;

    int64_t changes = 0;
    for (const Asset& asset : assets) {
        if (asset.builtIn)
            continue;
        auto found = old.find(asset.path);
        if (found == old.end()) {
            ++changes;
            continue;
        }
        if (found->second.size != asset.size || found->second.writeTime != asset.writeTime)
            ++changes;
        old.erase(found);
    }
    changes += int64_t(old.size());

    rebuildLinks();
    ++generation;
    return int32_t(std::min<int64_t>(changes, std::numeric_limits<int32_t>::max()));
}

uint64_t Registry::contentFingerprint() const {
    std::vector<std::string> folderSet;
    std::unordered_set<std::string> paths;
    uint64_t sum = 0;
    walkRoots(
        roots, [&](const std::string& folder) { folderSet.push_back(folder); },
        [&](const WalkedFile& file, const std::string& path) {
            sum += fileTerm(path, file.size, file.writeTime);
            paths.insert(path);
        });
    for (const Asset& builtIn : builtIns) {
        if (paths.count(builtIn.path))
            continue;
        for (std::string folder = builtIn.folder; !folder.empty(); folder = parentFolder(folder))
            folderSet.push_back(folder);
    }
    std::sort(folderSet.begin(), folderSet.end());
    folderSet.erase(std::unique(folderSet.begin(), folderSet.end()), folderSet.end());
    for (const std::string& folder : folderSet)
        sum += folderTerm(folder);
    return sum;
}

bool Registry::rescanIfChanged() {
    if (contentFingerprint() == fingerprint)
        return false;
    rescan(false);
    return true;
}

void Registry::setName(const std::string& name, const std::string& path) {
    names[AsciiText::lowerCase(name)] = path;
}

} // namespace AssetRegistry
