#include "game/poses/WeaponPose.h"

#include "assets/model/Model.h"
#include "game/poses/FighterSkeleton.h"
#include "game/poses/HoldFrames.h"
#include "game/poses/PoseRig.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace tavrok {

namespace {

glm::vec3 perpendicularOfDir() {
    const glm::vec3 v(0.34f, 0.3f, 0.9f);
    return glm::normalize(v - glm::dot(v, kDir) * kDir);
}

/// Grip-point offsets in the chest frame and stance share for a two-handed weapon, by aim pitch.
void longGunOffsets(float pitch, float& x, float& w, float& d) {
    if (pitch > 0.0f) {
        x = 0.06f;
        w = -0.115f;
        d = std::clamp(1.1f * pitch - 0.15f, 0.0f, 0.9f);
    } else if (pitch >= -1.0f) {
        x = 0.06f - 0.03f * pitch;
        w = -0.115f - 0.04f * pitch;
        d = std::clamp(-1.1f * pitch - 0.15f, 0.0f, 0.9f);
    } else {
        x = 0.089999996f;
        w = -0.075f;
        d = 0.9f;
    }
}

} // namespace

const glm::vec3 kPerp = perpendicularOfDir();

glm::mat4 applyWeaponHold(const ModelAsset& model, const FighterSkeleton& s, Pose& pose, float* armState,
                          const WeaponAim& aim, float c) {
    if (!s.valid || !s.handsValid || !(c > 0.001f))
        return glm::mat4(1.0f);
    curlFingers(model, s, pose, 1, c);
    curlFingers(model, s, pose, 0, c * aim.supportWeight);
    PoseRig rig(model, pose);
    const float inv = invScale(model);

    const float k = aim.oneHanded ? 0.044f : (aim.ads > 0.5f ? 0.120000005f : 0.14f);
    armState[1] = 0.8f * armState[1] + k;
    glm::vec3 left = rig.position(s.upperarm[0]), right = rig.position(s.upperarm[1]);
    const float shoulders = std::atan2(left.z - right.z, left.x - right.x);
    const float t = std::remainder(armState[1] - aim.aimYaw - shoulders, 6.2831853f) * c;
    if (std::isfinite(t) && std::fabs(t) > 0.003f) {
        turnBone(rig, s.spine[1], -t * 0.5f);
        turnBone(rig, s.spine[2], -t * 0.5f);
        turnBone(rig, s.neck, t * 0.5f);
        turnBone(rig, s.head, t * 0.5f);
        left = rig.position(s.upperarm[0]);
        right = rig.position(s.upperarm[1]);
    }
    const glm::mat3 chest =
        rig.has(s.spine[2]) ? rig.basis(s.spine[2]) * glm::transpose(rig.restBasis(s.spine[2])) : glm::mat3(1.0f);
    const float l1 = glm::length(rig.position(s.lowerarm[0]) - rig.position(s.upperarm[0]));
    const float l2 = glm::length(rig.position(s.hand[0]) - rig.position(s.lowerarm[0]));
    const float reach = l1 + l2;
    const glm::mat3 yaw = quatToMat3(rotY(aim.aimYaw));
    const glm::mat3 view = quatToMat3(quatMul(rotY(aim.aimYaw), rotX(-aim.aimPitch - 0.1f * aim.recoil)));

    glm::vec3 grip;
    if (aim.oneHanded) {
        const float g = aim.ads;
        grip = (left + right) * 0.5f +
               chest * glm::vec3(-0.125f * glm::length(right - left), (0.03f * g - 0.12f * (1.0f - g)) * inv, 0.0f) +
               view * glm::vec3(0.0f, 0.0f, (0.62f + 0.24f * g) * reach + 0.05f * inv);
    } else {
        float x, w, d;
        longGunOffsets(aim.aimPitch, x, w, d);
        const float g = std::max(d, aim.ads);
        grip = right +
               chest * glm::vec3(0.035f * (1.0f - g) + 0.05f * g, -0.035f * g + w * (1.0f - g),
                                 0.065f * g + x * (1.0f - g)) * inv +
               view * glm::vec3(0.0f, -aim.gripDrop, std::max(0.15f, aim.rearLength)) * inv;
    }
    grip += view * glm::vec3(0.0f, 0.012f, -0.06f) * aim.recoil * inv;

    solveArm(rig, s, 1, handTargetFromGrip(s, 1, grip, view * kPerp, view * kDir), c,
             yaw * glm::vec3(-0.8f, -1.3f, -0.55f));

    if (aim.supportWeight > 0.01f) {
        const glm::vec3 hint = yaw * glm::vec3(0.75f, -1.2f, -0.25f);
        HandTarget support;
        if (aim.oneHanded) {
            const glm::vec3 q = grip + view * glm::vec3(0.035f, -0.03f, 0.012f) * inv;
            support = reachHand(s, left, q, view * kDir, hint, l1, l2);
        } else {
            const glm::vec3 knuckles = view * glm::vec3(-0.51449579f, 0.0f, -0.85749292f);
            const glm::vec4& range = aim.holdRange;
            const float nearest = std::min(range.x, range.z);
            const float span = std::max(0.01f, range.x - nearest);
            auto at = [&](float o) {
                const float f = (o - nearest) / span;
                const float v = (f < 0.0f ? range.w : f > 1.0f ? range.y : (1.0f - f) * range.w + f * range.y) * inv;
                return reachHand(s, left, grip + view * glm::vec3(0.0f, v, o * inv), knuckles, hint, l1, l2);
            };
            float o = range.x;
            support = at(o);
            // Slide toward the near end in 1 cm steps until the arm reaches (bounded for absurd ranges).
            for (int step = 0; step < 10000 && o > nearest; ++step) {
                if (glm::length(support.position - left) <= 0.985f * reach)
                    break;
                o = std::max(nearest, o - 0.01f);
                support = at(o);
            }
            if (std::fabs(o - armState[2]) > 0.004f && armState[2] > 0.0f) {
                o = 0.25f * o + 0.75f * armState[2];
                support = at(o);
            }
            armState[2] = o;
        }
        solveArm(rig, s, 0, support, aim.supportWeight * c, hint);
    }
    glm::mat4 frame(view);
    frame[3] = glm::vec4(grip, 1.0f);
    return frame;
}

glm::mat4 weaponHoldFrame(const FighterSkeleton& s, const glm::mat4& handMatrix) {
    const glm::mat3 h = orthonormalBasis(handMatrix);
    const glm::mat3 n(kPerp, kDir, glm::cross(kDir, kPerp));
    const glm::mat3 b = orthonormalBasis(n * glm::inverse(s.handFrame[1]));
    glm::mat4 out(h * glm::transpose(b));
    out[3] = glm::vec4(glm::vec3(handMatrix[3]) + h * s.grip[1], 1.0f);
    return out;
}

} // namespace tavrok
