// Retargeter files and their cache.
//
// A retargeter file is one object holding the two IK rigs (inline, or a
// rig file's path that the rig cache loads), the chain pairings, the two
// reference-pose offset maps, the root-translation switch and the scale.
// The reader starts from the defaults and takes the keys present; lists and
// maps of the wrong kind are ignored, fields of the wrong kind fail the read
// with the JSON library's text, caught here so nothing escapes. The writer
// always writes every key and both rigs inline, so a rig named by path
// comes back as its contents.

#include "anim/AnimFileRead.h"
#include "anim/Retargeter.h"

#include "anim/AnimJson.h"
#include "anim/RigAssets.h"
#include "core/Log.h"
#include "assets/Assets.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Anim {

using json = nlohmann::json;

namespace {

/// Four numbers divided by their length (taken in double, so huge values
/// still give a unit rotation; one of unit length already is kept); the
/// identity for anything else.
glm::vec4 offsetFromJson(const json& value) {
    const glm::vec4 identity(0.0f, 0.0f, 0.0f, 1.0f);
    if (!value.is_array() || value.size() < 4)
        return identity;
    double q[4];
    for (size_t i = 0; i < 4; ++i) {
        if (!value[i].is_number())
            return identity;
        q[i] = value[i].get<double>();
    }
    // Already of unit length (as every written offset is): kept as it is, so that reading what was written gives
    // the same floats again; normalising once more could move the last bit.
    const double direct = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (std::fabs(direct - 1.0) <= 1e-6)
        return glm::vec4(float(q[0]), float(q[1]), float(q[2]), float(q[3]));
    const double scale = std::max({std::fabs(q[0]), std::fabs(q[1]), std::fabs(q[2]), std::fabs(q[3])});
    if (!(scale > 0.0) || !std::isfinite(scale))
        return identity;
    double sum = 0.0;
    for (double& c : q) {
        c /= scale;
        sum += c * c;
    }
    const double length = std::sqrt(sum) * scale;
    if (!(length > 1e-6))
        return identity;
    const double unit = std::sqrt(sum);
    return glm::vec4(float(q[0] / unit), float(q[1] / unit), float(q[2] / unit), float(q[3] / unit));
}

/// A number under `key` as a float, saturated to the float range; a value
/// of another kind (a boolean too) raises the library's type error 302.
void readRetargetNumber(const json& object, const char* key, float& field) {
    auto found = object.find(key);
    if (found == object.end())
        return;
    if (!found->is_number())
        throw json::type_error::create(302, std::string("type must be number, but is ") + found->type_name(), &*found);
    field = float(std::clamp(found->get<double>(), -double(FLT_MAX), double(FLT_MAX)));
}

Retargeter::ChainMap chainFromJson(const json& value) {
    requireObject(value);
    Retargeter::ChainMap chain;
    readKey(value, "source", chain.source);
    readKey(value, "target", chain.target);
    readKey(value, "ik", chain.ik);
    readRetargetNumber(value, "blendToSource", chain.blendToSource);
    return chain;
}

bool readRigs(Retargeter& result, const json& document, std::string* error) {
    if (!readIKRigValue(document["source"], result.source, error))
        return false;
    return readIKRigValue(document["target"], result.target, error);
}

std::map<std::string, std::shared_ptr<const Retargeter>>& retargeterCache() {
    static std::map<std::string, std::shared_ptr<const Retargeter>> cache;
    return cache;
}

} // namespace

json poseMapToJson(const PoseOffsets& map) {
    json object = json::object();
    for (const auto& [bone, q] : map)
        object[bone] = quatToJson(q);
    return object;
}

void poseMapFromJson(const json& document, PoseOffsets& map) {
    if (!document.is_object())
        return;
    for (auto it = document.begin(); it != document.end(); ++it)
        map[it.key()] = offsetFromJson(it.value());
}

json retargeterToJson(const Retargeter& retargeter) {
    json chains = json::array();
    for (const Retargeter::ChainMap& c : retargeter.chains)
        chains.push_back(
            {{"blendToSource", double(c.blendToSource)}, {"ik", c.ik}, {"source", c.source}, {"target", c.target}});
    return {{"type", "retargeter"},
            {"name", retargeter.name},
            {"source", ikRigToJson(retargeter.source)},
            {"target", ikRigToJson(retargeter.target)},
            {"chains", std::move(chains)},
            {"sourcePose", poseMapToJson(retargeter.sourcePose)},
            {"targetPose", poseMapToJson(retargeter.targetPose)},
            {"rootTranslation", retargeter.rootTranslation},
            {"scale", double(retargeter.scale)}};
}

bool retargeterFromJson(Retargeter& retargeter, const json& document, std::string* error) {
    if (!document.is_object() || !document.contains("source") || !document.contains("target"))
        return fail(error, "a retargeter needs a source and a target rig");
    retargeter = Retargeter();
    try {
        readKey(document, "name", retargeter.name);
        if (!readRigs(retargeter, document, error))
            return false;
        auto chains = document.find("chains");
        if (chains != document.end() && chains->is_array())
            for (const json& c : *chains)
                retargeter.chains.push_back(chainFromJson(c));
        auto pose = document.find("sourcePose");
        if (pose != document.end())
            poseMapFromJson(*pose, retargeter.sourcePose);
        pose = document.find("targetPose");
        if (pose != document.end())
            poseMapFromJson(*pose, retargeter.targetPose);
        readKey(document, "rootTranslation", retargeter.rootTranslation);
        readRetargetNumber(document, "scale", retargeter.scale);
    } catch (const std::exception& e) { // the library's type errors, allocation failures
        return fail(error, e.what());
    }
    return true;
}

bool readRetargeterFile(Retargeter& retargeter, const std::string& path, std::string* error) {
    json document;
    if (!readJsonFile(path, document, error))
        return false;
    return retargeterFromJson(retargeter, document, error);
}

bool writeRetargeterFile(const Retargeter& retargeter, const std::string& path, std::string* error) {
    return writeJsonFile(path, retargeterToJson(retargeter), error);
}

std::shared_ptr<const Retargeter> loadRetargeter(const std::string& path) {
    if (path.empty())
        return nullptr;
    auto& cache = retargeterCache();
    auto found = cache.find(path);
    if (found != cache.end())
        return found->second;
    auto retargeter = std::make_shared<Retargeter>();
    std::string resolved, error;
    std::shared_ptr<const Retargeter> result;
    if (Assets::resolveContained(path, resolved, &error) && readRetargeterFile(*retargeter, resolved, &error))
        result = std::move(retargeter);
    else
        Log::print(1, "LogAsset", "Retargeter %s: %s", path.c_str(), error.c_str());
    cache[path] = result;
    return result;
}

void clearRetargeterCache() {
    retargeterCache().clear();
}

} // namespace Anim
