// The procedural tree species. Growing them belongs to the tree generator, which this build does not have yet:
// the list stays empty, so foliage that names a species draws nothing instead of something made up.

#include "world/Trees.h"

#include <algorithm>

namespace Trees {

const std::vector<Species>& builtInTrees() {
    static const std::vector<Species> none;
    return none;
}

int lodFor(float distance, float scale, float lodScale) {
    const float ratio = distance / std::max(0.1f, scale * lodScale);
    if (ratio < 28.0f) {
        return 0;
    }
    return ratio < 65.0f ? 1 : 2;
}

} // namespace Trees
