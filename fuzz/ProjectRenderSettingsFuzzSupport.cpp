// The fuzz build has no GL loader: the texture compression switch that the project's render settings set stands
// in here as a plain flag.

#include "assets/texture/TextureUpload.h"

namespace Textures {
namespace {
bool compression = true;
}
void setCompression(bool wanted) {
    compression = wanted;
}
bool compressionEnabled() {
    return compression;
}
} // namespace Textures
