#pragma once
/// The physics world's implementation record and the pieces the Physics*.cpp
/// files share: body records, the contact bookkeeping, the Bullet world
/// subclass and the conversions. Private to the physics library; everything
/// here runs on the thread that owns the world.

#include "physics/Physics.h"

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class btTriangleInfoMap;

namespace PhysicsDetail {

// ---- Body ids ----------------------------------------------------------------
//
//   31   30 ............. 16   15 ............. 0
//  +---+--------------------+-------------------+
//  | 0 |    generation      |       slot        |
//  +---+--------------------+-------------------+
//
// Bit 31 stays clear, so an id read as int32 is never negative (-1 is none).
// A slot's generation grows every time the slot is emptied, so an old id never
// names the slot's next body.
constexpr std::uint32_t kSlotMask = 0xFFFFu;
constexpr std::uint32_t kGenerationShift = 16;
constexpr std::uint32_t kGenerationMask = 0x7FFFu;
static_assert(((kGenerationMask << kGenerationShift) | kSlotMask) == 0x7FFFFFFFu);
constexpr int kMaxBodies = 16384;
constexpr int kMaxRagdollParts = 1024; ///< bounds the n x n collision table of a ragdoll

constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = 0.017453292f; ///< radians per degree

constexpr float kMaxLinearVelocity = 500.0f;
constexpr float kMaxAngularVelocity = 0.25f * 3.14159265358979f * 60.0f;

enum class Motion : std::uint8_t { Static, Kinematic, Dynamic };

/// A shape made from `ShapeSettings`, with the storage Bullet only points to,
/// and its mass properties at density 1 (mass = volume).
struct BuiltShape {
    std::vector<std::unique_ptr<btCollisionShape>> owned; ///< root last
    btCollisionShape* root = nullptr;
    std::vector<float> meshVertices;
    std::vector<int> meshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    std::unique_ptr<btTriangleInfoMap> triangleInfo;
    float volume = 0.0f;
    btVector3 centroid{0, 0, 0}; ///< body space
    btMatrix3x3 inertia = btMatrix3x3::getIdentity(); ///< about the centroid, body axes, at density 1
};

/// Everything the world keeps about one body; the rigid body's user pointer points here.
struct BodyRecord {
    std::uint32_t id = 0;
    std::uint64_t userData = 0;
    std::uint8_t layer = 0;
    std::uint8_t mask = 0;
    Motion motion = Motion::Static;
    bool listed = false; ///< in the world's body list (ragdoll parts are not)
    bool interesting = false; ///< touches, impacts or one-way: contact bookkeeping follows it
    float gravityScale = 1.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    float massValue = 0.0f; ///< kg when made dynamic
    btVector3 inertiaLocal{0, 0, 0};
    btTransform centerOfMass = btTransform::getIdentity(); ///< centre-of-mass frame in body space
    BuiltShape shape;
    std::unique_ptr<btRigidBody> body;
    // Ragdoll parts: collisions within one ragdoll follow its table.
    std::uint32_t ragdollGroup = 0;
    int ragdollPart = -1;
    std::shared_ptr<const std::vector<std::uint8_t>> ragdollTable; ///< part count squared, 1 = collide
    int ragdollParts = 0;
};

inline btVector3 toBt(const glm::vec3& v) {
    return btVector3(v.x, v.y, v.z);
}
inline glm::vec3 toGlm(const btVector3& v) {
    return glm::vec3(v.x(), v.y(), v.z());
}
inline btQuaternion toBt(const glm::quat& q) {
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline glm::quat toGlm(const btQuaternion& q) {
    return glm::quat(q.w(), q.x(), q.y(), q.z());
}
/// The rotation normalised; a zero or non-finite quaternion becomes identity.
btQuaternion normalised(const glm::quat& q);
bool finite(const glm::vec3& v);
inline std::uint64_t pairKey(std::uint32_t a, std::uint32_t b) {
    return a < b ? (std::uint64_t(a) << 32) | b : (std::uint64_t(b) << 32) | a;
}
inline BodyRecord* recordOf(const btCollisionObject* object) {
    return object ? static_cast<BodyRecord*>(object->getUserPointer()) : nullptr;
}
/// The layer rule: each mask holds the other's layer.
inline bool layersMeet(std::uint8_t layerA, std::uint8_t maskA, std::uint8_t layerB, std::uint8_t maskB) {
    return ((maskB >> layerA) & 1u) && ((maskA >> layerB) & 1u);
}

/// Builds the shape; false with Bullet-independent reasons in `error`.
bool buildShape(const ShapeSettings& settings, BuiltShape& out, std::string& error);
/// Moves the shape into its centre-of-mass frame (principal axes); returns that frame in body space.
btTransform centreShape(BuiltShape& shape);

/// The contact reports: one-way platforms, touch events and impacts. Fed by the
/// world's collision detection once per step with the pairs that changed.
class ImpactListener {
public:
    void setStepTime(float seconds) { stepTime_ = seconds; }
    /// A pair that has touched since the last step. True when the platform rule turns it off.
    bool contactAdded(const BodyRecord& first, const BodyRecord& second, const btPersistentManifold& manifold);
    /// A pair that kept touching. True when it stays turned off.
    bool contactPersisted(const BodyRecord& first, const BodyRecord& second);
    void contactRemoved(std::uint32_t first, std::uint32_t second);
    bool pairDisabled(std::uint64_t key) const { return !disabledPairs_.empty() && disabledPairs_.count(key) != 0; }

    void setImpactThreshold(float speed);
    std::vector<Impact> takeImpacts();
    std::vector<TouchEvent> takeTouchEvents();

    void watch(std::uint32_t id, std::uint64_t userData);
    void forget(std::uint32_t id);
    void setOneWay(std::uint32_t id, float margin);
    bool isOneWay(std::uint32_t id) const;
    void clearPlatforms();
    void clearTouches();

private:
    bool platformRule(const BodyRecord& first, const BodyRecord& second, const btPersistentManifold* manifold);

    float impactThreshold_ = 0.0f;
    std::mutex impactMutex_;
    std::vector<Impact> impacts_;
    std::mutex touchMutex_;
    std::unordered_map<std::uint32_t, std::uint64_t> watched_;
    std::unordered_map<std::uint64_t, std::int32_t> touchCounts_;
    std::vector<TouchEvent> touchEvents_;
    std::mutex platformMutex_;
    std::unordered_map<std::uint32_t, float> oneWayMargins_;
    std::unordered_set<std::uint64_t> disabledPairs_;
    float stepTime_ = 1.0f / 60.0f;
};

/// Velocity of the body at a world point; zero for static bodies.
btVector3 pointVelocity(const btRigidBody& body, const btVector3& point);

class SimulationWorld;

struct ConstraintEntry {
    std::unique_ptr<btTypedConstraint> constraint;
    std::unique_ptr<btJointFeedback> feedback;
    std::uint8_t kind = 0;
    float breakForce = 0.0f;
    float lastForce = 0.0f;
    bool broken = false;
    btVector3 axis{0, 1, 0}; ///< slider axis, world space at creation, in body A's centre-of-mass frame
    std::uint32_t bodyA = 0;
    std::int64_t bodyB = -1;
};

class CarVehicle;
struct VehicleEntry {
    std::shared_ptr<CarVehicle> vehicle; ///< empty once removed
    std::uint32_t chassis = 0;
    float wheelRadius = 0.0f;
};

/// What a character touches or nearly touches (within the predictive distance).
struct CharacterContact {
    btVector3 point{0, 0, 0}; ///< on the other object
    btVector3 normal{0, 1, 0}; ///< unit, from the other object toward the character
    float distance = 0.0f; ///< metres between the shapes; negative when they overlap
    btVector3 velocity{0, 0, 0}; ///< of the other object at the point
    std::int64_t body = -1; ///< the body id, -1 for another character or an unknown object
    int character = -1; ///< the other character's slot, -1 for a body
    btRigidBody* dynamicBody = nullptr; ///< set when the other object is a dynamic body
    bool oneWay = false;
};

/// One character slot: a capsule moved by sweeps, never in Bullet's broad phase (Characters.cpp).
struct CharacterRecord {
    std::unique_ptr<btCapsuleShape> shape;
    btCollisionObject object; ///< the capsule for pair tests and other characters' sweeps
    float radius = 0.3f;
    float halfHeight = 0.6f; ///< of the cylinder part
    std::uint16_t layerValue = 0; ///< mask in bits 0-7, layer in bits 8-10
    btVector3 position{0, 0, 0}; ///< feet
    btVector3 velocity{0, 0, 0};
    int groundState = 3; ///< 0 on ground, 1 on steep ground, 2 not supported, 3 in air
    btVector3 groundNormal{0, 1, 0};
    btVector3 groundPoint{0, 0, 0};
    std::int64_t groundBody = -1;
    btVector3 groundVelocity{0, 0, 0};
    std::vector<CharacterContact> contacts; ///< after the last update or refresh
};

struct RagdollEntry {
    std::vector<std::uint32_t> parts; ///< body record ids; empty once removed
    std::vector<std::unique_ptr<btTypedConstraint>> joints;
};

} // namespace PhysicsDetail

/// The Bullet world with the program's own step rules: damping, gravity
/// scale, velocity caps and kinematic motion applied by the world, contact
/// reports diffed after each collision detection.
class PhysicsDetail::SimulationWorld : public btDiscreteDynamicsWorld {
public:
    SimulationWorld(Physics::Impl& impl, btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                    btConstraintSolver* solver, btCollisionConfiguration* configuration)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), impl_(impl) {}

    void performDiscreteCollisionDetection() override;
    void applyGravity() override {}
    bool stepped = false; ///< the last stepSimulation solved a step

protected:
    void internalSingleStepSimulation(btScalar timeStep) override;
    void saveKinematicState(btScalar timeStep) override;

private:
    void integrateVelocities(btScalar timeStep);
    void clampVelocities();
    Physics::Impl& impl_;
};

struct Physics::Impl {
    Impl();
    ~Impl();

    std::unique_ptr<PhysicsDetail::ImpactListener> listener;
    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btBroadphaseInterface> broadphase;
    std::unique_ptr<btOverlapFilterCallback> pairFilter;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<PhysicsDetail::SimulationWorld> world;

    std::vector<std::unique_ptr<PhysicsDetail::BodyRecord>> slots;
    std::vector<std::uint16_t> generations;
    std::vector<std::uint32_t> freeSlots;
    int liveRecords = 0;
    std::vector<std::uint32_t> bodies; ///< ids made by createBody, in creation order

    std::vector<PhysicsDetail::RagdollEntry> ragdolls;
    std::uint32_t nextRagdollGroup = 1;
    std::vector<PhysicsDetail::ConstraintEntry> constraints;
    std::vector<PhysicsDetail::VehicleEntry> vehicles;
    float stepTime = 1.0f / 60.0f;
    btVector3 gravity{0.0f, -9.81f, 0.0f};

    // Characters (Characters.cpp): slots, layers and step-ups always of one length; gravity scales may be shorter.
    std::vector<std::unique_ptr<PhysicsDetail::CharacterRecord>> characters;
    std::vector<std::uint16_t> characterLayers;
    std::vector<float> gravityScales;
    std::vector<float> stepUps;
    std::vector<std::int32_t> freeCharacterSlots;
    std::vector<PhysicsDetail::CharacterContact> contactScratch; ///< reused by character updates
    std::vector<const btCollisionObject*> candidateScratch;

    /// Contact pairs of interest touching after the last collision detection.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> touchingPairs; ///< in reported order
    std::unordered_set<std::uint64_t> touchingSet;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> nextPairs; ///< reused by each step
    std::unordered_set<std::uint64_t> nextSet;

    /// The record of a body id, whether listed or a ragdoll part; null when none.
    PhysicsDetail::BodyRecord* record(std::uint32_t id) const;
    /// The record of a body made by createBody that is in the world; null otherwise.
    PhysicsDetail::BodyRecord* listed(std::uint32_t id) const;
    /// Makes the record and the rigid body and adds it to the world; null when the world is full.
    PhysicsDetail::BodyRecord* makeBody(PhysicsDetail::BuiltShape&& shape, const btTransform& bodyTransform,
                                        PhysicsDetail::Motion motion, float mass, std::uint8_t layer, std::uint8_t mask,
                                        std::uint64_t userData);
    /// Takes the body out of the world and frees its record (no wake-ups, no list changes).
    void destroyRecord(std::uint32_t id);
    /// Adds the rigid body to the Bullet world with its layer group and mask.
    void addToWorld(PhysicsDetail::BodyRecord& record);
    /// The body's origin transform (not its centre of mass).
    btTransform originTransform(const PhysicsDetail::BodyRecord& record) const;
    void contactsAfterDetection();
    void checkBreakableConstraints();
    void wake(std::int64_t id);
    void clearConstraints();
    void clearVehicles();
    void clearRagdolls();
    void clearCharacters();
};
