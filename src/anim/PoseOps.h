#pragma once
/// Pose arithmetic between the nodes of an animation graph: bone-mask
/// weights, curve value blending, the hierarchy order, local and model-space
/// rotations, per-bone layered blends (local and mesh space) and additive
/// poses (made and applied, local and mesh space).
///
/// Free functions over `Pose` and `ModelAsset`; no state, any thread for
/// data that thread owns. Operations with an output pose first copy the base
/// pose into it unless output and base are the same object. Poses handed to
/// the model-space operations must hold one entry per model node; shorter
/// poses are grown to the rest pose first.

#include "assets/model/Model.h"

#include <map>
#include <string>
#include <vector>

namespace Anim {

/// One weight per node: the root's subtree ramps up over `depth` levels.
std::vector<float> boneMaskWeights(const ModelAsset& model, int32_t root, int32_t depth);
/// out = a * (1 - t) + b * t by name; a name on one side blends against 0.
void blendCurveValues(const std::map<std::string, float>& a, const std::map<std::string, float>& b, float t,
                      std::map<std::string, float>& out);

/// Node indices, every parent before its children (depth-first pre-order).
std::vector<int32_t> hierarchyOrder(const ModelAsset& model);
void globalRotations(const ModelAsset& model, const std::vector<int32_t>& order, const Pose& pose,
                     std::vector<glm::vec4>& out);
void localRotations(const ModelAsset& model, const std::vector<int32_t>& order, const std::vector<glm::vec4>& global,
                    Pose& pose);
glm::vec4 nlerpRotation(const glm::vec4& a, const glm::vec4& b, float t);
glm::vec4 slerpFromIdentity(const glm::vec4& q, float w);

void blendPerBone(const Pose& base, const Pose& blend, const std::vector<float>& weights, float alpha, Pose& out);
void blendPerBoneMeshSpace(const ModelAsset& model, const std::vector<int32_t>& order, const Pose& base,
                           const Pose& blend, const std::vector<float>& weights, float alpha, Pose& out);
void makeAdditive(const Pose& pose, const Pose& reference, Pose& out);
void applyAdditive(const Pose& base, const Pose& additive, float weight, Pose& out);
void makeAdditiveMeshSpace(const ModelAsset& model, const std::vector<int32_t>& order, const Pose& pose,
                           const Pose& reference, Pose& out);
void applyAdditiveMeshSpace(const ModelAsset& model, const std::vector<int32_t>& order, const Pose& base,
                            const Pose& additive, float weight, Pose& out);

} // namespace Anim
