// Texture streaming requests of a frame.
//
// Streaming keeps on the card only as many mip levels as the screen needs, and learns the need from requests:
// each texture the frame shows is asked for with the pixels it covers. An object's screen height follows from
// its bounding sphere and the camera (the view size at its distance, or the orthographic size); the texture
// repeats across it (its tiling, or for world-space mapping its size times the texture scale) divide that. Items
// hidden by occlusion keep asking, so their textures are sharp when they come back into view; items outside the
// view do not.
//
// A landscape piece asks for its colour map and its paint layers' textures at full resolution: they stretch over
// the whole landscape, and a chunk alone says little about the pixels they cover. Instanced meshes ask per visible
// cluster: the cluster's nearest reach stands for its nearest instance, and the model's radius for the size.

#include "render/renderer/Renderer.h"
#include "render/renderer/RendererUpscale.h"

#include "assets/texture/TextureFileLoad.h"
#include "assets/texture/TextureStreaming.h"
#include "render/renderer/InstancedMeshes.h"
#include "scene/LandscapeComponents.h"
#include "world/landscape/Landscape.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace TextureStreaming {
namespace {

/// What a request of this many pixels asks for: the full resolution of any texture.
constexpr float kFullResolution = 1000000.0f;

void requestMaps(const Material& material, float size) {
    for (const uint32_t texture : {material.albedoMap, material.normalMap, material.ormMap, material.aoMap,
                                   material.emissiveMap, material.paintMap}) {
        if (texture != 0) {
            request(texture, size);
        }
    }
}

/// Pixels for an object of size `radius` whose distance is measured from the camera to the sphere (`centre`,
/// `reach`).
float pixelsFor(const Material& material, const Camera& camera, int outputHeight, glm::vec3 centre, float reach,
                float radius) {
    const float halfHeight = static_cast<float>(outputHeight) * 0.5f;
    const float viewSize = camera.orthographic ? std::max(0.01f, camera.orthoHalfHeight)
                                               : std::max(0.05f, glm::length(centre - camera.position) - reach) *
                                                     std::tan(camera.fov * 0.5f * 3.14159265358979f / 180.0f);
    const float screenHeight = halfHeight / viewSize * 2.0f * radius;
    const float tiling = std::max(glm::length(glm::vec2(material.uvRow0)), glm::length(glm::vec2(material.uvRow1)));
    const float repeats = material.worldAligned ? std::max(0.05f, radius * material.tiling)
                                                : std::max(0.05f, std::max(0.001f, tiling) * material.tiling);
    return 2.0f * screenHeight / repeats;
}

/// The colour map (without its "#rect=" part) and the textures of the layers the landscape draws.
void requestLandscape(const LandscapeComponent& land) {
    std::string colorPath = land.colorMap;
    glm::vec4 rect(0.0f);
    Landscape::splitTextureRect(land.colorMap, colorPath, rect);
    request(Textures::loadFile(colorPath, true, false, 0.0f), kFullResolution);
    const int layers = std::min(Landscape::layerCount(land), static_cast<int>(land.layerTextures.size()));
    for (int i = 0; i < layers; ++i) {
        request(Textures::loadFile(land.layerTextures[static_cast<size_t>(i)], true, false, 0.0f), kFullResolution);
    }
}

} // namespace

float requestedPixels(const Material& material, const Camera& camera, int outputHeight, glm::vec3 centre,
                      float radius) {
    return pixelsFor(material, camera, outputHeight, centre, radius, radius);
}

void requestForFrame(Renderer& renderer, const Camera& camera) {
    for (const DrawItem& item : renderer.drawItems) {
        if ((!item.inView && !item.occluded) || item.material == nullptr) {
            continue;
        }
        if (item.landscape != nullptr) {
            requestLandscape(*static_cast<const LandscapeComponent*>(item.landscape));
            continue;
        }
        requestMaps(*item.material,
                    requestedPixels(*item.material, camera, renderer.outputHeight, item.centre, item.radius));
    }
    if (!renderer.instancing) {
        return;
    }
    for (const InstanceBatch& batch : renderer.instancing->instancedDraws) {
        if (batch.cache == nullptr || batch.cluster < 0 ||
            static_cast<size_t>(batch.cluster) >= batch.cache->clusters.size()) {
            continue;
        }
        const InstanceCluster& cluster = batch.cache->clusters[static_cast<size_t>(batch.cluster)];
        for (const InstancedPart& part : batch.cache->parts) {
            requestMaps(part.material, pixelsFor(part.material, camera, renderer.outputHeight, cluster.centre,
                                                 cluster.radius, batch.cache->modelRadius));
        }
    }
}

} // namespace TextureStreaming
