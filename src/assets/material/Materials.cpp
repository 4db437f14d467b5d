// The material library.
//
// A surface name maps to one record for the whole run: the first lookup makes
// it, every later lookup returns the same pointer, and a name that failed
// maps to null so that a missing picture is reported and read once. The
// kind of surface is told by the name alone: "capture:" and a target name
// (the texture the scene-capture pass renders into; a 4 x 4 placeholder
// target stands in until the first capture, and the target keeps its id when
// resized), one of the nine starter presets (exact spelling, baked here on
// the GL thread), or else a picture file under the content root with its
// optional companions: base + "_normal" or else base + "_n" for the normal
// map, base + "_orm" for occlusion, roughness and metal. Surface names come
// from levels and material assets, so a picture outside the content root and
// the project counts as not found.
//
// The library owns the textures of its preset and file records; capture
// textures belong to the capture table. `clear` gives everything back at
// shutdown, together with the texture caches, and asks the material-graph
// and particle caches to forget their assets, so that after it every name
// is looked up afresh.

#include "assets/material/Materials.h"

#include "core/Log.h"
#include "files/media/Picture.h"
#include "assets/Assets.h"
#include "gpu/gl/GLTextures.h"
#include "assets/material/Material.h"
#include "assets/material/MaterialGraphCache.h"
#include "assets/material/MaterialPresets.h"
#include "assets/particles/ParticleCache.h"
#include "assets/texture/CookedTexture.h"
#include "assets/texture/TextureCache.h"
#include "assets/texture/TextureLoading.h"
#include "assets/texture/TextureStreaming.h"
#include "assets/texture/TextureUpload.h"

#include <glad/gl.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

namespace fs = std::filesystem;

namespace Materials {

namespace {

constexpr const char* CapturePrefix = "capture:";
constexpr size_t CapturePrefixLength = 8;

using Library = std::map<std::string, std::unique_ptr<SurfaceTextures>>;

Library& library() {
    static Library records;
    return records;
}

bool isCaptureName(const std::string& name) {
    return name.size() >= CapturePrefixLength && name.compare(0, CapturePrefixLength, CapturePrefix) == 0;
}

void releaseTexture(uint32_t texture) {
    Textures::release(texture);
}

std::unique_ptr<SurfaceTextures> makeCaptureSurface(const std::string& name) {
    const std::string target = name.substr(CapturePrefixLength);
    auto record = std::make_unique<SurfaceTextures>();
    record->name = name;
    record->albedo = Textures::captureTexture(target);
    if (record->albedo == 0) {
        record->albedo = Textures::captureTarget(target, 4, 4);
    }
    record->averageColor[0] = record->averageColor[1] = record->averageColor[2] = 0.3f;
    return record;
}

std::unique_ptr<SurfaceTextures> makeFileSurface(const std::string& name) {
    const fs::path file = fs::path(Assets::contentRoot()) / fs::path(name);
    auto record = std::make_unique<SurfaceTextures>();
    record->name = name;
    if (Assets::liesInside(file.string())) {
        record->albedo = loadTexture(file.string(), true, record->averageColor);
    }
    if (record->albedo == 0) {
        Log::print(1, "LogAsset", "Texture not found: %s", name.c_str());
        return nullptr;
    }
    const std::string base = (file.parent_path() / file.stem()).string();
    const std::string extension = file.extension().string();
    record->normal = loadTexture(base + "_normal" + extension, false, nullptr);
    if (record->normal == 0) {
        record->normal = loadTexture(base + "_n" + extension, false, nullptr);
    }
    record->orm = loadTexture(base + "_orm" + extension, false, nullptr);
    Log::print(0, "LogAsset", "Loaded texture %s%s%s", name.c_str(), record->normal != 0 ? " + normal map" : "",
               record->orm != 0 ? " + ORM" : "");
    return record;
}

} // namespace

SurfaceTextures* surface(const std::string& name) {
    if (name.empty()) {
        return nullptr;
    }
    Library& records = library();
    if (auto found = records.find(name); found != records.end()) {
        return found->second.get();
    }
    std::unique_ptr<SurfaceTextures> record;
    if (isCaptureName(name)) {
        record = makeCaptureSurface(name);
    } else if (std::optional<Preset> preset = makePreset(name)) {
        record = bakePreset(name, preset->pattern, preset->normalStrength);
        Log::print(0, "LogAsset", "Starter material %s baked", name.c_str());
    } else {
        record = makeFileSurface(name);
    }
    SurfaceTextures* result = record.get();
    records[name] = std::move(record);
    return result;
}

const std::vector<std::string>& presetNames() {
    static const std::vector<std::string> names = {"Bricks", "Concrete", "Wood Floor", "Metal Plate", "Tiles",
                                                   "Marble", "Gravel",   "Plaster",    "Asphalt"};
    return names;
}

uint32_t loadTexture(const std::string& path, bool srgb, float* average) {
    if (Textures::skipLoading()) {
        return 0;
    }
    float cookedMean[3] = {1.0f, 1.0f, 1.0f};
    if (const uint32_t cooked = Cook::loadCookedTexture(path, srgb, false, cookedMean)) {
        if (average) {
            average[0] = cookedMean[0];
            average[1] = cookedMean[1];
            average[2] = cookedMean[2];
        }
        return cooked;
    }
    int width = 0;
    int height = 0;
    unsigned char* pixels = Picture::load(path, &width, &height, 4);
    if (!pixels) {
        return 0;
    }
    if (average) {
        // The mean of the encoded bytes, then the power: not the mean of
        // linear values.
        const size_t count = size_t(width) * size_t(height);
        double sums[3] = {0.0, 0.0, 0.0};
        for (size_t i = 0; i < count; ++i) {
            const unsigned char* p = pixels + i * 4;
            sums[0] += p[0];
            sums[1] += p[1];
            sums[2] += p[2];
        }
        for (int c = 0; c < 3; ++c) {
            const double mean = count > 0 ? sums[c] / double(count) : 0.0;
            average[c] = std::pow(float(mean / 255.0), 2.2f);
        }
    }
    const uint32_t texture = Textures::upload(pixels, width, height, srgb, false, 0.5f);
    Picture::free(pixels);
    return texture;
}

void clear() {
    Library& records = library();
    for (auto& [name, record] : records) {
        if (!record || isCaptureName(name)) {
            continue;
        }
        releaseTexture(record->albedo);
        releaseTexture(record->normal);
        releaseTexture(record->orm);
    }
    records.clear();
    // Capture targets, the file-texture cache (released like the textures
    // above), the average colours and the image cache.
    Textures::clearCaches();
    MaterialGraph::forgetCached("");
    Particles::invalidateSystems("");
}

} // namespace Materials

void Material::refreshSurface() {
    if (surface == appliedSurface) {
        return;
    }
    appliedSurface = surface;
    if (const Materials::SurfaceTextures* s = Materials::surface(surface)) {
        albedoMap = s->albedo;
        normalMap = s->normal;
        ormMap = s->orm;
        ormOcclusion = s->orm != 0;
    } else {
        albedoMap = 0;
        normalMap = 0;
        ormMap = 0;
        ormOcclusion = false;
    }
}

bool Material::sameUniforms(const Material& o) const {
    return albedoMap == o.albedoMap && normalMap == o.normalMap && ormMap == o.ormMap && aoMap == o.aoMap &&
           emissiveMap == o.emissiveMap && paintMap == o.paintMap && baseColor == o.baseColor &&
           metallic == o.metallic && roughness == o.roughness && emissive == o.emissive &&
           emissiveStrength == o.emissiveStrength && albedoEmissive == o.albedoEmissive &&
           translucency == o.translucency && tiling == o.tiling && normalScale == o.normalScale &&
           paintScale == o.paintScale && subsurfaceColor == o.subsurfaceColor && subsurface == o.subsurface &&
           shadingParams == o.shadingParams && selfLightLocal == o.selfLightLocal && worldGrid == o.worldGrid &&
           worldAligned == o.worldAligned && flipNormalGreen == o.flipNormalGreen && ormOcclusion == o.ormOcclusion &&
           aoMapUV1 == o.aoMapUV1 && emissiveMapUV1 == o.emissiveMapUV1 && shadingModel == o.shadingModel;
}
