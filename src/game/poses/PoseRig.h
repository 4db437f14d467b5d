#pragma once
/// The working record and bone operations of the fighters' procedural poses.
///
/// A `PoseRig` borrows a model and one of its poses for the length of one pose call, owns the model's rest pose
/// and the model-space matrices of both, and every operation edits the pose's local rotations only and then
/// recomputes the model-space matrices of the whole pose, so the next operation sees the result of the previous
/// one. The quaternion helpers work on glm::vec4 stored x, y, z, w (the model's convention; GLM's own quaternion
/// type is built w first, so nothing here passes one across an interface). Matrices are column-major, model
/// space y up facing +z, angles radians, positions model units. Main thread (no shared state).

#include "assets/model/Model.h"

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <vector>

namespace tavrok {

struct FighterSkeleton;

// ---- quaternions stored x, y, z, w ----

glm::vec4 quatMul(const glm::vec4& a, const glm::vec4& b);
glm::vec3 quatRotate(const glm::vec4& q, const glm::vec3& v);
glm::mat3 quatToMat3(const glm::vec4& q);
/// The largest-diagonal conversion of a rotation matrix, not normalized (scale in the matrix shows in the length).
glm::vec4 quatFromMat3(const glm::mat3& m);
glm::vec4 quatAxisAngle(const glm::vec3& unitAxis, float angle);
/// Normalized, or the identity when the length is zero.
glm::vec4 quatNormalizeOr(const glm::vec4& q);
/// Shortest-path spherical interpolation (second negated when the dot is negative; a linear mix when the cosine
/// exceeds 0.9999999). Not normalized.
glm::vec4 quatSlerp(const glm::vec4& a, const glm::vec4& b, float t);
glm::vec4 rotX(float angle);
glm::vec4 rotY(float angle);
glm::vec4 rotZ(float angle);
constexpr glm::vec4 kQuatIdentity{0.0f, 0.0f, 0.0f, 1.0f};

/// Column 0 = the first axis normalized, column 1 = the second axis without its column-0 part, normalized,
/// column 2 = their cross product: a node matrix without scale and shear.
glm::mat3 orthonormalBasis(const glm::mat3& m);
glm::mat3 orthonormalBasis(const glm::mat4& m);
/// The shortest rotation carrying unit u onto unit v; a half turn about a perpendicular for opposite vectors.
glm::vec4 rotationBetween(const glm::vec3& u, const glm::vec3& v);

/// See the file comment. Borrowed references live as long as the rig (one pose call).
struct PoseRig {
    const ModelAsset& model;
    Pose& pose;
    Pose restPose;
    std::vector<glm::mat4> globals; ///< model-space matrix of every node of `pose`
    std::vector<glm::mat4> restGlobals; ///< of `restPose`

    /// A pose with the wrong node count becomes the rest pose first.
    PoseRig(const ModelAsset& model, Pose& pose);
    /// Recomputes every model-space matrix of `pose`.
    void refresh();
    /// Recomputes the matrices of `node` and everything below it, after a change of that node's local transform
    /// alone: the same values a full refresh gives, at the cost of the subtree.
    void refreshFrom(int node);
    glm::vec3 position(int node) const { return glm::vec3(globals[size_t(node)][3]); }
    glm::mat3 basis(int node) const { return orthonormalBasis(globals[size_t(node)]); }
    glm::mat3 restBasis(int node) const { return orthonormalBasis(restGlobals[size_t(node)]); }
    bool has(int node) const { return node >= 0 && size_t(node) < globals.size(); }

private:
    std::vector<int32_t> stack_; ///< scratch of refreshFrom
};

/// Where a hand bone should be: model-space orientation and position.
struct HandTarget {
    glm::mat3 rotation{1.0f};
    glm::vec3 position{0.0f};
};

struct TwoBoneSolution {
    glm::vec3 end{0.0f};
    glm::vec3 mid{0.0f};
};

/// Turns a node by q given in model space, its parent staying.
void rotateBone(PoseRig& rig, int node, const glm::vec4& q);
/// Gives a node the model-space orientation of `basis`, its parent staying.
void setBoneOrientation(PoseRig& rig, int node, const glm::mat3& basis);
/// A yaw about the model's vertical.
void turnBone(PoseRig& rig, int node, float angle);
/// Slerps the local rotation toward the rest one by weight, then pitches the bone by angle × weight.
void relaxBone(PoseRig& rig, int node, float angle, float weight);
/// Turns `node` so that its child lies along `direction` (by weight; a partial rotation from the identity).
void aimBone(PoseRig& rig, int node, int child, const glm::vec3& direction, float weight);

TwoBoneSolution twoBoneIK(const glm::vec3& root, const glm::vec3& target, float upperLength, float lowerLength,
                          const glm::vec3& pole, const glm::vec3& hint);
/// The hand orientation that lays the side's knuckle axis on knuckleDir and finger axis on fingerDir, placed so
/// that the grip point (not the wrist) lands on `position`.
HandTarget handTargetFromGrip(const FighterSkeleton& skeleton, int side, const glm::vec3& position,
                              const glm::vec3& fingerDir, const glm::vec3& knuckleDir);
/// The left hand's placement for reaching `target` from `shoulder`, the fingers continuing the forearm.
HandTarget reachHand(const FighterSkeleton& skeleton, const glm::vec3& shoulder, const glm::vec3& target,
                     const glm::vec3& knuckleDir, const glm::vec3& hint, float upperLength, float lowerLength);
/// Two-bone solve of the side's arm toward the target; weights below 1 slerp from the clip pose.
void solveArm(PoseRig& rig, const FighterSkeleton& skeleton, int side, const HandTarget& target, float weight,
              const glm::vec3& pole);
/// Curls the side's fingers toward weight × their curl angles (no matrices recomputed).
void curlFingers(const ModelAsset& model, const FighterSkeleton& skeleton, Pose& pose, int side, float weight);

} // namespace tavrok
