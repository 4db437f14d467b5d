// The physics world.
//
// One `Physics` wraps one Bullet discrete dynamics world (`SimulationWorld`).
// Bullet is only the engine underneath: the program's rules for layers,
// motion, contacts and joints are applied by this library, so that what the
// rest of the program sees does not depend on Bullet's own habits.
//
// Layers. Every body enters Bullet's broad phase with the group 1 << layer and
// its 8-bit mask, so Bullet's own group/mask test is exactly the layer rule
// (each mask holds the other's layer). The one overlap filter callback repeats
// that test (it replaces Bullet's) and adds what groups cannot say: two bodies
// that are both static or kinematic never pair (a contact needs a dynamic
// body), and the parts of one ragdoll pair only as its collision table allows.
//
// The step. `step(dt)` asks Bullet for exactly one internal step of dt
// (`stepSimulation(dt, 0)`); dt 0 solves nothing. Before Bullet's step the
// world integrates gravity (scaled per body), forces and damping into the
// velocities itself: v <- (v + (g s + F/m) dt) max(0, 1 - c dt), capped at
// 500 m/s and 47.12 rad/s; Bullet's own gravity and damping are switched off
// (its damping is (1 - c)^dt). Kinematic bodies are moved by their velocity
// during the step, as `moveKinematic` promises, instead of Bullet deriving a
// velocity from a changed transform. Bullet then detects contacts, solves and
// integrates positions.
//
// Contacts. After each collision detection the world walks Bullet's contact
// manifolds and compares the touching pairs of interest (bodies that report
// touches or impacts, and one-way platforms) with those of the last step: new
// pairs go to the listener as added, continuing ones as persisted, vanished
// ones as removed. A pair the one-way rule turns off answers false from the
// dispatcher's `needsResponse`, so the solver never sees it. (Bullet's
// process-wide contact-ended hook is not used: it fires inside
// `removeRigidBody`, a step early, and is shared by every world.)
//
// Breakable constraints read Bullet's joint feedback after a step that
// solved; a step of dt 0 leaves every measured force as it was and breaks
// nothing. Bodies are known by ids of our own (slot and generation), whose
// records sit behind each rigid body's user pointer and own everything Bullet
// only points to (shapes, mesh arrays).
//
// Process-wide state: Bullet's contact-added hook (internal-edge correction of
// mesh contacts) and its friction and restitution combiners (sqrt(f1 f2),
// max(r1, r2)) are global; they are installed while at least one world lives,
// guarded by a counter that only the main thread touches. Debian's Bullet is
// built without threading, so the step runs on the calling thread; the worker
// count is still worked out and reported.

#include "physics/PhysicsInternal.h"

#include "core/Log.h"
#include "files/project/PhysicsSettings.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

using namespace PhysicsDetail;

namespace {

int liveWorlds = 0;
ContactAddedCallback previousContactAdded = nullptr;
CalculateCombinedCallback previousFriction = nullptr;
CalculateCombinedCallback previousRestitution = nullptr;

bool adjustMeshContact(btManifoldPoint& point, const btCollisionObjectWrapper* object0, int part0, int index0,
                       const btCollisionObjectWrapper* object1, int part1, int index1) {
    (void)object0;
    (void)part0;
    (void)index0;
    btAdjustInternalEdgeContacts(point, object1, object0, part1, index1);
    return true;
}

btScalar combineFriction(const btCollisionObject* a, const btCollisionObject* b) {
    return std::sqrt(std::max(btScalar(0), a->getFriction() * b->getFriction()));
}

btScalar combineRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    return std::max(a->getRestitution(), b->getRestitution());
}

void acquireGlobals() {
    if (liveWorlds++ == 0) {
        previousContactAdded = gContactAddedCallback;
        previousFriction = gCalculateCombinedFrictionCallback;
        previousRestitution = gCalculateCombinedRestitutionCallback;
        gContactAddedCallback = adjustMeshContact;
        gCalculateCombinedFrictionCallback = combineFriction;
        gCalculateCombinedRestitutionCallback = combineRestitution;
    }
}

void releaseGlobals() {
    if (--liveWorlds == 0) {
        gContactAddedCallback = previousContactAdded;
        gCalculateCombinedFrictionCallback = previousFriction;
        gCalculateCombinedRestitutionCallback = previousRestitution;
    }
}

/// The layer rule plus what groups cannot express (see the design note).
class PairFilter : public btOverlapFilterCallback {
public:
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override {
        if (!(proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask) ||
            !(proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask)) {
            return false;
        }
        const BodyRecord* a = recordOf(static_cast<const btCollisionObject*>(proxy0->m_clientObject));
        const BodyRecord* b = recordOf(static_cast<const btCollisionObject*>(proxy1->m_clientObject));
        if (!a || !b) {
            return true;
        }
        if (a->motion != Motion::Dynamic && b->motion != Motion::Dynamic) {
            return false;
        }
        if (a->ragdollGroup != 0 && a->ragdollGroup == b->ragdollGroup && a->ragdollTable) {
            const int n = a->ragdollParts;
            return (*a->ragdollTable)[std::size_t(a->ragdollPart * n + b->ragdollPart)] != 0;
        }
        return true;
    }
};

/// Bullet's dispatcher, except that pairs the one-way rule turned off get no response.
class Dispatcher : public btCollisionDispatcher {
public:
    Dispatcher(btCollisionConfiguration* configuration, const ImpactListener& listener)
        : btCollisionDispatcher(configuration), listener_(listener) {}

    bool needsResponse(const btCollisionObject* body0, const btCollisionObject* body1) override {
        if (!btCollisionDispatcher::needsResponse(body0, body1)) {
            return false;
        }
        const BodyRecord* a = recordOf(body0);
        const BodyRecord* b = recordOf(body1);
        return !(a && b && (a->interesting || b->interesting) && listener_.pairDisabled(pairKey(a->id, b->id)));
    }

private:
    const ImpactListener& listener_;
};

std::uint64_t hashBytes(std::uint64_t hash, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    return hash;
}

} // namespace

// ---- Shared helpers -----------------------------------------------------------

btQuaternion PhysicsDetail::normalised(const glm::quat& q) {
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(length > 1e-12f) || !std::isfinite(length)) {
        return btQuaternion::getIdentity();
    }
    return btQuaternion(q.x / length, q.y / length, q.z / length, q.w / length);
}

bool PhysicsDetail::finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

btVector3 PhysicsDetail::pointVelocity(const btRigidBody& body, const btVector3& point) {
    if (body.isStaticObject()) {
        return btVector3(0, 0, 0);
    }
    return body.getLinearVelocity() + body.getAngularVelocity().cross(point - body.getCenterOfMassPosition());
}

// ---- The world ----------------------------------------------------------------------

Physics::Impl::Impl() {
    listener = std::make_unique<ImpactListener>();
    configuration = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<Dispatcher>(configuration.get(), *listener);
    broadphase = std::make_unique<btDbvtBroadphase>();
    pairFilter = std::make_unique<PairFilter>();
    broadphase->getOverlappingPairCache()->setOverlapFilterCallback(pairFilter.get());
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world =
        std::make_unique<SimulationWorld>(*this, dispatcher.get(), broadphase.get(), solver.get(), configuration.get());
    world->setGravity(btVector3(0, 0, 0)); // gravity is applied by the world itself, per body
    world->getSolverInfo().m_splitImpulse = 1;
    // A fixed solving order drifts tall stacks sideways; the solver's own shuffle (seeded per
    // world, so every world steps alike) does not.
    world->getSolverInfo().m_solverMode |= SOLVER_RANDMIZE_ORDER;
}

Physics::Impl::~Impl() = default;

Physics::Physics() {
    acquireGlobals();
    try {
        impl_ = std::make_unique<Impl>();
    } catch (...) {
        releaseGlobals();
        throw;
    }
    // The step runs whole on the thread that calls it: no worker pool is made.
    Log::print(0, "LogPhysics", "Bullet Physics initialised (steps on the calling thread, no worker threads)");
}

Physics::~Physics() {
    clear();
    impl_.reset();
    releaseGlobals();
}

void Physics::clear() {
    Impl& w = *impl_;
    w.clearConstraints();
    w.clearVehicles();
    w.listener->clearPlatforms();
    w.clearRagdolls();
    w.clearCharacters();
    std::vector<std::uint32_t> ids;
    ids.swap(w.bodies);
    for (std::uint32_t id : ids) {
        w.destroyRecord(id);
    }
    w.listener->clearTouches();
    w.touchingPairs.clear();
    w.touchingSet.clear();
}

void Physics::step(float dt) {
    Impl& w = *impl_;
    w.stepTime = std::max(dt, 0.0001f);
    w.listener->setStepTime(w.stepTime);
    if (!(dt > 0.0f) || !std::isfinite(dt)) {
        // Nothing is solved: forces measured by the last real step stay, nothing breaks.
        w.world->clearForces();
        return;
    }
    w.world->stepped = false;
    w.world->stepSimulation(dt, 0, dt);
    if (w.world->stepped) {
        w.checkBreakableConstraints();
    }
}

void Physics::setGravity(const glm::vec3& gravity) {
    if (finite(gravity)) {
        impl_->gravity = toBt(gravity);
    }
}

glm::vec3 Physics::gravity() const {
    return toGlm(impl_->gravity);
}

void Physics::optimizeBroadPhase() {
    if (auto* dbvt = dynamic_cast<btDbvtBroadphase*>(impl_->broadphase.get())) {
        dbvt->optimize();
    }
}

const char* Physics::layerName(int index) {
    static const char* const builtIn[8] = {"World",      "Player", "Enemy",   "Pickup",
                                           "Projectile", "Debris", "Trigger", "Custom"};
    static std::string cache[8];
    if (index < 0 || index > 7) {
        return "?";
    }
    cache[index] = PhysicsSettings::layerName(index);
    return cache[index].empty() ? builtIn[index] : cache[index].c_str();
}

std::uint64_t Physics::stateHash() const {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::uint32_t id : impl_->bodies) {
        const BodyRecord* record = impl_->listed(id);
        if (!record) {
            continue;
        }
        const btRigidBody& body = *record->body;
        const btTransform& t = body.getWorldTransform();
        const btQuaternion q = t.getRotation();
        const float values[13] = {t.getOrigin().x(),
                                  t.getOrigin().y(),
                                  t.getOrigin().z(),
                                  q.x(),
                                  q.y(),
                                  q.z(),
                                  q.w(),
                                  body.getLinearVelocity().x(),
                                  body.getLinearVelocity().y(),
                                  body.getLinearVelocity().z(),
                                  body.getAngularVelocity().x(),
                                  body.getAngularVelocity().y(),
                                  body.getAngularVelocity().z()};
        hash = hashBytes(hash, values, sizeof(values));
    }
    return hash;
}

// ---- The step's own rules ------------------------------------------------------------

void SimulationWorld::internalSingleStepSimulation(btScalar timeStep) {
    integrateVelocities(timeStep);
    btDiscreteDynamicsWorld::internalSingleStepSimulation(timeStep);
    clampVelocities();
    stepped = true;
}

void SimulationWorld::integrateVelocities(btScalar dt) {
    const btVector3 gravity = impl_.gravity;
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        const BodyRecord* record = recordOf(body);
        if (!record || record->motion != Motion::Dynamic || !body->isActive()) {
            body->clearForces();
            continue;
        }
        btVector3 v = body->getLinearVelocity();
        btVector3 w = body->getAngularVelocity();
        v += (gravity * record->gravityScale + body->getTotalForce() * body->getInvMass()) * dt;
        w += body->getInvInertiaTensorWorld() * body->getTotalTorque() * dt;
        v *= std::max(btScalar(0), 1 - record->linearDamping * dt);
        w *= std::max(btScalar(0), 1 - record->angularDamping * dt);
        v *= body->getLinearFactor();
        w *= body->getAngularFactor();
        body->setLinearVelocity(v);
        body->setAngularVelocity(w);
        body->clearForces();
    }
    clampVelocities();
}

void SimulationWorld::clampVelocities() {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        const btScalar v2 = body->getLinearVelocity().length2();
        if (v2 > kMaxLinearVelocity * kMaxLinearVelocity) {
            body->setLinearVelocity(body->getLinearVelocity() * (kMaxLinearVelocity / std::sqrt(v2)));
        }
        const btScalar w2 = body->getAngularVelocity().length2();
        if (w2 > kMaxAngularVelocity * kMaxAngularVelocity) {
            body->setAngularVelocity(body->getAngularVelocity() * (kMaxAngularVelocity / std::sqrt(w2)));
        }
    }
}

void SimulationWorld::saveKinematicState(btScalar timeStep) {
    // Kinematic bodies move by their velocity during the step.
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (!body->isKinematicObject() || body->getActivationState() == ISLAND_SLEEPING) {
            continue;
        }
        const btTransform current = body->getWorldTransform();
        btTransform next;
        btTransformUtil::integrateTransform(current, body->getLinearVelocity(), body->getAngularVelocity(), timeStep,
                                            next);
        body->setInterpolationWorldTransform(current);
        body->setWorldTransform(next);
        body->setInterpolationLinearVelocity(body->getLinearVelocity());
        body->setInterpolationAngularVelocity(body->getAngularVelocity());
    }
}

void SimulationWorld::performDiscreteCollisionDetection() {
    btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
    impl_.contactsAfterDetection();
}

void Physics::Impl::contactsAfterDetection() {
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& current = nextPairs;
    std::unordered_set<std::uint64_t>& currentSet = nextSet;
    current.clear();
    currentSet.clear();
    const int count = dispatcher->getNumManifolds();
    for (int i = 0; i < count; ++i) {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        if (manifold->getNumContacts() == 0) {
            continue;
        }
        const BodyRecord* a = recordOf(manifold->getBody0());
        const BodyRecord* b = recordOf(manifold->getBody1());
        if (!a || !b || !(a->interesting || b->interesting)) {
            continue;
        }
        const std::uint64_t key = pairKey(a->id, b->id);
        if (!currentSet.insert(key).second) {
            continue; // a second manifold of the same pair (compound shapes)
        }
        current.emplace_back(a->id, b->id);
        if (touchingSet.count(key)) {
            listener->contactPersisted(*a, *b);
        } else {
            listener->contactAdded(*a, *b, *manifold);
        }
    }
    for (const auto& [first, second] : touchingPairs) {
        if (!currentSet.count(pairKey(first, second))) {
            listener->contactRemoved(first, second);
        }
    }
    touchingPairs.swap(current);
    touchingSet.swap(currentSet);
}
