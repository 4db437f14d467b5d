// A physics asset turned into the ragdoll of one posed actor, and the pose read back from its bodies.
//
// Bodies are looked up first (every one must name a bone of the model), then ordered by the depth of their bones,
// stably, so a parent body always comes before its children whatever the asset's order. Each part takes its
// bone's world placement with the scale removed; sizes are multiplied by the actor's own scale and kept above
// small floors. A part hangs from the body named by its joint, or from the body of its nearest ancestor bone with
// the default limits of its body part. A bone matrix that is not finite fails before anything reaches the physics
// world.

#include "anim/RagdollDesc.h"

#include "anim/PhysicsAssets.h"
#include "anim/QuatMath.h"
#include "anim/Ragdoll.h"
#include "anim/RootMotion.h"
#include "assets/model/Model.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Anim {

namespace {

bool finiteMatrix(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r]))
                return false;
    return true;
}

int32_t depthOf(const ModelAsset& model, int32_t node) {
    int32_t depth = 0;
    for (int32_t n = model.nodes[size_t(node)].parent; n >= 0 && size_t(depth) <= model.nodes.size();
         n = model.nodes[size_t(n)].parent)
        ++depth;
    return depth;
}

glm::vec4 scaleFree(const glm::mat4& m) {
    return quatFromAxes(glm::vec3(m[0]), glm::vec3(m[1]), glm::vec3(m[2]));
}

} // namespace

bool PhysicsAsset::buildRagdoll(const ModelAsset& model, const std::vector<glm::mat4>& nodeMatrices,
                                const glm::mat4& modelMatrix, float scale, Ragdoll& result, std::string* error) const {
    result.parts.clear();
    result.partNodes.clear();
    result.noCollide.clear();
    result.collidePairs.clear();
    result.selfCollision = selfCollision;
    auto failWith = [&](std::string message) {
        if (error)
            *error = std::move(message);
        return false;
    };
    if (bodies.empty())
        return failWith("the Physics Asset has no bodies");
    std::vector<int32_t> nodes(bodies.size()), depths(bodies.size());
    for (size_t i = 0; i < bodies.size(); ++i) {
        const int32_t node = model.findNode(bodies[i].bone);
        if (node < 0 || size_t(node) >= nodeMatrices.size())
            return failWith("the bone " + bodies[i].bone + " is not in the model");
        nodes[i] = node;
        depths[i] = depthOf(model, node);
    }
    std::vector<size_t> order(bodies.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return depths[a] < depths[b]; });
    std::vector<int32_t> partOfBody(bodies.size(), -1);
    for (size_t k = 0; k < order.size(); ++k)
        partOfBody[order[k]] = int32_t(k);
    auto partOfBone = [&](const std::string& bone) {
        const int32_t body = findBody(bone);
        return body >= 0 ? partOfBody[size_t(body)] : -1;
    };
    const float s = std::max(scale, 0.0001f);
    for (size_t k = 0; k < order.size(); ++k) {
        const Body& body = bodies[order[k]];
        const glm::mat4& local = nodeMatrices[size_t(nodes[order[k]])];
        const glm::mat4 world = modelMatrix * local;
        if (!finiteMatrix(local) || !finiteMatrix(world))
            return failWith("the bone " + body.bone + " is not a number");
        RagdollPart part;
        part.position = glm::vec3(world[3]);
        part.rotation = scaleFree(world);
        part.shape = uint8_t(body.shape == Box ? 2 : body.shape == Sphere ? 3 : 1);
        part.segment = 2.0f * s * body.center;
        part.radius = std::max(0.005f, s * body.radius);
        part.offset = s * body.center;
        part.localRotation = body.rotationQuat();
        part.halfLength = std::max(0.002f, s * body.length * 0.5f);
        part.halfExtents = glm::max(glm::vec3(0.005f), s * body.extents * 0.5f);
        part.mass = std::max(0.05f, body.mass);
        part.fallbackTwist = 20.0f;
        part.linearDamping = body.linearDamping;
        part.angularDamping = body.angularDamping;
        const int32_t jointIndex = findJoint(body);
        if (jointIndex >= 0) {
            const Joint& joint = constraints[size_t(jointIndex)];
            part.parent = partOfBone(joint.parent);
            if (part.parent >= int32_t(k))
                return failWith("the joint of " + body.bone + " hangs it from " + joint.parent + ", which is below it");
            part.swing1 = joint.swing1;
            part.swing2 = joint.swing2;
            part.twistMin = joint.twistMin;
            part.twistMax = joint.twistMax;
            part.twistAxis = joint.twistAxis;
        } else {
            const int32_t parentBodyIndex = parentBody(model, body);
            part.parent = parentBodyIndex >= 0 ? partOfBody[size_t(parentBodyIndex)] : -1;
            const auto [swing, twist] = defaultJointLimits(boneBodyPart(body.bone));
            part.swing1 = part.swing2 = swing;
            part.twistMin = -twist;
            part.twistMax = twist;
            const float length = glm::length(body.center);
            part.twistAxis = length > 0.000001f ? body.center / length : glm::vec3(0.0f, 1.0f, 0.0f);
        }
        result.parts.push_back(part);
        result.partNodes.push_back(nodes[order[k]]);
    }
    for (const NoCollidePair& pair : noCollide) {
        const int32_t a = partOfBone(pair.first), b = partOfBone(pair.second);
        if (a >= 0 && b >= 0)
            result.noCollide.emplace_back(a, b);
    }
    for (const Joint& joint : constraints) {
        if (!joint.collide)
            continue;
        const int32_t a = partOfBone(joint.parent), b = partOfBone(joint.child);
        if (a >= 0 && b >= 0)
            result.collidePairs.emplace_back(a, b);
    }
    return true;
}

void poseFromBodies(const ModelAsset& model, const glm::mat4& modelMatrix, const std::vector<int32_t>& partNodes,
                    const std::vector<glm::vec3>& positions, const std::vector<glm::quat>& rotations,
                    const glm::vec3& scale, Pose& pose) {
    const size_t count = model.nodes.size();
    if (pose.translations.size() != count || pose.rotations.size() != count || pose.scales.size() != count)
        pose = model.restPose();
    std::vector<int32_t> bodyOf(count, -1);
    for (size_t i = 0; i < partNodes.size() && i < positions.size() && i < rotations.size(); ++i) {
        const int32_t n = partNodes[i];
        if (n >= 0 && size_t(n) < count)
            bodyOf[size_t(n)] = int32_t(i);
    }
    const glm::mat4 toModel = glm::inverse(modelMatrix);
    const glm::mat4 scaling = glm::scale(glm::mat4(1.0f), scale);
    std::vector<std::pair<int32_t, glm::mat4>> stack;
    for (auto it = model.roots.rbegin(); it != model.roots.rend(); ++it)
        stack.emplace_back(*it, glm::mat4(1.0f));
    size_t visited = 0;
    while (!stack.empty() && visited <= count) {
        const auto [n, parentMatrix] = stack.back();
        stack.pop_back();
        ++visited;
        if (n < 0 || size_t(n) >= count)
            continue;
        const int32_t body = bodyOf[size_t(n)];
        if (body >= 0) {
            const glm::quat& q = rotations[size_t(body)];
            const glm::mat4 placed = glm::translate(glm::mat4(1.0f), positions[size_t(body)]) * glm::mat4_cast(q);
            const glm::mat4 local = glm::inverse(parentMatrix) * toModel * placed * scaling;
            pose.translations[size_t(n)] = glm::vec3(local[3]);
            pose.rotations[size_t(n)] = scaleFree(local);
        }
        const glm::vec4 r = pose.rotations[size_t(n)];
        const glm::mat4 own = parentMatrix * glm::translate(glm::mat4(1.0f), pose.translations[size_t(n)]) *
                              glm::mat4_cast(glm::quat(r.w, r.x, r.y, r.z)) *
                              glm::scale(glm::mat4(1.0f), pose.scales[size_t(n)]);
        const std::vector<int32_t>& children = model.nodes[size_t(n)].children;
        for (auto c = children.rbegin(); c != children.rend(); ++c)
            stack.emplace_back(*c, own);
    }
}

} // namespace Anim
