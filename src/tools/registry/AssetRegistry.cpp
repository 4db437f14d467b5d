// The asset registry.
//
// The registry is a catalogue, not a cache of file contents: one `Asset` record per file of a known kind under the
// content roots, kept in one vector sorted by owner path, with indexes beside it (path to position, lower-cased name
// to path, who-uses-whom, the sorted folder tree). Every scan builds the records anew and replaces the vector whole,
// so a record pointer lives until the next scan; callers look records up again by path after anything that may scan.
//
// Three path forms meet here. The registry path names a place in the registry's own tree and begins with a root's
// prefix ("Content", "Engine", "Plugins/<Name>"); the owner path is what the owner's files write and is the record's
// key; the disk path is the absolute file. A root lines the three up: prefix + rest, ownerFolder + rest and
// folder + rest name the same piece of content. Turning outside text into a disk path always goes through a root and
// refuses ".." steps and anything that would leave the root's folder, because the asset operations delete, move and
// write the files these functions name.
//
// Order of work, all on the main thread: configure (ContentRoots.cpp) installs the roots; rescan (Scan.cpp) walks
// them, reuses the scan cache (ScanCache.cpp) for unchanged files and computes details (AssetDetails.cpp) for the
// rest, at once or on the one background job; the links pass (References.cpp) then resolves the reference texts of
// every record into uses, missing and usedBy. The registry never scans or saves by itself.

#include "tools/registry/AssetRegistry.h"
#include "core/AsciiText.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>

namespace AssetRegistry {

namespace {

// Seconds between 1970-01-01 and the registry clock's zero, 2174-01-01 (both UTC).
constexpr int64_t kClockOffsetSeconds = 6437664000LL;

// The candidate rule shared by rootOf and rootOfOwnerPath: the longest holding text wins, the earliest among equals,
// an empty text holds every path but loses to any other.
template <class TextOf> const Root* bestRoot(const std::vector<Root>& roots, const std::string& path, TextOf textOf) {
    const Root* best = nullptr;
    size_t bestLength = 0;
    for (const Root& root : roots) {
        const std::string& text = textOf(root);
        if (!isUnder(path, text))
            continue;
        if (!best || text.size() > bestLength) {
            best = &root;
            bestLength = text.size();
        }
    }
    return best;
}

std::string fixed(double value, int precision, const char* unit) {
    char buffer[48];
    auto result = std::to_chars(buffer, buffer + sizeof buffer - 8, value, std::chars_format::fixed, precision);
    std::string text(buffer, result.ptr);
    return text + unit;
}

} // namespace

// ---- Free functions --------------------------------------------------------------------------------------------

std::string genericText(const std::string& path) {
    // std::filesystem on this platform works on bytes: no conversion can fail.
    return std::filesystem::path(path).lexically_normal().generic_string();
}

std::string absoluteText(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        return genericText(path);
    return genericText(absolute.string());
}

bool isUnder(const std::string& path, const std::string& prefix) {
    if (prefix.empty())
        return true;
    if (path.size() < prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
        return false;
    return path.size() == prefix.size() || path[prefix.size()] == '/';
}

std::string parentFolder(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string joinPath(const std::string& a, const std::string& b) {
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return a + "/" + b;
}

const char* rootName(int32_t rootKind) {
    if (rootKind == 0)
        return "Content";
    if (rootKind == 1)
        return "Engine";
    return "Plugins";
}

std::string sizeText(uint64_t bytes) {
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    if (bytes < 1048576)
        return fixed(double(bytes) / 1024.0, 1, " KB");
    if (bytes > 1073741823ULL)
        return fixed(double(bytes) / 1073741824.0, 2, " GB");
    return fixed(double(bytes) / 1048576.0, 1, " MB");
}

std::string dateText(int64_t writeTime) {
    if (writeTime == 0)
        return {};
    time_t moment = time_t(writeTime / 1000 + kClockOffsetSeconds);
    struct tm local {};
    if (!localtime_r(&moment, &local))
        return {};
    char buffer[32];
    size_t length = strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &local);
    return std::string(buffer, length);
}

int64_t writeTimeFromUnix(int64_t unixSeconds) {
    int64_t seconds = 0;
    int64_t milliseconds = 0;
    if (__builtin_sub_overflow(unixSeconds, kClockOffsetSeconds, &seconds) ||
        __builtin_mul_overflow(seconds, int64_t(1000), &milliseconds))
        return 0;
    return milliseconds;
}

Registry& instance() {
    static Registry registry;
    return registry;
}

// ---- Records -------------------------------------------------------------------------------------------------------

std::string Asset::detail(const std::string& key) const {
    for (const auto& [name, value] : details)
        if (name == key)
            return value;
    return {};
}

// ---- Lookups -------------------------------------------------------------------------------------------------------

const Asset* Registry::find(const std::string& path) const {
    auto found = pathIndex.find(path);
    if (found == pathIndex.end() || found->second >= assets.size())
        return nullptr;
    return &assets[found->second];
}

const Asset* Registry::findByName(const std::string& name, const std::string& typeName) const {
    std::string wanted = AsciiText::lowerCase(name);
    for (const Asset& asset : assets)
        if (AsciiText::lowerCase(asset.fileName) == wanted && (typeName.empty() || asset.typeName == typeName))
            return &asset;
    return nullptr;
}

bool Registry::isFolder(const std::string& folder) const {
    return std::binary_search(folders.begin(), folders.end(), folder);
}

std::vector<std::string> Registry::subfolders(const std::string& folder) const {
    std::vector<std::string> result;
    for (const std::string& candidate : folders) {
        if (candidate.empty())
            continue;
        if (folder.empty() ? candidate.find('/') == std::string::npos : parentFolder(candidate) == folder)
            result.push_back(candidate);
    }
    return result;
}

const Root* Registry::rootOf(const std::string& registryPath) const {
    return bestRoot(roots, registryPath, [](const Root& root) -> const std::string& { return root.prefix; });
}

const Root* Registry::rootOfOwnerPath(const std::string& path) const {
    return bestRoot(roots, path, [](const Root& root) -> const std::string& { return root.ownerFolder; });
}

bool Registry::isReadOnly(const std::string& registryPath) const {
    const Root* root = rootOf(registryPath);
    return !root || root->readOnly;
}

std::vector<const Asset*> Registry::assetsInFolder(const std::string& folder, bool recursive) const {
    std::vector<const Asset*> result;
    for (const Asset& asset : assets)
        if (recursive ? isUnder(asset.folder, folder) : asset.folder == folder)
            result.push_back(&asset);
    return result;
}

std::string Registry::ownerRelativePath(const std::string& registryPath) const {
    const Root* root = rootOf(registryPath);
    if (!root)
        return {};
    size_t start = root->prefix.size() + 1;
    std::string rest = registryPath.size() > start ? registryPath.substr(start) : std::string();
    if (root->prefix.empty())
        rest = registryPath;
    return joinPath(root->ownerFolder, rest);
}

std::string Registry::ownerRelativePathIn(const std::string& folder, const std::string& name) const {
    if (!rootOf(folder))
        return {};
    return joinPath(ownerRelativePath(folder), name);
}

std::string Registry::folderOfPath(const std::string& path) const {
    if (const Asset* asset = find(path))
        return asset->folder;
    const Root* root = rootOfOwnerPath(path);
    if (!root)
        return {};
    std::string rest = path;
    if (!root->ownerFolder.empty())
        rest = path.size() > root->ownerFolder.size() ? path.substr(root->ownerFolder.size() + 1) : std::string();
    return joinPath(root->prefix, parentFolder(rest));
}

int64_t Registry::fileWriteTime(const std::string& diskPath) {
    struct stat status;
    if (::stat(diskPath.c_str(), &status) != 0)
        return 0;
    return writeTimeFromUnix(int64_t(status.st_mtim.tv_sec));
}

} // namespace AssetRegistry
