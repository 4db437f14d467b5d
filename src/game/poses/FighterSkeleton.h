#pragma once
/// The named bones of a fighter's humanoid skeleton, found once per model, with a grip frame and a finger-curl
/// table per hand derived from the rest pose. Every procedural pose takes one; a map whose `valid` flag is false
/// (core bones missing) makes every pose do nothing. Bone fields are node indices, -1 when missing; side 0 is
/// left ("_l"), side 1 right ("_r"). Built by `buildFighterSkeleton`, cached per model by `fighterSkeletonFor`.

#include "assets/model/Model.h"

#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

namespace tavrok {

/// One finger bone to curl for a grip.
struct FingerCurl {
    int32_t node = -1;
    glm::vec4 rest{0.0f, 0.0f, 0.0f, 1.0f}; ///< rest local rotation, x y z w
    glm::vec3 axis{1.0f, 0.0f, 0.0f}; ///< unit, in the bone's own frame
    float angle = 0.0f; ///< radians at full curl
};
static_assert(sizeof(FingerCurl) == 36);

struct FingerBone {
    int32_t node = -1;
    float weight = 1.0f; ///< 0.8 for thumb bones
};

struct FighterSkeleton {
    int32_t pelvis = -1;
    int32_t spine[3] = {-1, -1, -1};
    int32_t neck = -1;
    int32_t head = -1;
    int32_t thigh[2] = {-1, -1};
    int32_t calf[2] = {-1, -1};
    int32_t foot[2] = {-1, -1};
    int32_t ball[2] = {-1, -1};
    int32_t upperarm[2] = {-1, -1};
    int32_t lowerarm[2] = {-1, -1};
    int32_t hand[2] = {-1, -1};
    int32_t clavicle[2] = {-1, -1};
    glm::mat3 handFrame[2] = {glm::mat3(1.0f), glm::mat3(1.0f)}; ///< columns forward, across, normal (hand's rest frame)
    glm::vec3 grip[2] = {glm::vec3(0.0f), glm::vec3(0.0f)}; ///< grip point in the hand's rest frame, model units
    bool handsValid = false;
    std::vector<FingerCurl> fingerCurl[2];
    std::vector<FingerBone> fingers; ///< all finger bones found, both hands
    bool valid = false; ///< pelvis, spine_01 and both sides' thigh, calf, foot, upperarm, lowerarm, hand exist
};

FighterSkeleton buildFighterSkeleton(const ModelAsset& model);

} // namespace tavrok
