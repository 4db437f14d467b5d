// Retargeting poses and clips from one skeleton onto another.
//
// Both skeletons are compared in a reference pose: the rest pose with the
// retargeter's per-bone offsets applied, so two skeletons whose rest poses
// differ (arms down against arms out) can be brought to agree first.
// Preparation maps every target bone onto the source bone that drives it:
// the two rig roots, and along each paired chain bone for bone when the
// counts agree, else by the position along the chain measured as a
// fraction of its length. Rotations are transferred in model space as
// changes from the reference: the target bone turns by the same
// model-space delta as its source bone turned away from the source
// reference. Only the root bone receives translation, scaled by the ratio
// of the two hips' heights above their feet (the lowest leg-chain ends),
// and chains marked for IK are finished by the two-bone solver toward a
// goal blended between where the source chain's end went (scaled) and the
// source chain's reach measured from the target chain's start.
//
// A clip is retargeted by baking: each frame samples the source clip,
// transfers the pose and keys the target nodes that move. Baking holds
// every frame in memory, so clips longer than the bake limit are refused.

#include "anim/Retargeter.h"

#include "anim/ClipBake.h"
#include "anim/PoseOps.h"
#include "anim/PoseSolvers.h"
#include "anim/QuatMath.h"

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>

namespace Anim {

using AnimMath::identityQuat;
using AnimMath::inverse;
using AnimMath::mul;
using AnimMath::normalize;

namespace {

glm::vec3 positionIn(const std::vector<glm::mat4>& matrices, int32_t node) {
    return glm::vec3(matrices[size_t(node)][3]);
}

glm::vec3 retargetDirection(const glm::vec3& v, const glm::vec3& fallback) {
    const float length = glm::length(v);
    return length > 1e-8f ? v / length : fallback;
}

/// Cumulative distances along a chain of reference positions, divided by
/// the total when it exceeds 1e-9 (so the chain runs from 0 to 1).
std::vector<float> chainParameters(const std::vector<glm::mat4>& matrices, const std::vector<int32_t>& bones) {
    std::vector<float> p(bones.size(), 0.0f);
    for (size_t i = 1; i < bones.size(); ++i)
        p[i] = p[i - 1] + glm::distance(positionIn(matrices, bones[i - 1]), positionIn(matrices, bones[i]));
    const float total = p.back();
    if (total > 1e-9f)
        for (float& v : p)
            v /= total;
    return p;
}

float chainLength(const std::vector<glm::mat4>& matrices, const std::vector<int32_t>& bones) {
    float sum = 0.0f;
    for (size_t i = 1; i < bones.size(); ++i)
        sum += glm::distance(positionIn(matrices, bones[i - 1]), positionIn(matrices, bones[i]));
    return sum;
}

/// The bones of the first chain named `name` in the rig, empty when the rig
/// has no such chain or the model lacks its bones.
std::vector<int32_t> namedChainBones(const IKRig& rig, const ModelAsset& model, const std::string& name) {
    const IKRig::Chain* chain = rig.findChain(name);
    return chain ? rig.chainBones(model, *chain) : std::vector<int32_t>();
}

/// A pose with an entry per node: `pose` itself, or a copy grown with the
/// rest transforms when it is short.
const Pose& completePose(const ModelAsset& model, const Pose& pose, Pose& storage) {
    const size_t n = model.nodes.size();
    if (pose.translations.size() >= n && pose.rotations.size() >= n && pose.scales.size() >= n)
        return pose;
    model.resetPose(storage);
    for (size_t i = 0; i < n; ++i) {
        if (i < pose.translations.size())
            storage.translations[i] = pose.translations[i];
        if (i < pose.rotations.size())
            storage.rotations[i] = pose.rotations[i];
        if (i < pose.scales.size())
            storage.scales[i] = pose.scales[i];
    }
    return storage;
}

} // namespace

// Reference poses and preparation -------------------------------------------

Pose Retargeter::referencePose(const ModelAsset& model, bool isSource) const {
    Pose pose = model.restPose();
    for (const auto& [bone, offset] : isSource ? sourcePose : targetPose) {
        const int32_t node = model.findNode(bone);
        if (node >= 0)
            pose.rotations[size_t(node)] = normalize(mul(pose.rotations[size_t(node)], offset));
    }
    return pose;
}

float RetargetContext::prepare(const Retargeter& retargeter, const ModelAsset& sourceModel,
                               const ModelAsset& targetModel) {
    *this = RetargetContext();
    source = &sourceModel;
    target = &targetModel;
    sourceOrder = hierarchyOrder(sourceModel);
    targetOrder = hierarchyOrder(targetModel);
    sourceReference = retargeter.referencePose(sourceModel, true);
    targetReference = retargeter.referencePose(targetModel, false);
    globalRotations(sourceModel, sourceOrder, sourceReference, sourceReferenceRotations);
    globalRotations(targetModel, targetOrder, targetReference, targetReferenceRotations);
    sourceReferenceMatrices.assign(sourceModel.nodes.size(), glm::mat4(1.0f));
    targetReferenceMatrices.assign(targetModel.nodes.size(), glm::mat4(1.0f));
    sourceModel.globalMatrices(sourceReference, sourceReferenceMatrices);
    targetModel.globalMatrices(targetReference, targetReferenceMatrices);
    boneMap.assign(targetModel.nodes.size(), -1);

    sourceRoot = sourceModel.findNode(retargeter.source.root);
    targetRoot = targetModel.findNode(retargeter.target.root);
    if (sourceRoot >= 0 && targetRoot >= 0)
        boneMap[size_t(targetRoot)] = sourceRoot;

    float sourceFloor = 1e30f, targetFloor = 1e30f;
    for (const Retargeter::ChainMap& mapping : retargeter.chains) {
        if (!retargeter.source.findChain(mapping.source) || !retargeter.target.findChain(mapping.target))
            continue;
        const std::vector<int32_t> s = namedChainBones(retargeter.source, sourceModel, mapping.source);
        const std::vector<int32_t> t = namedChainBones(retargeter.target, targetModel, mapping.target);
        if (s.empty() || t.empty())
            continue;
        const std::vector<float> ps = chainParameters(sourceReferenceMatrices, s);
        const std::vector<float> pt = chainParameters(targetReferenceMatrices, t);
        for (size_t i = 0; i < t.size(); ++i) {
            if (s.size() == t.size()) {
                boneMap[size_t(t[i])] = s[i];
            } else if (i + 1 == t.size()) {
                boneMap[size_t(t[i])] = s.back();
            } else {
                size_t j = 0;
                for (size_t k = 0; k < s.size(); ++k)
                    if (ps[k] <= pt[i] + 1e-4f)
                        j = k;
                boneMap[size_t(t[i])] = s[j];
            }
        }
        if (mapping.target.find("Leg") != std::string::npos) {
            sourceFloor = std::min(sourceFloor, positionIn(sourceReferenceMatrices, s.back()).y);
            targetFloor = std::min(targetFloor, positionIn(targetReferenceMatrices, t.back()).y);
        }
        if (t.size() >= 3 && s.size() >= 2 && mapping.ik) {
            IKChain chain;
            chain.sourceStart = s.front();
            chain.sourceEnd = s.back();
            chain.targetRoot = t.front();
            chain.targetMid = t[(t.size() - 1) / 2];
            chain.targetEnd = t.back();
            const float sourceLength = chainLength(sourceReferenceMatrices, s);
            chain.lengthRatio = sourceLength > 1e-9f ? chainLength(targetReferenceMatrices, t) / sourceLength : 1.0f;
            chain.blendToSource = mapping.blendToSource;
            ikChains.push_back(chain);
        }
    }

    float ratio = 1.0f;
    if (sourceRoot >= 0) {
        if (sourceFloor > 1e29f)
            sourceFloor = 0.0f;
        if (targetFloor > 1e29f)
            targetFloor = 0.0f;
        const float hs = positionIn(sourceReferenceMatrices, sourceRoot).y - sourceFloor;
        if (targetRoot >= 0 && hs > 1e-6f) {
            const float ht = positionIn(targetReferenceMatrices, targetRoot).y - targetFloor;
            ratio = ht > 1e-6f ? ht / hs : 1.0f;
        }
    }
    translationScale = ratio * retargeter.scale;
    ready = true;
    return translationScale;
}

// Transfer of one pose -------------------------------------------------------

void RetargetContext::retargetPose(const Retargeter& retargeter, const Pose& sourcePose, Pose& out) const {
    out.translations = targetReference.translations;
    out.rotations = targetReference.rotations;
    out.scales = targetReference.scales;
    out.curves.clear();
    out.hasCurves = false;
    if (!source || !target)
        return;

    Pose storage;
    const Pose& current = completePose(*source, sourcePose, storage);
    std::vector<glm::vec4> sourceRotations;
    globalRotations(*source, sourceOrder, current, sourceRotations);
    std::vector<glm::mat4> sourceMatrices(source->nodes.size(), glm::mat4(1.0f));
    source->globalMatrices(current, sourceMatrices);

    const size_t count = target->nodes.size();
    std::vector<glm::vec4> turned(count, identityQuat);
    for (int32_t k : targetOrder) {
        if (k < 0 || size_t(k) >= count)
            continue;
        const int32_t parent = target->nodes[size_t(k)].parent;
        const glm::vec4 p = parent >= 0 ? turned[size_t(parent)] : identityQuat;
        const int32_t s = boneMap[size_t(k)];
        if (s < 0) {
            turned[size_t(k)] = normalize(mul(p, out.rotations[size_t(k)]));
            continue;
        }
        const glm::vec4 delta = mul(sourceRotations[size_t(s)], inverse(sourceReferenceRotations[size_t(s)]));
        turned[size_t(k)] = normalize(mul(delta, targetReferenceRotations[size_t(k)]));
        out.rotations[size_t(k)] = normalize(mul(inverse(p), turned[size_t(k)]));
    }

    if (retargeter.rootTranslation && sourceRoot >= 0 && targetRoot >= 0) {
        const glm::vec3 position =
            positionIn(targetReferenceMatrices, targetRoot) +
            (positionIn(sourceMatrices, sourceRoot) - positionIn(sourceReferenceMatrices, sourceRoot)) *
                translationScale;
        const int32_t parent = target->nodes[size_t(targetRoot)].parent;
        out.translations[size_t(targetRoot)] =
            parent >= 0 ? glm::vec3(glm::inverse(targetReferenceMatrices[size_t(parent)]) * glm::vec4(position, 1.0f))
                        : position;
    }

    std::vector<glm::mat4> matrices(count, glm::mat4(1.0f));
    for (const IKChain& chain : ikChains) {
        target->globalMatrices(out, matrices);
        const glm::vec3 reach =
            positionIn(sourceMatrices, chain.sourceEnd) - positionIn(sourceMatrices, chain.sourceStart);
        const glm::vec3 relative = positionIn(matrices, chain.targetRoot) + reach * chain.lengthRatio;
        const glm::vec3 absolute =
            positionIn(targetReferenceMatrices, chain.targetEnd) +
            (positionIn(sourceMatrices, chain.sourceEnd) - positionIn(sourceReferenceMatrices, chain.sourceEnd)) *
                translationScale;
        const float b = chain.blendToSource;
        const glm::vec3 goal = b < 0.0f ? relative : b > 1.0f ? absolute : absolute * b + relative * (1.0f - b);
        twoBoneIK(*target, out, chain.targetRoot, chain.targetMid, chain.targetEnd, goal, 1.0f);
    }
}

void Retargeter::retargetPose(const ModelAsset& sourceModel, const Pose& sourcePoseIn, const ModelAsset& targetModel,
                              Pose& out) const {
    RetargetContext context;
    context.prepare(*this, sourceModel, targetModel);
    context.retargetPose(*this, sourcePoseIn, out);
}

// Clips ------------------------------------------------------------------------

bool Retargeter::retargetClip(const ModelAsset& sourceModel, int32_t clip, const ModelAsset& targetModel,
                              float framesPerSecond, AnimClip& out, std::string* error) const {
    auto failWith = [&](const char* message) {
        if (error)
            *error = message;
        return false;
    };
    if (clip < 0 || size_t(clip) >= sourceModel.clips.size())
        return failWith("no such clip");
    if (chains.empty())
        return failWith("no chains are mapped");
    const AnimClip& sourceClip = sourceModel.clips[size_t(clip)];
    if (bakeFrameCount(sourceClip.duration, framesPerSecond) > maxBakeFrames)
        return failWith("the clip is too long to bake");

    RetargetContext context;
    context.prepare(*this, sourceModel, targetModel);
    Pose scratch;
    AnimClip baked = bakeClip(
        targetModel, sourceClip.name, sourceClip.duration, framesPerSecond,
        [&](float t, Pose& pose) {
            sourceModel.resetPose(scratch);
            sourceModel.sampleClip(clip, t, scratch, false);
            context.retargetPose(*this, scratch, pose);
        },
        false);
    out.name = std::move(baked.name);
    out.duration = baked.duration;
    out.channels = std::move(baked.channels);
    float speed = 0.0f;
    if (sourceClip.speed > 0.0f) {
        speed = sourceClip.speed * context.translationScale;
        if (targetModel.scale > 0.0f && sourceModel.scale > 0.0f)
            speed *= targetModel.scale / sourceModel.scale;
    }
    out.speed = speed;
    return true;
}

// Editing --------------------------------------------------------------------

void Retargeter::autoMapChains() {
    chains.clear();
    for (const IKRig::Chain& chain : target.chains) {
        if (!source.findChain(chain.name))
            continue;
        ChainMap mapping;
        mapping.source = chain.name;
        mapping.target = chain.name;
        mapping.ik = !chain.goal.empty() && chain.name.find("Leg") != std::string::npos;
        chains.push_back(mapping);
    }
}

void Retargeter::alignTargetPose(const ModelAsset& sourceModel, const ModelAsset& targetModel) {
    targetPose.clear();
    const Pose reference = referencePose(sourceModel, true);
    std::vector<glm::mat4> sourceMatrices(sourceModel.nodes.size(), glm::mat4(1.0f));
    sourceModel.globalMatrices(reference, sourceMatrices);
    Pose working = targetModel.restPose();
    const std::vector<int32_t> order = hierarchyOrder(targetModel);
    std::vector<glm::mat4> matrices(targetModel.nodes.size(), glm::mat4(1.0f));
    std::vector<glm::vec4> rotations;

    for (const ChainMap& mapping : chains) {
        const std::vector<int32_t> s = namedChainBones(source, sourceModel, mapping.source);
        const std::vector<int32_t> t = namedChainBones(target, targetModel, mapping.target);
        if (s.size() < 2 || t.size() < 2)
            continue;
        for (size_t i = 1; i < t.size(); ++i) {
            targetModel.globalMatrices(working, matrices);
            globalRotations(targetModel, order, working, rotations);
            const float position = float(i - 1) / float(t.size() - 1) * float(s.size() - 1) + 1e-4f;
            const size_t k = std::min(size_t(position), s.size() - 2);
            const glm::vec3 dS = retargetDirection(
                positionIn(sourceMatrices, s[k + 1]) - positionIn(sourceMatrices, s[k]), glm::vec3(0.0f, 1.0f, 0.0f));
            const glm::vec3 dT = retargetDirection(positionIn(matrices, t[i]) - positionIn(matrices, t[i - 1]), dS);
            const float c = glm::dot(dT, dS);
            if (c > 0.9999999f)
                continue;
            glm::vec4 q;
            if (c < -0.9999999f) {
                glm::vec3 axis = glm::cross(glm::vec3(1.0f, 0.0f, 0.0f), dT);
                if (glm::length(axis) < 1e-4f)
                    axis = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), dT);
                axis = retargetDirection(axis, axis);
                q = glm::vec4(axis, -4.371139e-8f);
            } else {
                const float root = std::sqrt((1.0f + c) * 2.0f);
                const glm::vec3 v = glm::cross(dT, dS) / root;
                const glm::vec4 raw(v, root * 0.5f);
                if (!(glm::length(raw) > 0.0f))
                    continue;
                q = normalize(raw);
                if (std::fabs(q.w) > 0.9999999f)
                    continue;
            }
            const int32_t bone = t[i - 1];
            const int32_t parent = targetModel.nodes[size_t(bone)].parent;
            const glm::vec4 p = parent >= 0 ? rotations[size_t(parent)] : identityQuat;
            const glm::vec4 local = normalize(mul(inverse(p), mul(q, rotations[size_t(bone)])));
            working.rotations[size_t(bone)] = local;
            const ModelNode& node = targetModel.nodes[size_t(bone)];
            targetPose[node.name] = normalize(mul(inverse(node.rotation), local));
        }
    }
}

} // namespace Anim
