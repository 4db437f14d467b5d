#pragma once
/// The harvesting tool in a fighter's hands: `applyToolSwing` moves the right hand along a three-key swing path
/// (two mirrored variants that alternate), turns the upper body with it and brings the left hand onto the
/// handle when it can reach; `applyToolCarry` holds the tool at the right shoulder. The swing fades into the carry
/// pose at its end. Radians, seconds, model space; main thread.

#include <glm/vec3.hpp>

class ModelAsset;
struct Pose;

namespace tavrok {

struct FighterSkeleton;
struct PoseRig;

struct SwingKey {
    glm::vec3 reach{0.0f}; ///< direction of the hand from the right shoulder, chest heading frame
    float reachScale = 0.0f; ///< share of the arm's length
    glm::vec3 handle{0.0f}; ///< handle direction through the hand (the knuckles run opposite)
    float twist = 0.0f; ///< upper-body yaw at full weight, radians
};

struct ShoulderRestFrame {
    glm::vec3 position{0.0f};
    glm::vec3 handle{0.0f};
    glm::vec3 fingers{0.0f};
};

ShoulderRestFrame shoulderRestFrame(const PoseRig& rig, int node, float invScale);
SwingKey blendSwingKeys(const SwingKey& k1, const SwingKey& k2, float t);
/// The swing's key at `time` and its fade h (1 = swing pose, 0 = carry pose).
SwingKey swingKeyAt(float time, float duration, int variant, bool chained, float& fade);

/// armState[0] is the support hand's share, kept between calls.
void applyToolSwing(const ModelAsset& model, const FighterSkeleton& skeleton, Pose& pose, float* armState,
                    float time, float duration, int variant, bool chained, float weight);
void applyToolCarry(const ModelAsset& model, const FighterSkeleton& skeleton, Pose& pose, float weight);

} // namespace tavrok
