// Characters: capsules moved by sweeping them through the world.
//
// A character is not a body. Its capsule never enters Bullet's broad phase, so
// no query and no body ever hits it; it moves only when the program moves it,
// through one of two updates. Each update works in three stages:
//
//   1. Contacts. Everything within the predictive distance (0.1 m) of the
//      capsule is gathered: the broad phase is asked for the bodies whose boxes
//      meet the capsule's box grown by 0.1 m (Bullet's own contact test would
//      ask with the shape's bare box), and each candidate is measured with a
//      closest-points pair test. Other characters come from our own list, with
//      the same layer test as bodies. A contact is a plane: its point, the
//      normal toward the character and the distance between the shapes.
//   2. Moving. The wanted velocity is made to respect every contact: it may
//      approach a contact only as far as the character padding (0.02 m) in the
//      time left, and it is pushed out of overlaps at the recovery speed. The
//      planes are solved one by one (at most 15 rounds); a surface steeper than
//      48 degrees also gets a horizontal plane, so it can be slid down but not
//      walked up. The solved displacement is then swept; when the sweep meets
//      something the character stops the padding short of it, the contacts are
//      gathered anew and the rest of the time is solved again (at most five
//      rounds). The velocity of the last solve is the one that remained.
//   3. Ground. The contacts at the final place decide the ground state: a
//      touching contact below the centre of the lower hemisphere supports the
//      character; a supporting surface of at most 48 degrees is ground, a
//      steeper one steep ground; touching only something else is "not
//      supported", touching nothing "in air".
//
// Around that core the walking and plain updates add stair walking (when a too
// steep surface stopped a wanted horizontal move: rise, move on, come down on a
// walkable top no higher than the step-up height) and floor sticking (a
// character that just lost the ground is swept down onto a floor within reach).
// A character standing on a moving body takes its velocity at the contact point
// (kinematic platforms, one-way platforms). A character pushes the dynamic bodies
// it moves into, with at most 250 N.
//
// Everything runs on the thread that owns the world, between steps; the
// updates reuse the world's scratch lists, so no two run at once.

#include "physics/PhysicsInternal.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace PhysicsDetail;

namespace {

constexpr float kPredictiveDistance = 0.1f;
constexpr float kPadding = 0.02f;
constexpr float kTouching = kPadding + 0.01f; ///< a contact this close counts as touched
constexpr float kCosMaxSlope = 0.66913061f; ///< cos 48 degrees
constexpr int kCollisionIterations = 5;
constexpr int kConstraintIterations = 15;
constexpr float kMinTimeRemaining = 1e-4f;
constexpr float kPenetrationRecovery = 1.0f;
constexpr float kCharacterMass = 75.0f;
constexpr float kMaxStrength = 250.0f;
constexpr float kMinStepForward = 0.02f;
constexpr float kStepForwardTest = 0.15f;

using Record = CharacterRecord;

btVector3 shapeCentre(const Record& c, const btVector3& feet) {
    return feet + btVector3(0, c.halfHeight + c.radius, 0);
}

bool steep(const btVector3& normal) {
    return normal.y() < kCosMaxSlope;
}

/// The character-versus-character layer test: each mask holds the other's layer.
bool charactersMeet(std::uint16_t a, std::uint16_t b) {
    return layersMeet(std::uint8_t((a >> 8) & 7u), std::uint8_t(a & 0xFFu), std::uint8_t((b >> 8) & 7u),
                      std::uint8_t(b & 0xFFu));
}

/// Bodies a character with this layer value collides with.
bool bodyMeets(std::uint16_t layerValue, const btCollisionObject* object) {
    if (!object || !object->hasContactResponse()) {
        return false;
    }
    const BodyRecord* record = recordOf(object);
    if (!record) {
        return false;
    }
    return layersMeet(std::uint8_t((layerValue >> 8) & 7u), std::uint8_t(layerValue & 0xFFu), record->layer,
                      record->mask);
}

class Candidates : public btBroadphaseAabbCallback {
public:
    Candidates(std::uint16_t layerValue, std::vector<const btCollisionObject*>& out)
        : layerValue_(layerValue), out_(out) {}
    bool process(const btBroadphaseProxy* proxy) override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (bodyMeets(layerValue_, object)) {
            out_.push_back(object);
        }
        return true;
    }

private:
    std::uint16_t layerValue_;
    std::vector<const btCollisionObject*>& out_;
};

/// Closest points of one pair, within the predictive distance.
class PairPoints : public btCollisionWorld::ContactResultCallback {
public:
    explicit PairPoints(const btCollisionObject& self) : self_(self) {
        m_closestDistanceThreshold = kPredictiveDistance;
    }
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
        const float distance = point.getDistance();
        if (!(distance <= kPredictiveDistance) || count >= 4) {
            return 0;
        }
        const bool selfFirst = a->getCollisionObject() == &self_;
        const btVector3 normal = selfFirst ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
        if (normal.length2() < 1e-8f) {
            return 0;
        }
        points[count] = selfFirst ? point.getPositionWorldOnB() : point.getPositionWorldOnA();
        normals[count] = normal.normalized();
        distances[count] = distance;
        ++count;
        return 0;
    }

    btVector3 points[4];
    btVector3 normals[4];
    float distances[4] = {0, 0, 0, 0};
    int count = 0;

private:
    const btCollisionObject& self_;
};

/// The first thing a sweep meets that the character moves into.
class SweepHit : public btCollisionWorld::ClosestConvexResultCallback {
public:
    SweepHit(const btVector3& from, const btVector3& to, std::uint16_t layerValue)
        : ClosestConvexResultCallback(from, to), direction_(to - from), layerValue_(layerValue) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return bodyMeets(layerValue_, static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
        btVector3 normal = normalInWorldSpace
                               ? result.m_hitNormalLocal
                               : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        if (normal.dot(direction_) >= 0) {
            return m_closestHitFraction; // moving away from it
        }
        if (oneWayPass && oneWayPass(result.m_hitCollisionObject, normal)) {
            return m_closestHitFraction;
        }
        if (result.m_hitFraction > m_closestHitFraction) {
            return m_closestHitFraction;
        }
        m_closestHitFraction = result.m_hitFraction;
        m_hitCollisionObject = result.m_hitCollisionObject;
        m_hitNormalWorld = normal;
        m_hitPointWorld = result.m_hitPointLocal;
        return result.m_hitFraction;
    }

    std::function<bool(const btCollisionObject*, const btVector3&)> oneWayPass;

private:
    btVector3 direction_;
    std::uint16_t layerValue_;
};

/// A one-way platform only holds what meets its top from above.
bool oneWayPasses(const ImpactListener& listener, const btCollisionObject* object, const btVector3& normal) {
    const BodyRecord* record = recordOf(object);
    return record && listener.isOneWay(record->id) && normal.y() < 0.5f;
}

struct FirstHit {
    float fraction = 1.0f; ///< of the displacement, already backed off by the padding
    btVector3 normal{0, 1, 0};
    btVector3 point{0, 0, 0};
    bool hit = false;
};

} // namespace

// ---- The character machinery -----------------------------------------------------------

namespace PhysicsDetail {

/// The character operations on one world; a thin friend of the implementation record.
class CharacterMover {
public:
    CharacterMover(Physics::Impl& w, int self) : w_(w), self_(self), c_(*w.characters[std::size_t(self)]) {}

    void gatherContacts(const btVector3& feet, std::vector<CharacterContact>& out);
    FirstHit firstHit(const btVector3& feet, const btVector3& displacement);
    btVector3 solve(const btVector3& velocity, const std::vector<CharacterContact>& contacts, float time) const;
    btVector3 moveShape(btVector3& feet, const btVector3& velocity, float dt, bool push);
    void refreshGround();
    void updateGroundVelocity();
    bool canWalkStairs(const btVector3& velocity) const;
    bool walkStairs(float dt, float stepUp, const btVector3& stepForward, const btVector3& stepForwardTest);
    bool stickToFloor(float stepDown);
    btVector3 extendedUpdate(float dt, const btVector3& gravity, float stickDown, float stairUp);

private:
    void pushBodies(const std::vector<CharacterContact>& contacts, const btVector3& velocity, float dt);

    Physics::Impl& w_;
    int self_;
    Record& c_;
};

void CharacterMover::gatherContacts(const btVector3& feet, std::vector<CharacterContact>& out) {
    out.clear();
    c_.object.setWorldTransform(btTransform(btQuaternion::getIdentity(), shapeCentre(c_, feet)));
    btVector3 low, high;
    c_.shape->getAabb(c_.object.getWorldTransform(), low, high);
    const btVector3 grow(kPredictiveDistance, kPredictiveDistance, kPredictiveDistance);
    std::vector<const btCollisionObject*>& candidates = w_.candidateScratch;
    candidates.clear();
    Candidates collect(c_.layerValue, candidates);
    w_.world->getBroadphase()->aabbTest(low - grow, high + grow, collect);
    // The broad phase's order depends on its trees; contacts in body-id order step alike in every world.
    std::sort(candidates.begin(), candidates.end(),
              [](const btCollisionObject* a, const btCollisionObject* b) { return recordOf(a)->id < recordOf(b)->id; });
    for (const btCollisionObject* object : candidates) {
        PairPoints points(c_.object);
        w_.world->contactPairTest(&c_.object, const_cast<btCollisionObject*>(object), points);
        const BodyRecord* record = recordOf(object);
        const btRigidBody* body = btRigidBody::upcast(object);
        const bool oneWay = w_.listener->isOneWay(record->id);
        for (int i = 0; i < points.count; ++i) {
            if (oneWay && (points.normals[i].y() < 0.5f || points.points[i].y() > feet.y() + c_.radius)) {
                continue;
            }
            CharacterContact contact;
            contact.point = points.points[i];
            contact.normal = points.normals[i];
            contact.distance = points.distances[i];
            contact.body = record->id;
            contact.oneWay = oneWay;
            if (body) {
                contact.velocity = pointVelocity(*body, contact.point);
                if (record->motion == Motion::Dynamic) {
                    contact.dynamicBody = const_cast<btRigidBody*>(body);
                }
            }
            out.push_back(contact);
        }
    }
    for (std::size_t k = 0; k < w_.characters.size(); ++k) {
        Record* other = w_.characters[k].get();
        if (!other || int(k) == self_ || !charactersMeet(c_.layerValue, other->layerValue)) {
            continue;
        }
        const btVector3 gap = shapeCentre(*other, other->position) - shapeCentre(c_, feet);
        const float reach = c_.radius + other->radius + c_.halfHeight + other->halfHeight + kPredictiveDistance;
        if (gap.length2() > reach * reach) {
            continue;
        }
        other->object.setWorldTransform(btTransform(btQuaternion::getIdentity(), shapeCentre(*other, other->position)));
        PairPoints points(c_.object);
        w_.world->contactPairTest(&c_.object, &other->object, points);
        for (int i = 0; i < points.count; ++i) {
            CharacterContact contact;
            contact.point = points.points[i];
            contact.normal = points.normals[i];
            contact.distance = points.distances[i];
            contact.character = int(k);
            contact.velocity = other->velocity;
            out.push_back(contact);
        }
    }
}

FirstHit CharacterMover::firstHit(const btVector3& feet, const btVector3& displacement) {
    FirstHit result;
    const float length = displacement.length();
    if (!(length > 1e-6f)) {
        return result;
    }
    const btTransform from(btQuaternion::getIdentity(), shapeCentre(c_, feet));
    const btTransform to(btQuaternion::getIdentity(), shapeCentre(c_, feet + displacement));
    SweepHit sweep(from.getOrigin(), to.getOrigin(), c_.layerValue);
    const ImpactListener& listener = *w_.listener;
    sweep.oneWayPass = [&listener](const btCollisionObject* object, const btVector3& normal) {
        return oneWayPasses(listener, object, normal);
    };
    w_.world->convexSweepTest(c_.shape.get(), from, to, sweep, 0.0f);
    for (std::size_t k = 0; k < w_.characters.size(); ++k) {
        Record* other = w_.characters[k].get();
        if (!other || int(k) == self_ || !charactersMeet(c_.layerValue, other->layerValue)) {
            continue;
        }
        const btTransform at(btQuaternion::getIdentity(), shapeCentre(*other, other->position));
        const float reach = c_.radius + other->radius + c_.halfHeight + other->halfHeight + length;
        if ((at.getOrigin() - from.getOrigin()).length2() > reach * reach) {
            continue;
        }
        other->object.setWorldTransform(at);
        btCollisionWorld::objectQuerySingle(c_.shape.get(), from, to, &other->object, other->shape.get(), at, sweep,
                                            0.0f);
    }
    if (!sweep.hasHit()) {
        return result;
    }
    const btVector3 normal =
        sweep.m_hitNormalWorld.length2() > 1e-8f ? sweep.m_hitNormalWorld.normalized() : -displacement / length;
    const float approach = -normal.dot(displacement); // > 0: moving into it
    float fraction = sweep.m_closestHitFraction;
    if (approach > 1e-6f) {
        fraction -= kPadding / approach;
    }
    result.fraction = std::clamp(fraction, 0.0f, 1.0f);
    result.normal = normal;
    result.point = sweep.m_hitPointWorld;
    result.hit = true;
    return result;
}

btVector3 CharacterMover::solve(const btVector3& velocity, const std::vector<CharacterContact>& contacts,
                                float time) const {
    btVector3 v = velocity;
    const float dt = std::max(time, kMinTimeRemaining);
    for (int round = 0; round < kConstraintIterations; ++round) {
        bool changed = false;
        for (const CharacterContact& contact : contacts) {
            // Too steep to walk up: no horizontal move into it. Solved before the plane itself, so that sliding
            // along the plane never turns a push into the slope into a climb.
            if (steep(contact.normal) && contact.normal.y() > 0.0f && contact.distance < kTouching) {
                btVector3 flat(contact.normal.x(), 0, contact.normal.z());
                if (flat.length2() > 1e-8f) {
                    flat.normalize();
                    const float into = v.dot(flat) - contact.velocity.dot(flat);
                    if (into < -1e-6f) {
                        v -= flat * into;
                        changed = true;
                    }
                }
                if (v.y() > velocity.y() && v.y() > contact.velocity.y()) {
                    v.setY(std::max(velocity.y(), contact.velocity.y()));
                    changed = true;
                }
            }
            // The least speed along the normal this contact allows.
            float least = contact.velocity.dot(contact.normal);
            if (contact.distance >= kPadding) {
                least -= (contact.distance - kPadding) / dt;
            } else {
                least += (kPadding - contact.distance) * kPenetrationRecovery / dt;
                least = std::min(least, contact.velocity.dot(contact.normal) + 2.0f); // recover, do not launch
            }
            const float along = v.dot(contact.normal);
            if (along < least - 1e-6f) {
                v += contact.normal * (least - along);
                changed = true;
            }
        }
        if (!changed) {
            break;
        }
    }
    return v;
}

void CharacterMover::pushBodies(const std::vector<CharacterContact>& contacts, const btVector3& velocity, float dt) {
    for (const CharacterContact& contact : contacts) {
        if (!contact.dynamicBody || contact.distance > kTouching) {
            continue;
        }
        const float approach = -(velocity - contact.velocity).dot(contact.normal);
        if (approach <= 0) {
            continue;
        }
        const float impulse = std::min(kCharacterMass * approach, kMaxStrength * dt);
        btRigidBody& body = *contact.dynamicBody;
        body.activate(true);
        body.applyImpulse(-contact.normal * impulse, contact.point - body.getCenterOfMassPosition());
    }
}

btVector3 CharacterMover::moveShape(btVector3& feet, const btVector3& velocity, float dt, bool push) {
    std::vector<CharacterContact>& contacts = w_.contactScratch;
    gatherContacts(feet, contacts);
    if (push) {
        pushBodies(contacts, velocity, dt);
    }
    float left = dt;
    btVector3 v = velocity;
    for (int round = 0; round < kCollisionIterations && left >= kMinTimeRemaining; ++round) {
        v = solve(velocity, contacts, left);
        const btVector3 displacement = v * left;
        if (displacement.length2() < 1e-12f) {
            break;
        }
        const FirstHit hit = firstHit(feet, displacement);
        if (!hit.hit) {
            feet += displacement;
            break;
        }
        feet += displacement * hit.fraction;
        left *= 1.0f - hit.fraction;
        gatherContacts(feet, contacts);
    }
    return v;
}

void CharacterMover::refreshGround() {
    gatherContacts(c_.position, c_.contacts);
    const CharacterContact* ground = nullptr;
    const CharacterContact* steepGround = nullptr;
    bool touching = false;
    for (const CharacterContact& contact : c_.contacts) {
        if (contact.distance > kTouching) {
            continue;
        }
        touching = true;
        // The supporting plane: only contacts below the centre of the lower hemisphere carry the character.
        if (contact.point.y() - c_.position.y() >= c_.radius || contact.normal.y() <= 0.0f) {
            continue;
        }
        const CharacterContact*& best = steep(contact.normal) ? steepGround : ground;
        if (!best || contact.normal.y() > best->normal.y()) {
            best = &contact;
        }
    }
    const CharacterContact* chosen = ground ? ground : steepGround;
    c_.groundState = ground ? 0 : steepGround ? 1 : touching ? 2 : 3;
    if (chosen) {
        c_.groundNormal = chosen->normal;
        c_.groundPoint = chosen->point;
        c_.groundBody = chosen->body;
        c_.groundVelocity = chosen->velocity;
    } else {
        c_.groundNormal = btVector3(0, 1, 0);
        c_.groundBody = -1;
        c_.groundVelocity = btVector3(0, 0, 0);
    }
}

void CharacterMover::updateGroundVelocity() {
    if (c_.groundBody < 0 || c_.groundState > 1) {
        c_.groundVelocity = btVector3(0, 0, 0);
        return;
    }
    const BodyRecord* record = w_.record(std::uint32_t(c_.groundBody));
    c_.groundVelocity = record && record->body ? pointVelocity(*record->body, c_.groundPoint) : btVector3(0, 0, 0);
}

bool CharacterMover::canWalkStairs(const btVector3& velocity) const {
    if (c_.groundState == 3) {
        return false;
    }
    const btVector3 horizontal(velocity.x(), 0, velocity.z());
    if (horizontal.length2() < 1e-12f) {
        return false;
    }
    for (const CharacterContact& contact : c_.contacts) {
        if (contact.distance <= kTouching && contact.normal.dot(horizontal - contact.velocity) < 0 &&
            steep(contact.normal)) {
            return true;
        }
    }
    return false;
}

bool CharacterMover::walkStairs(float dt, float stepUp, const btVector3& stepForward,
                                const btVector3& stepForwardTest) {
    const btVector3 start = c_.position;
    btVector3 up(0, stepUp, 0);
    const FirstHit ceiling = firstHit(start, up);
    if (ceiling.hit) {
        if (ceiling.fraction < 1e-6f) {
            return false;
        }
        up *= ceiling.fraction;
    }
    const btVector3 upPosition = start + up;
    // The steep surfaces we are pushing into, before moving changes the contacts.
    const btVector3 forwardVelocity = stepForward / dt;
    btVector3 steepNormals[8];
    int steepCount = 0;
    for (const CharacterContact& contact : c_.contacts) {
        if (steepCount < 8 && contact.distance <= kTouching && steep(contact.normal) &&
            contact.normal.dot(forwardVelocity - contact.velocity) < 0) {
            steepNormals[steepCount++] = contact.normal;
        }
    }
    if (steepCount == 0) {
        return false;
    }
    btVector3 moved = upPosition;
    moveShape(moved, forwardVelocity, dt, false);
    const btVector3 horizontal = moved - upPosition;
    if (horizontal.length2() < 1e-8f) {
        return false;
    }
    bool progress = false;
    const float least = -0.05f * stepForward.length();
    for (int i = 0; i < steepCount; ++i) {
        progress = progress || steepNormals[i].dot(horizontal) < least;
    }
    if (!progress) {
        return false;
    }
    // Come down on the step: the top must be walkable and no higher than the step-up height.
    const btVector3 down = -up;
    FirstHit floor = firstHit(moved, down);
    if (!floor.hit || floor.point.y() - start.y() > stepUp + 1e-3f) {
        return false;
    }
    btVector3 landing = moved + down * floor.fraction;
    if (steep(floor.normal)) {
        // The capsule's round bottom came down on the step's edge. A step is taken whole: the character moves on,
        // at the raised height, until its axis is just past the edge, and comes down on the step's top there,
        // which must be walkable (a too steep top, or nothing, cancels the stair).
        const btVector3 forward =
            stepForwardTest.length2() > 1e-12f ? stepForwardTest.normalized() : btVector3(0, 0, 0);
        btVector3 toEdge = floor.point - moved;
        toEdge.setY(0);
        const float advance = toEdge.dot(forward) + kMinStepForward;
        if (!(advance > 0.0f) || advance > c_.radius + kStepForwardTest) {
            return false;
        }
        const FirstHit ahead = firstHit(moved, forward * advance);
        if (ahead.hit) {
            return false;
        }
        const btVector3 over = moved + forward * advance;
        const FirstHit top = firstHit(over, down);
        if (!top.hit || steep(top.normal) || top.point.y() - start.y() > stepUp + 1e-3f) {
            return false;
        }
        landing = over + down * top.fraction;
    }
    c_.position = landing;
    refreshGround();
    c_.groundState = 0;
    return true;
}

bool CharacterMover::stickToFloor(float stepDown) {
    const FirstHit floor = firstHit(c_.position, btVector3(0, -stepDown, 0));
    if (!floor.hit) {
        return false;
    }
    c_.position += btVector3(0, -stepDown * floor.fraction, 0);
    refreshGround();
    return true;
}

btVector3 CharacterMover::extendedUpdate(float dt, const btVector3& gravity, float stickDown, float stairUp) {
    (void)gravity; // the caller put gravity into the velocity; the sweep itself does not fall
    const int stateBefore = c_.groundState;
    const btVector3 oldPosition = c_.position;
    const btVector3 desired = c_.velocity;
    btVector3 feet = c_.position;
    c_.velocity = moveShape(feet, desired, dt, true);
    c_.position = feet;
    refreshGround();
    if (stateBefore != 3 && c_.groundState == 3 && stickDown > 0 && c_.velocity.y() <= 1e-6f) {
        stickToFloor(stickDown);
    }
    if (stairUp > 0) {
        btVector3 wanted = desired * dt;
        wanted.setY(0);
        const float wantedLength = wanted.length();
        if (wantedLength > 0) {
            btVector3 achieved = c_.position - oldPosition;
            achieved.setY(0);
            const btVector3 forward = wanted / wantedLength;
            const float achievedLength = std::max(0.0f, achieved.dot(forward));
            if (achievedLength + 1e-4f < wantedLength && canWalkStairs(desired)) {
                const btVector3 stepForward = forward * std::max(kMinStepForward, wantedLength - achievedLength);
                walkStairs(dt, stairUp, stepForward, forward * kStepForwardTest);
            }
        }
    }
    return c_.velocity;
}

} // namespace PhysicsDetail

// ---- Slots -------------------------------------------------------------------------------

namespace {

Record* live(const Physics::Impl& w, int index) {
    if (index < 0 || std::size_t(index) >= w.characters.size()) {
        return nullptr;
    }
    return w.characters[std::size_t(index)].get();
}

btVector3 finiteOr(const glm::vec3& v, const btVector3& fallback) {
    return finite(v) ? toBt(v) : fallback;
}

} // namespace

void Physics::Impl::clearCharacters() {
    characters.clear();
    characterLayers.clear();
    stepUps.clear();
    freeCharacterSlots.clear();
}

int Physics::addCharacter(const glm::vec3& feet, float height, float radius, std::uint8_t layer, std::uint8_t mask) {
    Impl& w = *impl_;
    auto record = std::make_unique<Record>();
    record->radius = std::isfinite(radius) ? std::clamp(radius, 0.01f, 1000.0f) : 0.3f;
    const float half = std::isfinite(height) ? std::min(height / 2 - record->radius, 1000.0f) : 0.0f;
    record->halfHeight = half > 0.05f ? half : 0.05f;
    record->shape = std::make_unique<btCapsuleShape>(record->radius, 2 * record->halfHeight);
    record->object.setCollisionShape(record->shape.get());
    record->layerValue = std::uint16_t(((layer & 7u) << 8) | mask);
    record->position = finiteOr(feet, btVector3(0, 0, 0));
    int index = 0;
    if (!w.freeCharacterSlots.empty()) {
        index = w.freeCharacterSlots.back();
        w.freeCharacterSlots.pop_back();
        w.characters[std::size_t(index)] = std::move(record);
        w.characterLayers[std::size_t(index)] = w.characters[std::size_t(index)]->layerValue;
        w.stepUps[std::size_t(index)] = 0.0f;
        if (w.gravityScales.size() > std::size_t(index)) {
            w.gravityScales[std::size_t(index)] = 1.0f;
        }
    } else {
        index = int(w.characters.size());
        w.characterLayers.push_back(record->layerValue);
        w.characters.push_back(std::move(record));
        w.stepUps.push_back(0.0f);
        if (w.gravityScales.size() < w.characters.size()) {
            w.gravityScales.resize(w.characters.size(), 1.0f);
        }
        w.gravityScales[std::size_t(index)] = 1.0f;
    }
    w.characters[std::size_t(index)]->object.setUserIndex(index);
    return index;
}

void Physics::removeCharacter(int index) {
    Impl& w = *impl_;
    if (!live(w, index)) {
        return;
    }
    w.characters[std::size_t(index)].reset();
    w.freeCharacterSlots.push_back(index);
}

int Physics::characterCount() const {
    return int(impl_->characters.size()) - int(impl_->freeCharacterSlots.size());
}

glm::vec3 Physics::characterPosition(int index) const {
    const Record* c = live(*impl_, index);
    return c ? toGlm(c->position) : glm::vec3(0.0f);
}

glm::vec3 Physics::characterVelocity(int index) const {
    const Record* c = live(*impl_, index);
    return c ? toGlm(c->velocity) : glm::vec3(0.0f);
}

void Physics::setCharacterVelocity(int index, const glm::vec3& velocity) {
    if (Record* c = live(*impl_, index)) {
        c->velocity = finiteOr(velocity, c->velocity);
    }
}

glm::vec3 Physics::characterGroundNormal(int index) const {
    const Record* c = live(*impl_, index);
    return c ? toGlm(c->groundNormal) : glm::vec3(0.0f, 1.0f, 0.0f);
}

std::int32_t Physics::characterGroundBody(int index) const {
    const Record* c = live(*impl_, index);
    return c && c->groundState <= 1 ? std::int32_t(c->groundBody) : -1;
}

Physics::GroundState Physics::characterGroundState(int index) const {
    const Record* c = live(*impl_, index);
    return c ? GroundState(c->groundState) : GroundState::InAir;
}

bool Physics::characterOnGround(int index) const {
    const Record* c = live(*impl_, index);
    return c && c->groundState == 0;
}

bool Physics::characterSupported(int index) const {
    const Record* c = live(*impl_, index);
    return c && c->groundState != 3;
}

void Physics::teleportCharacter(int index, const glm::vec3& position) {
    if (Record* c = live(*impl_, index)) {
        c->position = finiteOr(position, c->position);
        c->velocity = btVector3(0, 0, 0);
    }
}

void Physics::setCharacterState(int index, const glm::vec3& position, const glm::vec3& velocity) {
    if (Record* c = live(*impl_, index)) {
        c->position = finiteOr(position, c->position);
        c->velocity = finiteOr(velocity, c->velocity);
        CharacterMover(*impl_, index).refreshGround();
    }
}

void Physics::setCharacterGravityScale(int index, float scale) {
    if (index < 0) {
        return;
    }
    std::vector<float>& scales = impl_->gravityScales;
    if (scales.size() < std::size_t(index) + 1) {
        if (std::size_t(index) >= impl_->characters.size() + 4096) {
            return; // far beyond any slot: nothing will ever read it
        }
        scales.resize(std::size_t(index) + 1, 1.0f);
    }
    scales[std::size_t(index)] = scale;
}

float Physics::characterGravityScale(int index) const {
    if (index < 0 || std::size_t(index) >= impl_->gravityScales.size()) {
        return 1.0f;
    }
    return impl_->gravityScales[std::size_t(index)];
}

void Physics::moveCharacter(int index, const glm::vec3& desiredVelocity, bool jump, float jumpSpeed, float dt) {
    Impl& w = *impl_;
    Record* c = live(w, index);
    if (!c || !(dt > 0) || !std::isfinite(dt)) {
        return;
    }
    CharacterMover mover(w, index);
    mover.updateGroundVelocity();
    const btVector3 g = w.gravity * characterGravityScale(index);
    const btVector3 up(0, 1, 0);
    const btVector3 vertical = up * up.dot(c->velocity);
    btVector3 velocity;
    if (c->groundState == 0 && vertical.y() - c->groundVelocity.y() < 0.1f) {
        velocity = c->groundVelocity;
        if (jump && std::isfinite(jumpSpeed)) {
            velocity += up * jumpSpeed;
        }
    } else {
        velocity = vertical;
    }
    velocity += g * dt + finiteOr(desiredVelocity, btVector3(0, 0, 0));
    c->velocity = velocity;
    mover.extendedUpdate(dt, g, 0.45f, 0.35f);
}

glm::vec3 Physics::moveCharacterWithVelocity(int index, const glm::vec3& velocity, float dt, bool floorSticking) {
    Impl& w = *impl_;
    Record* c = live(w, index);
    if (!c) {
        return velocity;
    }
    if (!(dt > 0) || !std::isfinite(dt)) {
        return toGlm(c->velocity);
    }
    CharacterMover mover(w, index);
    mover.updateGroundVelocity();
    const int stateBefore = c->groundState;
    const btVector3 n = c->groundNormal;
    const btVector3 before = c->position;
    c->velocity = finiteOr(velocity, btVector3(0, 0, 0));
    mover.extendedUpdate(dt, w.gravity, floorSticking ? 0.5f : 0.0f, 0.5f);
    float step = 0.0f;
    if (stateBefore == 0 && c->groundState == 0 && n.y() > 0.3f) {
        const btVector3 d = c->position - before;
        const float explained = -(d.x() * n.x() + d.z() * n.z()) / n.y();
        step = explained >= 0 ? d.y() - explained : d.y();
        if (step < 0.06f) {
            step = 0.0f;
        }
    }
    w.stepUps[std::size_t(index)] = step;
    return toGlm(c->velocity);
}

float Physics::characterStepUp(int index) const {
    if (index < 0 || std::size_t(index) >= impl_->stepUps.size()) {
        return 0.0f;
    }
    return impl_->stepUps[std::size_t(index)];
}
