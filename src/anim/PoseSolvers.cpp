// The pose solvers: two-bone IK, rotations of matrices, chain and socket
// lookups.
//
// Two-bone IK works in model space: the solver measures the current angles
// at the root and the middle joint, computes the wanted ones from the law of
// cosines for the target distance (kept a hair inside full reach so the knee
// never locks), bends both joints about the chain's plane and swings the
// root toward the target. The deltas are model-space rotations; applying
// them to local rotations conjugates them by the bone's model-space
// rotation, and the end bone is given back the model-space orientation it
// had, so a hand or foot keeps its facing while the limb moves.

#include "anim/PoseSolvers.h"

#include "anim/QuatMath.h"
#include "assets/model/Model.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace Anim {

using AnimMath::identityQuat;
using AnimMath::inverse;
using AnimMath::mul;
using AnimMath::normalize;

namespace {

glm::vec3 direction(const glm::vec3& v, const glm::vec3& fallback) {
    float length = glm::length(v);
    return length > 1e-8f ? v / length : fallback;
}

float angleBetween(const glm::vec3& u, const glm::vec3& v) {
    return std::acos(std::clamp(glm::dot(u, v), -1.0f, 1.0f));
}

glm::vec4 rotationAbout(const glm::vec3& axis, float angle) {
    float s = std::sin(angle * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

glm::vec3 positionOf(const glm::mat4& m) {
    return glm::vec3(m[3]);
}

} // namespace

glm::vec4 rotationOf(const glm::mat4& m) {
    const glm::vec3 units[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    glm::vec3 axes[3];
    for (int i = 0; i < 3; ++i) {
        glm::vec3 column(m[i]);
        float length = glm::length(column);
        axes[i] = length > 1e-12f ? column / length : units[i];
    }
    return normalize(AnimMath::fromMatrix(axes[0], axes[1], axes[2]));
}

void solveTwoBone(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& t,
                  const glm::vec3& fallbackAxis, glm::vec4& rootDelta, glm::vec4& midDelta) {
    const float eps = 1e-4f;
    const float lab = glm::length(b - a), lcb = glm::length(b - c), d = glm::length(t - a);
    const float lat = d < eps ? eps : std::min(d, std::max(eps, lab + lcb - eps));
    const glm::vec3 down(0.0f, -1.0f, 0.0f), up(0.0f, 1.0f, 0.0f);

    const float ab0 = angleBetween(direction(c - a, down), direction(b - a, down));
    const float bc0 = angleBetween(direction(a - b, up), direction(c - b, down));
    const float at = angleBetween(direction(c - a, down), direction(t - a, down));
    const float ab1 = std::acos(std::clamp((lcb * lcb - lab * lab - lat * lat) / (-2.0f * lab * lat), -1.0f, 1.0f));
    const float bc1 = std::acos(std::clamp((lat * lat - lab * lab - lcb * lcb) / (-2.0f * lab * lcb), -1.0f, 1.0f));

    glm::vec3 bend = glm::cross(c - a, b - a);
    const float bendLength = glm::length(bend);
    const float product = lab * lcb;
    const bool useBend = product < 1e-12f ? bendLength > 9.9999994e-19f : bendLength > product * 1e-6f;
    bend = useBend ? bend / bendLength : fallbackAxis;
    glm::vec3 swing = glm::cross(c - a, t - a);
    const float swingLength = glm::length(swing);
    swing = swingLength > 1e-9f ? swing / swingLength : bend;

    const glm::vec4 rBend = rotationAbout(bend, ab1 - ab0);
    const glm::vec4 rKnee = rotationAbout(bend, bc1 - bc0);
    const glm::vec4 rSwing = rotationAbout(swing, at);
    rootDelta = mul(rSwing, rBend);
    midDelta = rKnee;
}

void twoBoneIK(const ModelAsset& model, Pose& pose, int32_t root, int32_t mid, int32_t end, const glm::vec3& goal,
               float weight) {
    if (root < 0 || mid < 0 || end < 0 || !(weight > 0.0f))
        return;
    std::vector<glm::mat4> matrices;
    model.globalMatrices(pose, matrices);
    const glm::vec3 a = positionOf(matrices[root]), b = positionOf(matrices[mid]), c = positionOf(matrices[end]);
    const float w = std::min(weight, 1.0f);
    const glm::vec3 t = goal * w + c * (1.0f - w);
    if (glm::length(t - c) < 1e-7f)
        return;
    const glm::vec3 dir = direction(c - a, glm::vec3(0.0f, -1.0f, 0.0f));
    const glm::vec3 axis = std::fabs(dir.y) > 0.7071f ? direction({dir.y, -dir.x, 0.0f}, {1.0f, 0.0f, 0.0f})
                                                      : direction({-dir.y, dir.x, 0.0f}, {1.0f, 0.0f, 0.0f});
    glm::vec4 d0, d1;
    solveTwoBone(a, b, c, t, axis, d0, d1);
    const glm::vec4 ra = rotationOf(matrices[root]), rb = rotationOf(matrices[mid]), rc = rotationOf(matrices[end]);
    pose.rotations[root] = normalize(mul(pose.rotations[root], mul(inverse(ra), mul(d0, ra))));
    pose.rotations[mid] = normalize(mul(pose.rotations[mid], mul(inverse(rb), mul(d1, rb))));
    const int32_t parent = model.nodes[end].parent;
    if (parent >= 0) {
        model.globalMatrices(pose, matrices);
        pose.rotations[end] = normalize(mul(inverse(rotationOf(matrices[parent])), rc));
    }
}

bool boneMatrix(const ModelAsset& model, const std::vector<glm::mat4>& matrices, const std::string& name,
                glm::mat4& out) {
    int32_t index = model.findNode(name);
    if (index < 0 || size_t(index) >= matrices.size())
        return false;
    out = matrices[index];
    return true;
}

// IK rig lookups ---------------------------------------------------------------

const IKRig::Chain* IKRig::findChain(const std::string& chainName) const {
    for (const Chain& chain : chains)
        if (chain.name == chainName)
            return &chain;
    return nullptr;
}

std::vector<int32_t> IKRig::chainBones(const ModelAsset& model, const Chain& chain) const {
    const int32_t s = model.findNode(chain.start), e = model.findNode(chain.end);
    std::vector<int32_t> bones;
    if (s < 0 || e < 0)
        return bones;
    for (int32_t n = e;; n = model.nodes[n].parent) {
        bones.push_back(n);
        if (n == s)
            break;
        if (model.nodes[n].parent < 0 || bones.size() > model.nodes.size())
            return {};
    }
    std::reverse(bones.begin(), bones.end());
    return bones;
}

bool IKRig::limbBones(const ModelAsset& model, const std::string& chainName, LimbBones& out) const {
    const Chain* chain = findChain(chainName);
    if (!chain)
        return false;
    std::vector<int32_t> bones = chainBones(model, *chain);
    if (bones.size() < 3)
        return false;
    out.first = bones.front();
    out.middle = bones[(bones.size() - 1) / 2];
    out.last = bones.back();
    return true;
}

void IKRig::applyGoals(const ModelAsset& model, const std::vector<GoalTarget>& targets, Pose& pose) const {
    for (const GoalTarget& target : targets) {
        if (!(target.weight > 0.0f) || target.name.empty())
            continue;
        for (const Chain& chain : chains) {
            LimbBones limb;
            if (chain.goal == target.name && limbBones(model, chain.name, limb))
                twoBoneIK(model, pose, limb.first, limb.middle, limb.last, target.position, target.weight);
        }
    }
}

// Sockets and virtual bones ----------------------------------------------------

glm::mat4 SkeletonAsset::Socket::localMatrix() const {
    const glm::vec3 half = rotation * 0.017453292f * 0.5f;
    const float cx = std::cos(half.x), sx = std::sin(half.x);
    const float cy = std::cos(half.y), sy = std::sin(half.y);
    const float cz = std::cos(half.z), sz = std::sin(half.z);
    const glm::quat q(cx * cy * cz + sx * sy * sz, sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz,
                      cx * cy * sz - sx * sy * cz); // w first
    return glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(q) * glm::scale(glm::mat4(1.0f), scale);
}

int32_t SkeletonAsset::findSocket(const std::string& socketName) const {
    for (size_t i = 0; i < sockets.size(); ++i)
        if (sockets[i].name == socketName)
            return int32_t(i);
    return -1;
}

int32_t SkeletonAsset::findVirtualBone(const std::string& boneName) const {
    for (size_t i = 0; i < virtualBones.size(); ++i)
        if (virtualBones[i].name == boneName)
            return int32_t(i);
    return -1;
}

bool SkeletonAsset::socketMatrix(const ModelAsset& model, const std::vector<glm::mat4>& matrices,
                                 const std::string& socketName, glm::mat4& out) const {
    int32_t socket = findSocket(socketName);
    if (socket >= 0) {
        const Socket& s = sockets[socket];
        glm::mat4 bone;
        if (!boneMatrix(model, matrices, s.bone, bone)) {
            int32_t virtualBone = findVirtualBone(s.bone);
            if (virtualBone < 0 || !boneMatrix(model, matrices, virtualBones[virtualBone].target, bone))
                return false;
        }
        out = bone * s.localMatrix();
        return true;
    }
    int32_t virtualBone = findVirtualBone(socketName);
    return boneMatrix(model, matrices, virtualBone >= 0 ? virtualBones[virtualBone].target : socketName, out);
}

bool SkeletonAsset::virtualBoneMatrix(const ModelAsset& model, const std::vector<glm::mat4>& matrices,
                                      const std::string& boneName, glm::mat4& out) const {
    int32_t index = findVirtualBone(boneName);
    glm::mat4 source, target;
    if (index < 0 || !boneMatrix(model, matrices, virtualBones[index].source, source) ||
        !boneMatrix(model, matrices, virtualBones[index].target, target))
        return false;
    out = glm::inverse(source) * target;
    return true;
}

} // namespace Anim
