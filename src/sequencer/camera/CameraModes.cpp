// Camera modes: the built-in list, the rule that picks the active mode, and a mode's JSON object.
//
// The rule looks at a requested name first, then at the tags the actor holds (the highest priority wins, the
// earliest of equals), then at the untagged fallback modes. A mode's JSON object holds every field; reading takes
// each present key and keeps the default for the others. Names that do not parse fall back to their defaults
// silently; a value of a type that cannot be converted raises the JSON library's type error, which the scene's
// entity reader reports as a failed actor.

#include "sequencer/camera/CameraModes.h"

#include "scene/JsonValues.h"
#include "sequencer/camera/CameraShake.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using nlohmann::json;

namespace CameraSystem {
namespace {

CameraMode builtInMode(const char* name, CameraModeKind kind, const char* tag, std::int32_t priority, float armLength,
                       glm::vec3 offset, float pivotHeight, float fov, float pitchMin, float pitchMax, bool collision,
                       float lag, float rotationLag, float maxLag, float blendTime) {
    CameraMode mode;
    mode.name = name;
    mode.kind = kind;
    mode.tag = tag;
    mode.priority = priority;
    mode.armLength = armLength;
    mode.offset = offset;
    mode.pivotHeight = pivotHeight;
    mode.fov = fov;
    mode.pitchMin = pitchMin;
    mode.pitchMax = pitchMax;
    mode.collision = collision;
    mode.lag = lag;
    mode.rotationLag = rotationLag;
    mode.maxLag = maxLag;
    mode.blendTime = blendTime;
    return mode;
}

/// The float members of a mode's object, in the order they are listed.
struct FloatKey {
    const char* key;
    float CameraMode::*member;
};
constexpr FloatKey kModeFloats[] = {{"armLength", &CameraMode::armLength},
                                    {"pivotHeight", &CameraMode::pivotHeight},
                                    {"fov", &CameraMode::fov},
                                    {"pitchMin", &CameraMode::pitchMin},
                                    {"pitchMax", &CameraMode::pitchMax},
                                    {"probeRadius", &CameraMode::probeRadius},
                                    {"lag", &CameraMode::lag},
                                    {"rotationLag", &CameraMode::rotationLag},
                                    {"maxLag", &CameraMode::maxLag},
                                    {"blendTime", &CameraMode::blendTime}};

} // namespace

std::vector<CameraMode> defaultCameraModes() {
    using K = CameraModeKind;
    return {builtInMode("ThirdPerson", K::ThirdPerson, "", 0, 3.2f, {0.45f, 0.1f, 0.0f}, 1.55f, 70.0f, -70.0f, 45.0f,
                        true, 0.0f, 0.0f, 1.5f, 0.3f),
            builtInMode("Aim", K::Aim, "Aiming", 10, 1.35f, {0.55f, 0.15f, 0.0f}, 1.55f, 52.0f, -70.0f, 45.0f, true,
                        0.0f, 0.0f, 1.5f, 0.15f),
            builtInMode("FirstPerson", K::FirstPerson, "FirstPerson", 20, 0.0f, {0.0f, 0.0f, 0.12f}, 1.65f, 90.0f,
                        -85.0f, 85.0f, false, 0.0f, 0.0f, 1.5f, 0.25f),
            builtInMode("Vehicle", K::Vehicle, "InVehicle", 30, 6.5f, {0.0f, 0.8f, 0.0f}, 1.2f, 75.0f, -60.0f, 30.0f,
                        true, 7.0f, 10.0f, 3.0f, 0.5f)};
}

const std::vector<CameraMode>& builtInCameraModes() {
    static const std::vector<CameraMode> modes = defaultCameraModes();
    return modes;
}

int selectModeRule(const std::vector<CameraMode>& modes, const std::vector<std::string>& tags,
                   const std::string& requested) {
    if (modes.empty()) {
        return -1;
    }
    const int count = int(modes.size());
    if (!requested.empty()) {
        for (int i = 0; i < count; ++i) {
            if (modes[std::size_t(i)].name == requested) {
                return i;
            }
        }
    }
    int best = -1;
    for (int i = 0; i < count; ++i) {
        const CameraMode& mode = modes[std::size_t(i)];
        if (mode.tag.empty() || (best >= 0 && mode.priority <= modes[std::size_t(best)].priority)) {
            continue;
        }
        for (const std::string& tag : tags) {
            if (tag == mode.tag) {
                best = i;
                break;
            }
        }
    }
    if (best >= 0) {
        return best;
    }
    for (int i = 0; i < count; ++i) {
        if (modes[std::size_t(i)].tag.empty()) {
            return i;
        }
    }
    return 0;
}

json CameraMode::toJson() const {
    json o(json::value_t::object);
    o["name"] = name;
    o["kind"] = cameraModeKindName(kind);
    o["tag"] = tag;
    o["priority"] = priority;
    for (const FloatKey& entry : kModeFloats) {
        o[entry.key] = double(this->*entry.member);
    }
    o["offset"] = writeVec3(offset);
    o["collision"] = collision;
    o["blendCurve"] = blendCurveName(blendCurve);
    return o;
}

CameraMode CameraMode::fromJson(const json& value) {
    CameraMode mode;
    if (!value.is_object()) {
        return mode;
    }
    if (auto found = value.find("name"); found != value.end()) {
        mode.name = found->get<std::string>();
    }
    if (auto found = value.find("kind"); found != value.end()) {
        mode.kind = CameraModeKind::ThirdPerson;
        parseCameraModeKind(found->get<std::string>(), mode.kind);
    }
    if (auto found = value.find("tag"); found != value.end()) {
        mode.tag = found->get<std::string>();
    }
    if (auto found = value.find("priority"); found != value.end()) {
        mode.priority = SceneJson::toInt32(*found);
    }
    for (const FloatKey& entry : kModeFloats) {
        if (auto found = value.find(entry.key); found != value.end()) {
            mode.*entry.member = found->get<float>();
        }
    }
    if (auto found = value.find("offset"); found != value.end()) {
        mode.offset = readVec3(*found, mode.offset);
    }
    if (auto found = value.find("collision"); found != value.end()) {
        mode.collision = found->get<bool>();
    }
    if (auto found = value.find("blendCurve"); found != value.end()) {
        mode.blendCurve = BlendCurve::EaseInOut;
        parseBlendCurve(found->get<std::string>(), mode.blendCurve);
    }
    return mode;
}

} // namespace CameraSystem
