#pragma once
/// Humanoid bone naming: the side of a bone name (left, right or none) with
/// the side-free key under which two sides pair up, the humanoid role of a
/// bone recognised from its name, and what is built from those alone: a
/// model's automatic IK rig and its automatic mirror table.
///
/// Pure functions of names and parent links; any thread.

#include "anim/AnimRigRecords.h"

#include <string>

class ModelAsset;

namespace Anim {

/// -1 for a left-side name, +1 for a right-side one, 0 otherwise. `stem`
/// receives the lower-case key without namespace, side marker and separators.
int32_t boneSide(const std::string& name, std::string* stem = nullptr);
/// The humanoid role of a side-free key ("pelvis", "spine", "thigh",
/// "index1", ...); empty when the key names no humanoid bone.
std::string humanoidRole(const std::string& key);

/// The IK rig recognised from the model's bone names; never fails.
IKRig buildHumanoidRig(const ModelAsset& model);
/// Every left bone paired with its right counterpart, by key; never fails.
MirrorTable buildMirrorTable(const ModelAsset& model);

} // namespace Anim
