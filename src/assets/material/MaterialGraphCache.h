#pragma once
/// The material asset cache: material graphs (".kmat"), instances (".kmatinst") and parameter collections
/// (".kmatcol") loaded once by path for the whole run (or until forgotten), the paths that failed to load, and the
/// generation number that tells the material runtime, the collection list and the scan cache that something cached
/// has changed. Also the plain loaders (a file into the caller's record), the compiler's file environment (material
/// functions and collection parameters looked up here) and the project scan that lists asset files of one kind.
///
/// Keys are paths as callers give them with backslashes turned into slashes; nothing else is normalised. A pointer
/// handed out by a lookup stays valid until its path (or everything) is forgotten; a later store under the same path
/// changes the record in place. The engine forgets everything when a level is unloaded.
///
/// Main thread (the thread that owns the GL context); not locked. Only the creation of the process-wide records is
/// thread-safe.

#include "assets/material/graph/MaterialAssetFiles.h"
#include "assets/material/graph/MaterialGraph.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace MaterialGraph {

struct AssetCache {
    std::unordered_map<std::string, std::unique_ptr<Graph>> graphs;
    std::unordered_map<std::string, std::unique_ptr<MaterialInstance>> instances;
    std::unordered_map<std::string, std::unique_ptr<ParameterCollection>> collections;
    std::set<std::string> failed; ///< paths whose last load failed, shared by the three kinds
    uint64_t generation = 1; ///< raised by every store and forget, never by a load
};

/// One scan's result, kept per (root, extension).
struct ScanEntry {
    std::vector<std::string> files; ///< sorted by bytes
    int64_t scannedAt = 0; ///< monotonic nanoseconds
    uint64_t generation = 0; ///< the cache's generation at that scan; 0 in a new entry
};

/// Reads and parses one whole file straight from disk (not through paks) with Json::readFile; strict JSON, no
/// comments.
bool readJsonFile(const std::string& path, nlohmann::json& value);

/// Plain loaders: the path is opened as given, the cache is not touched. `loadGraph` says "the file cannot be
/// read" for a file that does not open or parse, else the graph reader's own message.
bool loadGraph(Graph& graph, const std::string& path, std::string* error = nullptr);
bool loadInstance(MaterialInstance& instance, const std::string& path);
bool loadCollection(ParameterCollection& collection, const std::string& path);

/// Cached lookups through the asset path resolver (Assets::resolveContained: nothing outside the content, the
/// project, its plugins and the engine folder): the record, or null for an empty path, a failed path (without
/// touching the disk again) or a file that does not load or lies outside (the path then joins the failed set).
const Graph* cachedGraph(const std::string& path);
const MaterialInstance* cachedInstance(const std::string& path);
const ParameterCollection* cachedCollection(const std::string& path);

/// The process-wide cache, made on first call.
AssetCache& assetCache();
uint64_t cacheGeneration();

/// The compiler's environment: material functions and collection parameter kinds come from the cache.
Environment& fileEnv();

/// Relative paths (slashes, sorted by bytes) of the files under `root` whose lower-cased extension is `extension`
/// (".kmatcol"); folders named "Saved", "Packaged", "Binaries", "Intermediate" or starting with "." are not entered.
/// A result is reused for a second unless the cache's generation moved.
std::vector<std::string> listAssetFiles(const std::string& root, const std::string& extension);

/// Drops one path from every kind and from the failed set, or everything for an empty path; raises the generation.
void forgetCached(const std::string& path);
/// Copies a record into the cache under a path (in place when cached, so earlier pointers see the new content),
/// clears the path's failure and raises the generation. Only the kind's own map changes.
void storeGraph(const std::string& path, const Graph& graph);
void storeInstance(const std::string& path, const MaterialInstance& instance);
void storeCollection(const std::string& path, const ParameterCollection& collection);

} // namespace MaterialGraph
