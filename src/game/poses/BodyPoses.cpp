#include "game/poses/BodyPoses.h"

#include "assets/model/Model.h"
#include "game/poses/FighterSkeleton.h"
#include "game/poses/PoseRig.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace tavrok {

namespace {

float sideSign(int side) { return side == 0 ? 1.0f : -1.0f; }

/// Slerps a bone's model-space orientation toward `rotation` × its rest orientation.
void tiltFromRest(PoseRig& rig, int node, const glm::vec4& rotation, float weight) {
    const glm::vec4 target = quatNormalizeOr(quatFromMat3(quatToMat3(rotation) * rig.restBasis(node)));
    const glm::vec4 current = quatNormalizeOr(quatFromMat3(rig.basis(node)));
    setBoneOrientation(rig, node, quatToMat3(quatNormalizeOr(quatSlerp(current, target, weight))));
}

void relaxTowardRest(PoseRig& rig, int node, float weight) {
    if (!rig.has(node))
        return;
    glm::vec4& local = rig.pose.rotations[size_t(node)];
    local = quatNormalizeOr(quatSlerp(local, rig.restPose.rotations[size_t(node)], weight));
    rig.refreshFrom(node);
}

/// Where the bone's rest forward (+z) points now.
glm::vec3 faceDirection(const PoseRig& rig, int node) {
    return glm::normalize(rig.basis(node) * glm::transpose(rig.restBasis(node)) * glm::vec3(0.0f, 0.0f, 1.0f));
}

glm::vec3 lookTarget(const glm::vec3& f) {
    const float h = std::sqrt(f.x * f.x + f.z * f.z);
    if (h > 0.05f)
        return {f.x / h * 0.99280864f, -0.11971220f, f.z / h * 0.99280864f};
    return {0.0f, -0.11971220f, 0.99280864f};
}

void turnToward(PoseRig& rig, int node, const glm::vec3& from, const glm::vec3& to, float weight) {
    rotateBone(rig, node, quatSlerp(kQuatIdentity, rotationBetween(from, to), weight));
}

} // namespace

float smoothstep01(float t) { return t * t * (3.0f - 2.0f * t); }

void applySkydivePose(const ModelAsset& model, const FighterSkeleton& s, Pose& pose, float x, float dive,
                      float phase) {
    if (!s.valid || !(x > 0.001f))
        return;
    PoseRig rig(model, pose);
    const float e = std::clamp(dive, 0.0f, 1.0f), m = 1.0f - e;
    const float a = 2.8274333f * e + 1.3264502f * m;
    tiltFromRest(rig, s.pelvis, rotX(a), x);
    const float sp = -0.13f * m - 0.02f * e;
    for (int bone : s.spine)
        if (rig.has(bone)) {
            relaxTowardRest(rig, bone, x);
            rotateBone(rig, bone, rotX(x * sp));
        }
    relaxBone(rig, s.neck, -0.42f * m - 0.12f * e, x);
    relaxBone(rig, s.head, -0.3f * m - 0.1f * e, x);
    const glm::mat3 legs = quatToMat3(rotX(a)), arms = quatToMat3(rotX(a + 3.0f * sp));
    for (int side = 0; side < 2; ++side) {
        const float g = sideSign(side);
        const float w = 0.05f * std::sin(g * 1.3f + 9.0f * phase);
        aimBone(rig, s.upperarm[side], s.lowerarm[side],
                arms * glm::vec3(g * (0.28f * e + 0.97f * m), (0.1f + w) * m - 0.92f * e, -0.3f * e - 0.2f * m), x);
        aimBone(rig, s.lowerarm[side], s.hand[side],
                arms * glm::vec3(g * (0.14f * e + 0.12f * m), 0.95f * m - 0.96f * e, (w - 0.28f) * m - 0.2f * e),
                x);
        aimBone(rig, s.thigh[side], s.calf[side],
                legs * glm::vec3(g * (0.05f * e + 0.3f * m), -0.92f * m - e, -0.05f * e - 0.2f * m), x);
        aimBone(rig, s.calf[side], s.foot[side],
                legs * glm::vec3(g * (0.03f * e + 0.16f * m), -0.4f * m - e, -0.9f * m - 0.1f * e), x);
        aimBone(rig, s.foot[side], s.ball[side], legs * glm::vec3(0.0f, -0.85f * e - 0.35f * m, -0.5f * e - 0.94f * m),
                x);
    }
}

void applyCrouchPose(const ModelAsset& model, const FighterSkeleton& s, Pose& pose, float x) {
    if (!s.valid || !(x > 0.001f) || s.head < 0)
        return;
    PoseRig rig(model, pose);
    for (int bone : s.spine)
        rotateBone(rig, bone, rotX(-0.17f * x));
    if (rig.has(s.neck)) {
        const glm::vec3 f = faceDirection(rig, s.head);
        turnToward(rig, s.neck, f, lookTarget(f), 0.45f * x);
    }
    const glm::vec3 f = faceDirection(rig, s.head);
    turnToward(rig, s.head, f, lookTarget(f), x);
}

void applySlidePose(const ModelAsset& model, const FighterSkeleton& s, Pose& pose, float x) {
    if (!s.valid || !(x > 0.001f))
        return;
    PoseRig rig(model, pose);
    const glm::vec3 pelvis = rig.position(s.pelvis), thigh = rig.position(s.thigh[0]),
                    calf = rig.position(s.calf[0]);
    tiltFromRest(rig, s.pelvis, rotX(-0.22f), x);
    const float target = 0.96f * glm::length(calf - thigh) + 0.09f + (pelvis.y - thigh.y);
    const glm::vec3 placed(pelvis.x, (1.0f - x) * pelvis.y + x * target, pelvis.z);
    const int parent = model.nodes[size_t(s.pelvis)].parent;
    rig.pose.translations[size_t(s.pelvis)] =
        rig.has(parent) ? glm::vec3(glm::inverse(rig.globals[size_t(parent)]) * glm::vec4(placed, 1.0f)) : placed;
    rig.refreshFrom(s.pelvis);
    for (int bone : s.spine)
        relaxTowardRest(rig, bone, 0.8f * x);
    for (int side = 0; side < 2; ++side) {
        const float g = sideSign(side);
        aimBone(rig, s.thigh[side], s.calf[side], glm::vec3(g * 0.1f, -1.0f, 0.16f), x);
        aimBone(rig, s.calf[side], s.foot[side], glm::vec3(g * 0.05f, -0.07f, -1.0f), x);
        aimBone(rig, s.foot[side], s.ball[side], glm::vec3(0.0f, -0.35f, -1.0f), x);
    }
}

void applyRelaxedStance(const ModelAsset& model, const FighterSkeleton& s, Pose& pose, float x, float a, float b) {
    if (!s.valid || !(x > 0.001f))
        return;
    PoseRig rig(model, pose);
    if (a > 0.01f) {
        for (const FingerBone& finger : s.fingers) {
            if (!rig.has(finger.node))
                continue;
            glm::vec4& local = rig.pose.rotations[size_t(finger.node)];
            local = quatNormalizeOr(quatSlerp(local, rig.restPose.rotations[size_t(finger.node)],
                                              std::clamp(0.62f * a * x * finger.weight, 0.0f, 1.0f)));
        }
        rig.refresh();
    }
    rotateBone(rig, s.spine[1], rotX(-0.08f * x));
    rotateBone(rig, s.spine[2], rotX(-0.13f * x));
    rotateBone(rig, s.neck, rotX(-0.15f * x));
    rotateBone(rig, s.head, rotX(0.17f * x));
    for (int side = 0; side < 2; ++side) {
        const float g = sideSign(side);
        rotateBone(rig, s.clavicle[side], quatMul(rotZ(-g * 0.15f * x), rotY(g * 0.12f * x)));
        if (a > 0.01f)
            rotateBone(rig, s.upperarm[side],
                       quatMul(rotZ(-((1.0f - b) * 0.12f - 0.03f * b) * g * a * x), rotX(0.12f * b * a * x)));
        if (b > 0.01f) {
            rotateBone(rig, s.thigh[side], rotZ(-g * 0.035f * b * x));
            rotateBone(rig, s.foot[side], rotZ(g * 0.035f * b * x));
        }
    }
}

void applyAirborneArms(const ModelAsset& model, const FighterSkeleton& s, Pose& pose, float x) {
    if (!s.valid || !(x > 0.001f))
        return;
    PoseRig rig(model, pose);
    for (int side = 0; side < 2; ++side) {
        const float g = sideSign(side);
        const int upper = s.upperarm[side], lower = s.lowerarm[side], hand = s.hand[side];
        glm::vec3 d = rig.position(lower) - rig.position(upper);
        if (glm::length(d) >= 1e-5f)
            turnToward(rig, upper, glm::normalize(d), glm::vec3(g * 0.89738345f, -0.43074408f, -0.0957209f), x);
        d = rig.position(hand) - rig.position(lower);
        if (glm::length(d) >= 1e-5f)
            turnToward(rig, lower, glm::normalize(d), glm::normalize(glm::vec3(g * 0.42f, 0.7f, 0.32f)), x);
    }
}

void applyBank(const ModelAsset& model, const FighterSkeleton& s, Pose& pose, float angle) {
    if (s.pelvis < 0 || std::fabs(angle) < 0.002f)
        return;
    PoseRig rig(model, pose);
    rotateBone(rig, s.pelvis, rotZ(angle));
}

void applyHangingArms(const ModelAsset& model, const FighterSkeleton& s, Pose& pose, const glm::vec3& leftPoint,
                      const glm::vec3& rightPoint, float w) {
    if (!s.valid || !s.handsValid || !(w > 0.001f))
        return;
    curlFingers(model, s, pose, 0, w);
    curlFingers(model, s, pose, 1, w);
    PoseRig rig(model, pose);
    const glm::vec3 between = leftPoint - rightPoint;
    const glm::vec3 d = glm::length(between) > 1e-5f ? glm::normalize(between) : glm::vec3(1.0f, 0.0f, 0.0f);
    const float sm = smoothstep01(std::min(w, 1.0f));
    const glm::vec3 fingers(0.0f, 0.3303504f, 0.94385833f);
    solveArm(rig, s, 0, handTargetFromGrip(s, 0, leftPoint, fingers, d), sm, glm::vec3(0.55f, -1.0f, 0.0f));
    solveArm(rig, s, 1, handTargetFromGrip(s, 1, rightPoint, fingers, -d), sm, glm::vec3(-0.55f, -1.0f, 0.0f));
}

} // namespace tavrok
