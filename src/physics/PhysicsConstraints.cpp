// Constraints: fixed, hinge, point, slider and distance joints, between two
// bodies or a body and the world, made in world space. Every constraint has
// joint feedback on; after each step that solved, the world reads the linear
// force the joint put on its first body (the slider without its free axis)
// and breaks joints loaded past their break force.
//
// The distance joint is our own one-row constraint: the row keeps the two
// points at the rest length, hard, or soft as a spring of the given frequency
// and damping ratio, worked out from the row's effective mass each step.

#include "physics/PhysicsInternal.h"

#include <algorithm>
#include <cmath>

using namespace PhysicsDetail;

namespace {

/// Keeps two body points at a fixed distance; soft when it has a frequency.
class DistanceJoint : public btTypedConstraint {
public:
    DistanceJoint(btRigidBody& a, btRigidBody& b, const btVector3& pivotA, const btVector3& pivotB, float rest,
                  float frequency, float damping)
        : btTypedConstraint(CONTACT_CONSTRAINT_TYPE, a, b), pivotA_(pivotA), pivotB_(pivotB), rest_(rest),
          frequency_(frequency), damping_(damping) {}

    void getInfo1(btConstraintInfo1* info) override {
        info->m_numConstraintRows = 1;
        info->nub = 5;
    }

    void getInfo2(btConstraintInfo2* info) override {
        const btTransform& ta = m_rbA.getCenterOfMassTransform();
        const btTransform& tb = m_rbB.getCenterOfMassTransform();
        const btVector3 pa = ta * pivotA_;
        const btVector3 pb = tb * pivotB_;
        const btVector3 d = pb - pa;
        const float length = d.length();
        const btVector3 n = length > 1e-6f ? d / length : btVector3(0, 1, 0);
        const btVector3 ra = pa - ta.getOrigin();
        const btVector3 rb = pb - tb.getOrigin();
        const btVector3 angularA = ra.cross(n);
        const btVector3 angularB = rb.cross(n);
        for (int i = 0; i < 3; ++i) {
            info->m_J1linearAxis[i] = n[i];
            info->m_J1angularAxis[i] = angularA[i];
            info->m_J2linearAxis[i] = -n[i];
            info->m_J2angularAxis[i] = -angularB[i];
        }
        const float error = length - rest_;
        if (frequency_ > 0) {
            const float k = m_rbA.getInvMass() + m_rbB.getInvMass() +
                            angularA.dot(m_rbA.getInvInertiaTensorWorld() * angularA) +
                            angularB.dot(m_rbB.getInvInertiaTensorWorld() * angularB);
            const float effectiveMass = k > 0 ? 1.0f / k : 0.0f;
            const float omega = 2 * kPi * frequency_;
            const float h = 1.0f / info->fps;
            const float stiffness = effectiveMass * omega * omega;
            const float dampingCoefficient = 2 * effectiveMass * damping_ * omega;
            const float denominator = h * stiffness + dampingCoefficient;
            if (denominator > 0) {
                info->m_constraintError[0] = info->fps * (h * stiffness / denominator) * error;
                info->cfm[0] = 1.0f / (h * denominator);
            }
        } else {
            info->m_constraintError[0] = info->fps * info->erp * error;
        }
        info->m_lowerLimit[0] = -SIMD_INFINITY;
        info->m_upperLimit[0] = SIMD_INFINITY;
    }

    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

private:
    btVector3 pivotA_;
    btVector3 pivotB_;
    float rest_;
    float frequency_;
    float damping_;
};

/// A frame at `origin` whose X and Y columns are x and y (unit, perpendicular).
btTransform frameOf(const btVector3& origin, const btVector3& x, const btVector3& y) {
    const btVector3 z = x.cross(y);
    btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
    return btTransform(basis, origin);
}

} // namespace

int Physics::addConstraint(const ConstraintDesc& d) {
    Impl& w = *impl_;
    BodyRecord* a = d.bodyA < 0 ? nullptr : w.listed(std::uint32_t(d.bodyA));
    if (!a) {
        return -1;
    }
    BodyRecord* b = nullptr;
    if (d.bodyB != -1) {
        b = d.bodyB < 0 ? nullptr : w.listed(std::uint32_t(d.bodyB));
        if (!b || b == a) {
            return -1;
        }
    }
    if (!finite(d.anchor) || !finite(d.point2) || !finite(d.axis)) {
        return -1;
    }
    btVector3 axis = toBt(d.axis);
    axis = axis.length() > 1e-5f ? axis.normalized() : btVector3(0, 1, 0);
    btVector3 normal;
    if (std::abs(axis.x()) > std::abs(axis.y())) {
        normal = btVector3(axis.z(), 0, -axis.x()) / std::sqrt(axis.x() * axis.x() + axis.z() * axis.z());
    } else {
        normal = btVector3(0, axis.z(), -axis.y()) / std::sqrt(axis.y() * axis.y() + axis.z() * axis.z());
    }
    if (d.kind > 4) {
        return -1;
    }
    btRigidBody& bodyA = *a->body;
    btRigidBody& bodyB = b ? *b->body : btTypedConstraint::getFixedBody();
    const btTransform inverseA = bodyA.getCenterOfMassTransform().inverse();
    const btTransform inverseB = bodyB.getCenterOfMassTransform().inverse();
    const btVector3 anchor = toBt(d.anchor);
    ConstraintEntry entry;
    entry.kind = d.kind;
    entry.breakForce = d.breakForce;
    entry.bodyA = a->id;
    entry.bodyB = b ? std::int64_t(b->id) : -1;
    switch (ConstraintKind(d.kind)) {
    case ConstraintKind::Fixed: {
        const btTransform weld = bodyA.getCenterOfMassTransform();
        entry.constraint =
            std::make_unique<btFixedConstraint>(bodyA, bodyB, btTransform::getIdentity(), inverseB * weld);
        break;
    }
    case ConstraintKind::Hinge: {
        // The hinge turns about frame Z; its angle is measured from frame X.
        const btTransform frame = frameOf(anchor, normal, axis.cross(normal));
        auto hinge = std::make_unique<btHingeConstraint>(bodyA, bodyB, inverseA * frame, inverseB * frame);
        if (d.limitMin != 0.0f || d.limitMax != 0.0f) {
            const float low = std::clamp(std::min(d.limitMin, d.limitMax) * kDegrees, -kPi, 0.0f);
            const float high = std::clamp(std::max(d.limitMin, d.limitMax) * kDegrees, 0.0f, kPi);
            // Bullet measures the angle of the first body against the second; ours is the reverse.
            hinge->setLimit(-high, -low, 0.9f, 0.3f, 1.0f);
        }
        entry.constraint = std::move(hinge);
        break;
    }
    case ConstraintKind::Point:
        entry.constraint =
            std::make_unique<btPoint2PointConstraint>(bodyA, bodyB, inverseA * anchor, inverseB * anchor);
        break;
    case ConstraintKind::Slider: {
        const btTransform frame = frameOf(anchor, axis, normal);
        auto slider = std::make_unique<btSliderConstraint>(bodyA, bodyB, inverseA * frame, inverseB * frame, true);
        if (d.limitMin != 0.0f || d.limitMax != 0.0f) {
            slider->setLowerLinLimit(std::min({d.limitMin, d.limitMax, 0.0f}));
            slider->setUpperLinLimit(std::max({d.limitMin, d.limitMax, 0.0f}));
        } else {
            slider->setLowerLinLimit(1.0f);
            slider->setUpperLinLimit(0.0f);
        }
        slider->setRestitutionLimLin(0.0f); // limits stop, they do not bounce
        slider->setLowerAngLimit(0.0f);
        slider->setUpperAngLimit(0.0f);
        entry.axis = inverseA.getBasis() * axis;
        entry.constraint = std::move(slider);
        break;
    }
    case ConstraintKind::Distance: {
        const btVector3 second = toBt(d.point2);
        const float rest = d.restLength >= 0 ? d.restLength : (second - anchor).length();
        entry.constraint =
            std::make_unique<DistanceJoint>(bodyA, bodyB, inverseA * anchor, inverseB * second, rest,
                                            std::max(d.springFrequency, 0.0f), std::max(d.springDamping, 0.0f));
        break;
    }
    }
    entry.feedback = std::make_unique<btJointFeedback>();
    entry.constraint->setJointFeedback(entry.feedback.get());
    entry.constraint->enableFeedback(true);
    w.world->addConstraint(entry.constraint.get(), false);
    w.wake(entry.bodyA);
    w.wake(entry.bodyB);
    w.constraints.push_back(std::move(entry));
    return int(w.constraints.size()) - 1;
}

void Physics::removeConstraint(int index) {
    Impl& w = *impl_;
    if (index < 0 || std::size_t(index) >= w.constraints.size() || !w.constraints[std::size_t(index)].constraint) {
        return;
    }
    ConstraintEntry& entry = w.constraints[std::size_t(index)];
    if (!entry.broken) {
        w.world->removeConstraint(entry.constraint.get());
        w.wake(entry.bodyA);
        w.wake(entry.bodyB);
    }
    entry.constraint.reset();
    entry.broken = true;
}

bool Physics::constraintBroken(int index) const {
    const auto& list = impl_->constraints;
    return index >= 0 && std::size_t(index) < list.size() && list[std::size_t(index)].broken;
}

float Physics::constraintForce(int index) const {
    const auto& list = impl_->constraints;
    return index >= 0 && std::size_t(index) < list.size() ? list[std::size_t(index)].lastForce : 0.0f;
}

int Physics::activeConstraintCount() const {
    int count = 0;
    for (const ConstraintEntry& entry : impl_->constraints) {
        count += entry.constraint && !entry.broken ? 1 : 0;
    }
    return count;
}

void Physics::Impl::checkBreakableConstraints() {
    for (ConstraintEntry& entry : constraints) {
        if (!entry.constraint || entry.broken) {
            continue;
        }
        btVector3 force = entry.feedback->m_appliedForceBodyA;
        if (entry.kind == std::uint8_t(ConstraintKind::Slider)) {
            const btVector3 axis = entry.constraint->getRigidBodyA().getCenterOfMassTransform().getBasis() * entry.axis;
            force -= axis * force.dot(axis);
        }
        entry.lastForce = force.length();
        if (entry.breakForce > 0 && entry.lastForce > entry.breakForce) {
            entry.broken = true;
            entry.constraint->setEnabled(false);
            world->removeConstraint(entry.constraint.get());
            wake(entry.bodyA);
            wake(entry.bodyB);
        }
    }
}

void Physics::Impl::clearConstraints() {
    for (ConstraintEntry& entry : constraints) {
        if (entry.constraint && !entry.broken) {
            world->removeConstraint(entry.constraint.get());
        }
    }
    constraints.clear();
}
