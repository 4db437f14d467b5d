// Rigid bodies: records, creation from a shape and a `BodyDesc`, removal and
// the per-body state operations. A body's Bullet transform is its centre of
// mass frame; the program sees the body origin (`originTransform`).

#include "physics/PhysicsInternal.h"

#include "core/Log.h"

#include <algorithm>
#include <cmath>

using namespace PhysicsDetail;

namespace {

/// Wakes every body whose bounds overlap a box (what leaned on a removed body).
class WakeInBox : public btBroadphaseAabbCallback {
public:
    bool process(const btBroadphaseProxy* proxy) override {
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (object && !object->isStaticObject()) {
            object->activate(true);
        }
        return true;
    }
};

btVector3 diagonalOf(const btMatrix3x3& m) {
    return btVector3(m[0][0], m[1][1], m[2][2]);
}

} // namespace

// ---- Records --------------------------------------------------------------------------

BodyRecord* Physics::Impl::record(std::uint32_t id) const {
    const std::uint32_t slot = id & kSlotMask;
    if ((id >> 31) != 0 || slot >= slots.size() || !slots[slot] || slots[slot]->id != id) {
        return nullptr;
    }
    return slots[slot].get();
}

BodyRecord* Physics::Impl::listed(std::uint32_t id) const {
    BodyRecord* found = record(id);
    return found && found->listed ? found : nullptr;
}

BodyRecord* Physics::Impl::makeBody(BuiltShape&& shape, const btTransform& bodyTransform, Motion motion, float mass,
                                    std::uint8_t layer, std::uint8_t mask, std::uint64_t userData) {
    if (liveRecords >= kMaxBodies) {
        return nullptr;
    }
    std::uint32_t slot;
    if (!freeSlots.empty()) {
        slot = freeSlots.back();
        freeSlots.pop_back();
    } else {
        slot = std::uint32_t(slots.size());
        slots.emplace_back();
        generations.push_back(0);
    }
    auto record = std::make_unique<BodyRecord>();
    record->id = slot | (std::uint32_t(generations[slot]) << kGenerationShift);
    record->userData = userData;
    record->layer = layer & 7;
    record->mask = mask;
    record->motion = motion;
    record->shape = std::move(shape);
    record->centerOfMass = centreShape(record->shape);
    const float volume = record->shape.volume;
    record->massValue = mass > 0 ? mass : (volume > 0 ? volume * 1000.0f : 1.0f);
    record->inertiaLocal = volume > 0 ? diagonalOf(record->shape.inertia) * (record->massValue / volume)
                                      : btVector3(1, 1, 1) * record->massValue;
    const bool dynamic = motion == Motion::Dynamic;
    btRigidBody::btRigidBodyConstructionInfo info(dynamic ? record->massValue : 0.0f, nullptr, record->shape.root,
                                                  dynamic ? record->inertiaLocal : btVector3(0, 0, 0));
    info.m_startWorldTransform = bodyTransform * record->centerOfMass;
    info.m_linearDamping = 0;
    info.m_angularDamping = 0;
    info.m_linearSleepingThreshold = 0.1f;
    info.m_angularSleepingThreshold = 0.1f;
    record->body = std::make_unique<btRigidBody>(info);
    btRigidBody& body = *record->body;
    // Bullet marks every body of mass 0 static; kinematic ones are not.
    int flags =
        body.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (motion == Motion::Static) {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
    } else if (motion == Motion::Kinematic) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    }
    if (record->shape.triangleInfo) {
        flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    }
    body.setCollisionFlags(flags);
    body.setFlags(BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(btVector3(0, 0, 0));
    body.setUserPointer(record.get());
    BodyRecord* made = record.get();
    slots[slot] = std::move(record);
    ++liveRecords;
    return made;
}

void Physics::Impl::addToWorld(BodyRecord& record) {
    world->addRigidBody(record.body.get(), 1 << record.layer, record.mask);
}

void Physics::Impl::destroyRecord(std::uint32_t id) {
    BodyRecord* found = record(id);
    if (!found) {
        return;
    }
    world->removeRigidBody(found->body.get());
    const std::uint32_t slot = id & kSlotMask;
    generations[slot] = std::uint16_t((generations[slot] + 1) & kGenerationMask);
    slots[slot].reset();
    freeSlots.push_back(slot);
    --liveRecords;
}

btTransform Physics::Impl::originTransform(const BodyRecord& record) const {
    return record.body->getWorldTransform() * record.centerOfMass.inverse();
}

void Physics::Impl::wake(std::int64_t id) {
    if (id < 0) {
        return;
    }
    if (BodyRecord* found = record(std::uint32_t(id)); found && found->motion != Motion::Static) {
        found->body->activate(true);
    }
}

// ---- Creation -----------------------------------------------------------------------

std::int32_t Physics::createBody(const ShapeSettings& settings, const glm::vec3& position, const glm::quat& rotation,
                                 const BodyDesc& desc) {
    Impl& w = *impl_;
    BuiltShape shape;
    std::string error;
    if (!finite(position)) {
        error = "the body position is not a finite number";
    }
    if (!error.empty() || !buildShape(settings, shape, error)) {
        Log::print(2, "LogPhysics", "Shape creation failed: %s", error.c_str());
        return -1;
    }
    const Motion motion = desc.kinematic ? Motion::Kinematic : desc.dynamic ? Motion::Dynamic : Motion::Static;
    const float mass = desc.dynamic && !desc.kinematic && desc.mass > 0 ? desc.mass : 0.0f;
    BodyRecord* record = w.makeBody(std::move(shape), btTransform(normalised(rotation), toBt(position)), motion, mass,
                                    desc.layer, desc.mask, desc.userData);
    if (!record) {
        return -1;
    }
    btRigidBody& body = *record->body;
    body.setFriction(desc.friction);
    body.setRestitution(desc.restitution);
    if (desc.sensor) {
        body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    }
    record->listed = true;
    record->interesting = (desc.userData & (kReportImpacts | kReportTouches)) != 0 || desc.oneWay;
    if (motion != Motion::Static) {
        if (desc.planar) {
            body.setLinearFactor(btVector3(1, 1, 0));
            body.setAngularFactor(desc.fixedRotation ? btVector3(0, 0, 0) : btVector3(0, 0, 1));
        }
        record->gravityScale = desc.gravityScale;
        record->linearDamping = std::max(0.0f, desc.linearDamping);
        record->angularDamping = std::max(0.0f, desc.angularDamping);
        if (desc.continuous) {
            btVector3 low;
            btVector3 high;
            body.getCollisionShape()->getAabb(btTransform::getIdentity(), low, high);
            const btVector3 half = (high - low) * 0.5f;
            const float radius = 0.5f * std::min({half.x(), half.y(), half.z()});
            body.setCcdSweptSphereRadius(radius);
            body.setCcdMotionThreshold(std::max(1e-4f, radius));
        }
    }
    w.addToWorld(*record);
    if (motion != Motion::Static) {
        if (desc.startAsleep) {
            body.forceActivationState(ISLAND_SLEEPING);
        } else {
            body.activate(true);
        }
    }
    w.bodies.push_back(record->id);
    if (desc.oneWay) {
        w.listener->setOneWay(record->id, std::max(0.0f, desc.oneWayMargin));
    }
    if (desc.userData & kReportTouches) {
        w.listener->watch(record->id, desc.userData);
    }
    return std::int32_t(record->id);
}

std::int32_t Physics::addBox(const glm::vec3& halfExtents, const glm::vec3& position, const glm::quat& rotation,
                             const BodyDesc& desc) {
    ShapeSettings shape;
    shape.kind = ShapeSettings::Kind::Box;
    shape.halfExtents = glm::max(halfExtents, glm::vec3(0.01f));
    shape.convexRadius =
        std::min(0.05f, 0.5f * std::min({shape.halfExtents.x, shape.halfExtents.y, shape.halfExtents.z}));
    return createBody(shape, position, rotation, desc);
}

std::int32_t Physics::addSphere(float radius, const glm::vec3& position, const glm::quat& rotation,
                                const BodyDesc& desc) {
    ShapeSettings shape;
    shape.kind = ShapeSettings::Kind::Sphere;
    shape.radius = std::max(radius, 0.01f);
    return createBody(shape, position, rotation, desc);
}

std::int32_t Physics::addCylinder(float halfHeight, float radius, const glm::vec3& position, const glm::quat& rotation,
                                  const BodyDesc& desc) {
    ShapeSettings shape;
    shape.kind = ShapeSettings::Kind::Cylinder;
    shape.halfHeight = std::max(halfHeight, 0.01f);
    shape.radius = std::max(radius, 0.01f);
    // The rounding follows the values passed, so a negative size is refused.
    shape.convexRadius = std::min(0.05f, 0.5f * std::min(halfHeight, radius));
    return createBody(shape, position, rotation, desc);
}

std::int32_t Physics::addCapsule(float halfHeight, float radius, const glm::vec3& position, const glm::quat& rotation,
                                 const BodyDesc& desc) {
    ShapeSettings shape;
    shape.kind = ShapeSettings::Kind::Capsule;
    shape.halfHeight = std::max(halfHeight, 0.001f);
    shape.radius = std::max(radius, 0.01f);
    return createBody(shape, position, rotation, desc);
}

std::int32_t Physics::addConvexHull(const std::vector<glm::vec3>& points, const glm::vec3& position,
                                    const glm::quat& rotation, const BodyDesc& desc) {
    ShapeSettings shape;
    shape.kind = ShapeSettings::Kind::ConvexHull;
    shape.points = points;
    shape.convexRadius = 0.05f;
    return createBody(shape, position, rotation, desc);
}

std::int32_t Physics::addTriangleMesh(const std::vector<glm::vec3>& vertices, const std::vector<std::uint32_t>& indices,
                                      const glm::vec3& position, const BodyDesc& desc) {
    ShapeSettings shape;
    shape.kind = ShapeSettings::Kind::Mesh;
    shape.points = vertices;
    shape.indices = indices;
    BodyDesc copy = desc;
    copy.dynamic = false;
    return createBody(shape, position, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), copy);
}

// ---- Removal ----------------------------------------------------------------------------

void Physics::removeBody(std::uint32_t id) {
    Impl& w = *impl_;
    BodyRecord* record = w.listed(id);
    if (!record) {
        return;
    }
    btVector3 low;
    btVector3 high;
    record->body->getAabb(low, high);
    // Joints and vehicles never outlive a body they hold.
    for (std::size_t i = 0; i < w.constraints.size(); ++i) {
        ConstraintEntry& entry = w.constraints[i];
        if (entry.constraint && (entry.bodyA == id || entry.bodyB == std::int64_t(id))) {
            removeConstraint(int(i));
        }
    }
    for (std::size_t i = 0; i < w.vehicles.size(); ++i) {
        if (w.vehicles[i].vehicle && w.vehicles[i].chassis == id) {
            removeVehicle(int(i));
            return; // removeVehicle removed the chassis itself
        }
    }
    w.destroyRecord(id);
    w.listener->forget(id);
    if (low.x() <= high.x() && low.y() <= high.y() && low.z() <= high.z()) {
        WakeInBox wake;
        const btVector3 grow(0.05f, 0.05f, 0.05f);
        w.broadphase->aabbTest(low - grow, high + grow, wake);
    }
    w.bodies.erase(std::remove(w.bodies.begin(), w.bodies.end(), id), w.bodies.end());
}

int Physics::bodyCount() const {
    return int(impl_->bodies.size());
}

// ---- State ----------------------------------------------------------------------------

bool Physics::bodyTransform(std::uint32_t id, glm::vec3& position, glm::quat& rotation) const {
    const BodyRecord* record = impl_->listed(id);
    if (!record) {
        return false;
    }
    const btTransform t = impl_->originTransform(*record);
    position = toGlm(t.getOrigin());
    rotation = toGlm(t.getRotation());
    return true;
}

void Physics::setBodyTransform(std::uint32_t id, const glm::vec3& position, const glm::quat& rotation) {
    BodyRecord* record = impl_->listed(id);
    if (!record || !finite(position)) {
        return;
    }
    const btTransform t = btTransform(normalised(rotation), toBt(position)) * record->centerOfMass;
    record->body->setWorldTransform(t);
    record->body->setInterpolationWorldTransform(t);
    impl_->world->updateSingleAabb(record->body.get());
    record->body->activate(true);
}

void Physics::moveKinematic(std::uint32_t id, const glm::vec3& position, const glm::quat& rotation, float dt) {
    BodyRecord* record = impl_->listed(id);
    if (!record || record->motion != Motion::Kinematic || !(dt > 0) || !finite(position)) {
        return;
    }
    const btTransform target = btTransform(normalised(rotation), toBt(position)) * record->centerOfMass;
    btVector3 linear;
    btVector3 angular;
    btTransformUtil::calculateVelocity(record->body->getWorldTransform(), target, dt, linear, angular);
    record->body->setLinearVelocity(linear);
    record->body->setAngularVelocity(angular);
    record->body->activate(true);
}

void Physics::setKinematic(std::uint32_t id, bool kinematic) {
    Impl& w = *impl_;
    BodyRecord* record = w.listed(id);
    if (!record || record->motion == Motion::Static) {
        return;
    }
    const Motion wanted = kinematic ? Motion::Kinematic : Motion::Dynamic;
    if (record->motion != wanted) {
        // Out of the world and back, so that the broad phase pairs the body by its new motion.
        btRigidBody& body = *record->body;
        w.world->removeRigidBody(&body);
        record->motion = wanted;
        int flags =
            body.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
        if (kinematic) {
            body.setMassProps(0, btVector3(0, 0, 0));
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        } else {
            body.setMassProps(record->massValue, record->inertiaLocal);
        }
        body.setCollisionFlags(flags);
        body.updateInertiaTensor();
        w.addToWorld(*record);
    }
    record->body->activate(true);
}

glm::vec3 Physics::linearVelocity(std::uint32_t id) const {
    const BodyRecord* record = impl_->listed(id);
    return record ? toGlm(record->body->getLinearVelocity()) : glm::vec3(0.0f);
}

void Physics::setLinearVelocity(std::uint32_t id, const glm::vec3& velocity) {
    BodyRecord* record = impl_->listed(id);
    if (record && record->motion != Motion::Static && finite(velocity)) {
        record->body->setLinearVelocity(toBt(velocity));
        if (velocity != glm::vec3(0.0f)) {
            record->body->activate(true);
        }
    }
}

glm::vec3 Physics::angularVelocity(std::uint32_t id) const {
    const BodyRecord* record = impl_->listed(id);
    return record ? toGlm(record->body->getAngularVelocity()) : glm::vec3(0.0f);
}

void Physics::setAngularVelocity(std::uint32_t id, const glm::vec3& velocity) {
    BodyRecord* record = impl_->listed(id);
    if (record && record->motion != Motion::Static && finite(velocity)) {
        record->body->setAngularVelocity(toBt(velocity));
        if (velocity != glm::vec3(0.0f)) {
            record->body->activate(true);
        }
    }
}

void Physics::addImpulse(std::uint32_t id, const glm::vec3& impulse) {
    BodyRecord* record = impl_->listed(id);
    if (record && record->motion == Motion::Dynamic && finite(impulse)) {
        record->body->applyCentralImpulse(toBt(impulse));
        record->body->activate(true);
    }
}

void Physics::addForce(std::uint32_t id, const glm::vec3& force) {
    BodyRecord* record = impl_->listed(id);
    if (record && record->motion == Motion::Dynamic && finite(force)) {
        record->body->applyCentralForce(toBt(force));
        record->body->activate(true);
    }
}

void Physics::addAngularImpulse(std::uint32_t id, const glm::vec3& impulse) {
    BodyRecord* record = impl_->listed(id);
    if (record && record->motion == Motion::Dynamic && finite(impulse)) {
        record->body->applyTorqueImpulse(toBt(impulse));
        record->body->activate(true);
    }
}

void Physics::addTorque(std::uint32_t id, const glm::vec3& torque) {
    BodyRecord* record = impl_->listed(id);
    if (record && record->motion == Motion::Dynamic && finite(torque)) {
        record->body->applyTorque(toBt(torque));
        record->body->activate(true);
    }
}

bool Physics::isAsleep(std::uint32_t id) const {
    const BodyRecord* record = impl_->listed(id);
    return !record || !record->body->isActive();
}

float Physics::mass(std::uint32_t id) const {
    const BodyRecord* record = impl_->listed(id);
    if (!record || record->motion != Motion::Dynamic || !(record->body->getInvMass() > 0)) {
        return 0.0f;
    }
    return 1.0f / record->body->getInvMass();
}

bool Physics::isDynamic(std::int32_t id) const {
    const BodyRecord* record = id < 0 ? nullptr : impl_->listed(std::uint32_t(id));
    return record && record->motion == Motion::Dynamic;
}
