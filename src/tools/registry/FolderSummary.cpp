// Folder summary: counts and sizes per kind, the largest assets, and what the folder's assets use from outside it,
// directly or through other assets. Sizes saturate: a file whose size could not be read carries the largest
// value, and a sum must not wrap around to a small number. Equal sizes sort by path so results are stable.

#include "tools/registry/FolderSummary.h"

#include "tools/registry/AssetRegistry.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace AssetRegistry {

namespace {

uint64_t addSaturating(uint64_t a, uint64_t b) {
    uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<uint64_t>::max() : sum;
}

} // namespace

FolderSummary folderSummary(const Registry& registry, const std::string& folder) {
    FolderSummary summary;
    std::map<std::string, KindTotal> kinds;
    std::set<std::string> outside;
    for (const Asset& asset : registry.assets) {
        if (!isUnder(asset.folder, folder))
            continue;
        ++summary.count;
        summary.totalSize = addSaturating(summary.totalSize, asset.size);
        KindTotal& kind = kinds[asset.typeName];
        kind.typeName = asset.typeName;
        kind.count += 1;
        kind.size = addSaturating(kind.size, asset.size);
        if (!asset.builtIn)
            summary.largest.emplace_back(asset.path, asset.size);

        std::vector<std::string> work{asset.path};
        std::set<std::string> visited;
        for (size_t i = 0; i < work.size(); ++i) {
            const Asset* user = registry.find(work[i]);
            if (!user)
                continue;
            for (const std::string& used : user->uses)
                if (used != asset.path && visited.insert(used).second)
                    work.push_back(used);
        }
        for (const std::string& path : visited)
            if (const Asset* used = registry.find(path); used && !isUnder(used->folder, folder))
                outside.insert(path);
    }
    for (const std::string& path : outside)
        if (const Asset* used = registry.find(path))
            summary.outsideSize = addSaturating(summary.outsideSize, used->size);
    for (const std::string& candidate : registry.folders)
        if (candidate != folder && isUnder(candidate, folder))
            ++summary.subfolders;

    for (auto& entry : kinds)
        summary.kinds.push_back(std::move(entry.second));
    std::stable_sort(summary.kinds.begin(), summary.kinds.end(),
                     [](const KindTotal& a, const KindTotal& b) { return a.size > b.size; });
    std::sort(summary.largest.begin(), summary.largest.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    if (summary.largest.size() > 10)
        summary.largest.resize(10);
    return summary;
}

} // namespace AssetRegistry
