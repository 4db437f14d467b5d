// Pictures by path.
//
// Every request is cached under a key of the path, the colour space and, for
// alpha-tested requests, the cutoff in thousandths, so each combination is
// its own texture and is loaded once. A picture that does not load is cached
// as 0 and not tried again until Materials::clear empties the caches; only
// the switch that turns picture loads off leaves the cache untouched. Paths
// come from levels, materials and scripts: one that resolves outside the
// content root and the project is not read and counts as unreadable.
//
// The cooked counterpart wins over the source picture. The average colour of
// a source picture is the mean of its pixels in linear light for an sRGB
// request (each byte through the 2.2 power before summing) and of the plain
// values for a linear one; it is stored under the path as passed, which is
// how Textures::averageColor finds it.

#include "assets/texture/TextureFileLoad.h"

#include "core/Log.h"
#include "files/media/Picture.h"
#include "assets/Assets.h"
#include "assets/texture/TextureCache.h"
#include "assets/texture/TextureLoading.h"
#include "assets/texture/TextureUpload.h"
#include "assets/texture/CookedTexture.h"
#include "files/project/Projects.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace Textures {

namespace {

std::string cacheKey(const std::string& path, bool srgb, bool alphaTested, float alphaCutoff) {
    std::string key = path + (srgb ? "|s" : "|l");
    if (alphaTested) {
        key += 'm';
        key += std::to_string(std::lround(double(alphaCutoff) * 1000.0));
    }
    return key;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Companion maps belong to the texture set of their base name.
bool isCompanionStem(const std::string& stem) {
    return (stem.size() > 7 && endsWith(stem, "_normal")) || (stem.size() > 2 && endsWith(stem, "_n")) ||
           (stem.size() > 4 && endsWith(stem, "_orm"));
}

bool isPictureExtension(std::string extension) {
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".tga";
}

} // namespace

uint32_t loadFile(const std::string& path, bool srgb, bool alphaTested, float alphaCutoff) {
    if (path.empty()) {
        return 0;
    }
    const std::string key = cacheKey(path, srgb, alphaTested, alphaCutoff);
    std::map<std::string, uint32_t>& cache = fileTextureCache();
    if (auto found = cache.find(key); found != cache.end()) {
        return found->second;
    }
    if (skipLoading()) {
        return 0;
    }
    const std::string resolved = Assets::resolvePath(path);

    float cookedMean[3] = {1.0f, 1.0f, 1.0f};
    uint32_t id = Cook::loadCookedTexture(resolved, srgb, alphaTested, cookedMean);
    if (id != 0) {
        averageColors()[path] = {cookedMean[0], cookedMean[1], cookedMean[2]};
        cache[key] = id;
        return id;
    }

    int width = 0;
    int height = 0;
    unsigned char* pixels = Assets::liesInside(resolved) ? Picture::load(resolved, &width, &height, 4) : nullptr;
    if (pixels) {
        double table[256];
        for (int i = 0; i < 256; ++i) {
            table[i] = srgb ? std::pow(double(i) / 255.0, 2.2) : double(i) / 255.0;
        }
        const size_t count = size_t(width) * size_t(height);
        double sums[3] = {0.0, 0.0, 0.0};
        for (size_t i = 0; i < count; ++i) {
            const unsigned char* p = pixels + i * 4;
            sums[0] += table[p[0]];
            sums[1] += table[p[1]];
            sums[2] += table[p[2]];
        }
        const double divisor = double(std::max<size_t>(count, 1));
        averageColors()[path] = {float(sums[0] / divisor), float(sums[1] / divisor), float(sums[2] / divisor)};
        id = upload(pixels, width, height, srgb, alphaTested, alphaCutoff);
        Picture::free(pixels);
        Log::print(0, "LogAsset", "Texture %s: %dx%d%s", path.c_str(), width, height,
                   alphaTested ? " (alpha tested)" : "");
    } else {
        Log::print(1, "LogAsset", "Texture %s could not be read", resolved.c_str());
    }
    cache[key] = id;
    return id;
}

std::vector<std::string> listProjectTextures() {
    const std::string& root = Assets::contentRoot();
    const std::string folder = Projects::contentPath(root, "Textures");
    const std::string prefix = fs::path(folder).lexically_relative(fs::path(root)).generic_string() + "/";

    std::vector<std::string> pictures;
    std::error_code error;
    // Stepped with an error code: a folder that fails half-way ends the walk
    // instead of throwing.
    for (fs::directory_iterator entry(fs::path(folder), error), end; !error && entry != end; entry.increment(error)) {
        const fs::path name = entry->path().filename();
        if (isPictureExtension(name.extension().string()) && !isCompanionStem(name.stem().string())) {
            pictures.push_back(prefix + name.string());
        }
    }
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

} // namespace Textures
