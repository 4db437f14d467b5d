#pragma once
/// The asset registry: the tool chain's catalogue of content. One record per asset file under the content roots of
/// the open project, the engine and the enabled plugins (plus records the engine makes itself), the indexes that make
/// lookups cheap, the registry's folder tree, who uses whom, the scan cache and the one background details job.
///
/// Owner: the process, through `AssetRegistry::instance()`. Threads: the registry belongs to the main thread and
/// takes no lock; the only other thread is the details job, which works on its own copy of one record (see
/// AssetDetails.h). Record pointers returned by lookups stay valid until the next scan or change of the records.
///
/// Paths are UTF-8 texts with "/" separators. A registry path begins with a root's prefix ("Content", "Engine",
/// "Plugins/<Name>"); an owner path is what files write ("Content/Props/crate.glb", "assets/meshes/rock.glb"); a disk
/// path is absolute. Paths and names compare as exact bytes unless a rule lower-cases them (ASCII only).

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace AssetRegistry {

struct Query;
class CollectionList;
class FavoriteLists;

/// Who owns a content root.
enum class RootKind : int32_t { Project = 0, Engine = 1, Plugin = 2 };

/// One content root: a branch of the registry's folder tree served by a folder on disk.
struct Root {
    std::string prefix; ///< first component(s) of every registry path it serves: "Content", "Engine", "Plugins/X"
    std::string ownerFolder; ///< what the owner's files write in front: "Content", "", "assets", "Plugins/X/Content"
    std::string folder; ///< the folder on disk, absolute, generic form
    RootKind kind = RootKind::Project;
    std::string plugin; ///< plugin name; empty for the other kinds
    bool readOnly = false; ///< the project may not change this content
    std::vector<std::string> skip; ///< names of folders directly inside `folder` that the scan passes over
};

/// What the scan cache remembers of one file.
struct CacheEntry {
    uint64_t size = 0; ///< bytes, when the details were computed
    int64_t writeTime = 0; ///< milliseconds on the registry's file clock (see Asset::writeTime)
    std::string typeName; ///< the kind found for the file
    nlohmann::json details; ///< array of [key, value] string pairs
    nlohmann::json references; ///< array of strings
    bool unreadable = false;
};

/// One asset record. A plain value: the details job takes and returns it by value.
struct Asset {
    std::string path; ///< owner path; unique per scan; key of pathIndex
    std::string diskPath; ///< absolute file path, generic form; empty for built-in records; key of the cache
    std::string fileName; ///< last component with its extension
    std::string extension; ///< with its ".", lower-cased
    std::string typeName; ///< kind name ("Texture"); for glTF files the kind found inside
    std::string folder; ///< registry folder holding the asset
    RootKind rootKind = RootKind::Project;
    std::string pluginName;
    bool readOnly = false;
    bool builtIn = false; ///< made by the engine; no file
    std::string builtInName; ///< the reference text by which files name a built-in record
    uint64_t size = 0; ///< bytes
    /// Last write time in milliseconds since 2174-01-01 00:00:00 UTC (negative today): (unix seconds - 6,437,664,000)
    /// x 1000; 0 when unknown. The scan cache stores it unchanged.
    int64_t writeTime = 0;
    std::vector<std::pair<std::string, std::string>> details;
    std::vector<std::string> references; ///< reference texts as written in the file
    std::vector<std::string> uses; ///< paths of the assets this one refers to, sorted, never its own
    std::vector<std::string> missing; ///< reference texts that lead nowhere
    bool detailsDone = false;
    bool unreadable = false;

    /// The value of the first detail with this key; empty when none.
    std::string detail(const std::string& key) const;
};

/// A planned rename or move (filled by the plan operations of the asset operations, carried out by `applyPlan`).
struct RenamePlan {
    /// One referring file's text to replace.
    struct Rewrite {
        std::string file; ///< owner path of the referring file
        std::string oldText;
        std::string newText;
        int32_t count = 0; ///< places of the file that hold the old text in a rewritable form
    };
    std::string what; ///< the title ("Rename Rock to Stone")
    std::vector<std::pair<std::string, std::string>> moves; ///< (from, to) owner paths of every moving asset
    std::vector<std::pair<std::string, std::string>> folderMoves; ///< (from, to) registry folder paths
    std::vector<Rewrite> rewrites; ///< sorted by file, then old text
    std::vector<std::pair<std::string, std::string>> companions; ///< (disk path now, after) of files that move along
    std::vector<std::string> problems; ///< any entry refuses the plan
    std::vector<std::string> notes; ///< warnings that do not stop it
};

/// The record of a carried-out rename or move; the registry's history keeps the successful ones for undo.
struct MoveReport {
    bool ok = false;
    std::string error; ///< a whole sentence when not ok
    std::string what;
    std::string backupFolder; ///< disk path of this operation's backup folder
    std::vector<std::pair<std::string, std::string>> movedFiles; ///< (disk before, disk after), in order
    std::vector<std::pair<std::string, std::string>> assetMoves;
    std::vector<std::pair<std::string, std::string>> folderMoves;
    std::vector<std::string> rewrittenFiles; ///< disk paths, in order
    std::vector<std::string> createdFolders; ///< disk folders the moves made, outermost first
    int32_t referencesRewritten = 0;
};

/// Called by the asset operations after an asset or folder was moved, renamed or deleted: (from, to, isFolder), to
/// empty for a deletion. The registry never calls it.
using RenameHook = std::function<void(const std::string&, const std::string&, bool)>;

class Registry {
public:
    RenameHook renameHook;
    std::vector<Root> roots;
    std::vector<Asset> assets; ///< sorted by path after every scan
    std::vector<Asset> builtIns;
    std::map<std::string, std::string> names; ///< lower-cased name -> path
    std::map<std::string, uint64_t> pathIndex; ///< path -> position in assets
    std::map<std::string, std::vector<std::string>> usedBy;
    std::vector<std::string> folders; ///< sorted, each once
    std::vector<uint64_t> detailQueue; ///< positions in assets waiting for the background job
    std::map<std::string, CacheEntry> cache; ///< diskPath -> entry
    std::string cachePath;
    std::string backupFolder;
    std::string trashFolder;
    bool cacheLoaded = false;
    int32_t generation = 0;
    int32_t filesRead = 0;
    uint64_t fingerprint = 0;
    std::vector<MoveReport> history; ///< successful renames and moves of this run, oldest first, at most 32
    int32_t operationCount = 0;
    std::future<Asset> runningJob;

    // ---- Lookups (AssetRegistry.cpp) ----------------------------------------------------------------------------
    const Asset* find(const std::string& path) const;
    const Asset* findByName(const std::string& name, const std::string& typeName = {}) const;
    bool isFolder(const std::string& folder) const;
    std::vector<std::string> allFolders() const { return folders; }
    std::vector<std::string> subfolders(const std::string& folder) const;
    const Root* rootOf(const std::string& registryPath) const;
    const Root* rootOfOwnerPath(const std::string& path) const;
    bool isReadOnly(const std::string& registryPath) const;
    std::vector<const Asset*> assetsInFolder(const std::string& folder, bool recursive) const;
    std::string ownerRelativePath(const std::string& registryPath) const;
    std::string ownerRelativePathIn(const std::string& folder, const std::string& name) const;
    std::string folderOfPath(const std::string& path) const;
    /// The registry's write time of a file; 0 when its status cannot be read.
    static int64_t fileWriteTime(const std::string& diskPath);

    // ---- Content roots (ContentRoots.cpp) -----------------------------------------------------------------------
    /// Installs the roots and empties everything derived from the old ones.
    void setRoots(std::vector<Root> newRoots);
    /// Sets the registry up for the open project (true) or for none (false). Does not scan.
    bool configure();

    // ---- Files and names (NewAssets.cpp) ------------------------------------------------------------------------
    /// The file on disk behind a registry path; empty when no root serves it, when it has a ".." step or when the
    /// file would lie outside its root.
    std::string diskPath(const std::string& registryPath) const;
    /// The file on disk behind an owner path, with the same refusals as diskPath.
    std::string ownerPathFile(const std::string& path) const;
    const Asset* assetOfFile(const std::string& file) const;
    /// A stem whose file stem + extension does not exist yet in the registry folder.
    std::string uniqueName(const std::string& folder, const std::string& stem, const std::string& extension) const;

    // ---- Scan cache (ScanCache.cpp) ------------------------------------------------------------------------------
    void loadIndex();
    bool saveIndex() const;

    // ---- References (References.cpp) ----------------------------------------------------------------------------
    const Asset* resolveReference(const std::string& text, const Asset* referrer) const;
    void addBuiltIn(Asset record);
    void rebuildLinks();

    // ---- Details (AssetDetails.cpp) ------------------------------------------------------------------------------
    void applyDetails(Asset& record, const Asset& computed);
    void computeDetailsNow(Asset& record);
    bool collectDetails();
    bool pumpDetails(double budget);

    // ---- Scan (Scan.cpp) ----------------------------------------------------------------------------------------
    /// Scans every root; returns the number of files added, changed and removed.
    int32_t rescan(bool readAll);
    uint64_t contentFingerprint() const;
    bool rescanIfChanged();
    void setName(const std::string& name, const std::string& path);

    // ---- Search and users (Search.cpp) ----------------------------------------------------------------------------
    /// Whether the record matches the query; "collection" and "is:fav..." terms fail without their lists.
    bool matchesQuery(const Asset& record, const Query& query, const CollectionList* collections,
                      const FavoriteLists* favorites) const;
    /// The records of the folder (or below it, when recursive) that match, in record order.
    std::vector<const Asset*> search(const Query& query, const std::string& folder, bool recursive,
                                     const CollectionList* collections, const FavoriteLists* favorites) const;
    /// The paths the record uses; with `all`, also what those use, and so on. Sorted, never the record's own.
    std::vector<std::string> dependencies(const Asset& record, bool all) const;
    /// The paths of the records that use the record; with `all`, also their users, and so on.
    std::vector<std::string> referencers(const Asset& record, bool all) const;
};

/// The registry of the process, made empty on first use.
Registry& instance();

// ---- Free path and text functions ---------------------------------------------------------------------------------

/// Lexical normal form with "/" separators, as UTF-8 text. Never throws.
std::string genericText(const std::string& path);
/// genericText of the path made absolute against the working folder (unchanged when that fails).
std::string absoluteText(const std::string& path);
bool isUnder(const std::string& path, const std::string& prefix);
std::string parentFolder(const std::string& path);
std::string joinPath(const std::string& a, const std::string& b);
/// "Content" for 0, "Engine" for 1, "Plugins" otherwise.
const char* rootName(int32_t rootKind);
/// "1023 B", "1.5 KB", "1.0 MB", "5.00 GB".
std::string sizeText(uint64_t bytes);
/// The local date and time of a write time ("2025-03-07 14:05"); empty for 0.
std::string dateText(int64_t writeTime);
/// Converts Unix seconds to the registry's write-time milliseconds; 0 when the result would overflow.
int64_t writeTimeFromUnix(int64_t unixSeconds);

// ---- Content roots (ContentRoots.cpp) -----------------------------------------------------------------------------

/// One enabled plugin with content, as contentRoots wants it.
struct PluginContent {
    std::string name;
    std::string folder;
    bool readOnly = false;
};

/// The roots of a project folder, an engine assets folder and the plugins, in that order.
std::vector<Root> contentRoots(const std::string& projectFolder, const std::string& engineAssetsFolder,
                               const std::vector<PluginContent>& plugins);

// ---- Names and new files (NewAssets.cpp) ---------------------------------------------------------------------------

/// Whether a name may be used for an asset, folder or collection; the reason in `error` when not.
bool checkName(const std::string& name, std::string* error = nullptr);
bool newScriptFile(const std::string& file, std::string* error);
bool newBehaviorTreeFile(const std::string& file, std::string* error);
bool newMaterialFile(const std::string& file, std::string* error);
bool newDataFile(const std::string& file, std::string* error);

} // namespace AssetRegistry
