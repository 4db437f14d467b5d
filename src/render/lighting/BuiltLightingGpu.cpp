// Built lighting: releasing the renderer's GL objects. On its own so that the
// reader and writer stand without a GL loader (the fuzz build has none).

#include "render/lighting/BuiltLighting.h"

#include <glad/gl.h>

namespace Lighting {

void BuiltData::releaseGpu() {
    for (Lightmap& lightmap : lightmaps) {
        for (uint32_t* texture : {&lightmap.texture, &lightmap.maskTexture})
            if (*texture != 0) {
                glDeleteTextures(1, texture);
                *texture = 0;
            }
        lightmap.lightmappedMesh.reset();
    }
    for (uint32_t* texture : {&probeIrradianceTexture, &probeDistanceTexture})
        if (*texture != 0) {
            glDeleteTextures(1, texture);
            *texture = 0;
        }
}

} // namespace Lighting
