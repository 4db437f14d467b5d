#pragma once
/// Procedural corrections laid over a fighter's blended clips: relaxed stance, crouch, slide, arms thrown out in
/// the air, the free-fall pose, banking and the arms hanging from a glider bar or zipline handle. Each edits the
/// pose's local rotations in place (the slide also moves the pelvis); weight 0 leaves the pose bit for bit, 1
/// applies the pose fully; the caller smooths the weights. Radians; model space y up facing +z; side 0 left.

#include <glm/vec3.hpp>

class ModelAsset;
struct Pose;

namespace tavrok {

struct FighterSkeleton;

void applyRelaxedStance(const ModelAsset& model, const FighterSkeleton& skeleton, Pose& pose, float weight,
                        float armWeight, float stillness);
void applyCrouchPose(const ModelAsset& model, const FighterSkeleton& skeleton, Pose& pose, float weight);
void applySlidePose(const ModelAsset& model, const FighterSkeleton& skeleton, Pose& pose, float weight);
void applyAirborneArms(const ModelAsset& model, const FighterSkeleton& skeleton, Pose& pose, float weight);
/// dive 0 = flat fall (body pitched 76°), 1 = head-down dive (162°); phase drives the limbs' flutter (seconds).
void applySkydivePose(const ModelAsset& model, const FighterSkeleton& skeleton, Pose& pose, float weight,
                      float dive, float phase);
/// A roll of the whole body about the model's forward axis; needs only the pelvis.
void applyBank(const ModelAsset& model, const FighterSkeleton& skeleton, Pose& pose, float angle);
/// Both hands on a bar: leftPoint and rightPoint in model space.
void applyHangingArms(const ModelAsset& model, const FighterSkeleton& skeleton, Pose& pose,
                      const glm::vec3& leftPoint, const glm::vec3& rightPoint, float weight);

float smoothstep01(float t);

} // namespace tavrok
