// The pak file layer: the registry of mounted paks and every read through it.
//
// The registry is one process-wide record, built on first use (so a read from
// another module's static initialiser still finds it), guarded by one
// reader-writer lock. Mounting opens the pak before it takes the lock, then,
// under the exclusive lock, drops every earlier instance of the same file,
// appends the new one with the next sequence number and rebuilds the index.
// The index holds, for every key of every mounted pak, the entry of the last
// pak in override order (by `order`, then by sequence) and within that pak its
// last record of the key, so a lookup is one key derivation and one probe,
// whatever the number of paks. A deletion record wins like any other and then
// hides both the lower paks and the loose file.
//
// A pak read runs wholly under the shared lock, so an unmount waits for the
// reads in flight before it destroys a pak. Lock order: registry lock, then a
// pak's read mutex (inside Archive::readEntry), then the statistics mutex.
// Loose reads and disk queries hold no lock but the folder-name cache's own,
// taken only when an exact path is missing and released before any read.

#include "files/pak/Pak.h"

#include "core/Files.h"
#include "files/pak/PakArchive.h"
#include "files/pak/PakPath.h"
#include "platform/ReadWriteLock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pak {
namespace {

struct Registry {
    Platform::ReadWriteLock lock; // writers waiting hold back new readers
    std::string root;
    std::string rootKey;
    std::vector<MountedPak> mounted;
    std::unordered_map<std::string, MountedFile> index;
    uint64_t sequence = 0;

    std::mutex statsMutex;
    ReadStats stats;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// Two paths name the same pak when they lead to the same file: the real path
// as the file system has it (links followed, letter case kept: Data.kpak and
// data.kpak are two files on Linux).
std::string identityKey(const std::string& path) {
    std::error_code ec;
    std::filesystem::path real = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
    if (ec)
        real = std::filesystem::absolute(std::filesystem::path(path), ec).lexically_normal();
    return normalizePath(ec ? path : real.generic_string());
}

// Loose content takes case-insensitive keys as packaged content does: when
// the exact path is missing below the content root, each element is matched
// without regard to A-Z case against its folder's names. A folder's names
// are listed once and kept (listed again when a name is not found, so new
// files are seen); the walk starts at the root and never leaves it.
struct FolderNames {
    std::mutex mutex;
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> folders; // folder -> key -> name
};

FolderNames& folderNames() {
    static FolderNames names;
    return names;
}

std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

void listNames(const std::string& folder, std::unordered_map<std::string, std::string>& names) {
    names.clear();
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::path(folder), ec);
    std::vector<std::string> found;
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        found.push_back(it->path().filename().string());
    std::sort(found.begin(), found.end()); // among case twins, the first in byte order
    for (const std::string& name : found)
        names.emplace(lowered(name), name);
}

// The path on disk whose elements below the root match `path`'s without
// regard to case; empty when there is none or the path is not below the root.
std::string matchLooseCase(const std::string& path) {
    const std::string& root = registry().root;
    if (root.empty() || path.empty())
        return {};
    std::error_code ec;
    const std::string full =
        std::filesystem::absolute(std::filesystem::path(path), ec).lexically_normal().generic_string();
    if (ec || full.size() <= root.size() + 1 || full.compare(0, root.size(), root) != 0 || full[root.size()] != '/')
        return {};
    std::string resolved = root;
    FolderNames& cache = folderNames();
    std::lock_guard lock(cache.mutex);
    size_t begin = root.size() + 1;
    while (begin < full.size()) {
        size_t end = full.find('/', begin);
        if (end == std::string::npos)
            end = full.size();
        const std::string element = full.substr(begin, end - begin);
        auto& names = cache.folders[resolved];
        auto found = names.find(lowered(element));
        if (found == names.end()) {
            listNames(resolved, names);
            found = names.find(lowered(element));
            if (found == names.end())
                return {};
        }
        resolved += '/';
        resolved += found->second;
        begin = end + 1;
    }
    return resolved;
}

bool looseExists(const std::string& path) {
    std::error_code ec;
    std::filesystem::file_status status = std::filesystem::status(std::filesystem::path(path), ec);
    return !ec && std::filesystem::exists(status);
}

} // namespace

void setContentRoot(const std::string& root) {
    std::string result;
    if (!root.empty()) {
        std::error_code ec;
        std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(root), ec);
        if (!ec)
            result = absolute.lexically_normal().generic_string();
        while (result.size() > 1 && result.back() == '/')
            result.pop_back();
    }
    Registry& r = registry();
    std::unique_lock lock(r.lock);
    r.root = result;
    r.rootKey = result.empty() ? std::string() : normalizeKey(result);
}

const std::string& contentRoot() {
    return registry().root;
}

std::string contentKey(const std::string& path) {
    if (path.empty())
        return {};
    const bool absolute = path[0] == '/' || path[0] == '\\' || (path.size() >= 2 && path[1] == ':');
    std::string key = normalizeKey(path);
    if (absolute) {
        const std::string& rootKey = registry().rootKey;
        if (rootKey.empty() || key.size() <= rootKey.size() + 1 || key.compare(0, rootKey.size(), rootKey) != 0 ||
            key[rootKey.size()] != '/')
            return {};
        return key.substr(rootKey.size() + 1);
    }
    if (key.size() >= 2 && key[0] == '.' && key[1] == '.')
        return {};
    return key;
}

std::string contentKeyLocked(const std::string& path) {
    std::shared_lock lock(registry().lock);
    return contentKey(path);
}

const MountedFile* findMounted(const std::string& path) {
    Registry& r = registry();
    if (r.index.empty())
        return nullptr;
    std::string key = contentKey(path);
    if (key.empty())
        return nullptr;
    auto it = r.index.find(key);
    return it == r.index.end() ? nullptr : &it->second;
}

bool isPacked(const std::string& path) {
    std::shared_lock lock(registry().lock);
    const MountedFile* file = findMounted(path);
    return file && file->entry->kind != EntryKind::Deleted;
}

std::string archiveOf(const std::string& path) {
    std::shared_lock lock(registry().lock);
    const MountedFile* file = findMounted(path);
    if (!file || file->entry->kind == EntryKind::Deleted)
        return {};
    return file->pak->path;
}

bool exists(const std::string& path) {
    {
        std::shared_lock lock(registry().lock);
        if (const MountedFile* file = findMounted(path))
            return file->entry->kind != EntryKind::Deleted;
    }
    if (path.empty())
        return false;
    if (looseExists(path))
        return true;
    const std::string matched = matchLooseCase(path);
    return !matched.empty() && looseExists(matched);
}

bool anyMounted() {
    std::shared_lock lock(registry().lock);
    return !registry().mounted.empty();
}

bool readFile(const std::string& path, std::string& out) {
    Registry& r = registry();
    {
        std::shared_lock lock(r.lock);
        if (const MountedFile* file = findMounted(path)) {
            if (file->entry->kind == EntryKind::Deleted) {
                out.clear();
                return false;
            }
            auto start = std::chrono::steady_clock::now();
            bool ok = file->pak->readEntry(*file->entry, out, nullptr);
            auto end = std::chrono::steady_clock::now();
            std::lock_guard statsLock(r.statsMutex);
            r.stats.pakMilliseconds +=
                double(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()) / 1000000.0;
            r.stats.pakReads += 1;
            r.stats.pakBytes += out.size();
            return ok;
        }
    }
    bool ok = readLooseFile(path, out);
    if (!ok && !looseExists(path)) {
        const std::string matched = matchLooseCase(path);
        ok = !matched.empty() && readLooseFile(matched, out);
    }
    if (ok) {
        std::lock_guard statsLock(r.statsMutex);
        r.stats.looseReads += 1;
    }
    return ok;
}

bool readLooseFile(const std::string& path, std::string& out) {
    std::string bytes;
    if (!Files::readRegularFile(path, bytes))
        return false;
    out = std::move(bytes);
    return true;
}

ReadStats readStats() {
    Registry& r = registry();
    std::lock_guard lock(r.statsMutex);
    return r.stats;
}

void resetStats() {
    Registry& r = registry();
    std::lock_guard lock(r.statsMutex);
    r.stats = ReadStats();
}

bool mount(const std::string& path, std::string* error) {
    auto pak = std::make_unique<Archive>();
    if (!pak->open(path, error))
        return false;
    Registry& r = registry();
    std::unique_lock lock(r.lock);
    const std::string key = identityKey(path);
    std::erase_if(r.mounted, [&](const MountedPak& m) { return identityKey(m.pak->path) == key; });
    r.mounted.push_back(MountedPak{std::move(pak), ++r.sequence});
    rebuildIndex();
    return true;
}

bool unmount(const std::string& path) {
    Registry& r = registry();
    std::unique_lock lock(r.lock);
    const std::string key = identityKey(path);
    size_t removed = std::erase_if(r.mounted, [&](const MountedPak& m) { return identityKey(m.pak->path) == key; });
    rebuildIndex();
    return removed > 0;
}

void unmountAll() {
    Registry& r = registry();
    std::unique_lock lock(r.lock);
    r.index.clear();
    r.mounted.clear();
}

void rebuildIndex() {
    Registry& r = registry();
    std::vector<const MountedPak*> overrideOrder;
    overrideOrder.reserve(r.mounted.size());
    for (const MountedPak& m : r.mounted)
        overrideOrder.push_back(&m);
    std::stable_sort(overrideOrder.begin(), overrideOrder.end(), [](const MountedPak* a, const MountedPak* b) {
        if (a->pak->order != b->pak->order)
            return a->pak->order < b->pak->order;
        return a->sequence < b->sequence;
    });
    r.index.clear();
    for (const MountedPak* m : overrideOrder) {
        // The pak's own index already holds each key's last record.
        Archive* pak = m->pak.get();
        for (const auto& [key, position] : pak->index)
            r.index[key] = MountedFile{pak, &pak->entries[position]};
    }
}

int mountFolder(const std::string& folder, std::vector<std::string>* errors) {
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::path(folder), ec);
    if (ec)
        return 0;
    std::vector<std::pair<int32_t, std::string>> found;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::error_code fileError;
        if (!it->is_regular_file(fileError) || it->path().extension() != ".kpak")
            continue;
        std::string pakPath = it->path().string();
        Archive probe;
        std::string error;
        if (probe.open(pakPath, &error))
            found.emplace_back(probe.order, pakPath);
        else if (errors)
            errors->push_back(error);
    }
    std::sort(found.begin(), found.end());
    int mounted = 0;
    for (const auto& [order, pakPath] : found) {
        std::string error;
        if (mount(pakPath, &error))
            ++mounted;
        else if (errors)
            errors->push_back(error);
    }
    return mounted;
}

std::vector<PakInfo> mountedPaks() {
    Registry& r = registry();
    std::shared_lock lock(r.lock);
    std::vector<PakInfo> result;
    result.reserve(r.mounted.size());
    for (const MountedPak& m : r.mounted)
        result.push_back(PakInfo{m.pak->path, m.pak->label, m.pak->order, m.pak->chunk, m.pak->entries.size()});
    std::stable_sort(result.begin(), result.end(),
                     [](const PakInfo& a, const PakInfo& b) { return a.order < b.order; });
    return result;
}

std::vector<std::string> listFolder(const std::string& folder, const std::string& suffix) {
    Registry& r = registry();
    std::shared_lock lock(r.lock);
    std::string prefix = contentKey(folder);
    if (!prefix.empty())
        prefix += '/';
    else if (!(folder.empty() || folder == "." || folder == "./"))
        return {};
    const std::string suffixKey = normalizeKey(suffix);
    std::vector<std::string> result;
    for (const auto& [key, file] : r.index) {
        if (file.entry->kind == EntryKind::Deleted)
            continue;
        if (key.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (!suffixKey.empty() && (key.size() < suffixKey.size() ||
                                   key.compare(key.size() - suffixKey.size(), suffixKey.size(), suffixKey) != 0))
            continue;
        result.push_back(file.entry->path);
    }
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace Pak
