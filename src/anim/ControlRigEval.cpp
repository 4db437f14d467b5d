// Control rig evaluation: a rig's controls applied to a pose one after the other.
//
// Each control works on the pose as the controls before it left it: the model-space matrices of the whole
// skeleton are recomputed after every control (and after every bone that look-at or foot placement turns), in
// one vector refilled in place. Lengths in control data are metres in the space the model is shown in; they are
// divided by the model's import scale to get model units. Targets are read in a space: the model's import space
// (the default), the world (through the inverse of the actor's matrix), a socket or bone, or relative to the
// bone the control moves; a script override's world target always reads as a world point.
//
// Foot placement probes the ground under each foot through the world's physics, lowers the pelvis when a foot
// must reach down, bends each leg with two-bone IK and tilts each foot toward the ground's slope. Its offsets
// ease toward their targets at the control's rate and are kept in the evaluation site's state. Without a world
// (the bake) it does nothing.
//
// The bake replays the rig's keyed animation over its base clip frame by frame, each frame from the rest pose
// with a fresh state, and keys the result as an ordinary clip.

#include "anim/ControlRig.h"

#include "anim/ClipBake.h"
#include "anim/PoseSolvers.h"
#include "anim/QuatMath.h"
#include "assets/model/Model.h"

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace Anim {

using AnimMath::identityQuat;
using AnimMath::mul;

namespace {

constexpr float kDegrees = 0.017453292f;

glm::vec3 translationOf(const glm::mat4& m) {
    return glm::vec3(m[3]);
}


/// What every control of one evaluation shares.
struct Frame {
    const ModelAsset& model;
    const IKRig& ikRig;
    const ControlRigContext& context;
    Pose& pose;
    std::vector<glm::mat4> matrices; ///< M, model space per node
    float scale = 1.0f; ///< s
    glm::mat4 importInverse{1.0f}; ///< D^-1
    glm::mat4 worldInverse{1.0f}; ///< W^-1

    void refresh() { model.globalMatrices(pose, matrices); }
};

glm::vec3 targetInModel(const Frame& f, const ControlRig::Control& control, const ControlOverride* override,
                        int32_t node) {
    const bool overridden = override && override->hasTarget;
    const glm::vec3 t = overridden ? override->target : control.target;
    if ((overridden && override->world) || control.space == "world")
        return glm::vec3(f.worldInverse * glm::vec4(t, 1.0f));
    if (control.space == "socket" && !control.socket.empty()) {
        glm::mat4 socket;
        const bool found = f.context.skeleton ? f.context.skeleton->socketMatrix(f.model, f.matrices, control.socket, socket)
                                              : boneMatrix(f.model, f.matrices, control.socket, socket);
        if (found)
            return translationOf(socket) + AnimMath::rotate(rotationOf(socket), t / f.scale);
    } else if (control.space == "relative" && node >= 0) {
        return translationOf(f.matrices[size_t(node)]) + t / f.scale;
    }
    return glm::vec3(f.importInverse * glm::vec4(t, 1.0f));
}

void applyFK(Frame& f, const ControlRig::Control& control, const ControlOverride* override, float w) {
    const int32_t b = f.model.findNode(control.bone);
    if (b < 0)
        return;
    const glm::vec3 angles = override && override->hasTarget ? override->target : control.rotation;
    const glm::vec4 q = AnimMath::fromEulerDegrees(angles);
    f.pose.rotations[size_t(b)] = AnimMath::normalize(mul(f.pose.rotations[size_t(b)], AnimMath::slerpFromIdentity(q, w)));
    if (glm::length(control.translation) > 0.0f) {
        glm::vec3 offset = control.translation / f.scale * w;
        const int32_t parent = f.model.nodes[size_t(b)].parent;
        if (parent >= 0)
            offset = glm::vec3(glm::inverse(f.matrices[size_t(parent)]) * glm::vec4(offset, 0.0f));
        f.pose.translations[size_t(b)] += offset;
    }
}

void applyIK(Frame& f, const ControlRig::Control& control, const ControlOverride* override, float w,
             glm::vec3& aimed) {
    int32_t root, mid, end;
    if (!control.chain.empty()) {
        const IKRig::Chain* chain = f.ikRig.findChain(control.chain);
        if (!chain)
            return;
        const std::vector<int32_t> bones = f.ikRig.chainBones(f.model, *chain);
        if (bones.size() < 3)
            return;
        root = bones[bones.size() - 3];
        mid = bones[bones.size() - 2];
        end = bones.back();
    } else {
        root = f.model.findNode(control.root);
        mid = f.model.findNode(control.mid);
        end = f.model.findNode(control.end);
        if (root < 0 || mid < 0 || end < 0)
            return;
    }
    const glm::vec3 target = targetInModel(f, control, override, end);
    aimed = target;
    const glm::vec4 endRotation = f.pose.rotations[size_t(end)];
    twoBoneIK(f.model, f.pose, root, mid, end, target, w);
    if (!control.keepEndRotation)
        f.pose.rotations[size_t(end)] = endRotation;
}

void applyLookAt(Frame& f, const ControlRig::Control& control, const ControlOverride* override, float w,
                 glm::vec3& aimed) {
    const int32_t b = f.model.findNode(control.bone);
    if (b < 0)
        return;
    const glm::vec3 target = targetInModel(f, control, override, b);
    aimed = target;
    const glm::vec3 axis = glm::length(control.aimAxis) > 1e-6f ? glm::normalize(control.aimAxis) : glm::vec3(0, 0, 1);
    const glm::mat4& m = f.matrices[size_t(b)];
    const glm::vec3 aim = AnimMath::rotate(rotationOf(m), axis);
    const glm::vec4 delta = clampRotation(rotationBetween(aim, target - translationOf(m)), control.maxAngle, w);
    std::vector<int32_t> chain;
    const size_t wanted = size_t(std::max(1, control.chainLength));
    for (int32_t node = b; node >= 0 && chain.size() < wanted; node = f.model.nodes[size_t(node)].parent)
        chain.push_back(node);
    const glm::vec4 share = AnimMath::slerpFromIdentity(delta, 1.0f / float(chain.size()));
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        rotateBoneInModel(f.pose, f.matrices, *it, share);
        f.refresh();
    }
}

float ease(float target, float stored, float speed, float dt) {
    if (speed > 0.0f && dt > 0.0f)
        return target + (stored - target) * std::exp(-speed * dt);
    return target;
}

void applyFootPlacement(Frame& f, const ControlRig::Control& control, float w, ControlRigState& state,
                        glm::vec3& aimed) {
    const ControlRigContext& context = f.context;
    if (!context.groundProbe || !context.hasWorld)
        return;
    LimbBones legs[2];
    if (!f.ikRig.limbBones(f.model, control.leftChain, legs[0]) || !f.ikRig.limbBones(f.model, control.rightChain, legs[1]))
        return;
    int32_t pelvis = f.model.findNode(control.pelvis.empty() ? f.ikRig.root : control.pelvis);
    if (pelvis < 0)
        pelvis = f.model.nodes[size_t(legs[0].first)].parent;
    if (pelvis < 0)
        return;
    const glm::mat4& world = context.worldMatrix;
    const float k = glm::length(glm::vec3(world[0])) / f.scale;
    const float step = control.maxStep * k;
    const glm::vec3 origin = glm::vec3(world * f.importInverse * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    glm::vec3 feet[2], normals[2];
    float targets[2];
    for (int side = 0; side < 2; ++side) {
        feet[side] = translationOf(f.matrices[size_t(legs[side].last)]);
        const glm::vec3 footWorld = glm::vec3(world * glm::vec4(feet[side], 1.0f));
        glm::vec3 hit(0.0f), normal(0.0f, 1.0f, 0.0f);
        targets[side] = 0.0f;
        normals[side] = glm::vec3(0.0f, 1.0f, 0.0f);
        if (context.groundProbe(glm::vec3(footWorld.x, origin.y + step, footWorld.z), 2.0f * step, hit, normal)) {
            targets[side] = std::clamp(hit.y - origin.y + control.footHeight * k, -step, step);
            if (glm::length(normal) > 1e-4f)
                normals[side] = glm::normalize(normal);
        }
    }
    const bool wasInitialized = state.initialized;
    if (!wasInitialized) {
        state.leftFootOffset = targets[0];
        state.rightFootOffset = targets[1];
    }
    state.leftFootOffset = ease(targets[0], state.leftFootOffset, control.speed, context.deltaTime);
    state.rightFootOffset = ease(targets[1], state.rightFootOffset, control.speed, context.deltaTime);
    const float pelvisTarget = std::min({state.leftFootOffset, state.rightFootOffset, 0.0f});
    state.pelvisOffset =
        wasInitialized ? ease(pelvisTarget, state.pelvisOffset, control.speed, context.deltaTime) : pelvisTarget;
    state.initialized = true;

    const glm::mat3 toModel(f.worldInverse);
    glm::vec3 down = toModel * glm::vec3(0.0f, state.pelvisOffset * w, 0.0f);
    const int32_t pelvisParent = f.model.nodes[size_t(pelvis)].parent;
    if (pelvisParent >= 0)
        down = glm::vec3(glm::inverse(f.matrices[size_t(pelvisParent)]) * glm::vec4(down, 0.0f));
    f.pose.translations[size_t(pelvis)] += down;
    f.refresh();
    const float offsets[2] = {state.leftFootOffset, state.rightFootOffset};
    for (int side = 0; side < 2; ++side) {
        const LimbBones& leg = legs[side];
        const glm::vec3 goal = feet[side] + toModel * glm::vec3(0.0f, offsets[side] * w, 0.0f);
        twoBoneIK(f.model, f.pose, leg.first, leg.middle, leg.last, goal, 1.0f);
        f.refresh();
        const glm::vec3 up = glm::normalize(toModel * glm::vec3(0.0f, 1.0f, 0.0f));
        const glm::vec3 n = glm::normalize(toModel * normals[side]);
        rotateBoneInModel(f.pose, f.matrices, leg.last, clampRotation(rotationBetween(up, n), 35.0f, w));
        f.refresh();
    }
    aimed = feet[0];
}

} // namespace

glm::vec4 clampRotation(const glm::vec4& q, float maxAngle, float weight) {
    const glm::vec4 p = q.w < 0.0f ? -q : q;
    const glm::vec3 v(p.x, p.y, p.z);
    const float length = glm::length(v);
    float angle = 2.0f * std::atan2(length, p.w);
    if (!(angle >= 1e-6f))
        return identityQuat;
    const float limit = maxAngle < 0.0f ? 0.0f : maxAngle * kDegrees;
    angle = std::min(angle, limit);
    if (weight < 0.0f)
        angle = 0.0f;
    else if (weight <= 1.0f)
        angle *= weight;
    return AnimMath::axisAngle(v / length, angle);
}

glm::vec4 rotationBetween(const glm::vec3& from, const glm::vec3& to) {
    if (glm::length(from) < 1e-8f || glm::length(to) < 1e-8f)
        return identityQuat;
    const glm::vec3 a = glm::normalize(from), b = glm::normalize(to);
    const float d = glm::dot(a, b);
    if (d > 0.999999f)
        return identityQuat;
    if (d < -0.999999f) {
        glm::vec3 axis = glm::cross(a, glm::vec3(1.0f, 0.0f, 0.0f));
        if (glm::length(axis) < 0.001f)
            axis = glm::cross(a, glm::vec3(0.0f, 0.0f, 1.0f));
        axis = glm::normalize(axis);
        return {axis.x, axis.y, axis.z, 0.0f};
    }
    const float k = std::sqrt(2.0f * (1.0f + d));
    const glm::vec3 c = glm::cross(a, b) / k;
    return AnimMath::normalize(glm::vec4(c, k * 0.5f));
}

void rotateBoneInModel(Pose& pose, const std::vector<glm::mat4>& matrices, int32_t b, const glm::vec4& delta) {
    if (b < 0 || size_t(b) >= matrices.size() || size_t(b) >= pose.rotations.size())
        return;
    const glm::vec4 r = rotationOf(matrices[size_t(b)]);
    pose.rotations[size_t(b)] =
        AnimMath::normalize(mul(pose.rotations[size_t(b)], mul(AnimMath::inverse(r), mul(delta, r))));
}

void evaluateControlRig(const ModelAsset& model, const IKRig& ikRig, const std::vector<ControlRig::Control>& controls,
                        const ControlRigContext& context, ControlRigState& state, Pose& pose) {
    const size_t n = model.nodes.size();
    if (pose.translations.size() != n || pose.rotations.size() != n || pose.scales.size() != n)
        return;
    Frame f{model, ikRig, context, pose, {}, std::max(1e-6f, model.scale), glm::inverse(model.rootTransform),
            glm::mat4(1.0f)};
    f.worldInverse = context.hasWorld ? glm::inverse(context.worldMatrix) : f.importInverse;
    f.refresh();
    state.targets.assign(controls.size(), glm::vec3(0.0f));
    for (size_t i = 0; i < controls.size(); ++i) {
        const ControlRig::Control& control = controls[i];
        if (!control.enabled)
            continue;
        const ControlOverride* override = nullptr;
        if (context.overrides) {
            auto found = context.overrides->find(control.name);
            if (found != context.overrides->end())
                override = &found->second;
        }
        float w = override && override->hasWeight ? override->weight : control.weight;
        if (!(w > 0.0f))
            continue;
        w = std::min(w, 1.0f);
        switch (control.type) {
        case IK:
            applyIK(f, control, override, w, state.targets[i]);
            break;
        case LookAt:
            applyLookAt(f, control, override, w, state.targets[i]);
            break;
        case FootPlacement:
            applyFootPlacement(f, control, w, state, state.targets[i]);
            break;
        default:
            applyFK(f, control, override, w);
            break;
        }
        f.refresh();
    }
}

AnimClip bakeControlRig(const ModelAsset& model, const ControlRig& rig, const IKRig& ikRig, const std::string& name,
                        const SkeletonAsset* skeleton) {
    const int32_t base = rig.baseClip.empty() ? -1 : model.findClip(rig.baseClip);
    const float baseLength = base >= 0 ? model.clips[size_t(base)].duration : 0.0f;
    auto sampler = [&](float t, Pose& pose) {
        if (base >= 0)
            model.sampleClip(base, std::min(baseLength, std::max(0.0f, t)), pose, false);
        ControlRigContext context;
        context.skeleton = skeleton;
        ControlRigState state;
        evaluateControlRig(model, ikRig, controlsAt(rig, t), context, state, pose);
    };
    return bakeClip(model, name, rig.duration, rig.fps, sampler, false);
}

} // namespace Anim
