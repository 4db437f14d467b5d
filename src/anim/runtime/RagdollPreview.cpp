// The ragdoll preview: a physics world of its own, a static floor, one ragdoll and a fixed-step clock.
//
// The ragdoll is described from the asset and the pose the preview starts from (the actor's scale is the model
// matrix's scale over the model's import scale), handed to the physics world part for part, and stepped at 60 Hz;
// a call never simulates more than 0.25 s, so a long frame costs at most 15 steps and the rest is dropped. The
// pose is read back through the bodies' world placements, with the scale the first part's bone carried at start.

#include "anim/runtime/RagdollPreview.h"

#include "anim/RagdollDesc.h"
#include "assets/model/Model.h"
#include "physics/Physics.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace Anim {

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr float kLongestCall = 0.25f;

glm::quat wFirst(const glm::vec4& q) {
    return glm::quat(q.w, q.x, q.y, q.z);
}

} // namespace

std::vector<RagdollPartDesc> ragdollPartDescs(const Ragdoll& ragdoll) {
    std::vector<RagdollPartDesc> parts;
    parts.reserve(ragdoll.parts.size());
    for (const RagdollPart& p : ragdoll.parts) {
        RagdollPartDesc d;
        d.position = p.position;
        d.rotation = wFirst(p.rotation);
        d.segment = p.segment;
        d.radius = p.radius;
        d.mass = p.mass;
        d.parent = p.parent;
        d.swingLimit = p.swing1;
        d.twistLimit = p.fallbackTwist;
        d.shapeKind = p.shape;
        d.shapeOffset = p.offset;
        d.shapeRotation = wFirst(p.localRotation);
        d.halfHeight = p.halfLength;
        d.halfExtents = p.halfExtents;
        d.twistAxis = p.twistAxis;
        d.swingLimit2 = p.swing2;
        d.twistMin = p.twistMin;
        d.twistMax = p.twistMax;
        d.linearDamping = p.linearDamping;
        d.angularDamping = p.angularDamping;
        parts.push_back(d);
    }
    return parts;
}

int addRagdollTo(Physics& world, const Ragdoll& ragdoll, const glm::vec3& initialVelocity) {
    std::vector<RagdollPair> disable, enable;
    for (const auto& [a, b] : ragdoll.noCollide)
        disable.push_back({a, b});
    for (const auto& [a, b] : ragdoll.collidePairs)
        enable.push_back({a, b});
    return world.addRagdoll(ragdollPartDescs(ragdoll), initialVelocity, disable, enable, ragdoll.selfCollision);
}

RagdollPreview::RagdollPreview() = default;

RagdollPreview::~RagdollPreview() {
    reset();
}

void RagdollPreview::reset() {
    if (world && ragdoll >= 0)
        world->removeRagdoll(ragdoll);
    world.reset();
    ragdoll = -1;
    partNodes.clear();
}

bool RagdollPreview::start(const PhysicsAsset& asset, const ModelAsset& model, const Pose& pose,
                           const glm::mat4& matrix, const glm::vec3& initialVelocity, float floorHeight,
                           std::string* error) {
    reset();
    std::vector<glm::mat4> nodeMatrices;
    model.globalMatrices(pose, nodeMatrices);
    const float importScale = std::max(0.000001f, glm::length(glm::vec3(model.rootTransform[0])));
    const float actorScale = glm::length(glm::vec3(matrix[0])) / importScale;
    Ragdoll description;
    if (!asset.buildRagdoll(model, nodeMatrices, matrix, actorScale, description, error))
        return false;
    world = std::make_unique<Physics>();
    BodyDesc floor;
    floor.dynamic = false;
    floor.mass = 0.0f;
    floor.friction = 0.6f;
    floor.layer = 0;
    floor.mask = 0xFF;
    floor.gravityScale = 1.0f;
    floor.linearDamping = 0.05f;
    floor.angularDamping = 0.05f;
    world->addBox(glm::vec3(50.0f, 0.5f, 50.0f), glm::vec3(0.0f, floorHeight - 0.5f, 0.0f),
                  glm::quat(1.0f, 0.0f, 0.0f, 0.0f), floor);
    ragdoll = addRagdollTo(*world, description, initialVelocity);
    if (ragdoll < 0) {
        if (error)
            *error = "the ragdoll could not be made";
        world.reset();
        return false;
    }
    partNodes = description.partNodes;
    modelMatrix = matrix;
    simulatedTime = 0.0f;
    accumulator = 0.0f;
    stepsTaken = 0;
    const glm::mat4 first = matrix * nodeMatrices[size_t(partNodes.front())];
    scale = glm::vec3(glm::length(glm::vec3(first[0])), glm::length(glm::vec3(first[1])),
                      glm::length(glm::vec3(first[2])));
    return true;
}

void RagdollPreview::step(float dt) {
    if (!world || ragdoll < 0)
        return;
    accumulator += std::isfinite(dt) ? std::clamp(dt, 0.0f, kLongestCall) : 0.0f;
    while (accumulator >= kStep) {
        world->step(kStep);
        accumulator -= kStep;
        simulatedTime += kStep;
        ++stepsTaken;
    }
}

bool RagdollPreview::bodies(std::vector<glm::vec3>& positions, std::vector<glm::quat>& rotations) const {
    if (!world || ragdoll < 0)
        return false;
    return world->ragdollPose(ragdoll, positions, rotations);
}

void RagdollPreview::readPose(const ModelAsset& model, Pose& pose) const {
    std::vector<glm::vec3> positions;
    std::vector<glm::quat> rotations;
    if (bodies(positions, rotations))
        poseFromBodies(model, modelMatrix, partNodes, positions, rotations, scale, pose);
}

float RagdollPreview::maxSpeed() const {
    if (!world || ragdoll < 0)
        return 0.0f;
    float fastest = 0.0f;
    const int count = world->ragdollPartCount(ragdoll);
    for (int i = 0; i < count; ++i)
        fastest = std::max(fastest, glm::length(world->ragdollPartVelocity(ragdoll, i)));
    return fastest;
}

void RagdollPreview::applyImpulse(int32_t part, const glm::vec3& impulse) {
    if (world && ragdoll >= 0)
        world->addRagdollImpulse(ragdoll, part, impulse);
}

} // namespace Anim
