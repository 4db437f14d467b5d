#pragma once
/// Physics asset files (".kphys") through a process-wide cache: each path is
/// read once per run, failures are kept as null and logged once under
/// "LogAsset". The record, its file form and its checks are members of
/// Anim::PhysicsAsset (AnimRigRecords.h). Main thread only.

#include "anim/AnimRigRecords.h"

#include <memory>
#include <string>
#include <utility>

namespace Anim {

/// Body parts of a humanoid ragdoll; joint limits are chosen by part.
enum BodyPart : int32_t {
    Torso = 0,
    Neck = 1,
    Head = 2,
    UpperLeg = 3,
    LowerLeg = 4,
    Foot = 5,
    Toe = 6,
    Clavicle = 7,
    UpperArm = 8,
    Forearm = 9,
    Hand = 10,
    OtherPart = 11,
};

/// "box" for 1, "sphere" for 2, "capsule" otherwise.
const char* shapeName(int32_t shape);
/// The rotation turning +Y onto `direction`.
glm::vec4 rotationFromUp(const glm::vec3& direction);
/// (swing, twist) in degrees for a body part; (30, 15) outside the table.
std::pair<float, float> defaultJointLimits(int32_t part);

/// The shared asset of a path (resolved with Assets::resolvePath); null for
/// an empty path or a file that does not load.
std::shared_ptr<const PhysicsAsset> loadPhysicsAsset(const std::string& path);
/// Empties the path cache (and the per-model cache of automatic assets).
void clearPhysicsAssetCaches();
/// The "new asset" hook of physics assets: an asset with every default, named after the file's stem, saved at
/// `path`; false with the reason.
bool createPhysicsAssetFile(const std::string& path, std::string* error = nullptr);

} // namespace Anim
