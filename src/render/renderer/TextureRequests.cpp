// Texture streaming requests of a frame.
//
// Streaming keeps on the card only as many mip levels as the screen needs, and learns the need from requests:
// each texture the frame shows is asked for with the pixels it covers. An object's screen height follows from
// its bounding sphere and the camera (the view size at its distance, or the orthographic size); the texture
// repeats across it (its tiling, or for world-space mapping its size times the texture scale) divide that. Items
// hidden by occlusion keep asking, so their textures are sharp when they come back into view; items outside the
// view do not.

#include "render/renderer/Renderer.h"
#include "render/renderer/RendererUpscale.h"

#include "assets/texture/TextureStreaming.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace TextureStreaming {
namespace {

void requestMaps(const Material& material, float size) {
    for (const uint32_t texture : {material.albedoMap, material.normalMap, material.ormMap, material.aoMap,
                                   material.emissiveMap, material.paintMap}) {
        if (texture != 0) {
            request(texture, size);
        }
    }
}

} // namespace

float requestedPixels(const Material& material, const Camera& camera, int outputHeight, glm::vec3 centre,
                      float radius) {
    const float halfHeight = static_cast<float>(outputHeight) * 0.5f;
    const float viewSize = camera.orthographic ? std::max(0.01f, camera.orthoHalfHeight)
                                               : std::max(0.05f, glm::length(centre - camera.position) - radius) *
                                                     std::tan(camera.fov * 0.5f * 3.14159265358979f / 180.0f);
    const float screenHeight = halfHeight / viewSize * 2.0f * radius;
    const float tiling = std::max(glm::length(glm::vec2(material.uvRow0)), glm::length(glm::vec2(material.uvRow1)));
    const float repeats = material.worldAligned ? std::max(0.05f, radius * material.tiling)
                                                : std::max(0.05f, std::max(0.001f, tiling) * material.tiling);
    return 2.0f * screenHeight / repeats;
}

void requestForFrame(Renderer& renderer, const Camera& camera) {
    for (const DrawItem& item : renderer.drawItems) {
        // Landscape pieces ask for their base and layer textures through the landscape's own request.
        if ((!item.inView && !item.occluded) || item.material == nullptr || item.landscape != nullptr) {
            continue;
        }
        requestMaps(*item.material,
                    requestedPixels(*item.material, camera, renderer.outputHeight, item.centre, item.radius));
    }
}

} // namespace TextureStreaming
