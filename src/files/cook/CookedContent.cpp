// The cooked-content switch and the cooked counterpart of a content path.
//
// A packaged game keeps its cooked files under "<content root>/Cooked/", mirroring the source tree, each named
// after its source with a suffix appended. The mapping is purely lexical: it never touches the disk, so it costs
// nothing when the counterpart does not exist (the loaders then read the source).

#include "files/cook/CookedContent.h"

#include "files/pak/Pak.h"
#include "files/pak/PakPath.h"

#include <atomic>

namespace Cook {
namespace {

std::atomic<bool>& cookedSwitch() {
    static std::atomic<bool> on{false};
    return on;
}

bool absolutePath(const std::string& path) {
    return !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
}

} // namespace

void setCookedContentEnabled(bool on) {
    cookedSwitch().store(on, std::memory_order_relaxed);
}

bool cookedContentEnabled() {
    return cookedSwitch().load(std::memory_order_relaxed);
}

std::string cookedPathFor(const std::string& path, const std::string& suffix) {
    const std::string& root = Pak::contentRoot();
    if (path.empty() || root.empty())
        return {};
    const std::string norm = Pak::normalizePath(path);
    std::string relative;
    if (absolutePath(path)) {
        const std::string keyPath = Pak::normalizeKey(norm);
        const std::string keyRoot = Pak::normalizeKey(root);
        if (keyPath.size() <= keyRoot.size() + 1 || keyPath.compare(0, keyRoot.size(), keyRoot) != 0 ||
            keyPath[keyRoot.size()] != '/')
            return {};
        relative = norm.substr(keyRoot.size() + 1);
    } else {
        relative = norm;
    }
    if (relative.empty() || (relative.size() > 1 && relative.compare(0, 2, "..") == 0) ||
        (relative.size() > 6 && relative.compare(0, 7, "Cooked/") == 0))
        return {};
    return root + "/Cooked/" + relative + suffix;
}

} // namespace Cook
