// Vehicles: Bullet's raycast vehicle on a box chassis, with our own wheel
// rays, powertrain and tyre forces.
//
// Wheel rays see only bodies whose layers meet the chassis' layers, never the
// chassis itself, and only ground within 60 degrees of world up. The
// powertrain is an engine with a torque curve, a five-speed automatic gearbox
// (up at 4000 rpm, down at 2000 rpm, 0.5 s without drive while it shifts) and
// one or two differentials; engine speed follows the driven wheels, which
// roll with the ground.
//
// Tyres replace Bullet's friction step (which drops a driven wheel's brake,
// damps side slip only 0.2 a step and lifts side forces by its roll
// influence): each wheel in contact cancels its side slip and applies drive
// and brake along its rolling direction, together limited by a friction
// circle of grip x suspension load, applied at the contact points. Grip is
// sqrt(f) for ground friction f, 1.2 times that at its peak; side grip grows
// with the slip angle up to its peak at 3 degrees (so that the two front
// wheels, turned by the same angle, share the turn). Suspension stiffness and damping are per kilogram of
// chassis in Bullet: a quarter of the chassis rides on each wheel. A one-row
// constraint keeps the chassis within 60 degrees of upright.

#include "physics/PhysicsInternal.h"

#include "core/Log.h"

#include <algorithm>
#include <cmath>

using namespace PhysicsDetail;

namespace {

constexpr float kMaxTilt = 1.0471976f; // 60 degrees
constexpr float kGearRatios[5] = {2.66f, 1.78f, 1.3f, 1.0f, 0.74f};
constexpr float kReverseRatio = -2.9f;
constexpr float kDifferentialRatio = 3.42f;
constexpr float kShiftUpRpm = 4000.0f;
constexpr float kShiftDownRpm = 2000.0f;
constexpr float kSwitchTime = 0.5f;
constexpr float kSwitchLatency = 0.5f;
constexpr float kMinRpm = 1000.0f;

/// Closest ray hit on ground that meets the vehicle's layers, not the chassis, not too steep.
class WheelRay : public btCollisionWorld::ClosestRayResultCallback {
public:
    WheelRay(const btVector3& from, const btVector3& to, const BodyRecord& chassis)
        : ClosestRayResultCallback(from, to), chassis_(chassis) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const BodyRecord* record = recordOf(object);
        return object != chassis_.body.get() && record && object->hasContactResponse() &&
               layersMeet(chassis_.layer, chassis_.mask, record->layer, record->mask);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        const btVector3 normal =
            normalInWorldSpace ? result.m_hitNormalLocal
                               : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        if (normal.y() < 0.5f) {
            return m_closestHitFraction; // steeper than 60 degrees: no ground
        }
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }

private:
    const BodyRecord& chassis_;
};

class WheelRaycaster : public btVehicleRaycaster {
public:
    WheelRaycaster(btDynamicsWorld& world, const BodyRecord& chassis) : world_(world), chassis_(chassis) {}

    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        WheelRay ray(from, to, chassis_);
        world_.rayTest(from, to, ray);
        if (!ray.hasHit()) {
            return nullptr;
        }
        result.m_hitPointInWorld = ray.m_hitPointWorld;
        result.m_hitNormalInWorld = ray.m_hitNormalWorld.normalized();
        result.m_distFraction = ray.m_closestHitFraction;
        return const_cast<btRigidBody*>(btRigidBody::upcast(ray.m_collisionObject));
    }

private:
    btDynamicsWorld& world_;
    const BodyRecord& chassis_;
};

/// Keeps the chassis' up axis within 60 degrees of world up.
class TiltLimit : public btTypedConstraint {
public:
    explicit TiltLimit(btRigidBody& chassis) : btTypedConstraint(CONTACT_CONSTRAINT_TYPE, chassis) {}

    void getInfo1(btConstraintInfo1* info) override {
        info->m_numConstraintRows = tilt() > kMaxTilt ? 1 : 0;
        info->nub = 6 - info->m_numConstraintRows;
    }

    void getInfo2(btConstraintInfo2* info) override {
        const btVector3 up = m_rbA.getWorldTransform().getBasis().getColumn(1);
        btVector3 axis = up.cross(btVector3(0, 1, 0));
        if (axis.length2() < 1e-10f) {
            axis = m_rbA.getWorldTransform().getBasis().getColumn(0);
        }
        axis.normalize();
        for (int i = 0; i < 3; ++i) {
            info->m_J1angularAxis[i] = axis[i];
        }
        info->m_constraintError[0] = info->fps * info->erp * (tilt() - kMaxTilt);
        info->m_lowerLimit[0] = 0;
        info->m_upperLimit[0] = SIMD_INFINITY;
    }

    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

private:
    float tilt() const {
        const float cosine = m_rbA.getWorldTransform().getBasis().getColumn(1).y();
        return std::acos(std::clamp(cosine, -1.0f, 1.0f));
    }
};

} // namespace

/// The car: Bullet's raycast vehicle with our powertrain and tyres.
class PhysicsDetail::CarVehicle : public btRaycastVehicle {
public:
    CarVehicle(const btVehicleTuning& tuning, btRigidBody* chassis, std::unique_ptr<btVehicleRaycaster> raycaster)
        : btRaycastVehicle(tuning, chassis, raycaster.get()), raycaster_(std::move(raycaster)),
          tilt(std::make_unique<TiltLimit>(*chassis)) {}

    void updateVehicle(btScalar step) override {
        for (int i = 0; i < getNumWheels(); ++i) {
            setSteeringValue(-right * maxSteer[i], i);
        }
        updatePowertrain(step);
        btRaycastVehicle::updateVehicle(step);
    }

    void updateFriction(btScalar step) override;

    // Settings
    float maxSteer[4] = {};
    float brakeTorque[4] = {};
    float handBrakeTorque[4] = {};
    float engineMaxTorque = 0;
    float engineMaxRpm = 2000;
    bool fourWheelDrive = false;
    // Driver input
    float forward = 0;
    float right = 0;
    float brake = 0;
    float handBrake = 0;
    // Powertrain state
    float rpm = kMinRpm;
    int gear = 0;
    float switching = 0; ///< seconds left of a gear change (no drive)
    float latency = 0; ///< seconds before the next change may start
    float driveForce[4] = {};
    float brakeForce[4] = {};

    std::unique_ptr<btVehicleRaycaster> raycaster_;
    std::unique_ptr<TiltLimit> tilt;

private:
    void updatePowertrain(float step);
    float torqueCurve(float normalisedRpm) const;
};

float CarVehicle::torqueCurve(float x) const {
    if (x >= 1.0f) {
        return 0.0f; // rev limiter
    }
    if (x < 0.66f) {
        return 0.8f + 0.2f * std::max(0.0f, x) / 0.66f;
    }
    return 1.0f - 0.2f * (x - 0.66f) / 0.34f;
}

void CarVehicle::updatePowertrain(float step) {
    const btVector3 ahead = getRigidBody()->getWorldTransform().getBasis().getColumn(2);
    const float speed = getRigidBody()->getLinearVelocity().dot(ahead);
    float throttle = std::max(0.0f, forward);
    float braking = brake;
    if (forward > 0 && gear < 1) {
        gear = 1;
    } else if (forward < 0) {
        if (speed > 1.0f && gear > 0) {
            braking = std::max(braking, -forward); // backing while rolling forward brakes first
        } else {
            gear = -1;
            throttle = -forward;
        }
    }
    // Engine speed follows the driven wheels.
    const int firstDriven = fourWheelDrive ? 0 : 2;
    float wheelSpeed = 0;
    int counted = 0;
    for (int i = firstDriven; i < 4; ++i) {
        const btWheelInfo& wheel = getWheelInfo(i);
        if (wheel.m_raycastInfo.m_isInContact) {
            wheelSpeed += speed / std::max(0.05f, wheel.m_wheelsRadius);
            ++counted;
        }
    }
    const float ratio = gear > 0 ? kGearRatios[gear - 1] : gear < 0 ? kReverseRatio : 0.0f;
    if (counted > 0 && ratio != 0) {
        rpm = std::abs(wheelSpeed / float(counted) * ratio * kDifferentialRatio) * 60.0f / (2 * kPi);
    }
    rpm = std::clamp(rpm, kMinRpm, engineMaxRpm);
    // Automatic gearbox.
    switching = std::max(0.0f, switching - step);
    latency = std::max(0.0f, latency - step);
    if (gear >= 1 && switching <= 0 && latency <= 0) {
        if (rpm > kShiftUpRpm && gear < 5 && throttle > 0) {
            ++gear;
            switching = kSwitchTime;
            latency = kSwitchTime + kSwitchLatency;
        } else if (rpm < kShiftDownRpm && gear > 1) {
            --gear;
            switching = kSwitchTime;
            latency = kSwitchTime + kSwitchLatency;
        }
    }
    const float engineTorque = switching > 0 ? 0.0f : throttle * engineMaxTorque * torqueCurve(rpm / engineMaxRpm);
    const float current = gear > 0 ? kGearRatios[gear - 1] : gear < 0 ? kReverseRatio : 0.0f;
    const float share = fourWheelDrive ? 0.25f : 0.5f; // left/right split of each driven axle's share
    for (int i = 0; i < 4; ++i) {
        const btWheelInfo& wheel = getWheelInfo(i);
        const float radius = std::max(0.05f, wheel.m_wheelsRadius);
        const bool driven = i >= firstDriven;
        driveForce[i] = driven ? engineTorque * current * kDifferentialRatio * share / radius : 0.0f;
        brakeForce[i] = (braking * brakeTorque[i] + handBrake * handBrakeTorque[i]) / radius;
    }
}

void CarVehicle::updateFriction(btScalar step) {
    btRigidBody& chassis = *getRigidBody();
    struct Contact {
        btRigidBody* ground = nullptr;
        btVector3 point, sidePoint, axle, rolling;
        float sideMass = 0, rollingMass = 0, peak = 0, slide = 0;
        float lateralCap = 0, side = 0, brake = 0, applied[2] = {0, 0};
    };
    Contact contacts[4];
    const int wheels = std::min(4, getNumWheels());
    for (int i = 0; i < wheels; ++i) {
        btWheelInfo& wheel = m_wheelInfo[i];
        wheel.m_skidInfo = 1.0f;
        auto* ground = static_cast<btRigidBody*>(wheel.m_raycastInfo.m_groundObject);
        if (!wheel.m_raycastInfo.m_isInContact || !ground) {
            continue;
        }
        const btVector3 normal = wheel.m_raycastInfo.m_contactNormalWS;
        btVector3 axle = -getWheelTransformWS(i).getBasis().getColumn(getRightAxis());
        axle -= normal * axle.dot(normal);
        if (axle.length2() < 1e-10f) {
            continue;
        }
        Contact& c = contacts[i];
        c.ground = ground;
        c.axle = axle.normalized();
        c.rolling = normal.cross(c.axle).normalized();
        c.point = wheel.m_raycastInfo.m_contactPointWS;
        auto effectiveMass = [&](const btVector3& direction) {
            const btVector3 r = c.point - chassis.getCenterOfMassPosition();
            float k =
                chassis.getInvMass() + r.cross(direction).dot(chassis.getInvInertiaTensorWorld() * r.cross(direction));
            if (!ground->isStaticOrKinematicObject()) {
                const btVector3 rg = c.point - ground->getCenterOfMassPosition();
                k += ground->getInvMass() +
                     rg.cross(direction).dot(ground->getInvInertiaTensorWorld() * rg.cross(direction));
            }
            return k > 0 ? 1.0f / k : 0.0f;
        };
        c.sideMass = effectiveMass(c.axle);
        c.rollingMass = effectiveMass(c.rolling);
        const float load = std::max(0.0f, wheel.m_wheelsSuspensionForce) * step;
        const float groundFriction = std::max(0.0f, ground->getFriction());
        const float grip = std::sqrt(groundFriction) * load;
        c.peak = 1.2f * grip;
        c.slide = grip;
        // Side grip follows the slip angle: up to its peak at 3 degrees, down to sliding grip at 20.
        const btVector3 relative = pointVelocity(chassis, c.point) - pointVelocity(*ground, c.point);
        const float slip =
            std::atan2(std::abs(relative.dot(c.axle)), std::max(0.5f, std::abs(relative.dot(c.rolling))));
        const float degrees = slip * 57.29578f;
        c.lateralCap = grip * (degrees < 3.0f    ? 1.2f * std::max(degrees, 0.1f) / 3.0f
                               : degrees < 20.0f ? 1.2f - 0.2f * (degrees - 3.0f) / 17.0f
                                                 : 1.0f);
    }
    // Side grip acts at the middle of each axle, so that the two front wheels, turned by the same angle, agree
    // on one turning circle (as a single wheel in the middle would: wheelbase / tan(steer)).
    for (int i = 0; i < wheels; ++i) {
        Contact& c = contacts[i];
        const Contact& partner = contacts[i ^ 1];
        if (c.ground) {
            c.sidePoint = partner.ground && (i ^ 1) < wheels ? (c.point + partner.point) * 0.5f : c.point;
            const btVector3 r = c.sidePoint - chassis.getCenterOfMassPosition();
            const float k =
                chassis.getInvMass() + r.cross(c.axle).dot(chassis.getInvInertiaTensorWorld() * r.cross(c.axle));
            c.sideMass = k > 0 ? 0.5f / k : 0.0f; // the two wheels of an axle share it
        }
    }
    // A few passes; in each, every wheel works out its impulse from the same chassis motion and half of it is
    // applied, so that wheels that disagree (both front wheels turn by the same angle) meet in the middle.
    for (int pass = 0; pass < 8; ++pass) {
        btVector3 linear(0, 0, 0);
        btVector3 angular(0, 0, 0);
        for (int i = 0; i < wheels; ++i) {
            Contact& c = contacts[i];
            if (!c.ground) {
                continue;
            }
            const btVector3 relative = pointVelocity(chassis, c.point) - pointVelocity(*c.ground, c.point);
            const btVector3 sideRelative = pointVelocity(chassis, c.sidePoint) - pointVelocity(*c.ground, c.sidePoint);
            c.side += -sideRelative.dot(c.axle) * c.sideMass * 0.5f;
            if (brakeForce[i] > 0) {
                const float limit = brakeForce[i] * step;
                c.brake = std::clamp(c.brake - relative.dot(c.rolling) * c.rollingMass * 0.5f, -limit, limit);
            }
            float side = std::clamp(c.side, -c.lateralCap, c.lateralCap);
            float along = driveForce[i] * step + c.brake;
            const float total = std::sqrt(side * side + along * along);
            if (total > c.peak && total > 0) {
                const float scale = c.slide / total;
                side *= scale;
                along *= scale;
                m_wheelInfo[i].m_skidInfo = scale;
            }
            const btVector3 sideImpulse = c.axle * (side - c.applied[0]);
            const btVector3 alongImpulse = c.rolling * (along - c.applied[1]);
            c.applied[0] = side;
            c.applied[1] = along;
            linear += sideImpulse + alongImpulse;
            angular += (c.sidePoint - chassis.getCenterOfMassPosition()).cross(sideImpulse) +
                       (c.point - chassis.getCenterOfMassPosition()).cross(alongImpulse);
            if (!c.ground->isStaticOrKinematicObject()) {
                c.ground->applyImpulse(-sideImpulse, c.sidePoint - c.ground->getCenterOfMassPosition());
                c.ground->applyImpulse(-alongImpulse, c.point - c.ground->getCenterOfMassPosition());
            }
        }
        chassis.applyCentralImpulse(linear);
        chassis.applyTorqueImpulse(angular);
    }
}

int Physics::addVehicle(const VehicleDesc& d) {
    Impl& w = *impl_;
    ShapeSettings shape;
    shape.kind = ShapeSettings::Kind::Box;
    shape.halfExtents = glm::max(d.halfExtents, glm::vec3(0.1f));
    shape.convexRadius = 0.05f;
    shape.centerOfMassShift = glm::vec3(0.0f, -0.9f * shape.halfExtents.y, 0.0f);
    BuiltShape built;
    std::string error;
    if (!finite(d.position) || !finite(d.wheelOffset)) {
        error = "the vehicle position or wheel offset is not a finite number";
    }
    if (!error.empty() || !buildShape(shape, built, error)) {
        Log::print(2, "LogPhysics", "Vehicle shape: %s", error.c_str());
        return -1;
    }
    const float mass = std::max(50.0f, d.mass);
    BodyRecord* record = w.makeBody(std::move(built), btTransform(normalised(d.rotation), toBt(d.position)),
                                    Motion::Dynamic, mass, d.layer, d.mask, d.userData);
    if (!record) {
        return -1;
    }
    btRigidBody& chassis = *record->body;
    chassis.setFriction(0.2f);
    record->listed = true;
    record->interesting = (d.userData & (kReportImpacts | kReportTouches)) != 0;
    record->linearDamping = 0.05f;
    record->angularDamping = 0.05f;
    w.addToWorld(*record);
    chassis.activate(true);
    w.bodies.push_back(record->id);

    const float omega = 2 * kPi * std::max(0.0f, d.suspensionFrequency);
    btRaycastVehicle::btVehicleTuning tuning;
    tuning.m_suspensionStiffness = omega * omega / 4; // per kg of chassis, a quarter on each wheel
    tuning.m_suspensionDamping = 2 * std::max(0.0f, d.suspensionDamping) * omega / 4;
    tuning.m_suspensionCompression = tuning.m_suspensionDamping;
    const float minLength = d.suspensionMinLength;
    const float maxLength = std::max(minLength + 0.01f, d.suspensionMaxLength);
    tuning.m_maxSuspensionTravelCm = (maxLength - minLength) * 100.0f;
    tuning.m_maxSuspensionForce = mass * 9.81f * 20.0f;
    tuning.m_frictionSlip = 1.0f;
    auto raycaster = std::make_unique<WheelRaycaster>(*w.world, *record);
    auto car = std::make_shared<CarVehicle>(tuning, &chassis, std::move(raycaster));
    car->setCoordinateSystem(0, 1, 2);
    const float x = std::abs(d.wheelOffset.x);
    const float y = d.wheelOffset.y;
    const float z = std::abs(d.wheelOffset.z);
    const btVector3 attach[4] = {{x, y, z}, {-x, y, z}, {x, y, -z}, {-x, y, -z}};
    for (int i = 0; i < 4; ++i) {
        // Wheel attachments are given in chassis space; Bullet's chassis frame is its centre of mass.
        const btVector3 connection = record->centerOfMass.inverse() * attach[i];
        btWheelInfo& wheel = car->addWheel(connection, btVector3(0, -1, 0), btVector3(-1, 0, 0), maxLength,
                                           d.wheelRadius, tuning, i < 2);
        wheel.m_wheelsDampingRelaxation = tuning.m_suspensionDamping;
        wheel.m_wheelsDampingCompression = tuning.m_suspensionDamping;
        wheel.m_rollInfluence = 1.0f;
        car->maxSteer[i] = i < 2 ? d.maxSteerAngle * 0.017453292f : 0.0f;
        car->brakeTorque[i] = d.maxBrakeTorque;
        car->handBrakeTorque[i] = i < 2 ? 0.0f : d.maxHandBrakeTorque;
    }
    car->engineMaxTorque = d.engineMaxTorque;
    car->engineMaxRpm = std::max(2000.0f, d.engineMaxRpm);
    car->fourWheelDrive = d.fourWheelDrive;
    w.world->addAction(car.get());
    w.world->addConstraint(car->tilt.get(), false);
    VehicleEntry entry;
    entry.vehicle = std::move(car);
    entry.chassis = record->id;
    entry.wheelRadius = d.wheelRadius;
    w.vehicles.push_back(std::move(entry));
    return int(w.vehicles.size()) - 1;
}

void Physics::setVehicleInput(int index, float forward, float right, float brake, float handBrake) {
    Impl& w = *impl_;
    if (index < 0 || std::size_t(index) >= w.vehicles.size() || !w.vehicles[std::size_t(index)].vehicle) {
        return;
    }
    VehicleEntry& entry = w.vehicles[std::size_t(index)];
    auto clampOr0 = [](float v, float low, float high) { return std::isfinite(v) ? std::clamp(v, low, high) : 0.0f; };
    entry.vehicle->forward = clampOr0(forward, -1, 1);
    entry.vehicle->right = clampOr0(right, -1, 1);
    entry.vehicle->brake = clampOr0(brake, 0, 1);
    entry.vehicle->handBrake = clampOr0(handBrake, 0, 1);
    if (forward != 0 || right != 0 || brake != 0 || handBrake != 0) {
        w.wake(entry.chassis);
    }
}

bool Physics::vehicleState(int index, VehicleState& out) const {
    const Impl& w = *impl_;
    if (index < 0 || std::size_t(index) >= w.vehicles.size() || !w.vehicles[std::size_t(index)].vehicle) {
        return false;
    }
    const VehicleEntry& entry = w.vehicles[std::size_t(index)];
    const BodyRecord* record = w.listed(entry.chassis);
    if (!record) {
        return false;
    }
    CarVehicle& car = *entry.vehicle;
    const btTransform origin = w.originTransform(*record);
    out.position = toGlm(origin.getOrigin());
    out.rotation = toGlm(origin.getRotation());
    out.velocity = toGlm(record->body->getLinearVelocity());
    out.forwardSpeed = glm::dot(out.velocity, out.rotation * glm::vec3(0, 0, 1));
    out.engineRpm = car.rpm;
    out.gear = car.gear;
    out.wheelsInContact = 0;
    // A wheel model's axle is its Y axis and its up its X axis.
    const glm::quat model = glm::angleAxis(kPi / 2, glm::vec3(0, 0, 1));
    for (int i = 0; i < 4 && i < car.getNumWheels(); ++i) {
        const btWheelInfo& wheel = car.getWheelInfo(i);
        out.wheelsInContact += wheel.m_raycastInfo.m_isInContact ? 1 : 0;
        // Worked out here: Bullet's own wheel update would forget the wheels' ground contact.
        const btTransform& frame = record->body->getWorldTransform();
        const btVector3 centre = frame * wheel.m_chassisConnectionPointCS +
                                 frame.getBasis() * wheel.m_wheelDirectionCS * wheel.m_raycastInfo.m_suspensionLength;
        out.wheelPosition[i] = toGlm(centre);
        const glm::quat steer = glm::angleAxis(wheel.m_steering, glm::vec3(0, 1, 0));
        const glm::quat spin = glm::angleAxis(-wheel.m_rotation, glm::vec3(1, 0, 0));
        out.wheelRotation[i] = out.rotation * steer * spin * model;
    }
    return true;
}

int Physics::vehicleBody(int index) const {
    const Impl& w = *impl_;
    if (index < 0 || std::size_t(index) >= w.vehicles.size() || !w.vehicles[std::size_t(index)].vehicle) {
        return -1;
    }
    return int(w.vehicles[std::size_t(index)].chassis);
}

void Physics::removeVehicle(int index) {
    Impl& w = *impl_;
    if (index < 0 || std::size_t(index) >= w.vehicles.size() || !w.vehicles[std::size_t(index)].vehicle) {
        return;
    }
    VehicleEntry& entry = w.vehicles[std::size_t(index)];
    w.world->removeAction(entry.vehicle.get());
    w.world->removeConstraint(entry.vehicle->tilt.get());
    entry.vehicle.reset();
    removeBody(entry.chassis);
}

void Physics::Impl::clearVehicles() {
    for (VehicleEntry& entry : vehicles) {
        if (entry.vehicle) {
            world->removeAction(entry.vehicle.get());
            world->removeConstraint(entry.vehicle->tilt.get());
        }
    }
    vehicles.clear();
}
