// Procedural corrections of the animator's pose: the analytic two-bone
// solver, foot IK on uneven ground, the crouch and reaching for a target.
//
// All three work in model space on the current frame's pose: a model-space
// rotation delta D on bone b becomes the local change L' = L * G^-1 * D * G,
// G being the bone's model-space rotation, taken from the same matrices for
// both bones of one solve. After every change the bone matrices are
// recomputed, so each step sees the result of the one before. Foot IK keeps
// smoothed state (IK weight, foot and pelvis offsets) between frames; the
// pose changes themselves are redone on every frame's fresh pose.

#include "anim/Animator.h"
#include "anim/QuatMath.h"

#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

using namespace AnimMath;

namespace {

float safeAcos(float c) {
    return std::acos(std::clamp(c, -1.0f, 1.0f));
}

glm::vec3 unit(const glm::vec3& v) {
    float length = glm::length(v);
    return length > 0.0f ? v / length : v;
}

glm::vec3 position(const glm::mat4& m) {
    return glm::vec3(m[3]);
}

} // namespace

void solveTwoBoneIK(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 t, glm::vec3 axis, glm::vec4& upperDelta,
                    glm::vec4& middleDelta) {
    upperDelta = identityQuat;
    middleDelta = identityQuat;
    const float upper = glm::length(b - a);
    const float lower = glm::length(b - c);
    if (upper < 0.0001f || lower < 0.0001f || glm::length(c - a) < 0.0001f)
        return;
    const glm::vec3 dirAC = glm::normalize(c - a);
    const float g = glm::length(t - a);
    const glm::vec3 dirAT = g >= 0.0001f ? (t - a) / g : dirAC;
    const float reach = g < 0.0001f ? 0.0001f : std::min(g, upper + lower - 0.0001f);

    const float currentUpper = safeAcos(glm::dot((b - a) / upper, dirAC));
    const float currentMiddle = safeAcos(glm::dot(unit(a - b), unit(c - b)));
    const float swing = safeAcos(glm::dot(dirAT, dirAC));
    const float wantedUpper = safeAcos((lower * lower - upper * upper - reach * reach) / (-2.0f * upper * reach));
    const float wantedMiddle = safeAcos((reach * reach - upper * upper - lower * lower) / (-2.0f * upper * lower));

    glm::vec3 bend = glm::cross(c - a, b - a);
    glm::vec3 n = glm::length(bend) > 0.000001f ? glm::normalize(bend) : unit(axis);
    glm::vec3 swingCross = glm::cross(dirAC, dirAT);
    glm::vec3 m = glm::length(swingCross) > 0.000001f ? glm::normalize(swingCross) : n;

    upperDelta = mul(axisAngle(m, swing), axisAngle(n, wantedUpper - currentUpper));
    middleDelta = axisAngle(n, wantedMiddle - currentMiddle);
}

int32_t Animator::pelvisBone() const {
    if (!model || leftLeg.end < 0 || leftLeg.upper < 0 || rightLeg.end < 0 || rightLeg.upper < 0)
        return -1;
    const std::vector<ModelNode>& nodes = model->nodes;
    const int32_t count = int32_t(nodes.size());
    if (leftLeg.upper >= count || rightLeg.upper >= count)
        return -1;
    // Walks are bounded by the node count so a broken parent cycle cannot hang.
    int32_t guard = 0;
    for (int32_t a = leftLeg.upper; a >= 0 && a < count && guard <= count; a = nodes[size_t(a)].parent, ++guard) {
        int32_t inner = 0;
        for (int32_t b = rightLeg.upper; b >= 0 && b < count && inner <= count; b = nodes[size_t(b)].parent, ++inner)
            if (a == b)
                return a;
    }
    return -1;
}

void Animator::movePelvis(int32_t pelvis, const glm::vec3& offset) {
    glm::vec3 o = offset;
    int32_t parent = model->nodes[size_t(pelvis)].parent;
    if (parent >= 0 && size_t(parent) < boneMatrices.size())
        o = glm::inverse(glm::mat3(boneMatrices[size_t(parent)])) * o;
    pose.translations[size_t(pelvis)] += o;
}

void Animator::applyDelta(int32_t bone, const glm::vec4& delta, const glm::mat4& matrix) {
    glm::vec4 g = matrixRotation(matrix);
    glm::vec4& local = pose.rotations[size_t(bone)];
    local = normalize(mul(mul(mul(local, inverse(g)), delta), g));
}

void Animator::solveChain(const LegChain& chain, const glm::vec3& target, const glm::vec3& axis) {
    const glm::mat4 upper = boneMatrices[size_t(chain.upper)];
    const glm::mat4 middle = boneMatrices[size_t(chain.middle)];
    const glm::mat4 end = boneMatrices[size_t(chain.end)];
    glm::vec4 du, dm;
    solveTwoBoneIK(position(upper), position(middle), position(end), target, axis, du, dm);
    applyDelta(chain.upper, du, upper);
    applyDelta(chain.middle, dm, middle);
}

namespace {

bool chainValid(const LegChain& c, size_t count) {
    return c.upper >= 0 && c.middle >= 0 && c.end >= 0 && size_t(c.upper) < count && size_t(c.middle) < count &&
           size_t(c.end) < count;
}

} // namespace

void Animator::applyFootIK(const glm::mat4& world, const glm::vec3& actorPosition, const GroundProbe& probe,
                           bool grounded, float dt) {
    if (!model || leftLeg.end < 0 || rightLeg.end < 0 || !probe)
        return;
    ikWeight += ((grounded ? 1.0f : 0.0f) - ikWeight) * (1.0f - std::exp(-8.0f * dt));
    const int32_t pelvis = pelvisBone();
    const size_t count = model->nodes.size();
    if (pelvis < 0 || pose.translations.size() < count || boneMatrices.size() < count || !chainValid(leftLeg, count) ||
        !chainValid(rightLeg, count))
        return;
    const glm::mat3 inv = glm::inverse(glm::mat3(world));
    const glm::vec3 up = unit(inv * glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::vec3 axis = unit(inv * glm::vec3(world[0]));
    const float y = actorPosition.y;
    const LegChain* legs[2] = {&leftLeg, &rightLeg};

    glm::vec3 normals[2];
    float heights[2];
    for (int i = 0; i < 2; ++i) {
        glm::vec3 p = position(boneMatrices[size_t(legs[i]->end)]);
        glm::vec3 f = glm::vec3(world * glm::vec4(p, 1.0f));
        float h = f.y - y;
        glm::vec3 hit(0.0f);
        glm::vec3 normal(0.0f, 1.0f, 0.0f);
        float offset = 0.0f;
        if (probe(glm::vec3(f.x, y + 0.6f, f.z), 1.4f, hit, normal) && normal.y > 0.5f) {
            offset = std::clamp(hit.y - y, -0.45f, 0.45f);
            if (offset < 0.0f) {
                float k = 1.0f - (h - 0.1f) / 0.12f;
                if (k < 0.0f)
                    offset = 0.0f;
                else if (k <= 1.0f)
                    offset *= k;
            }
        } else {
            offset = 0.0f;
            normal = glm::vec3(0.0f, 1.0f, 0.0f);
        }
        footOffset[i] += (offset * ikWeight - footOffset[i]) * (1.0f - std::exp(-18.0f * dt));
        normals[i] = normal;
        heights[i] = h;
    }
    const float lowest = std::min({0.0f, footOffset[0], footOffset[1]});
    pelvisOffset += (lowest - pelvisOffset) * (1.0f - std::exp(-12.0f * dt));
    if (ikWeight < 0.001f && std::fabs(pelvisOffset) < 0.0001f)
        return;

    movePelvis(pelvis, inv * glm::vec3(0.0f, pelvisOffset, 0.0f));
    updateMatrices();
    for (int i = 0; i < 2; ++i) {
        float d = footOffset[i] - pelvisOffset;
        if (d >= 0.0001f) {
            glm::vec3 target = position(boneMatrices[size_t(legs[i]->end)]) + inv * glm::vec3(0.0f, d, 0.0f);
            solveChain(*legs[i], target, axis);
        }
    }
    updateMatrices();

    const float epsilon = 1.19e-7f;
    for (int i = 0; i < 2; ++i) {
        float weight = std::clamp(ikWeight * (1.0f - (heights[i] - 0.1f) / 0.1f), 0.0f, 1.0f);
        if (weight < 0.01f)
            continue;
        glm::vec3 n = unit(inv * normals[i]);
        float cosine = glm::dot(up, n);
        glm::vec4 q;
        if (cosine >= 1.0f - epsilon) {
            q = identityQuat;
        } else if (cosine < -(1.0f - epsilon)) {
            glm::vec3 about = glm::cross(glm::vec3(0.0f, 0.0f, 1.0f), up);
            if (glm::length(about) < epsilon)
                about = glm::cross(glm::vec3(1.0f, 0.0f, 0.0f), up);
            q = axisAngle(glm::normalize(about), 3.14159265f);
        } else {
            q = axisAngle(glm::normalize(glm::cross(up, n)), safeAcos(cosine));
        }
        glm::vec4 s = slerpFromIdentity(q, weight);
        glm::vec4 mq = matrixRotation(boneMatrices[size_t(legs[i]->middle)]);
        glm::vec4 eq = matrixRotation(boneMatrices[size_t(legs[i]->end)]);
        pose.rotations[size_t(legs[i]->end)] = normalize(mul(mul(inverse(mq), s), eq));
    }
    updateMatrices();
}

void Animator::applyCrouch(const glm::mat4& world, const glm::vec3& facing, float weight) {
    const float w = std::clamp(weight, 0.0f, 1.0f) * fadeWeight;
    if (!model || leftLeg.end < 0 || leftLeg.upper < 0 || rightLeg.end < 0 || rightLeg.upper < 0)
        return;
    const int32_t pelvis = pelvisBone();
    const size_t count = model->nodes.size();
    if (pelvis < 0 || w < 0.001f || pose.translations.size() < count || boneMatrices.size() < count ||
        !chainValid(leftLeg, count) || !chainValid(rightLeg, count))
        return;
    const glm::mat3 inv = glm::inverse(glm::mat3(world));
    const glm::vec3 up = unit(inv * glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::vec3 f = unit(inv * facing);
    const glm::vec3 side = unit(glm::cross(up, f));
    const glm::vec3 axis = unit(inv * glm::vec3(world[0]));
    const glm::vec3 feet[2] = {position(boneMatrices[size_t(leftLeg.end)]),
                               position(boneMatrices[size_t(rightLeg.end)])};

    movePelvis(pelvis, inv * (glm::vec3(0.0f, -0.48f * w, 0.0f) - 0.14f * w * facing));
    updateMatrices();
    solveChain(leftLeg, feet[0], axis);
    solveChain(rightLeg, feet[1], axis);
    updateMatrices();

    static const struct {
        const char* name;
        float degrees;
    } bends[] = {{"LowerBack", 24.0f}, {"Spine1", 14.0f}, {"Neck1", -20.0f}, {"LeftArm", -25.0f}, {"RightArm", -25.0f}};
    for (const auto& bend : bends) {
        int32_t node = model->findNode(bend.name);
        if (node < 0)
            continue;
        applyDelta(node, axisAngle(side, bend.degrees * 0.017453292519943295f * w), boneMatrices[size_t(node)]);
        updateMatrices();
    }
}

void Animator::reachTarget(const LegChain& chain, const glm::mat4& world, const glm::vec3& target, float weight) {
    if (!model || chain.upper < 0 || chain.middle < 0 || chain.end < 0 || weight <= 0.0f)
        return;
    const size_t count = model->nodes.size();
    if (!chainValid(chain, count) || pose.translations.size() < count || boneMatrices.size() < count)
        return;
    glm::vec3 local = glm::vec3(glm::inverse(world) * glm::vec4(target, 1.0f));
    glm::vec3 aim = local;
    if (weight <= 1.0f) {
        glm::vec3 end = position(boneMatrices[size_t(chain.end)]);
        aim = end + (local - end) * weight;
    }
    solveChain(chain, aim, glm::vec3(1.0f, 0.0f, 0.0f));
    updateMatrices();
}
