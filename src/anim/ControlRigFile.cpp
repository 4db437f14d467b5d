// Control rig files (".kctrlrig") and the keys of a rig's animation.
//
// A rig file is one JSON object of type "control_rig": the rig's paths, its controls in evaluation order and an
// "animation" object holding the base clip, the length, the frame rate and one track of keys per animated
// control. Every control is read with every key whatever its kind, so a rig whose control changes kind keeps the
// other kind's settings until it is written, which writes only the keys its kind uses. Vectors follow a lenient
// rule: an array of at least three elements whose first is a number is read, anything else keeps the default.
//
// Loaded rigs live in one process-wide cache keyed by the path text as given; a failure is cached as null and
// logged once.

#include "anim/ControlRig.h"

#include "anim/AnimFileRead.h"
#include "anim/AnimJson.h"
#include "assets/Assets.h"
#include "core/JsonNumbers.h"
#include "core/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>

namespace Anim {

using json = nlohmann::json;

namespace {

const char* const kTypeIds[4] = {"fk", "ik", "look_at", "foot_placement"};
const char* const kTypeLabels[4] = {"FK", "IK (Two Bone)", "Look At", "Foot Placement"};

/// The lenient vector rule of rig files.
void readVec3(const json& object, const char* key, glm::vec3& field) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_array() || found->size() < 3 || !(*found)[0].is_number())
        return;
    field = glm::vec3(Json::floatOf((*found)[0]), Json::floatOf((*found)[1]), Json::floatOf((*found)[2]));
}

json vec3Json(const glm::vec3& v) {
    return json::array({double(v.x), double(v.y), double(v.z)});
}

const json& arrayOf(const json& value) {
    if (!value.is_array())
        (void)value.get<json::array_t>(); // the library's type error
    return value;
}

bool readControl(const json& object, ControlRig::Control& control, std::string* error) {
    requireObject(object);
    readKey(object, "name", control.name);
    std::string type = "fk";
    readKey(object, "type", type);
    if (!parseControlType(type, control.type))
        return fail(error, "unknown control type in " + control.name);
    readKey(object, "enabled", control.enabled);
    readKey(object, "weight", control.weight);
    readKey(object, "bone", control.bone);
    readVec3(object, "rotation", control.rotation);
    readVec3(object, "translation", control.translation);
    readKey(object, "chain", control.chain);
    readKey(object, "root", control.root);
    readKey(object, "mid", control.mid);
    readKey(object, "end", control.end);
    readVec3(object, "target", control.target);
    readKey(object, "space", control.space);
    readKey(object, "socket", control.socket);
    readKey(object, "keepEndRotation", control.keepEndRotation);
    readVec3(object, "aimAxis", control.aimAxis);
    readKey(object, "maxAngle", control.maxAngle);
    if (auto found = object.find("chainLength"); found != object.end())
        control.chainLength = std::clamp(jsonToInt32(*found), 1, 8);
    readKey(object, "leftChain", control.leftChain);
    readKey(object, "rightChain", control.rightChain);
    readKey(object, "pelvis", control.pelvis);
    readKey(object, "maxStep", control.maxStep);
    readKey(object, "footHeight", control.footHeight);
    readKey(object, "speed", control.speed);
    if (control.name.empty())
        return fail(error, "a control has no name");
    return true;
}

void readAnimation(const json& animation, ControlRig& rig) {
    readKey(animation, "baseClip", rig.baseClip);
    readKey(animation, "duration", rig.duration);
    rig.duration = std::max(rig.duration, 0.01f);
    readKey(animation, "fps", rig.fps);
    rig.fps = std::clamp(rig.fps, 1.0f, 240.0f);
    auto tracks = animation.find("tracks");
    if (tracks == animation.end())
        return;
    for (const json& t : arrayOf(*tracks)) {
        requireObject(t);
        ControlRig::Track track;
        readKey(t, "control", track.control);
        if (auto keys = t.find("keys"); keys != t.end()) {
            for (const json& k : arrayOf(*keys)) {
                requireObject(k);
                ControlRig::Key key;
                readKey(k, "time", key.time);
                readVec3(k, "rotation", key.rotation);
                readVec3(k, "translation", key.translation);
                readVec3(k, "target", key.target);
                readKey(k, "weight", key.weight);
                track.keys.push_back(key);
            }
            std::stable_sort(track.keys.begin(), track.keys.end(),
                             [](const ControlRig::Key& a, const ControlRig::Key& b) { return a.time < b.time; });
        }
        rig.tracks.push_back(std::move(track));
    }
}

bool readRig(ControlRig& rig, const json& document, std::string* error) {
    rig = ControlRig();
    auto type = document.is_object() ? document.find("type") : document.end();
    if (!document.is_object() || type == document.end() || !type->is_string() || *type != "control_rig")
        return fail(error, "not a Control Rig (\"type\": \"control_rig\")");
    readKey(document, "name", rig.name);
    readKey(document, "model", rig.model);
    readKey(document, "ikRig", rig.ikRig);
    readKey(document, "skeleton", rig.skeleton);
    if (auto controls = document.find("controls"); controls != document.end()) {
        for (const json& c : arrayOf(*controls)) {
            ControlRig::Control control;
            if (!readControl(c, control, error))
                return false;
            rig.controls.push_back(std::move(control));
        }
    }
    if (auto animation = document.find("animation"); animation != document.end() && animation->is_object())
        readAnimation(*animation, rig);
    return true;
}

json controlJson(const ControlRig::Control& c) {
    json j = json::object();
    j["name"] = c.name;
    j["type"] = controlTypeName(c.type);
    j["enabled"] = c.enabled;
    j["weight"] = Json::storedNumber(c.weight);
    switch (c.type) {
    case IK:
        if (!c.chain.empty()) {
            j["chain"] = c.chain;
        } else {
            j["root"] = c.root;
            j["mid"] = c.mid;
            j["end"] = c.end;
        }
        j["target"] = vec3Json(c.target);
        j["space"] = c.space;
        if (!c.socket.empty())
            j["socket"] = c.socket;
        j["keepEndRotation"] = c.keepEndRotation;
        break;
    case LookAt:
        j["bone"] = c.bone;
        j["target"] = vec3Json(c.target);
        j["space"] = c.space;
        if (!c.socket.empty())
            j["socket"] = c.socket;
        j["aimAxis"] = vec3Json(c.aimAxis);
        j["maxAngle"] = Json::storedNumber(c.maxAngle);
        j["chainLength"] = c.chainLength;
        break;
    case FootPlacement:
        j["leftChain"] = c.leftChain;
        j["rightChain"] = c.rightChain;
        if (!c.pelvis.empty())
            j["pelvis"] = c.pelvis;
        j["maxStep"] = Json::storedNumber(c.maxStep);
        j["footHeight"] = Json::storedNumber(c.footHeight);
        j["speed"] = Json::storedNumber(c.speed);
        break;
    default:
        j["bone"] = c.bone;
        j["rotation"] = vec3Json(c.rotation);
        j["translation"] = vec3Json(c.translation);
        break;
    }
    return j;
}

using RigCache = std::map<std::string, std::shared_ptr<const ControlRig>>;

RigCache& rigCache() {
    static RigCache cache;
    return cache;
}

float keyTolerance(const ControlRig& rig) {
    return rig.fps < 1.0f ? 0.5f : 0.5f / rig.fps;
}

} // namespace

const char* controlTypeName(int32_t type) {
    return type >= 0 && type < 4 ? kTypeIds[type] : kTypeIds[0];
}

const char* controlTypeLabel(int32_t type) {
    return type >= 0 && type < 4 ? kTypeLabels[type] : kTypeLabels[0];
}

bool parseControlType(const std::string& text, int32_t& out) {
    for (int32_t i = 0; i < 4; ++i) {
        if (text == kTypeIds[i]) {
            out = i;
            return true;
        }
    }
    return false;
}

int32_t ControlRig::findControl(const std::string& controlName) const {
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].name == controlName)
            return int32_t(i);
    return -1;
}

const ControlRig::Track* ControlRig::findTrack(const std::string& control) const {
    for (const Track& track : tracks)
        if (track.control == control)
            return &track;
    return nullptr;
}

ControlRig::Track* ControlRig::trackFor(const std::string& control, bool create) {
    for (Track& track : tracks)
        if (track.control == control)
            return &track;
    if (!create)
        return nullptr;
    tracks.push_back(Track{control, {}});
    return &tracks.back();
}

void ControlRig::setKey(const Control& control, float time) {
    Track* track = trackFor(control.name, true);
    Key key;
    key.time = std::max(0.0f, time);
    key.rotation = control.rotation;
    key.translation = control.translation;
    key.target = control.target;
    key.weight = control.weight;
    const float tolerance = keyTolerance(*this);
    for (Key& existing : track->keys) {
        if (std::abs(existing.time - key.time) <= tolerance) {
            const float kept = existing.time;
            existing = key;
            existing.time = kept;
            return;
        }
    }
    auto at = std::upper_bound(track->keys.begin(), track->keys.end(), key.time,
                               [](float t, const Key& k) { return t < k.time; });
    track->keys.insert(at, key);
}

bool ControlRig::removeKey(const std::string& control, float time) {
    Track* track = trackFor(control, false);
    if (!track || track->keys.empty())
        return false;
    const float tolerance = keyTolerance(*this);
    for (auto it = track->keys.begin(); it != track->keys.end(); ++it) {
        if (std::abs(it->time - time) <= tolerance) {
            track->keys.erase(it);
            return true;
        }
    }
    return false;
}

std::vector<ControlRig::Control> controlsAt(const ControlRig& rig, float time) {
    std::vector<ControlRig::Control> result = rig.controls;
    for (ControlRig::Control& control : result) {
        const ControlRig::Track* track = rig.findTrack(control.name);
        if (!track || track->keys.empty())
            continue;
        const std::vector<ControlRig::Key>& keys = track->keys;
        ControlRig::Key key;
        if (time <= keys.front().time) {
            key = keys.front();
        } else if (time >= keys.back().time) {
            key = keys.back();
        } else {
            size_t k = 1;
            while (k < keys.size() && keys[k].time < time)
                ++k;
            const ControlRig::Key& a = keys[k - 1];
            const ControlRig::Key& b = keys[k];
            const float span = b.time - a.time;
            const float t = span != 0.0f ? (time - a.time) / span : 0.0f;
            key.rotation = a.rotation + (b.rotation - a.rotation) * t;
            key.translation = a.translation + (b.translation - a.translation) * t;
            key.target = a.target + (b.target - a.target) * t;
            key.weight = a.weight + (b.weight - a.weight) * t;
        }
        control.rotation = key.rotation;
        control.translation = key.translation;
        control.target = key.target;
        control.weight = key.weight;
    }
    return result;
}

bool controlRigFromJson(ControlRig& rig, const json& document, std::string* error) {
    try {
        return readRig(rig, document, error);
    } catch (const json::exception& e) {
        return fail(error, e.what());
    }
}

json controlRigToJson(const ControlRig& rig) {
    json j = json::object();
    j["type"] = "control_rig";
    j["name"] = rig.name;
    j["model"] = rig.model;
    j["ikRig"] = rig.ikRig;
    j["skeleton"] = rig.skeleton;
    json controls = json::array();
    for (const ControlRig::Control& c : rig.controls)
        controls.push_back(controlJson(c));
    j["controls"] = std::move(controls);
    json tracks = json::array();
    for (const ControlRig::Track& t : rig.tracks) {
        json keys = json::array();
        for (const ControlRig::Key& k : t.keys) {
            keys.push_back({{"time", Json::storedNumber(k.time)},
                            {"rotation", vec3Json(k.rotation)},
                            {"translation", vec3Json(k.translation)},
                            {"target", vec3Json(k.target)},
                            {"weight", Json::storedNumber(k.weight)}});
        }
        tracks.push_back({{"control", t.control}, {"keys", std::move(keys)}});
    }
    j["animation"] = {{"baseClip", rig.baseClip},
                      {"duration", Json::storedNumber(rig.duration)},
                      {"fps", Json::storedNumber(rig.fps)},
                      {"tracks", std::move(tracks)}};
    return j;
}

bool readControlRigFile(ControlRig& rig, const std::string& path, std::string* error) {
    json document;
    if (!readJsonFile(path, document, error))
        return false;
    return controlRigFromJson(rig, document, error);
}

bool writeControlRigFile(const ControlRig& rig, const std::string& path, std::string* error) {
    return writeJsonFile(path, controlRigToJson(rig), error);
}

bool createControlRigFile(const std::string& path, std::string* error) {
    ControlRig rig;
    rig.name = std::filesystem::path(path).stem().string();
    return writeControlRigFile(rig, path, error);
}

std::shared_ptr<const ControlRig> loadControlRig(const std::string& path) {
    if (path.empty())
        return nullptr;
    RigCache& cache = rigCache();
    if (auto found = cache.find(path); found != cache.end())
        return found->second;
    auto rig = std::make_shared<ControlRig>();
    std::string resolved, error;
    std::shared_ptr<const ControlRig> result;
    if (Assets::resolveContained(path, resolved, &error) && readControlRigFile(*rig, resolved, &error))
        result = std::move(rig);
    else
        Log::print(1, "LogAsset", "Control Rig %s: %s", path.c_str(), error.c_str());
    cache[path] = result;
    return result;
}

void clearControlRigCache() {
    rigCache().clear();
}

} // namespace Anim
