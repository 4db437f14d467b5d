#pragma once
/// What a registry folder holds and how big it is, from the records alone (no file is read). Main thread.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace AssetRegistry {

class Registry;

struct KindTotal {
    uint64_t size = 0; ///< bytes of the kind's records
    int32_t count = 0;
    std::string typeName;
};

struct FolderSummary {
    uint32_t count = 0; ///< records inside the folder
    uint32_t subfolders = 0; ///< registry folders strictly below it
    uint64_t totalSize = 0; ///< bytes; saturates
    uint64_t outsideSize = 0; ///< bytes of the distinct assets outside the folder that its records use; saturates
    std::vector<KindTotal> kinds; ///< largest total first
    std::vector<std::pair<std::string, uint64_t>> largest; ///< at most 10 non-built-in (path, size), largest first
};

/// The summary of a registry folder; an empty folder summarises everything. Ties sort by path.
FolderSummary folderSummary(const Registry& registry, const std::string& folder);

} // namespace AssetRegistry
