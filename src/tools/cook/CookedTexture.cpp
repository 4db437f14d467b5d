// Cooked textures. Cooked content is not in use yet (see CookedContent.h), so
// no texture has a cooked counterpart and the source picture is always read.

#include "tools/cook/CookedTexture.h"

#include "tools/cook/CookedContent.h"

namespace Cook {

uint32_t loadCookedTexture(const std::string& path, bool srgb, bool masked, float* averageColour) {
    (void)path;
    (void)srgb;
    (void)masked;
    (void)averageColour;
    if (!cookedContentEnabled()) {
        return 0;
    }
    return 0;
}

} // namespace Cook
