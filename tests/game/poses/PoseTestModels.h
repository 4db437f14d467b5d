#pragma once
// Fighter models built in code for the pose tests: the game's humanoid skeleton (T pose, left toward +x, facing
// +z, fingers along the arms), optionally without some bones, with clips that are easy to check by hand.

#include "assets/model/Model.h"

#include <memory>
#include <string>
#include <vector>

namespace PoseTest {

/// The humanoid with the named nodes renamed out of the way (their children stay). No clips.
std::shared_ptr<ModelAsset> fighter(const std::vector<std::string>& without = {});
/// Adds a clip rotating `node` about +z from 0 to `degrees` over `duration` seconds (two keys).
int addTurnClip(ModelAsset& model, const std::string& name, const std::string& node, float degrees, float duration);
/// Model-space position of a node in a pose.
glm::vec3 positionOf(const ModelAsset& model, const Pose& pose, const std::string& node);
/// Largest difference between two poses' values; 0 for bit-equal poses.
float poseDifference(const Pose& a, const Pose& b);
bool sameBits(const Pose& a, const Pose& b);

} // namespace PoseTest
