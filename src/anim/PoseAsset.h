#pragma once
/// Pose assets: named sets of sparse named poses, each giving local
/// transforms for some bones by name. Shared and constant once loaded;
/// `applyPose` layers one of them onto a working pose by a weight.

#include "assets/model/Model.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <string>
#include <vector>

namespace Anim {

struct NamedPose {
    std::string name;
    std::map<std::string, glm::vec3> translations; ///< by bone name
    std::map<std::string, glm::vec3> scales;
    std::map<std::string, glm::vec4> rotations; ///< x, y, z, w
};

struct PoseAsset {
    std::string name;
    std::vector<NamedPose> poses;

    /// False with "a pose asset needs a \"poses\" list" (asset unchanged);
    /// raises nlohmann's type error for a value of the wrong type.
    bool fromJson(const nlohmann::json& j, std::string* error = nullptr);
    nlohmann::json toJson() const;
    /// Moves `pose` from the rest pose toward pose `index` by `weight`.
    void applyPose(const ModelAsset& model, int32_t index, float weight, Pose& pose) const;
    /// Index of the first pose named exactly `poseName`, or -1.
    int32_t findPose(const std::string& poseName) const;
};

/// Records `pose` as the named pose of `asset`: only the bones whose
/// transforms differ from the rest pose by more than `tolerance` (rotations
/// by 0.01 x tolerance of 1 - |dot|); replaces a pose of that name.
void capturePose(PoseAsset& asset, const ModelAsset& model, const std::string& poseName, const Pose& pose,
                 float tolerance);

} // namespace Anim
