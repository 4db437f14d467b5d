// Skeleton, IK rig and mirror table files and their caches.
//
// The three kinds share one shape: a reader that starts from a default
// record and applies the keys present, a writer whose objects come out with
// sorted keys through writeJsonFile, and a loader that reads each path once
// per run and remembers failures as null so a broken file logs one warning.
// Wrong JSON types raise the library's type error inside the readers; the
// file functions and loaders catch it at the file boundary.
//
// Automatic IK rigs are cached per model object, keyed by address but held
// with a weak reference, so a model freed and another allocated at the same
// address never inherits the first one's rig.

#include "anim/RigAssets.h"
#include "anim/AnimFileRead.h"

#include "anim/AnimJson.h"
#include "anim/BoneNames.h"
#include "anim/ClipFiles.h"
#include "anim/Retargeter.h"
#include "core/Log.h"
#include "assets/Assets.h"
#include "assets/model/Model.h"

#include <nlohmann/json.hpp>

#include <map>

namespace Anim {

using json = nlohmann::json;

namespace {

std::string stringOf(const json& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? std::string() : found->get<std::string>();
}

template <typename T>
bool readWith(bool (*fromJson)(const json&, T&, std::string*), T& object, const std::string& path, std::string* error) {
    json j;
    if (!readJsonFile(path, j, error))
        return false;
    try {
        return fromJson(j, object, error);
    } catch (const std::exception& e) { // the library's type errors, allocation failures
        if (error)
            *error = e.what();
        return false;
    }
}

bool writeValue(const json& value, const std::string& path, std::string* error) {
    return writeJsonFile(path, value, error);
}

template <typename T> using Cache = std::map<std::string, std::shared_ptr<const T>>;

template <typename T>
std::shared_ptr<const T> loadCached(Cache<T>& cache, const std::string& path, const char* word,
                                    bool (*read)(T&, const std::string&, std::string*)) {
    if (path.empty())
        return nullptr;
    auto found = cache.find(path);
    if (found != cache.end())
        return found->second;
    auto object = std::make_shared<T>();
    std::string resolved, error;
    std::shared_ptr<const T> result;
    if (Assets::resolveContained(path, resolved, &error) && read(*object, resolved, &error))
        result = std::move(object);
    else
        Log::print(1, "LogAsset", "%s %s: %s", word, path.c_str(), error.c_str());
    cache[path] = result;
    return result;
}

Cache<SkeletonAsset>& skeletonCache() {
    static Cache<SkeletonAsset> cache;
    return cache;
}
Cache<IKRig>& rigCache() {
    static Cache<IKRig> cache;
    return cache;
}
Cache<MirrorTable>& mirrorCache() {
    static Cache<MirrorTable> cache;
    return cache;
}

struct AutomaticRig {
    std::weak_ptr<const ModelAsset> model;
    std::shared_ptr<const IKRig> rig;
};

std::map<const ModelAsset*, AutomaticRig>& automaticRigs() {
    static std::map<const ModelAsset*, AutomaticRig> rigs;
    return rigs;
}

bool mirrorFromJsonOrdered(const json& value, MirrorTable& table, std::string* error) {
    return mirrorTableFromJson(table, value, error);
}

} // namespace

// Skeleton assets ------------------------------------------------------------

bool skeletonFromJson(const json& value, SkeletonAsset& asset, std::string* error) {
    if (!value.is_object()) {
        if (error)
            *error = "not a skeleton";
        return false;
    }
    SkeletonAsset result;
    result.name = stringOf(value, "name");
    result.model = stringOf(value, "model");
    result.clipSettings = stringOf(value, "clipSettings");
    auto sockets = value.find("sockets");
    if (sockets != value.end() && sockets->is_array())
        for (const json& s : *sockets) {
            requireObject(s);
            SkeletonAsset::Socket socket;
            socket.name = stringOf(s, "name");
            socket.bone = stringOf(s, "bone");
            socket.position = vec3FromJson(s.value("position", json()), glm::vec3(0.0f));
            socket.rotation = vec3FromJson(s.value("rotation", json()), glm::vec3(0.0f));
            socket.scale = vec3FromJson(s.value("scale", json()), glm::vec3(1.0f));
            result.sockets.push_back(std::move(socket));
        }
    auto bones = value.find("virtualBones");
    if (bones != value.end() && bones->is_array())
        for (const json& b : *bones) {
            requireObject(b);
            result.virtualBones.push_back({stringOf(b, "name"), stringOf(b, "source"), stringOf(b, "target")});
        }
    auto clips = value.find("clips");
    if (clips != value.end() && clips->is_array())
        for (const json& c : *clips)
            if (c.is_string())
                result.clips.push_back(c.get<std::string>());
    auto modes = value.find("translationRetarget");
    if (modes != value.end() && modes->is_object())
        for (auto& [bone, mode] : modes->items())
            if (mode.is_string())
                result.translationRetarget[bone] = mode.get<std::string>();
    asset = std::move(result);
    return true;
}

json skeletonToJson(const SkeletonAsset& asset) {
    json sockets = json::array();
    for (const SkeletonAsset::Socket& s : asset.sockets)
        sockets.push_back({{"name", s.name},
                           {"bone", s.bone},
                           {"position", vec3ToJson(s.position)},
                           {"rotation", vec3ToJson(s.rotation)},
                           {"scale", vec3ToJson(s.scale)}});
    json bones = json::array();
    for (const SkeletonAsset::VirtualBone& b : asset.virtualBones)
        bones.push_back({{"name", b.name}, {"source", b.source}, {"target", b.target}});
    json j = {{"type", "skeleton"},
              {"name", asset.name},
              {"model", asset.model},
              {"sockets", std::move(sockets)},
              {"virtualBones", std::move(bones)}};
    if (!asset.clipSettings.empty())
        j["clipSettings"] = asset.clipSettings;
    if (!asset.clips.empty())
        j["clips"] = asset.clips;
    if (!asset.translationRetarget.empty())
        j["translationRetarget"] = asset.translationRetarget;
    return j;
}

bool readSkeletonFile(SkeletonAsset& asset, const std::string& path, std::string* error) {
    return readWith(&skeletonFromJson, asset, path, error);
}

bool writeSkeletonFile(const SkeletonAsset& asset, const std::string& path, std::string* error) {
    return writeValue(skeletonToJson(asset), path, error);
}

std::shared_ptr<const SkeletonAsset> loadSkeletonAsset(const std::string& path) {
    return loadCached(skeletonCache(), path, "Skeleton", &readSkeletonFile);
}

// IK rigs --------------------------------------------------------------------

bool ikRigFromJson(const json& value, IKRig& rig, std::string* error) {
    if (!value.is_object() || !value.contains("chains") || !value["chains"].is_array()) {
        if (error)
            *error = "an IK rig needs a \"chains\" list";
        return false;
    }
    IKRig result;
    result.name = stringOf(value, "name");
    result.model = stringOf(value, "model");
    result.root = stringOf(value, "root");
    for (const json& c : value["chains"]) {
        requireObject(c);
        result.chains.push_back({stringOf(c, "name"), stringOf(c, "start"), stringOf(c, "end"), stringOf(c, "goal")});
    }
    auto goals = value.find("goals");
    if (goals != value.end() && goals->is_array())
        for (const json& g : *goals) {
            requireObject(g);
            result.goals.push_back({stringOf(g, "name"), stringOf(g, "bone")});
        }
    rig = std::move(result);
    return true;
}

json ikRigToJson(const IKRig& rig) {
    json chains = json::array();
    for (const IKRig::Chain& c : rig.chains) {
        json chain = {{"name", c.name}, {"start", c.start}, {"end", c.end}};
        if (!c.goal.empty())
            chain["goal"] = c.goal;
        chains.push_back(std::move(chain));
    }
    json goals = json::array();
    for (const IKRig::Goal& g : rig.goals)
        goals.push_back({{"name", g.name}, {"bone", g.bone}});
    return {{"type", "ik_rig"},
            {"name", rig.name},
            {"model", rig.model},
            {"root", rig.root},
            {"chains", std::move(chains)},
            {"goals", std::move(goals)}};
}

bool readIKRigFile(IKRig& rig, const std::string& path, std::string* error) {
    return readWith(&ikRigFromJson, rig, path, error);
}

bool writeIKRigFile(const IKRig& rig, const std::string& path, std::string* error) {
    return writeValue(ikRigToJson(rig), path, error);
}

std::shared_ptr<const IKRig> loadIKRig(const std::string& path) {
    return loadCached(rigCache(), path, "IK rig", &readIKRigFile);
}

std::shared_ptr<const IKRig> ikRigFor(const std::shared_ptr<const ModelAsset>& model, const std::string& rigPath) {
    if (!rigPath.empty())
        if (auto rig = loadIKRig(rigPath))
            return rig;
    if (!model)
        return nullptr;
    auto& rigs = automaticRigs();
    auto found = rigs.find(model.get());
    if (found != rigs.end()) {
        auto live = found->second.model.lock();
        if (live && live.get() == model.get())
            return found->second.rig;
    }
    auto rig = std::make_shared<const IKRig>(buildHumanoidRig(*model));
    rigs[model.get()] = {model, rig};
    return rig;
}

bool readIKRigValue(const json& value, IKRig& rig, std::string* error) {
    if (!value.is_string())
        return ikRigFromJson(value, rig, error);
    const std::string path = value.get<std::string>();
    std::shared_ptr<const IKRig> loaded;
    if (!path.empty())
        loaded = loadIKRig(path);
    if (!loaded) {
        if (error)
            *error = "cannot read the rig " + path;
        return false;
    }
    rig = *loaded;
    return true;
}

// Mirror tables --------------------------------------------------------------

bool mirrorTableFromJson(MirrorTable& table, const json& value, std::string* error) {
    if (!value.is_object() || !value.contains("pairs") || !value["pairs"].is_array()) {
        if (error)
            *error = "a mirror table needs a \"pairs\" list";
        return false;
    }
    MirrorTable result;
    result.name = stringOf(value, "name");
    for (const json& pair : value["pairs"])
        if (pair.is_array() && pair.size() >= 2 && pair[0].is_string() && pair[1].is_string())
            result.pairs.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    table = std::move(result);
    return true;
}

json mirrorTableToJson(const MirrorTable& table) {
    json pairs = json::array();
    for (const auto& [first, second] : table.pairs)
        pairs.push_back(json::array({first, second}));
    return {{"type", "mirror_table"}, {"name", table.name}, {"pairs", std::move(pairs)}};
}

bool readMirrorTableFile(MirrorTable& table, const std::string& path, std::string* error) {
    return readWith(&mirrorFromJsonOrdered, table, path, error);
}

bool writeMirrorTableFile(const MirrorTable& table, const std::string& path, std::string* error) {
    return writeValue(mirrorTableToJson(table), path, error);
}

std::shared_ptr<const MirrorTable> loadMirrorTable(const std::string& path) {
    return loadCached(mirrorCache(), path, "Mirror table", &readMirrorTableFile);
}

void clearAnimationAssetCaches() {
    skeletonCache().clear();
    rigCache().clear();
    mirrorCache().clear();
    clearRetargeterCache();
    clearClipFileRecord();
}

} // namespace Anim
