// Ragdolls: a chain of dynamic bodies, one per part, each joined to its parent
// by a cone-twist joint at the child's origin.
//
// Joint frames: X is the twist axis, Y the plane axis, Z the normal axis; the
// cone's half-angle about Z is Bullet's swing 1, about Y its swing 2. Bullet's
// twist range is symmetric, so an uneven range (min, max) is centred by
// turning the child's frame about X by -(min + max) / 2. Joints are added
// without Bullet's "no contacts between linked bodies" switch: which parts of
// one ragdoll touch is decided by its collision table alone (the world's pair
// filter reads it), so an enabled parent-child pair does collide.

#include "physics/PhysicsInternal.h"

#include <algorithm>
#include <cmath>

using namespace PhysicsDetail;

namespace {

constexpr float kMaxAngle = 3.1241393f; // 179 degrees

/// The shortest rotation that turns +Y into the unit vector u.
btQuaternion fromUp(const btVector3& u) {
    if (u.y() < -0.999999f) {
        return btQuaternion(btVector3(0, 0, -1), SIMD_PI);
    }
    return shortestArcQuat(btVector3(0, 1, 0), u);
}

struct PartPlan {
    ShapeSettings shape;
    btTransform transform;
    float mass = 1;
    float linearDamping = 0;
    float angularDamping = 0;
    btVector3 twistAxis{1, 0, 0}; ///< world
    btVector3 planeAxis{0, 1, 0}; ///< world
    float swing1 = 0; ///< about the normal axis, radians
    float swing2 = 0; ///< about the plane axis
    float twistLow = 0;
    float twistHigh = 0;
};

bool finiteQuat(const glm::quat& q) {
    return std::isfinite(q.x + q.y + q.z + q.w);
}

/// The capsule along a part's segment (both builders).
void segmentCapsule(const RagdollPartDesc& part, bool centredOnSegment, ShapeSettings& shape, btVector3& u) {
    const btVector3 segment = toBt(part.segment);
    const float length = segment.length();
    u = length > 1e-5f ? segment / length : btVector3(0, 1, 0);
    shape.kind = ShapeSettings::Kind::Capsule;
    shape.radius = std::min(part.radius, length < 0.05f ? 0.0225f : 0.45f * length);
    shape.halfHeight = std::max(0.02f, std::max(length, 0.05f) * 0.5f - shape.radius);
    if (centredOnSegment) {
        shape.offset = part.segment * 0.5f;
        shape.rotation = length > 1e-5f ? toGlm(fromUp(u)) : glm::quat(1, 0, 0, 0);
    } else {
        shape.offset = toGlm(u * (std::max(length, 0.05f) * 0.5f));
        shape.rotation = toGlm(fromUp(u));
    }
}

/// The part's shape, body and joint as the full builder makes them.
void planPart(const RagdollPartDesc& part, PartPlan& plan) {
    const btQuaternion rotation = normalised(part.rotation);
    btVector3 u;
    switch (RagdollShapeKind(part.shapeKind)) {
    case RagdollShapeKind::Capsule: {
        plan.shape.kind = ShapeSettings::Kind::Capsule;
        plan.shape.radius = std::max(0.005f, part.radius);
        plan.shape.halfHeight = std::max(0.002f, part.halfHeight);
        plan.shape.offset = part.shapeOffset;
        plan.shape.rotation = part.shapeRotation;
        ShapeSettings unused;
        segmentCapsule(part, false, unused, u);
        break;
    }
    case RagdollShapeKind::Box: {
        const glm::vec3 half = glm::max(part.halfExtents, glm::vec3(0.005f));
        plan.shape.kind = ShapeSettings::Kind::Box;
        plan.shape.halfExtents = half;
        plan.shape.convexRadius = std::min(0.5f * std::min({half.x, half.y, half.z}), 0.02f);
        plan.shape.offset = part.shapeOffset;
        plan.shape.rotation = part.shapeRotation;
        ShapeSettings unused;
        segmentCapsule(part, false, unused, u);
        break;
    }
    case RagdollShapeKind::Sphere: {
        plan.shape.kind = ShapeSettings::Kind::Sphere;
        plan.shape.radius = std::max(0.005f, part.radius);
        plan.shape.offset = part.shapeOffset;
        ShapeSettings unused;
        segmentCapsule(part, false, unused, u);
        break;
    }
    default:
        segmentCapsule(part, false, plan.shape, u);
        break;
    }
    plan.transform = btTransform(rotation, toBt(part.position));
    plan.mass = std::max(0.05f, part.mass);
    plan.linearDamping = std::max(0.0f, part.linearDamping);
    plan.angularDamping = std::max(0.0f, part.angularDamping);
    const btVector3 twist = toBt(part.twistAxis);
    const btVector3 g = twist.length() > 1e-5f ? twist.normalized() : u;
    btVector3 e;
    if (std::abs(g.x()) <= std::abs(g.y()) && std::abs(g.x()) <= std::abs(g.z())) {
        e = btVector3(1, 0, 0);
    } else if (std::abs(g.z()) < std::abs(g.y())) {
        e = btVector3(0, 0, 1);
    } else {
        e = btVector3(0, 1, 0);
    }
    const btMatrix3x3 basis(rotation);
    plan.twistAxis = basis * g;
    plan.planeAxis = plan.twistAxis.cross(basis * e).normalized();
    plan.swing1 = std::clamp(part.swingLimit * kDegrees, 0.0f, kMaxAngle);
    plan.swing2 = part.swingLimit2 < 0 ? plan.swing1 : std::clamp(part.swingLimit2 * kDegrees, 0.0f, kMaxAngle);
    float low = part.twistMin;
    float high = part.twistMax;
    if (low > high) {
        low = -part.twistLimit;
        high = part.twistLimit;
    }
    plan.twistLow = std::clamp(low * kDegrees, -kMaxAngle, 0.0f);
    plan.twistHigh = std::clamp(high * kDegrees, 0.0f, kMaxAngle);
}

/// The capsule builder's part.
void planCapsulePart(const RagdollPartDesc& part, PartPlan& plan) {
    const btQuaternion rotation = normalised(part.rotation);
    btVector3 u;
    segmentCapsule(part, true, plan.shape, u);
    plan.transform = btTransform(rotation, toBt(part.position));
    plan.mass = part.mass;
    plan.linearDamping = 0.15f;
    plan.angularDamping = 0.8f;
    const float length =
        part.segment.x * part.segment.x + part.segment.y * part.segment.y + part.segment.z * part.segment.z;
    btVector3 twist = btMatrix3x3(rotation) * (toBt(part.segment) / std::max(std::sqrt(length), 0.05f));
    if (twist.length2() < 1e-12f) {
        twist = btMatrix3x3(rotation) * btVector3(0, 1, 0);
    }
    btVector3 plane = twist.cross(btVector3(0, 1, 0));
    if (plane.length2() < 1e-4f) {
        plane = twist.cross(btVector3(1, 0, 0));
    }
    plan.twistAxis = twist.normalized();
    plan.planeAxis = plane.normalized();
    plan.swing1 = part.swingLimit * kDegrees;
    plan.swing2 = plan.swing1;
    plan.twistLow = -part.twistLimit * kDegrees;
    plan.twistHigh = part.twistLimit * kDegrees;
}

/// Near-touching in the starting pose: closer than `distance`.
class NearCallback : public btCollisionWorld::ContactResultCallback {
public:
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        near = true;
        return 0;
    }
    bool near = false;
};

} // namespace

namespace PhysicsDetail {

int buildRagdoll(Physics::Impl& w, const std::vector<RagdollPartDesc>& parts, const glm::vec3& velocity,
                 const std::vector<RagdollPair>* disable, const std::vector<RagdollPair>* enable, bool selfCollision,
                 bool capsules) {
    const int n = int(parts.size());
    if (n == 0 || n > kMaxRagdollParts || !finite(velocity)) {
        return -1;
    }
    std::vector<PartPlan> plans(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const RagdollPartDesc& part = parts[std::size_t(i)];
        if (part.parent >= i || !finite(part.position) || !finite(part.segment) || !finiteQuat(part.rotation) ||
            !finite(part.twistAxis) || !finite(part.shapeOffset) || !finite(part.halfExtents)) {
            return -1;
        }
        if (capsules) {
            planCapsulePart(part, plans[std::size_t(i)]);
        } else {
            planPart(part, plans[std::size_t(i)]);
        }
    }
    std::vector<BuiltShape> shapes(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::string error;
        if (!buildShape(plans[std::size_t(i)].shape, shapes[std::size_t(i)], error)) {
            return -1;
        }
    }
    // Collision table: 1 where two parts collide.
    auto table = std::make_shared<std::vector<std::uint8_t>>(std::size_t(n) * std::size_t(n),
                                                             std::uint8_t(capsules || selfCollision ? 1 : 0));
    auto set = [&](int a, int b, std::uint8_t value) {
        if (a < 0 || b < 0 || a >= n || b >= n || a == b) {
            return;
        }
        (*table)[std::size_t(a * n + b)] = value;
        (*table)[std::size_t(b * n + a)] = value;
    };
    if (capsules || selfCollision) {
        for (int i = 0; i < n; ++i) {
            set(i, parts[std::size_t(i)].parent, 0);
        }
    }
    if (!capsules && selfCollision) {
        for (const RagdollPair& pair : *disable) {
            set(pair.a, pair.b, 0);
        }
        for (const RagdollPair& pair : *enable) {
            set(pair.a, pair.b, 1);
        }
    }
    const std::uint32_t group = w.nextRagdollGroup++;
    if (w.liveRecords + n > kMaxBodies) {
        return -1;
    }
    RagdollEntry entry;
    std::vector<BodyRecord*> records;
    for (int i = 0; i < n; ++i) {
        PartPlan& plan = plans[std::size_t(i)];
        BodyRecord* record = w.makeBody(std::move(shapes[std::size_t(i)]), plan.transform, Motion::Dynamic,
                                        plan.mass > 0 ? plan.mass : 0.0f, 0, 0xFF, 0);
        btRigidBody& body = *record->body;
        body.setFriction(0.8f);
        body.setRestitution(0.05f);
        body.setLinearVelocity(toBt(velocity));
        record->linearDamping = plan.linearDamping;
        record->angularDamping = plan.angularDamping;
        record->ragdollGroup = group;
        record->ragdollPart = i;
        record->ragdollParts = n;
        record->ragdollTable = table;
        records.push_back(record);
        entry.parts.push_back(record->id);
    }
    if (capsules) {
        // Parts that nearly touch in the starting pose never collide.
        for (int a = 0; a < n; ++a) {
            for (int b = a + 1; b < n; ++b) {
                NearCallback near;
                near.m_closestDistanceThreshold = 0.02f;
                w.world->contactPairTest(records[std::size_t(a)]->body.get(), records[std::size_t(b)]->body.get(),
                                         near);
                if (near.near) {
                    set(a, b, 0);
                }
            }
        }
    }
    for (BodyRecord* record : records) {
        w.addToWorld(*record);
        record->body->activate(true);
    }
    for (int i = 0; i < n; ++i) {
        const int parent = parts[std::size_t(i)].parent;
        if (parent < 0) {
            continue;
        }
        const PartPlan& plan = plans[std::size_t(i)];
        const btVector3 x = plan.twistAxis;
        const btVector3 y = (plan.planeAxis - x * x.dot(plan.planeAxis)).normalized();
        const btVector3 z = x.cross(y);
        const btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
        const btTransform frame(basis, plan.transform.getOrigin());
        btRigidBody& parentBody = *records[std::size_t(parent)]->body;
        btRigidBody& childBody = *records[std::size_t(i)]->body;
        const float centre = 0.5f * (plan.twistLow + plan.twistHigh);
        const float span = 0.5f * (plan.twistHigh - plan.twistLow);
        const btTransform inParent = parentBody.getCenterOfMassTransform().inverse() * frame;
        const btTransform inChild = childBody.getCenterOfMassTransform().inverse() * frame *
                                    btTransform(btQuaternion(btVector3(1, 0, 0), -centre));
        auto joint = std::make_unique<btConeTwistConstraint>(parentBody, childBody, inParent, inChild);
        joint->setLimit(plan.swing1, plan.swing2, span);
        w.world->addConstraint(joint.get(), false);
        entry.joints.push_back(std::move(joint));
    }
    w.ragdolls.push_back(std::move(entry));
    return int(w.ragdolls.size()) - 1;
}

} // namespace PhysicsDetail

int Physics::addRagdoll(const std::vector<RagdollPartDesc>& parts, const glm::vec3& initialVelocity,
                        const std::vector<RagdollPair>& disablePairs, const std::vector<RagdollPair>& enablePairs,
                        bool selfCollision) {
    return buildRagdoll(*impl_, parts, initialVelocity, &disablePairs, &enablePairs, selfCollision, false);
}

int Physics::addCapsuleRagdoll(const std::vector<RagdollPartDesc>& parts, const glm::vec3& initialVelocity) {
    return buildRagdoll(*impl_, parts, initialVelocity, nullptr, nullptr, false, true);
}

namespace {

const RagdollEntry* ragdollAt(const Physics::Impl& w, int index) {
    if (index < 0 || std::size_t(index) >= w.ragdolls.size() || w.ragdolls[std::size_t(index)].parts.empty()) {
        return nullptr;
    }
    return &w.ragdolls[std::size_t(index)];
}

} // namespace

int Physics::ragdollPartCount(int index) const {
    const RagdollEntry* entry = ragdollAt(*impl_, index);
    return entry ? int(entry->parts.size()) : 0;
}

bool Physics::ragdollPose(int index, std::vector<glm::vec3>& positions, std::vector<glm::quat>& rotations) const {
    const RagdollEntry* entry = ragdollAt(*impl_, index);
    if (!entry) {
        return false;
    }
    positions.resize(entry->parts.size(), glm::vec3(0.0f));
    rotations.resize(entry->parts.size(), glm::quat(0, 0, 0, 0));
    for (std::size_t i = 0; i < entry->parts.size(); ++i) {
        const btTransform t = impl_->originTransform(*impl_->record(entry->parts[i]));
        positions[i] = toGlm(t.getOrigin());
        rotations[i] = toGlm(t.getRotation());
    }
    return true;
}

glm::vec3 Physics::ragdollPartVelocity(int index, int part) const {
    const RagdollEntry* entry = ragdollAt(*impl_, index);
    if (!entry || part < 0 || std::size_t(part) >= entry->parts.size()) {
        return glm::vec3(0.0f);
    }
    return toGlm(impl_->record(entry->parts[std::size_t(part)])->body->getLinearVelocity());
}

void Physics::addRagdollImpulse(int index, int part, const glm::vec3& impulse) {
    const RagdollEntry* entry = ragdollAt(*impl_, index);
    if (!entry || part < 0 || std::size_t(part) >= entry->parts.size() || !finite(impulse)) {
        return;
    }
    btRigidBody& body = *impl_->record(entry->parts[std::size_t(part)])->body;
    body.applyCentralImpulse(toBt(impulse));
    const float speed = body.getLinearVelocity().length();
    if (speed > kMaxLinearVelocity) {
        body.setLinearVelocity(body.getLinearVelocity() * (kMaxLinearVelocity / speed));
    }
    body.activate(true);
}

void Physics::removeRagdoll(int index) {
    Impl& w = *impl_;
    if (!ragdollAt(w, index)) {
        return;
    }
    RagdollEntry& entry = w.ragdolls[std::size_t(index)];
    for (auto& joint : entry.joints) {
        w.world->removeConstraint(joint.get());
    }
    entry.joints.clear();
    for (std::uint32_t id : entry.parts) {
        w.destroyRecord(id);
    }
    entry.parts.clear();
}

void Physics::Impl::clearRagdolls() {
    for (RagdollEntry& entry : ragdolls) {
        for (auto& joint : entry.joints) {
            world->removeConstraint(joint.get());
        }
        entry.joints.clear();
        for (std::uint32_t id : entry.parts) {
            destroyRecord(id);
        }
    }
    ragdolls.clear();
}
