// The material asset cache.
//
// Every graph, instance and collection asked for by path is parsed once and
// kept, and a path that failed is remembered so that a missing asset costs no
// file open on every frame that asks for it. Loads never move the generation;
// stores and forgets always do, which is how the runtime and the scan cache
// learn that their view is stale. The engine forgets everything when a level
// is unloaded, so each level reads its assets afresh.
//
// The project scan walks a folder for files of one extension at most about
// once a second per (root, extension), and at once after any store or forget:
// the runtime asks for the collections of the content folder every frame.

#include "assets/material/MaterialGraphCache.h"

#include "assets/Assets.h"
#include "assets/material/graph/GraphFile.h"
#include "core/JsonFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace MaterialGraph {

namespace {

namespace fs = std::filesystem;

constexpr int64_t kRescanNanoseconds = 999'999'999;

int64_t monotonicNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::map<std::string, ScanEntry>& scanCache() {
    static std::map<std::string, ScanEntry> entries;
    return entries;
}

bool readGraphValue(Graph& graph, const nlohmann::json& value) {
    return fromJson(graph, value);
}
bool readInstanceValue(MaterialInstance& instance, const nlohmann::json& value) {
    return instanceFromJson(instance, value);
}
bool readCollectionValue(ParameterCollection& collection, const nlohmann::json& value) {
    return collection.fromJson(value);
}

template <class Record> using RecordMap = std::unordered_map<std::string, std::unique_ptr<Record>>;

/// The cached lookup shared by the three kinds.
template <class Record, class Reader>
const Record* lookUp(RecordMap<Record> AssetCache::*map, const std::string& path, Reader read) {
    if (path.empty())
        return nullptr;
    AssetCache& cache = assetCache();
    const std::string key = normalisePath(path);
    RecordMap<Record>& records = cache.*map;
    if (const auto found = records.find(key); found != records.end())
        return found->second.get();
    if (cache.failed.count(key))
        return nullptr;
    auto record = std::make_unique<Record>();
    nlohmann::json value;
    std::string file;
    if (!Assets::resolveContained(key, file) || !readJsonFile(file, value) || !read(*record, value)) {
        cache.failed.insert(key);
        return nullptr;
    }
    return records.emplace(key, std::move(record)).first->second.get();
}

template <class Record> void store(RecordMap<Record> AssetCache::*map, const std::string& path, const Record& record) {
    AssetCache& cache = assetCache();
    RecordMap<Record>& records = cache.*map;
    const std::string key = normalisePath(path);
    if (auto found = records.find(key); found != records.end()) {
        if (found->second.get() != &record)
            *found->second = record;
    } else {
        records.emplace(key, std::make_unique<Record>(record));
    }
    cache.failed.erase(key);
    ++cache.generation;
}

bool skipsFolder(const std::string& name) {
    return name == "Saved" || name == "Packaged" || name == "Binaries" || name == "Intermediate" ||
           (!name.empty() && name[0] == '.');
}

/// The walk of one scan: the relative paths of the matching files, sorted; a walk error keeps what came before.
std::vector<std::string> scanFolder(const fs::path& root, const std::string& extension) {
    std::vector<std::string> files;
    std::error_code error;
    const fs::path base = fs::weakly_canonical(root, error);
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::directory_entry& entry = *walk;
        const std::string name = entry.path().filename().string(); // paths are UTF-8 bytes here
        std::error_code kindError;
        if (entry.is_directory(kindError)) {
            if (skipsFolder(name))
                walk.disable_recursion_pending();
            continue;
        }
        if (!entry.is_regular_file(kindError) || lowerExtension(name) != extension)
            continue;
        std::error_code pathError;
        const fs::path full = fs::weakly_canonical(entry.path(), pathError);
        if (pathError)
            continue;
        std::string relative = full.lexically_relative(base).string();
        std::replace(relative.begin(), relative.end(), '\\', '/');
        files.push_back(std::move(relative));
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

bool readJsonFile(const std::string& path, nlohmann::json& value) {
    std::string error;
    return Json::readFile(path, value, error);
}

bool loadGraph(Graph& graph, const std::string& path, std::string* error) {
    nlohmann::json value;
    if (!readJsonFile(path, value)) {
        if (error)
            *error = "the file cannot be read";
        return false;
    }
    return fromJson(graph, value, error);
}

bool loadInstance(MaterialInstance& instance, const std::string& path) {
    nlohmann::json value;
    return readJsonFile(path, value) && instanceFromJson(instance, value);
}

bool loadCollection(ParameterCollection& collection, const std::string& path) {
    nlohmann::json value;
    return readJsonFile(path, value) && collection.fromJson(value);
}

AssetCache& assetCache() {
    static AssetCache cache;
    return cache;
}

uint64_t cacheGeneration() {
    return assetCache().generation;
}

const Graph* cachedGraph(const std::string& path) {
    return lookUp(&AssetCache::graphs, path, readGraphValue);
}

const MaterialInstance* cachedInstance(const std::string& path) {
    return lookUp(&AssetCache::instances, path, readInstanceValue);
}

const ParameterCollection* cachedCollection(const std::string& path) {
    return lookUp(&AssetCache::collections, path, readCollectionValue);
}

Environment& fileEnv() {
    static Environment environment = [] {
        Environment made;
        made.loadFunction = [](const std::string& path) { return cachedGraph(path); };
        made.collectionParameterKind = [](const std::string& collection, const std::string& parameter) -> int32_t {
            const ParameterCollection* found = cachedCollection(collection);
            return found ? found->kindOf(parameter) : 0;
        };
        return made;
    }();
    return environment;
}

std::vector<std::string> listAssetFiles(const std::string& root, const std::string& extension) {
    ScanEntry& entry = scanCache()[root + '\n' + extension];
    const int64_t now = monotonicNanoseconds();
    const uint64_t generation = cacheGeneration();
    if (entry.generation == generation && now - entry.scannedAt <= kRescanNanoseconds)
        return entry.files;
    entry.scannedAt = now;
    entry.generation = generation;
    entry.files.clear();
    std::error_code error;
    if (root.empty() || !fs::is_directory(fs::path(root), error))
        return entry.files;
    entry.files = scanFolder(fs::path(root), extension);
    return entry.files;
}

void forgetCached(const std::string& path) {
    AssetCache& cache = assetCache();
    if (path.empty()) {
        cache.graphs.clear();
        cache.instances.clear();
        cache.collections.clear();
        cache.failed.clear();
    } else {
        const std::string key = normalisePath(path);
        cache.graphs.erase(key);
        cache.instances.erase(key);
        cache.collections.erase(key);
        cache.failed.erase(key);
    }
    ++cache.generation;
}

void storeGraph(const std::string& path, const Graph& graph) {
    store(&AssetCache::graphs, path, graph);
}

void storeInstance(const std::string& path, const MaterialInstance& instance) {
    store(&AssetCache::instances, path, instance);
}

void storeCollection(const std::string& path, const ParameterCollection& collection) {
    store(&AssetCache::collections, path, collection);
}

} // namespace MaterialGraph
