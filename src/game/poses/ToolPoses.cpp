#include "game/poses/ToolPoses.h"

#include "assets/model/Model.h"
#include "game/poses/BodyPoses.h"
#include "game/poses/FighterSkeleton.h"
#include "game/poses/HoldFrames.h"
#include "game/poses/PoseRig.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace tavrok {

namespace {

const SwingKey kSwings[2][3] = {
    {{{-0.38f, 0.78f, 0.34f}, 0.74f, {-0.34f, 0.62f, -0.70f}, -0.50f},
     {{0.40f, -0.52f, 0.76f}, 0.93f, {0.28f, 0.22f, 0.93f}, 0.22f},
     {{0.74f, -0.74f, 0.34f}, 0.80f, {0.55f, 0.12f, 0.83f}, 0.42f}},
    {{{0.80f, 0.42f, 0.66f}, 0.90f, {0.60f, 0.78f, -0.22f}, 0.58f},
     {{-0.22f, -0.52f, 0.82f}, 0.93f, {-0.28f, 0.22f, 0.93f}, -0.22f},
     {{-0.50f, -0.80f, 0.28f}, 0.80f, {-0.55f, 0.12f, 0.83f}, -0.42f}},
};

/// The unit direction of v without its a part; `fallback` when that is 0.05 long or less.
glm::vec3 across(const glm::vec3& v, const glm::vec3& a, const glm::vec3& fallback) {
    const glm::vec3 d = glm::normalize(v);
    const glm::vec3 c = d - glm::dot(d, a) * a;
    return glm::length(c) > 0.05f ? glm::normalize(c) : fallback;
}

float armLength(const PoseRig& rig, const FighterSkeleton& s, int side) {
    return glm::length(rig.position(s.hand[side]) - rig.position(s.lowerarm[side])) +
           glm::length(rig.position(s.lowerarm[side]) - rig.position(s.upperarm[side]));
}

} // namespace

ShoulderRestFrame shoulderRestFrame(const PoseRig& rig, int node, float invScale) {
    ShoulderRestFrame r;
    r.position = rig.position(node) + invScale * glm::vec3(-0.03f, -0.15f, 0.22f);
    r.handle = {-0.29994002f, 0.79984003f, -0.51989597f};
    r.fingers = {0.46201843f, 0.59860373f, 0.65437961f};
    return r;
}

SwingKey blendSwingKeys(const SwingKey& k1, const SwingKey& k2, float t) {
    SwingKey k;
    k.reach = glm::normalize((1.0f - t) * glm::normalize(k1.reach) + t * glm::normalize(k2.reach));
    k.reachScale = k1.reachScale + (k2.reachScale - k1.reachScale) * t;
    k.handle = glm::normalize((1.0f - t) * glm::normalize(k1.handle) + t * glm::normalize(k2.handle));
    k.twist = k1.twist + (k2.twist - k1.twist) * t;
    return k;
}

SwingKey swingKeyAt(float time, float duration, int variant, bool chained, float& fade) {
    variant = variant == 1 ? 1 : 0;
    const SwingKey* keys = kSwings[variant];
    const SwingKey& last = kSwings[1 - variant][2];
    const float d = std::max(0.1f, duration);
    const float g = 0.18f * d, f = 0.36f * d, e = 0.62f * d;
    fade = 1.0f;
    if (time < g) {
        const float u = time / g;
        if (chained)
            return blendSwingKeys(last, keys[0], std::clamp(smoothstep01(u), 0.0f, 1.0f));
        fade = u < 0.0f ? 0.0f : u > 1.0f ? 1.0f : smoothstep01(u);
        return keys[0];
    }
    if (time < f)
        return blendSwingKeys(keys[0], keys[1], std::pow((time - g) / (f - g), 1.7f));
    if (time < e) {
        const float v = 1.0f - (time - f) / (e - f);
        return blendSwingKeys(keys[1], keys[2], 1.0f - v * v);
    }
    if (time > d)
        fade = 1.0f - smoothstep01(std::clamp((time - d) / 0.28f, 0.0f, 1.0f));
    return keys[2];
}

void applyToolSwing(const ModelAsset& model, const FighterSkeleton& s, Pose& pose, float* armState, float time,
                    float duration, int variant, bool chained, float weight) {
    if (!s.valid || !s.handsValid || !(weight > 0.001f))
        return;
    float h = 0.0f;
    const SwingKey key = swingKeyAt(time, duration, variant, chained, h);
    float& support = armState[0];
    curlFingers(model, s, pose, 1, weight);
    curlFingers(model, s, pose, 0, weight * support);
    PoseRig rig(model, pose);
    const float inv = invScale(model);
    const float twist = key.twist * h * weight;
    if (std::fabs(twist) > 0.003f) {
        turnBone(rig, s.spine[0], 0.2f * twist);
        turnBone(rig, s.spine[1], 0.4f * twist);
        turnBone(rig, s.spine[2], 0.4f * twist);
        turnBone(rig, s.neck, -0.4f * twist);
        turnBone(rig, s.head, -0.4f * twist);
    }
    float heading = 0.0f;
    if (rig.has(s.spine[2])) {
        const glm::vec3 f =
            rig.basis(s.spine[2]) * glm::transpose(rig.restBasis(s.spine[2])) * glm::vec3(0.0f, 0.0f, 1.0f);
        if (std::sqrt(f.x * f.x + f.z * f.z) > 0.1f)
            heading = std::atan2(f.x, f.z);
    }
    const glm::mat3 turn = quatToMat3(rotY(heading));
    const float reach = 0.5f * glm::length(s.grip[1]) + armLength(rig, s, 1) * key.reachScale;
    const glm::vec3 shoulder = rig.position(s.upperarm[1]);
    glm::vec3 p = shoulder + turn * (reach * key.reach);
    glm::vec3 a = glm::normalize(turn * key.handle);
    glm::vec3 c = across(p - shoulder, a, glm::normalize(glm::vec3(0.0f, 1.0f, 0.0f) - a.y * a));
    if (h < 0.999f) {
        const ShoulderRestFrame r = shoulderRestFrame(rig, s.upperarm[1], inv);
        a = glm::normalize(r.handle + (a - r.handle) * h);
        c = r.fingers + (c - r.fingers) * h;
        c = glm::normalize(c - glm::dot(c, a) * a);
        p = r.position + (p - r.position) * h;
    }
    solveArm(rig, s, 1, handTargetFromGrip(s, 1, p, c, -a), weight, glm::vec3(-0.8f, -0.8f, -0.6f));

    const glm::vec3 q = p + 0.13f * inv * a;
    const glm::vec3 leftShoulder = rig.position(s.upperarm[0]);
    const glm::vec3 c2 = across(q - leftShoulder, a, c);
    const HandTarget t2 = handTargetFromGrip(s, 0, q, c2, -a);
    const float k = (glm::length(t2.position - leftShoulder) / std::max(1e-4f, armLength(rig, s, 0)) - 0.9f) /
                    0.100000024f;
    if (k >= 0.0f)
        h *= 1.0f - smoothstep01(std::min(k, 1.0f));
    support = 0.35f * h + 0.65f * support;
    if (support > 0.01f)
        solveArm(rig, s, 0, t2, support * weight, glm::vec3(0.8f, -0.9f, -0.5f));
}

void applyToolCarry(const ModelAsset& model, const FighterSkeleton& s, Pose& pose, float weight) {
    if (!s.valid || !s.handsValid || !(weight > 0.001f))
        return;
    curlFingers(model, s, pose, 1, weight);
    PoseRig rig(model, pose);
    const ShoulderRestFrame r = shoulderRestFrame(rig, s.upperarm[1], invScale(model));
    solveArm(rig, s, 1, handTargetFromGrip(s, 1, r.position, r.fingers, -r.handle), weight,
             glm::vec3(-0.6f, -1.0f, -0.5f));
}

} // namespace tavrok
