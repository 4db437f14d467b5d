#pragma once
/// The rigid-body world of one level in play (and of the few tools that need a
/// world of their own). One `Physics` owns one simulation: its bodies, the
/// collision-layer rules, the contact reports (touches, impacts, one-way
/// platforms), constraints, vehicles and ragdolls, and the geometric queries.
///
/// Ownership and threads: the game world owns one `Physics` while a level is
/// played and steps it once per tick. Every member is called from the thread
/// that owns the world, one call at a time, never during `step`. What crosses
/// the boundary is plain numbers: a body is known by its 32-bit id (-1 for
/// none), constraints, vehicles and ragdolls by their index in the world's
/// lists (-1 for none or failure). An operation naming something that does not
/// exist does nothing and returns a neutral value (false, 0, a zero vector,
/// -1); only shape failures are logged, under "LogPhysics".
///
/// Collision layers: every body carries a layer index 0-7 and an 8-bit mask.
/// Two bodies collide when each one's mask holds the other's layer, and not
/// both are static. Units are metres, kilograms, seconds and radians unless a
/// field says degrees; +Y is up.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <vector>

/// Body user data bit: contacts of the body at or above the impact threshold are queued.
inline constexpr std::uint64_t kReportImpacts = 1ull << 63;
/// Body user data bit: the start and end of the body's contacts are queued.
inline constexpr std::uint64_t kReportTouches = 1ull << 62;

/// How a body is made: one flat record, filled by the caller.
struct BodyDesc {
    bool dynamic = false; ///< simulated by the solver
    float mass = 0.0f; ///< kg; dynamic bodies only; 0 or less: volume x 1000 kg/m^3
    float friction = 0.2f; ///< combined by sqrt(f1 f2)
    float restitution = 0.0f; ///< combined by max(r1, r2)
    std::uint64_t userData = 0; ///< bit 63 impacts, bit 62 touches, the rest the creator's
    std::uint8_t layer = 0; ///< layer index 0-7 (low three bits used)
    std::uint8_t mask = 0xFF; ///< bit n set: collides with layer n
    bool startAsleep = false; ///< movable bodies: added without waking
    bool planar = false; ///< movable bodies: kept in the XY plane
    bool fixedRotation = false; ///< with planar: no rotation at all
    bool kinematic = false; ///< moved by the program (wins over dynamic)
    bool continuous = false; ///< movable bodies: continuous collision detection
    bool sensor = false; ///< reports contacts, is not collided with
    bool oneWay = false; ///< one-way platform: stops only what lands on its top
    float oneWayMargin = 0.0f; ///< metres of extra landing penetration; negative counts as 0
    float gravityScale = 1.0f; ///< movable bodies: factor on the world gravity
    float linearDamping = 0.05f; ///< movable bodies, 1/s; negative counts as 0
    float angularDamping = 0.05f; ///< movable bodies, 1/s; negative counts as 0
};

/// The shape a body is made of (`Physics::createBody`). Positions and sizes
/// are in body space, metres.
struct ShapeSettings {
    enum class Kind : std::uint8_t { Box, Sphere, Cylinder, Capsule, ConvexHull, Mesh, Compound };
    Kind kind = Kind::Box;
    glm::vec3 halfExtents{0.5f}; ///< Box
    float radius = 0.5f; ///< Sphere, Cylinder, Capsule
    float halfHeight = 0.5f; ///< Cylinder, Capsule (the cylinder part), along Y
    float convexRadius = 0.05f; ///< Box, Cylinder: rounding inside the size; ConvexHull: the largest rounding
    std::vector<glm::vec3> points; ///< ConvexHull points, Mesh vertices
    std::vector<std::uint32_t> indices; ///< Mesh: three per triangle
    glm::vec3 offset{0.0f}; ///< placement of this shape in its body (or compound)
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 centerOfMassShift{0.0f}; ///< moves the centre of mass by this much in body space
    std::vector<ShapeSettings> children; ///< Compound: the pieces, each at its own offset and rotation
};

/// The result of rays and sphere casts; a query fills only the fields it names.
struct RayHit {
    glm::vec3 point{0.0f}; ///< world-space hit point
    glm::vec3 normal{0.0f}; ///< world-space unit surface normal
    float distance = 0.0f; ///< from the origin along the cast direction
    std::uint64_t userData = 0; ///< the hit body's user data
};

/// A new contact at or above the impact threshold (bodies with bit 63).
struct Impact {
    std::uint64_t userData1 = 0;
    std::uint64_t userData2 = 0;
    glm::vec3 point{0.0f}; ///< world-space contact point on the first body
    glm::vec3 normal{0.0f}; ///< from the first body toward the second
    float speed = 0.0f; ///< approach speed along the normal, m/s
};

/// The start or end of contact between two bodies (either with bit 62).
struct TouchEvent {
    std::uint64_t userData1 = 0; ///< 0 at an end when the body is no longer watched
    std::uint64_t userData2 = 0;
    glm::vec3 point{0.0f}; ///< start: contact point; end: zero
    glm::vec3 normal{0.0f}; ///< start: contact normal; end: zero
    std::int32_t began = 0; ///< 1 start, 0 end
};

enum class ConstraintKind : std::uint8_t { Fixed = 0, Hinge = 1, Point = 2, Slider = 3, Distance = 4 };

/// A joint between two bodies, or between a body and the fixed world; all in world space.
struct ConstraintDesc {
    std::uint8_t kind = 0; ///< `ConstraintKind`
    std::int32_t bodyA = -1; ///< must be a body in the world
    std::int32_t bodyB = -1; ///< -1: bodyA is attached to the world
    glm::vec3 anchor{0.0f}; ///< joint point (distance: first point)
    glm::vec3 point2{0.0f}; ///< distance: second point
    glm::vec3 axis{0.0f, 1.0f, 0.0f}; ///< hinge and slider axis; need not be unit length
    float limitMin = 0.0f; ///< hinge: degrees; slider: metres; both 0: free
    float limitMax = 0.0f;
    float springFrequency = 0.0f; ///< distance: Hz of the soft limit; 0: hard
    float springDamping = 0.0f; ///< distance: damping ratio
    float restLength = -1.0f; ///< distance: metres; negative: the distance at creation
    float breakForce = 0.0f; ///< newtons; 0 or less: unbreakable
};

/// A four-wheeled car: box chassis, raycast wheels, engine and automatic gearbox.
struct VehicleDesc {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 halfExtents{0.9f, 0.5f, 2.0f}; ///< each at least 0.1
    float mass = 1500.0f; ///< kg, at least 50
    float wheelRadius = 0.35f;
    float wheelWidth = 0.25f;
    glm::vec3 wheelOffset{0.9f, -0.3f, 1.4f}; ///< x half track, y attachment height, z half wheelbase
    float suspensionMinLength = 0.2f;
    float suspensionMaxLength = 0.5f; ///< at least min + 0.01
    float suspensionFrequency = 1.5f; ///< Hz
    float suspensionDamping = 0.5f; ///< damping ratio
    float maxSteerAngle = 30.0f; ///< degrees, front wheels
    float engineMaxTorque = 500.0f; ///< N m
    float engineMaxRpm = 6000.0f; ///< at least 2000
    float maxBrakeTorque = 1500.0f; ///< N m, every wheel
    float maxHandBrakeTorque = 4000.0f; ///< N m, rear wheels
    bool fourWheelDrive = false;
    std::uint64_t userData = 0;
    std::uint8_t layer = 0;
    std::uint8_t mask = 0xFF;
};

struct VehicleState {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float forwardSpeed = 0.0f; ///< m/s along the chassis +Z, negative reversing
    float engineRpm = 0.0f;
    std::int32_t gear = 0; ///< -1 reverse, 0 neutral, 1 first ...
    std::int32_t wheelsInContact = 0;
    glm::vec3 wheelPosition[4]{};
    glm::quat wheelRotation[4]{}; ///< a wheel model's axle is its own Y axis
};

enum class RagdollShapeKind : std::uint8_t { SegmentCapsule = 0, Capsule = 1, Box = 2, Sphere = 3 };

/// One part of a ragdoll, parents before children; angles in degrees.
struct RagdollPartDesc {
    glm::vec3 position{0.0f}; ///< world position of the part's frame origin (the joint to its parent)
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 segment{0.0f, 0.3f, 0.0f}; ///< part-local bone vector
    float radius = 0.05f;
    float mass = 5.0f;
    std::int32_t parent = -1; ///< lower than the part's own index; negative for a root
    float swingLimit = 45.0f; ///< half-angle about the joint's normal axis
    float twistLimit = 20.0f; ///< symmetric twist when twistMin > twistMax
    std::uint8_t shapeKind = 0; ///< `RagdollShapeKind`
    glm::vec3 shapeOffset{0.0f};
    glm::quat shapeRotation{1.0f, 0.0f, 0.0f, 0.0f};
    float halfHeight = 0.1f;
    glm::vec3 halfExtents{0.1f};
    glm::vec3 twistAxis{0.0f}; ///< part-local; zero: along the segment
    float swingLimit2 = -1.0f; ///< about the plane axis; negative: as swingLimit
    float twistMin = 1.0f;
    float twistMax = -1.0f;
    float linearDamping = 0.05f;
    float angularDamping = 0.05f;
};

/// A pair of part indices of one ragdoll.
struct RagdollPair {
    std::int32_t a = 0;
    std::int32_t b = 0;
};

class Physics {
public:
    Physics(); ///< makes an empty world, gravity (0, -9.81, 0)
    ~Physics(); ///< clears and destroys the world
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    // ---- World -------------------------------------------------------------

    /// Removes every constraint, vehicle, ragdoll and body; the world stays usable.
    void clear();
    /// Advances the simulation by dt seconds in one step; dt 0 solves nothing.
    void step(float dt);
    void setGravity(const glm::vec3& gravity);
    glm::vec3 gravity() const;
    /// Rebuilds the broad phase for faster queries; call after adding a level's bodies.
    void optimizeBroadPhase();
    /// The name of layer 0-7 (the project's when it names one), "?" for any other index.
    /// The text stays valid until the next call for the same index.
    static const char* layerName(int index);
    /// A hash of every body's position, rotation and velocities, for determinism checks.
    std::uint64_t stateHash() const;

    // ---- Bodies ------------------------------------------------------------

    /// Makes a body of the shape; the new id, or -1 (shape refused, or 16384 bodies already).
    std::int32_t createBody(const ShapeSettings& shape, const glm::vec3& position, const glm::quat& rotation,
                            const BodyDesc& desc);
    std::int32_t addBox(const glm::vec3& halfExtents, const glm::vec3& position, const glm::quat& rotation,
                        const BodyDesc& desc);
    std::int32_t addSphere(float radius, const glm::vec3& position, const glm::quat& rotation, const BodyDesc& desc);
    std::int32_t addCylinder(float halfHeight, float radius, const glm::vec3& position, const glm::quat& rotation,
                             const BodyDesc& desc);
    std::int32_t addCapsule(float halfHeight, float radius, const glm::vec3& position, const glm::quat& rotation,
                            const BodyDesc& desc);
    std::int32_t addConvexHull(const std::vector<glm::vec3>& points, const glm::vec3& position,
                               const glm::quat& rotation, const BodyDesc& desc);
    /// A static (or kinematic) triangle mesh; three indices per triangle.
    std::int32_t addTriangleMesh(const std::vector<glm::vec3>& vertices, const std::vector<std::uint32_t>& indices,
                                 const glm::vec3& position, const BodyDesc& desc);
    /// One body from several point clouds (body space), each a convex hull or a box.
    std::int32_t addConvexPieces(const std::vector<std::vector<glm::vec3>>& pieces, const glm::vec3& position,
                                 const glm::quat& rotation, const BodyDesc& desc);

    void removeBody(std::uint32_t id);
    int bodyCount() const;
    bool bodyTransform(std::uint32_t id, glm::vec3& position, glm::quat& rotation) const;
    void setBodyTransform(std::uint32_t id, const glm::vec3& position, const glm::quat& rotation);
    void moveKinematic(std::uint32_t id, const glm::vec3& position, const glm::quat& rotation, float dt);
    void setKinematic(std::uint32_t id, bool kinematic);
    glm::vec3 linearVelocity(std::uint32_t id) const;
    void setLinearVelocity(std::uint32_t id, const glm::vec3& velocity);
    glm::vec3 angularVelocity(std::uint32_t id) const;
    void setAngularVelocity(std::uint32_t id, const glm::vec3& velocity);
    void addImpulse(std::uint32_t id, const glm::vec3& impulse);
    void addForce(std::uint32_t id, const glm::vec3& force);
    void addAngularImpulse(std::uint32_t id, const glm::vec3& impulse);
    void addTorque(std::uint32_t id, const glm::vec3& torque);
    bool isAsleep(std::uint32_t id) const;
    float mass(std::uint32_t id) const;
    bool isDynamic(std::int32_t id) const;

    // ---- Contacts ----------------------------------------------------------

    /// Minimum approach speed of a queued impact; 0 or less stops recording and empties the queue.
    void setImpactThreshold(float speed);
    std::vector<Impact> takeImpacts();
    std::vector<TouchEvent> takeTouchEvents();

    // ---- Queries (see the world as the last step left it) -----------------

    bool rayCast(const glm::vec3& origin, const glm::vec3& direction, float distance, RayHit& out) const;
    bool rayCastLayers(const glm::vec3& origin, const glm::vec3& direction, float distance, RayHit& out,
                       std::uint8_t mask) const;
    bool rayCastIgnoring(const glm::vec3& origin, const glm::vec3& direction, float distance, RayHit& out,
                         std::int32_t ignoredBody) const;
    bool sphereCast(const glm::vec3& origin, const glm::vec3& direction, float radius, float distance, RayHit& out,
                    std::uint8_t mask) const;
    /// How far (0..1) a sphere can move along the displacement.
    float sphereCastFraction(const glm::vec3& origin, const glm::vec3& displacement, float radius,
                             std::int32_t ignoredBody) const;
    /// True when a capsule standing on `feet` overlaps nothing.
    bool capsuleFree(const glm::vec3& feet, float height, float radius) const;
    /// True when the box overlaps nothing; with a list, appends each overlapped body's user data once.
    bool overlapBox(const glm::vec3& centre, const glm::vec3& halfExtents, const glm::quat& rotation,
                    std::vector<std::uint64_t>* hits) const;
    /// A place near origin, toward target, where something of the clearance radius can rest.
    glm::vec3 findDropSpot(const glm::vec3& origin, const glm::vec3& target, float clearance, float dropDistance) const;

    // ---- Constraints ---------------------------------------------------------

    int addConstraint(const ConstraintDesc& desc);
    void removeConstraint(int index);
    bool constraintBroken(int index) const;
    /// Newtons carried in the last step that solved something.
    float constraintForce(int index) const;
    int activeConstraintCount() const;

    // ---- Vehicles ------------------------------------------------------------

    int addVehicle(const VehicleDesc& desc);
    /// forward and right in -1..1, brake and handBrake in 0..1.
    void setVehicleInput(int index, float forward, float right, float brake, float handBrake);
    bool vehicleState(int index, VehicleState& out) const;
    int vehicleBody(int index) const;
    void removeVehicle(int index);

    // ---- Ragdolls ------------------------------------------------------------

    /// Parts in parent-before-child order, at most 1024; -1 when a parent is not lower than its part,
    /// a shape cannot be made or the world is full.
    int addRagdoll(const std::vector<RagdollPartDesc>& parts, const glm::vec3& initialVelocity,
                   const std::vector<RagdollPair>& disablePairs, const std::vector<RagdollPair>& enablePairs,
                   bool selfCollision);
    int addCapsuleRagdoll(const std::vector<RagdollPartDesc>& parts, const glm::vec3& initialVelocity);
    int ragdollPartCount(int index) const;
    bool ragdollPose(int index, std::vector<glm::vec3>& positions, std::vector<glm::quat>& rotations) const;
    glm::vec3 ragdollPartVelocity(int index, int part) const;
    void addRagdollImpulse(int index, int part, const glm::vec3& impulse);
    void removeRagdoll(int index);

    // ---- Characters (capsules moved by sweeps; see Characters.cpp) ----------
    //
    // A character is known by its slot index; freed slots are handed out again, most recently freed first.
    // Every operation on an index that names no live character does nothing and returns the stated default.

    /// Ground states of a character.
    enum class GroundState : std::uint8_t { OnGround = 0, OnSteepGround = 1, NotSupported = 2, InAir = 3 };

    /// A capsule of the height (at least 2 radius + 0.1) standing on `feet`; never fails. The radius is at least 0.01.
    int addCharacter(const glm::vec3& feet, float height, float radius, std::uint8_t layer, std::uint8_t mask);
    void removeCharacter(int index);
    int characterCount() const;
    glm::vec3 characterPosition(int index) const; ///< feet; zero by default
    glm::vec3 characterVelocity(int index) const;
    void setCharacterVelocity(int index, const glm::vec3& velocity);
    glm::vec3 characterGroundNormal(int index) const; ///< (0, 1, 0) by default
    /// The ground body when on ground or on steep ground, else -1.
    std::int32_t characterGroundBody(int index) const;
    GroundState characterGroundState(int index) const; ///< in air by default
    bool characterOnGround(int index) const;
    /// Anything but in air.
    bool characterSupported(int index) const;
    /// Sets the position and zero velocity; contacts and ground state stay until the next update.
    void teleportCharacter(int index, const glm::vec3& position);
    /// Sets position and velocity and refreshes the contacts and ground state at once.
    void setCharacterState(int index, const glm::vec3& position, const glm::vec3& velocity);
    /// Stored even for an index beyond the slots (the list grows with 1.0 entries); a negative index does nothing.
    void setCharacterGravityScale(int index, float scale);
    float characterGravityScale(int index) const; ///< 1.0 beyond the list
    /// The walking update: ground velocity, jump from the ground, gravity, stairs of 0.35 m and floor sticking.
    void moveCharacter(int index, const glm::vec3& desiredVelocity, bool jump, float jumpSpeed, float dt);
    /// The plain update with stairs of 0.5 m; returns the velocity that remained (the argument for a bad index).
    glm::vec3 moveCharacterWithVelocity(int index, const glm::vec3& velocity, float dt, bool floorSticking);
    /// The step up the last plain update measured; 0 by default.
    float characterStepUp(int index) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
