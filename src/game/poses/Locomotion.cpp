#include "game/poses/Locomotion.h"

#include "assets/model/Model.h"
#include "game/poses/PoseRig.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace tavrok {

namespace {

constexpr float kPi = 3.14159265358979f;

float wrapAngle(float a) { return a - std::floor((a + kPi) / (2.0f * kPi)) * (2.0f * kPi); }

float moveToward(float x, float target, float step) {
    if (std::fabs(target - x) <= step)
        return target;
    return target > x ? x + step : x - step;
}

} // namespace

LocomotionBlend computeLocomotionBlend(LocomotionState& state, const LocomotionSpeeds& speeds,
                                      const glm::vec2& localVelocity, bool sprinting, bool crouchMode, float dt) {
    LocomotionBlend blend;
    const float f = 60.0f * dt;
    const float speed = glm::length(localVelocity);
    float yawTarget = 0.0f;
    if (speed > 0.3f) {
        float angle = std::atan2(localVelocity.x, localVelocity.y);
        const float threshold = state.backward ? 1.6580628f : 1.9198622f;
        state.backward = std::fabs(angle) > threshold;
        if (state.backward)
            angle = wrapAngle(angle + kPi);
        yawTarget = -std::clamp(angle, -kPi / 2.0f, kPi / 2.0f);
    } else {
        state.backward = false;
    }
    float leanTarget = 0.0f;
    if (!crouchMode) {
        const float amount = speed > 0.3f ? std::min(1.0f, speed / speeds.walkSpeed) : 0.0f;
        const float runTarget = sprinting && speed > speeds.walkSpeed ? 1.0f : 0.0f;
        state.runWeight = moveToward(state.runWeight, runTarget, 0.1f * f);
        const float d = amount + (amount > 0.999f ? state.runWeight : 0.0f);
        float expected;
        if (d <= 1.0f) {
            blend.idle = 1.0f - d;
            blend.walk = d;
            blend.run = 0.0f;
            expected = std::max(0.05f, amount) * speeds.walkSpeed;
        } else {
            blend.idle = 0.0f;
            blend.run = d - 1.0f;
            blend.walk = 1.0f - blend.run;
            expected = (1.0f - blend.run) * speeds.walkSpeed + blend.run * speeds.runSpeed * speeds.runScale;
        }
        blend.playRate = speed > 0.3f ? std::clamp(speed / expected, 0.7f, 1.8f) : 1.0f;
        if (state.backward)
            blend.playRate = -blend.playRate;
        else
            leanTarget = std::clamp((speed - 3.0f) * 0.04f, 0.0f, 0.16f);
        state.crouchSpeed = 0.0f;
    } else {
        const float crouch = speeds.crouchSpeed;
        state.crouchSpeed = moveToward(state.crouchSpeed, std::min(crouch, speed), 0.12f * crouch * f);
        blend.crouchWalk = std::clamp(state.crouchSpeed / crouch, 0.0f, 1.0f);
        blend.playRate = speed > 0.2f ? std::clamp(speed / crouch, 0.8f, 3.8f) : 1.0f;
        if (state.backward)
            blend.playRate = -blend.playRate;
        state.runWeight = 0.0f;
    }
    state.legYaw += wrapAngle(yawTarget - state.legYaw) * (1.0f - std::pow(0.8f, f));
    const float keep = std::pow(0.88f, f);
    state.lean = state.lean * keep + leanTarget * (1.0f - keep);
    blend.legYaw = state.legYaw;
    blend.lean = state.lean;
    return blend;
}

void rotateNodeInModelSpace(const ModelAsset& model, Pose& pose, std::vector<glm::mat4>& globals, int node,
                            const glm::vec4& q) {
    if (node < 0 || size_t(node) >= model.nodes.size() || size_t(node) >= pose.rotations.size())
        return;
    const int parent = model.nodes[size_t(node)].parent;
    glm::vec4 p = kQuatIdentity;
    if (parent >= 0 && size_t(parent) < globals.size())
        p = quatFromMat3(glm::mat3(globals[size_t(parent)]));
    const float len2 = glm::dot(p, p);
    const glm::vec4 inverse = len2 > 0.0f ? glm::vec4(-p.x, -p.y, -p.z, p.w) / len2 : kQuatIdentity;
    glm::vec4& local = pose.rotations[size_t(node)];
    local = quatNormalizeOr(quatMul(quatMul(quatMul(inverse, q), p), local));
    model.globalMatrices(pose, globals);
}

void twistLowerBody(const ModelAsset& model, Pose& pose, int pelvis, const int spine[3], float legYaw, float lean) {
    if (pelvis < 0 || (std::fabs(legYaw) < 0.002f && std::fabs(lean) < 0.002f))
        return;
    std::vector<glm::mat4> globals;
    model.globalMatrices(pose, globals);
    rotateNodeInModelSpace(model, pose, globals, pelvis, rotY(legYaw));
    const float shares[3] = {0.30f, 0.35f, 0.35f};
    for (int i = 0; i < 3; ++i)
        rotateNodeInModelSpace(model, pose, globals, spine[i],
                               quatMul(rotY(-shares[i] * legYaw), rotX(shares[i] * lean)));
}

} // namespace tavrok
