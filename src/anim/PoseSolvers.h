#pragma once
/// Pose mathematics shared by rigs, retargeting and control rigs: the
/// analytic two-bone IK solver and its application to a pose, the rotation
/// part of a matrix, and bone lookups by name among a pose's model-space
/// matrices. The chain, limb, goal and socket lookups are members of the
/// rig records (AnimRigRecords.h) and live in the same source file.
///
/// Pure functions: they write only the pose or outputs passed in; any
/// thread, several at once on different poses of one model.

#include "anim/AnimRigRecords.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <string>
#include <vector>

class ModelAsset;
struct Pose;

namespace Anim {

/// The unit quaternion (x, y, z, w) of a matrix's rotation part; columns are
/// normalised first (a column shorter than 1e-12 becomes its unit axis).
glm::vec4 rotationOf(const glm::mat4& m);

/// Model-space rotation deltas that bring the end c of the chain a-b-c to t
/// (or as near as the chain reaches), bending about `fallbackAxis` when the
/// chain is straight. Root delta is applied at a, mid delta at b.
void solveTwoBone(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& t,
                  const glm::vec3& fallbackAxis, glm::vec4& rootDelta, glm::vec4& midDelta);

/// Turns root and mid so the end bone reaches `goal` (model space), weighted
/// by min(weight, 1); the end bone keeps its model-space rotation. Nothing
/// happens for a negative index or a weight of 0 or less.
void twoBoneIK(const ModelAsset& model, Pose& pose, int32_t root, int32_t mid, int32_t end, const glm::vec3& goal,
               float weight);

/// matrices[findNode(name)]; false when the name is no node among them.
bool boneMatrix(const ModelAsset& model, const std::vector<glm::mat4>& matrices, const std::string& name,
                glm::mat4& out);

} // namespace Anim
