#include "game/poses/HoldFrames.h"

#include "assets/mesh/Mesh.h"
#include "assets/model/Model.h"
#include "game/poses/FighterSkeleton.h"
#include "game/poses/PoseRig.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrok {

float invScale(const ModelAsset& model) { return model.scale > 1e-6f ? 1.0f / model.scale : 1.0f; }

glm::mat4 itemHoldFrame(const ModelAsset& model, const FighterSkeleton& skeleton, const glm::mat4& handMatrix,
                        int side, float angle, float offset) {
    if (!skeleton.valid || side < 0 || side > 1 || skeleton.hand[side] < 0)
        return glm::mat4(1.0f);
    const glm::mat3 h = orthonormalBasis(handMatrix);
    const glm::mat3& frame = skeleton.handFrame[side];
    const glm::vec3 f = frame[0], s = frame[1], u = frame[2];
    const glm::vec3 n1 = glm::normalize(std::sin(angle) * f - std::cos(angle) * s);
    const glm::vec3 n2 = glm::normalize(f - glm::dot(f, n1) * n1);
    const float scaled = model.scale > 1e-6f ? offset / model.scale : offset;
    glm::mat4 out(1.0f);
    out[0] = glm::vec4(h * n2, 0.0f);
    out[1] = glm::vec4(h * n1, 0.0f);
    out[2] = glm::vec4(h * glm::cross(n2, n1), 0.0f);
    out[3] = glm::vec4(glm::vec3(handMatrix[3]) + h * (skeleton.grip[side] - scaled * u), 1.0f);
    return out;
}

GliderGrip measureGliderGrip(const ModelAsset& model) {
    std::vector<glm::mat4> globals;
    model.globalMatrices(model.restPose(), globals);
    std::vector<glm::vec3> points;
    for (size_t n = 0; n < model.nodes.size(); ++n) {
        const int32_t mesh = model.nodes[n].mesh;
        if (mesh < 0 || size_t(mesh) >= model.meshes.size())
            continue;
        for (const ModelMeshPart& part : model.meshes[size_t(mesh)].parts)
            if (part.mesh)
                for (const MeshVertex& v : part.mesh->vertices)
                    points.push_back(glm::vec3(globals[n] * glm::vec4(v.position, 1.0f)));
    }
    if (points.empty())
        return {0.0f, 0.0f, 0.0f, 0.5f};
    float lowest = points[0].y;
    for (const glm::vec3& p : points)
        lowest = std::min(lowest, p.y);
    float minX = 1e30f, maxX = -1e30f, sumZ = 0.0f;
    int count = 0;
    for (const glm::vec3& p : points)
        if (p.y < lowest + 0.06f) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            sumZ += p.z;
            ++count;
        }
    if (count == 0) // only when a coordinate is not a number
        return {0.0f, 0.0f, 0.0f, 0.5f};
    return {(maxX + minX) * 0.5f, lowest + 0.02f, sumZ / float(count), (maxX - minX) * 0.5f};
}

float gliderHangHeight(const ModelAsset& model, const FighterSkeleton& skeleton, float gripHalfWidth,
                       float gripDepth) {
    if (!skeleton.valid)
        return 1.75f;
    std::vector<glm::mat4> globals;
    model.globalMatrices(model.restPose(), globals);
    auto at = [&](int32_t node) { return glm::vec3(model.rootTransform * globals[size_t(node)][3]); };
    const glm::vec3 u = at(skeleton.upperarm[0]), e = at(skeleton.lowerarm[0]), w = at(skeleton.hand[0]);
    const float armLength = glm::length(w - e) + glm::length(e - u);
    const float sideways = std::max(gripHalfWidth - std::fabs(u.x), 0.0f);
    const float r2 = 0.92f * armLength * 0.92f * armLength - sideways * sideways - gripDepth * gripDepth;
    return u.y + (r2 < 0.04f ? 0.2f : std::sqrt(r2));
}

} // namespace tavrok
