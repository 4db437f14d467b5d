// Bone operations of the procedural poses.
//
// Every operation reads orientations through orthonormalBasis (node matrices may carry scale), writes one local
// rotation and recomputes the model-space matrices of the whole pose, so a chain of operations always works on
// the current result. The arm solve places the wrist by a plane two-bone solve, then turns upper and lower arm
// onto the solved elbow and wrist and gives the hand its target orientation; a weight below 1 slerps the three
// local rotations back toward the clip pose.

#include "game/poses/PoseRig.h"

#include "game/poses/FighterSkeleton.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace tavrok {

glm::vec4 quatMul(const glm::vec4& a, const glm::vec4& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

glm::vec3 quatRotate(const glm::vec4& q, const glm::vec3& v) {
    const glm::vec3 u(q.x, q.y, q.z);
    const glm::vec3 t = 2.0f * glm::cross(u, v);
    return v + q.w * t + glm::cross(u, t);
}

glm::mat3 quatToMat3(const glm::vec4& q) {
    return glm::mat3_cast(glm::quat(q.w, q.x, q.y, q.z));
}

glm::vec4 quatFromMat3(const glm::mat3& m) {
    const glm::quat q = glm::quat_cast(m);
    return {q.x, q.y, q.z, q.w};
}

glm::vec4 quatAxisAngle(const glm::vec3& unitAxis, float angle) {
    const float s = std::sin(angle * 0.5f);
    return {unitAxis.x * s, unitAxis.y * s, unitAxis.z * s, std::cos(angle * 0.5f)};
}

glm::vec4 quatNormalizeOr(const glm::vec4& q) {
    const float len = glm::length(q);
    return len > 0.0f && std::isfinite(len) ? q / len : kQuatIdentity;
}

glm::vec4 quatSlerp(const glm::vec4& a, const glm::vec4& b, float t) {
    glm::vec4 q = b;
    float c = glm::dot(a, b);
    if (c < 0.0f) {
        q = -q;
        c = -c;
    }
    if (c > 0.9999999f)
        return a + (q - a) * t;
    const float angle = std::acos(std::min(c, 1.0f));
    const float s = std::sin(angle);
    return (std::sin((1.0f - t) * angle) * a + std::sin(t * angle) * q) / s;
}

glm::vec4 rotX(float angle) { return {std::sin(angle * 0.5f), 0.0f, 0.0f, std::cos(angle * 0.5f)}; }
glm::vec4 rotY(float angle) { return {0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f)}; }
glm::vec4 rotZ(float angle) { return {0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)}; }

glm::mat3 orthonormalBasis(const glm::mat3& m) {
    const glm::vec3 x = glm::normalize(m[0]);
    const glm::vec3 y = glm::normalize(m[1] - glm::dot(m[1], x) * x);
    return glm::mat3(x, y, glm::cross(x, y));
}

glm::mat3 orthonormalBasis(const glm::mat4& m) { return orthonormalBasis(glm::mat3(m)); }

glm::vec4 rotationBetween(const glm::vec3& u, const glm::vec3& v) {
    const float d = glm::dot(u, v);
    if (d < -0.9999f) {
        glm::vec3 axis = glm::cross(u, glm::vec3(0.0f, 1.0f, 0.0f));
        if (glm::length(axis) < 1e-4f)
            axis = glm::cross(u, glm::vec3(1.0f, 0.0f, 0.0f));
        axis = glm::normalize(axis);
        return {axis.x, axis.y, axis.z, -4.371139e-8f};
    }
    const glm::vec3 c = glm::cross(u, v);
    return quatNormalizeOr(glm::vec4(c, 1.0f + d));
}

PoseRig::PoseRig(const ModelAsset& model, Pose& pose) : model(model), pose(pose), restPose(model.restPose()) {
    if (pose.rotations.size() != model.nodes.size() || pose.translations.size() != model.nodes.size() ||
        pose.scales.size() != model.nodes.size())
        model.resetPose(pose);
    model.globalMatrices(restPose, restGlobals);
    refresh();
}

void PoseRig::refresh() { model.globalMatrices(pose, globals); }

void PoseRig::refreshFrom(int node) {
    if (!has(node))
        return;
    // The same products, in the same order, as ModelAsset::globalMatrices, so the values equal a full refresh.
    stack_.assign(1, node);
    size_t visits = 0;
    while (!stack_.empty() && visits++ <= globals.size()) {
        const int32_t n = stack_.back();
        stack_.pop_back();
        const glm::mat4 local = pose.localMatrix(size_t(n));
        const int32_t parent = model.nodes[size_t(n)].parent;
        globals[size_t(n)] = has(parent) ? globals[size_t(parent)] * local : local;
        for (int32_t child : model.nodes[size_t(n)].children)
            if (has(child))
                stack_.push_back(child);
    }
}

namespace {

glm::mat3 parentBasis(const PoseRig& rig, int node) {
    const int parent = rig.model.nodes[size_t(node)].parent;
    return rig.has(parent) ? rig.basis(parent) : glm::mat3(1.0f);
}

void writeModelOrientation(PoseRig& rig, int node, const glm::mat3& orientation) {
    const glm::mat3 local = glm::transpose(parentBasis(rig, node)) * orientation;
    rig.pose.rotations[size_t(node)] = quatNormalizeOr(quatFromMat3(local));
    rig.refreshFrom(node);
}

} // namespace

void rotateBone(PoseRig& rig, int node, const glm::vec4& q) {
    if (!rig.has(node))
        return;
    writeModelOrientation(rig, node, quatToMat3(q) * rig.basis(node));
}

void setBoneOrientation(PoseRig& rig, int node, const glm::mat3& basis) {
    if (!rig.has(node))
        return;
    writeModelOrientation(rig, node, orthonormalBasis(basis));
}

void turnBone(PoseRig& rig, int node, float angle) {
    if (!rig.has(node))
        return;
    setBoneOrientation(rig, node, quatToMat3(rotY(angle)) * rig.basis(node));
}

void relaxBone(PoseRig& rig, int node, float angle, float weight) {
    if (!rig.has(node))
        return;
    glm::vec4& local = rig.pose.rotations[size_t(node)];
    local = quatNormalizeOr(quatSlerp(local, rig.restPose.rotations[size_t(node)], weight));
    rig.refreshFrom(node);
    setBoneOrientation(rig, node, quatToMat3(rotX(angle * weight)) * rig.basis(node));
}

void aimBone(PoseRig& rig, int node, int child, const glm::vec3& direction, float weight) {
    if (!rig.has(node) || !rig.has(child))
        return;
    const glm::vec3 d = rig.position(child) - rig.position(node);
    const float len = glm::length(d);
    if (len < 1e-5f)
        return;
    rotateBone(rig, node, quatSlerp(kQuatIdentity, rotationBetween(d / len, glm::normalize(direction)), weight));
}

TwoBoneSolution twoBoneIK(const glm::vec3& root, const glm::vec3& target, float upperLength, float lowerLength,
                          const glm::vec3& pole, const glm::vec3& hint) {
    glm::vec3 dir = target - root;
    const float t = glm::length(dir);
    dir = t > 1e-5f ? dir / t : glm::vec3(0.0f, 0.0f, 1.0f);
    const float chain = upperLength + lowerLength;
    const float reach =
        std::min(0.998f * chain, std::max(std::fabs(upperLength - lowerLength) + 0.01f * chain, t));
    const float cosine = (upperLength * upperLength + reach * reach - lowerLength * lowerLength) /
                         (2.0f * upperLength * reach);
    const float angle = std::acos(std::clamp(cosine, -1.0f, 1.0f));
    glm::vec3 b = 0.75f * glm::normalize(pole) + 0.25f * hint;
    b -= glm::dot(b, dir) * dir;
    if (glm::length(b) < 1e-4f)
        b = dir.y * dir - glm::vec3(0.0f, 1.0f, 0.0f);
    const float bl = glm::length(b);
    b = bl > 1e-5f ? b / bl : glm::vec3(1.0f, 0.0f, 0.0f);
    TwoBoneSolution out;
    out.end = root + reach * dir;
    out.mid = root + upperLength * (std::cos(angle) * dir + std::sin(angle) * b);
    return out;
}

HandTarget handTargetFromGrip(const FighterSkeleton& skeleton, int side, const glm::vec3& position,
                              const glm::vec3& fingerDir, const glm::vec3& knuckleDir) {
    const glm::vec3 kn = glm::normalize(knuckleDir);
    glm::vec3 fn = fingerDir - glm::dot(fingerDir, kn) * kn;
    const float fl = glm::length(fn);
    fn = fl < 1e-4f ? glm::vec3(0.0f, 0.0f, 1.0f) : fn / fl;
    const glm::vec3 w = side == 0 ? glm::cross(fn, kn) : glm::cross(kn, fn);
    HandTarget out;
    out.rotation = glm::mat3(fn, kn, w) * glm::inverse(skeleton.handFrame[side]);
    out.position = position - out.rotation * skeleton.grip[side];
    return out;
}

HandTarget reachHand(const FighterSkeleton& skeleton, const glm::vec3& shoulder, const glm::vec3& target,
                     const glm::vec3& knuckleDir, const glm::vec3& hint, float upperLength, float lowerLength) {
    const glm::vec3 d = glm::normalize(0.55f * glm::normalize(hint) + 0.6f * glm::normalize(target - shoulder));
    glm::vec3 elbow = shoulder + upperLength * d;
    HandTarget result = handTargetFromGrip(skeleton, 0, target, target - elbow, knuckleDir);
    for (int i = 0; i < 2; ++i) {
        const TwoBoneSolution s = twoBoneIK(shoulder, result.position, upperLength, lowerLength, hint,
                                            glm::normalize(elbow - shoulder));
        elbow = s.mid;
        result = handTargetFromGrip(skeleton, 0, target, target - elbow, knuckleDir);
    }
    return result;
}

void solveArm(PoseRig& rig, const FighterSkeleton& skeleton, int side, const HandTarget& target, float weight,
              const glm::vec3& pole) {
    const int upper = skeleton.upperarm[side], lower = skeleton.lowerarm[side], hand = skeleton.hand[side];
    if (!rig.has(upper) || !rig.has(lower) || !rig.has(hand) || weight <= 0.001f)
        return;
    const glm::vec3 root = rig.position(upper), mid = rig.position(lower), end = rig.position(hand);
    const float l1 = glm::length(mid - root), l2 = glm::length(end - mid);
    if (l1 < 1e-4f || l2 < 1e-4f)
        return;
    const glm::vec4 saved[3] = {rig.pose.rotations[size_t(upper)], rig.pose.rotations[size_t(lower)],
                                rig.pose.rotations[size_t(hand)]};
    const TwoBoneSolution ik = twoBoneIK(root, target.position, l1, l2, pole, (mid - root) / l1);
    rotateBone(rig, upper, rotationBetween((mid - root) / l1, glm::normalize(ik.mid - root)));
    const glm::vec3 mid2 = rig.position(lower), end2 = rig.position(hand);
    rotateBone(rig, lower, rotationBetween(glm::normalize(end2 - mid2), glm::normalize(ik.end - mid2)));
    setBoneOrientation(rig, hand, target.rotation);
    if (weight < 0.999f) {
        const int bones[3] = {upper, lower, hand};
        for (int i = 0; i < 3; ++i) {
            glm::vec4& local = rig.pose.rotations[size_t(bones[i])];
            local = quatNormalizeOr(quatSlerp(saved[i], local, weight));
            rig.refreshFrom(bones[i]);
        }
    }
}

void curlFingers(const ModelAsset& model, const FighterSkeleton& skeleton, Pose& pose, int side, float weight) {
    if (weight < 0.0f)
        return;
    weight = std::min(weight, 1.0f);
    if (weight <= 0.003f)
        return;
    const float blend = std::min(4.0f * weight, 1.0f);
    for (const FingerCurl& curl : skeleton.fingerCurl[side]) {
        if (curl.node < 0 || size_t(curl.node) >= pose.rotations.size() || size_t(curl.node) >= model.nodes.size())
            continue;
        const glm::vec4 target = quatMul(curl.rest, quatAxisAngle(curl.axis, curl.angle * weight));
        glm::vec4& local = pose.rotations[size_t(curl.node)];
        local = quatNormalizeOr(quatSlerp(local, target, blend));
    }
}

} // namespace tavrok
