// Animation asset files and the per-kind caches.
//
// Every kind goes through the same two steps: the whole file is parsed into
// one JSON value (Anim::readJsonFile), then the kind's reader fills a fresh
// object. Readers raise nlohmann's type error for a value of the wrong JSON
// type; it is caught here, at the file boundary, and becomes an ordinary
// failure with the library's text, so a bad file never ends the program. A
// cached loader remembers failures too (an empty entry), so a broken path
// logs its warning once per run.

#include "anim/AnimAssets.h"

#include "anim/AnimJson.h"
#include "core/Log.h"
#include "assets/Assets.h"

#include <nlohmann/json.hpp>

#include <map>

namespace Anim {

namespace {

template <typename T> bool readFile(T& object, const std::string& path, std::string* error) {
    nlohmann::json j;
    if (!readJsonFile(path, j, error))
        return false;
    try {
        return object.fromJson(j, error);
    } catch (const std::exception& e) { // nlohmann's type errors, allocation failures
        if (error)
            *error = e.what();
        return false;
    }
}

template <typename T> bool writeFile(const T& object, const std::string& path, std::string* error) {
    try {
        return writeJsonFile(path, object.toJson(), error);
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
}

template <typename T> std::map<std::string, std::shared_ptr<const T>>& cacheOf() {
    static std::map<std::string, std::shared_ptr<const T>> cache;
    return cache;
}

template <typename T> std::shared_ptr<const T> load(const std::string& path, const char* word) {
    if (path.empty())
        return nullptr;
    auto& cache = cacheOf<T>();
    auto found = cache.find(path);
    if (found != cache.end())
        return found->second;
    auto object = std::make_shared<T>();
    std::string resolved, error;
    std::shared_ptr<const T> result;
    if (Assets::resolveContained(path, resolved, &error) && readFile(*object, resolved, &error))
        result = std::move(object);
    else
        Log::print(1, "LogAsset", "%s %s: %s", word, path.c_str(), error.c_str());
    cache[path] = result;
    return result;
}

} // namespace

bool readPoseAssetFile(PoseAsset& asset, const std::string& path, std::string* error) {
    return readFile(asset, path, error);
}
bool writePoseAssetFile(const PoseAsset& asset, const std::string& path, std::string* error) {
    return writeFile(asset, path, error);
}
bool readCompositeFile(Composite& composite, const std::string& path, std::string* error) {
    return readFile(composite, path, error);
}
bool writeCompositeFile(const Composite& composite, const std::string& path, std::string* error) {
    return writeFile(composite, path, error);
}
bool readMontageFile(Montage& montage, const std::string& path, std::string* error) {
    return readFile(montage, path, error);
}
bool writeMontageFile(const Montage& montage, const std::string& path, std::string* error) {
    return writeFile(montage, path, error);
}
bool readBlendSpaceFile(BlendSpace& blendSpace, const std::string& path, std::string* error) {
    return readFile(blendSpace, path, error);
}
bool writeBlendSpaceFile(const BlendSpace& blendSpace, const std::string& path, std::string* error) {
    return writeFile(blendSpace, path, error);
}
bool readClipSettingsFile(ClipSettingsFile& file, const std::string& path, std::string* error) {
    return readFile(file, path, error);
}
bool writeClipSettingsFile(const ClipSettingsFile& file, const std::string& path, std::string* error) {
    return writeFile(file, path, error);
}

std::shared_ptr<const ClipSettingsFile> loadClipSettings(const std::string& path) {
    return load<ClipSettingsFile>(path, "Clip settings");
}
std::shared_ptr<const PoseAsset> loadPoseAsset(const std::string& path) {
    return load<PoseAsset>(path, "Pose asset");
}
std::shared_ptr<const Montage> loadMontage(const std::string& path) {
    return load<Montage>(path, "Montage");
}
std::shared_ptr<const BlendSpace> loadBlendSpace(const std::string& path) {
    return load<BlendSpace>(path, "Blend space");
}

void clearAssetCaches() {
    cacheOf<ClipSettingsFile>().clear();
    cacheOf<PoseAsset>().clear();
    cacheOf<Montage>().clear();
    cacheOf<BlendSpace>().clear();
}

} // namespace Anim
