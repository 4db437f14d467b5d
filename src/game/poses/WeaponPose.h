#pragma once
/// A fighter aiming a weapon with its arms: `applyWeaponHold` turns the upper body into a shooting stance, puts the
/// right hand's grip where the weapon must be for the current aim (hip or sights, one or two hands, recoil) and
/// brings the left hand onto the weapon, sliding it along the weapon's hold range until the arm reaches;
/// `weaponHoldFrame` gives the frame of a weapon in a posed right hand. Radians, model space; main thread.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class ModelAsset;
struct Pose;

namespace tavrok {

struct FighterSkeleton;

/// The right hand's knuckle axis in the weapon's aim frame (the start-up tables' weapon direction).
inline const glm::vec3 kDir{0.0f, -0.95066565f, -0.31021723f};
/// The right hand's finger axis in the aim frame: (0.34, 0.3, 0.9) without its kDir part, normalized.
extern const glm::vec3 kPerp;

struct WeaponAim {
    float aimYaw = 0.0f; ///< radians, atan2(x, z) of the look direction in model space
    float aimPitch = 0.0f; ///< radians, positive up
    float ads = 0.0f; ///< 1 aiming down the sights
    float recoil = 0.0f; ///< 0..1
    bool oneHanded = false;
    glm::vec4 holdRange{0.0f}; ///< metres: far support distance, its height, near distance, its height
    float rearLength = 0.0f; ///< metres from the weapon's rear to its grip point
    float gripDrop = 0.0f; ///< metres below the aim line
    float supportWeight = 1.0f;
};

/// Edits the pose; returns the weapon frame (aim axes, origin at the grip target), or the identity when the
/// skeleton lacks hand frames or weight ≤ 0.001. armState: 3 floats of the fighter; [1] stance yaw, [2] the
/// support hand's distance along the weapon.
glm::mat4 applyWeaponHold(const ModelAsset& model, const FighterSkeleton& skeleton, Pose& pose, float* armState,
                          const WeaponAim& aim, float weight);
/// The frame of a weapon in the right hand, from the hand bone's model-space matrix.
glm::mat4 weaponHoldFrame(const FighterSkeleton& skeleton, const glm::mat4& handMatrix);

} // namespace tavrok
