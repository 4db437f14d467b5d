/// Collections and favourites: the project's hand-made lists of assets beside the scanned registry. Collections are
/// named, nestable groups with a colour, kept in <project>/Config/Collections.json; favourites are two flat lists
/// (folders and assets) kept under "favorites" in <project>/Saved/ContentBrowser.json. Both hold record paths (and
/// registry folder paths for favourite folders). One instance of each per process; main thread only.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace AssetRegistry {

struct Collection {
    std::string name; ///< as created or renamed; unique in its list ignoring ASCII case
    std::string parent; ///< stored name of the parent collection; empty at the top level
    uint32_t color = 0; ///< 0 means no colour
    std::vector<std::string> assets;
};

class CollectionList {
public:
    std::vector<Collection> collections; ///< in creation order
    bool dirty = false; ///< changed since the last successful read or write

    Collection* find(const std::string& name);
    const Collection* find(const std::string& name) const;
    bool create(const std::string& name, const std::string& parent, std::string* error = nullptr);
    bool rename(const std::string& oldName, const std::string& newName, std::string* error = nullptr);
    bool remove(const std::string& name);
    bool setColor(const std::string& name, uint32_t color);
    bool addAsset(const std::string& name, const std::string& path);
    bool removeAsset(const std::string& name, const std::string& path);
    bool contains(const std::string& name, const std::string& path) const;
    std::vector<std::string> collectionsOf(const std::string& path) const;
    /// Replaces (or, with an empty new path, removes) an asset path in every collection; the number changed.
    int renamePath(const std::string& oldPath, const std::string& newPath);
    bool write(const std::string& file);
    /// Replaces the list with the file's; false (list unchanged) for a missing or malformed file.
    bool read(const std::string& file);
};

class FavoriteLists {
public:
    std::vector<std::string> folders;
    std::vector<std::string> assets;

    bool setAsset(const std::string& path, bool on);
    bool setFolder(const std::string& path, bool on);
    /// Empties both lists, then takes the strings of "folders" and "assets"; false when `value` is no object.
    bool read(const nlohmann::json& value);
    nlohmann::json toJson() const;
    /// Rewrites (or removes, for an empty new path) the path and everything under it; the number of entries.
    int renamePath(const std::string& oldPath, const std::string& newPath);
};

CollectionList& collections();
FavoriteLists& favorites();

/// Empties both lists, installs the registry's rename hook when none is set, and reads the open project's files.
/// False when no project is open.
bool loadProjectLists();
/// Writes what changed. False when no project is open or a write failed.
bool saveProjectLists();

} // namespace AssetRegistry
