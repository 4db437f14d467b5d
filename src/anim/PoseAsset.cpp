// Pose assets: reading, writing and applying sparse named poses.

#include "anim/PoseAsset.h"

#include "anim/AnimJson.h"
#include "anim/PoseOps.h"
#include "anim/QuatMath.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace Anim {

using json = nlohmann::json;

bool PoseAsset::fromJson(const json& j, std::string* error) {
    if (!j.is_object() || !j.contains("poses") || !j["poses"].is_array()) {
        if (error)
            *error = "a pose asset needs a \"poses\" list";
        return false;
    }
    name = j.value("name", std::string());
    poses.clear();
    for (const json& element : j["poses"]) {
        NamedPose pose;
        pose.name = element.value("name", std::string());
        auto bones = element.find("bones");
        if (bones != element.end() && bones->is_object()) {
            for (auto it = bones->begin(); it != bones->end(); ++it) {
                const json& bone = it.value();
                if (!bone.is_object())
                    continue;
                if (bone.contains("t"))
                    pose.translations[it.key()] = vec3FromJson(bone["t"], glm::vec3(0.0f));
                if (bone.contains("r"))
                    pose.rotations[it.key()] = quatFromJson(bone["r"], AnimMath::identityQuat);
                if (bone.contains("s"))
                    pose.scales[it.key()] = vec3FromJson(bone["s"], glm::vec3(1.0f));
            }
        }
        poses.push_back(std::move(pose));
    }
    return true;
}

json PoseAsset::toJson() const {
    json list = json::array();
    for (const NamedPose& pose : poses) {
        json bones = json::object();
        for (const auto& [bone, t] : pose.translations)
            bones[bone]["t"] = vec3ToJson(t);
        for (const auto& [bone, r] : pose.rotations)
            bones[bone]["r"] = quatToJson(r);
        for (const auto& [bone, s] : pose.scales)
            bones[bone]["s"] = vec3ToJson(s);
        list.push_back(json{{"bones", std::move(bones)}, {"name", pose.name}});
    }
    return json{{"name", name}, {"poses", std::move(list)}, {"type", "pose_asset"}};
}

void PoseAsset::applyPose(const ModelAsset& model, int32_t index, float weight, Pose& pose) const {
    if (index < 0 || size_t(index) >= poses.size() || weight == 0.0f)
        return;
    if (pose.translations.size() < model.nodes.size() || pose.rotations.size() < model.nodes.size() ||
        pose.scales.size() < model.nodes.size())
        model.resetPose(pose);
    const NamedPose& named = poses[size_t(index)];
    const float w = weight;
    for (const auto& [bone, value] : named.translations) {
        int32_t n = model.findNode(bone);
        if (n >= 0)
            pose.translations[size_t(n)] += (value - model.nodes[size_t(n)].translation) * w;
    }
    for (const auto& [bone, value] : named.rotations) {
        int32_t n = model.findNode(bone);
        if (n < 0)
            continue;
        glm::vec4 d = AnimMath::normalize(AnimMath::mul(AnimMath::inverse(model.nodes[size_t(n)].rotation), value));
        pose.rotations[size_t(n)] =
            AnimMath::normalize(AnimMath::mul(pose.rotations[size_t(n)], slerpFromIdentity(d, w)));
    }
    for (const auto& [bone, value] : named.scales) {
        int32_t n = model.findNode(bone);
        if (n < 0)
            continue;
        const glm::vec3& rest = model.nodes[size_t(n)].scale;
        glm::vec3& scale = pose.scales[size_t(n)];
        for (int a = 0; a < 3; ++a) {
            float k = std::fabs(rest[a]) > 1e-8f ? value[a] / rest[a] * w : w;
            scale[a] = scale[a] * (1.0f - w + k);
        }
    }
}

int32_t PoseAsset::findPose(const std::string& poseName) const {
    for (size_t i = 0; i < poses.size(); ++i)
        if (poses[i].name == poseName)
            return int32_t(i);
    return -1;
}

void capturePose(PoseAsset& asset, const ModelAsset& model, const std::string& poseName, const Pose& pose,
                 float tolerance) {
    NamedPose captured;
    captured.name = poseName;
    const size_t count =
        std::min({model.nodes.size(), pose.translations.size(), pose.rotations.size(), pose.scales.size()});
    for (size_t n = 0; n < count; ++n) {
        const ModelNode& node = model.nodes[n];
        if (node.name.empty())
            continue;
        if (glm::length(pose.translations[n] - node.translation) > tolerance)
            captured.translations[node.name] = pose.translations[n];
        if (1.0f - std::fabs(glm::dot(pose.rotations[n], node.rotation)) > 0.01f * tolerance)
            captured.rotations[node.name] = pose.rotations[n];
        if (glm::length(pose.scales[n] - node.scale) > tolerance)
            captured.scales[node.name] = pose.scales[n];
    }
    int32_t existing = asset.findPose(poseName);
    if (existing >= 0) {
        NamedPose& target = asset.poses[size_t(existing)];
        target.translations = std::move(captured.translations);
        target.rotations = std::move(captured.rotations);
        target.scales = std::move(captured.scales);
    } else {
        asset.poses.push_back(std::move(captured));
    }
}

} // namespace Anim
