// Queries: rays, sphere casts, clearance and overlap tests, drop spots. All
// read the world as the last step left it, never during a step.
//
// A ray that starts inside a convex body hits it at distance 0 (Bullet's own
// ray test would miss it; the navigation grid's downward rays rely on the
// hit): a tiny sphere at the origin is tested for overlap first.

#include "physics/PhysicsInternal.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

using namespace PhysicsDetail;

namespace {

constexpr float kInsideProbe = 1e-4f;

/// Which bodies a query sees.
struct QueryFilter {
    std::uint8_t mask = 0xFF; ///< layer bits accepted
    bool allLayers = true;
    const btCollisionObject* ignored = nullptr;

    bool accepts(const btCollisionObject* object) const {
        if (object == ignored) {
            return false;
        }
        const BodyRecord* record = recordOf(object);
        return allLayers || (record && ((mask >> record->layer) & 1u));
    }
};

class ClosestRay : public btCollisionWorld::ClosestRayResultCallback {
public:
    ClosestRay(const btVector3& from, const btVector3& to, const QueryFilter& filter)
        : ClosestRayResultCallback(from, to), filter_(filter) {
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter_.accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }

private:
    const QueryFilter& filter_;
};

/// Contacts of a probe shape, deeper than `depth`, optionally only the first.
class Overlaps : public btCollisionWorld::ContactResultCallback {
public:
    Overlaps(const QueryFilter& filter, const btCollisionObject& probe, float depth, bool firstOnly)
        : filter_(filter), probe_(probe), depth_(depth), firstOnly_(firstOnly) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (firstOnly_ && !objects.empty()) {
            return false;
        }
        return filter_.accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }

    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
        if (point.getDistance() >= depth_) {
            return 0;
        }
        const bool probeFirst = a->getCollisionObject() == &probe_;
        const btCollisionObject* other = probeFirst ? b->getCollisionObject() : a->getCollisionObject();
        // Normals pointing out of the other body, toward the probe.
        const btVector3 normal = probeFirst ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
        objects.push_back(other);
        normals.push_back(normal);
        return 0;
    }

    std::vector<const btCollisionObject*> objects;
    std::vector<btVector3> normals;

private:
    const QueryFilter& filter_;
    const btCollisionObject& probe_;
    float depth_;
    bool firstOnly_;
};

class ClosestSweep : public btCollisionWorld::ClosestConvexResultCallback {
public:
    ClosestSweep(const btVector3& from, const btVector3& to, const QueryFilter& filter)
        : ClosestConvexResultCallback(from, to), filter_(filter) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter_.accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }

private:
    const QueryFilter& filter_;
};

} // namespace

namespace {

/// The ray with the program's rules; distance 0 when it starts inside a convex body.
bool castRay(const Physics::Impl& w, const glm::vec3& origin, const glm::vec3& direction, float distance, RayHit& out,
             const QueryFilter& filter) {
    const float length = glm::length(direction);
    if (!(length > 0) || !finite(origin) || !std::isfinite(distance) || !std::isfinite(length)) {
        return false;
    }
    const btVector3 from = toBt(origin);
    const btVector3 unit = toBt(direction / length);
    // Inside a convex body?
    btSphereShape probeShape(kInsideProbe);
    btCollisionObject probe;
    probe.setCollisionShape(&probeShape);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), from));
    Overlaps inside(filter, probe, 0.0f, false);
    w.world->contactTest(&probe, inside);
    for (std::size_t i = 0; i < inside.objects.size(); ++i) {
        const btCollisionShape* shape = inside.objects[i]->getCollisionShape();
        if (shape->isConcave()) {
            continue;
        }
        out.point = origin;
        out.distance = 0;
        out.normal = toGlm(inside.normals[i].length2() > 1e-12f ? inside.normals[i].normalized() : -unit);
        if (const BodyRecord* record = recordOf(inside.objects[i])) {
            out.userData = record->userData;
        }
        return true;
    }
    const btVector3 to = from + unit * distance;
    ClosestRay ray(from, to, filter);
    w.world->rayTest(from, to, ray);
    if (!ray.hasHit()) {
        return false;
    }
    out.point = toGlm(from + unit * (ray.m_closestHitFraction * distance));
    out.distance = ray.m_closestHitFraction * distance;
    out.normal = toGlm(ray.m_hitNormalWorld.normalized());
    if (const BodyRecord* record = recordOf(ray.m_collisionObject)) {
        out.userData = record->userData;
    }
    return true;
}

} // namespace

bool Physics::rayCast(const glm::vec3& origin, const glm::vec3& direction, float distance, RayHit& out) const {
    return castRay(*impl_, origin, direction, distance, out, QueryFilter{});
}

bool Physics::rayCastLayers(const glm::vec3& origin, const glm::vec3& direction, float distance, RayHit& out,
                            std::uint8_t mask) const {
    QueryFilter filter;
    filter.allLayers = false;
    filter.mask = mask;
    return castRay(*impl_, origin, direction, distance, out, filter);
}

bool Physics::rayCastIgnoring(const glm::vec3& origin, const glm::vec3& direction, float distance, RayHit& out,
                              std::int32_t ignoredBody) const {
    QueryFilter filter;
    if (ignoredBody != -1) {
        const BodyRecord* record = ignoredBody < 0 ? nullptr : impl_->listed(std::uint32_t(ignoredBody));
        filter.ignored = record ? record->body.get() : nullptr;
    }
    return castRay(*impl_, origin, direction, distance, out, filter);
}

namespace {

/// Sweeps a sphere; a sphere that starts touching something it moves into hits at fraction 0.
bool sweepSphere(const Physics::Impl& w, const btVector3& from, const btVector3& motion, float radius,
                 const QueryFilter& filter, float& fraction, btVector3& point, btVector3& normal,
                 const btCollisionObject*& hit) {
    btSphereShape sphere(radius);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), from));
    Overlaps start(filter, probe, 1e-4f, false);
    w.world->contactTest(&probe, start);
    for (std::size_t i = 0; i < start.objects.size(); ++i) {
        if (start.normals[i].dot(motion) < 0) {
            fraction = 0;
            normal = start.normals[i];
            point = from - normal * radius;
            hit = start.objects[i];
            return true;
        }
    }
    const btVector3 to = from + motion;
    ClosestSweep sweep(from, to, filter);
    w.world->convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                             btTransform(btQuaternion::getIdentity(), to), sweep, 0.0f);
    if (!sweep.hasHit()) {
        return false;
    }
    fraction = sweep.m_closestHitFraction;
    point = sweep.m_hitPointWorld;
    normal = sweep.m_hitNormalWorld;
    hit = sweep.m_hitCollisionObject;
    return true;
}

} // namespace

bool Physics::sphereCast(const glm::vec3& origin, const glm::vec3& direction, float radius, float distance, RayHit& out,
                         std::uint8_t mask) const {
    if (glm::dot(direction, direction) < 1e-12f || !(distance > 0) || !finite(origin) || !finite(direction) ||
        !std::isfinite(distance) || !std::isfinite(radius)) {
        return false;
    }
    QueryFilter filter;
    filter.allLayers = false;
    filter.mask = mask;
    const btVector3 unit = toBt(glm::normalize(direction));
    float fraction = 0;
    btVector3 point;
    btVector3 normal;
    const btCollisionObject* hit = nullptr;
    if (!sweepSphere(*impl_, toBt(origin), unit * distance, std::max(0.001f, radius), filter, fraction, point, normal,
                     hit)) {
        return false;
    }
    out.distance = std::clamp(fraction, 0.0f, 1.0f) * distance;
    out.point = toGlm(point);
    out.normal = toGlm(normal.length2() > 1e-12f ? normal.normalized() : -unit);
    out.userData = 0;
    if (const BodyRecord* record = recordOf(hit)) {
        out.userData = record->userData;
    }
    return true;
}

float Physics::sphereCastFraction(const glm::vec3& origin, const glm::vec3& displacement, float radius,
                                  std::int32_t ignoredBody) const {
    if (glm::dot(displacement, displacement) < 1e-10f || !finite(origin) || !finite(displacement) || !(radius > 0) ||
        !std::isfinite(radius)) {
        return 1.0f;
    }
    QueryFilter filter;
    if (ignoredBody != -1) {
        const BodyRecord* record = ignoredBody < 0 ? nullptr : impl_->listed(std::uint32_t(ignoredBody));
        filter.ignored = record ? record->body.get() : nullptr;
    }
    float fraction = 1;
    btVector3 point;
    btVector3 normal;
    const btCollisionObject* hit = nullptr;
    if (!sweepSphere(*impl_, toBt(origin), toBt(displacement), radius, filter, fraction, point, normal, hit)) {
        return 1.0f;
    }
    return std::clamp(fraction, 0.0f, 1.0f);
}

bool Physics::capsuleFree(const glm::vec3& feet, float height, float radius) const {
    if (!finite(feet) || !(radius > 0) || !std::isfinite(radius) || !std::isfinite(height)) {
        return true;
    }
    const float half = std::max(0.05f, height / 2 - radius);
    btCapsuleShape capsule(radius, 2 * half);
    btCollisionObject probe;
    probe.setCollisionShape(&capsule);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(feet) + btVector3(0, half + radius, 0)));
    QueryFilter filter;
    Overlaps overlaps(filter, probe, -1e-4f, true);
    impl_->world->contactTest(&probe, overlaps);
    return overlaps.objects.empty();
}

bool Physics::overlapBox(const glm::vec3& centre, const glm::vec3& halfExtents, const glm::quat& rotation,
                         std::vector<std::uint64_t>* hits) const {
    if (!finite(centre) || !finite(halfExtents)) {
        return true;
    }
    const glm::vec3 half = glm::max(halfExtents, glm::vec3(0.01f));
    btBoxShape box(toBt(half));
    box.setMargin(std::min(0.02f, 0.5f * std::min({half.x, half.y, half.z})));
    btCollisionObject probe;
    probe.setCollisionShape(&box);
    probe.setWorldTransform(btTransform(normalised(rotation), toBt(centre)));
    QueryFilter filter;
    Overlaps overlaps(filter, probe, 0.0f, hits == nullptr);
    impl_->world->contactTest(&probe, overlaps);
    if (hits) {
        for (const btCollisionObject* object : overlaps.objects) {
            const BodyRecord* record = recordOf(object);
            if (record && std::find(hits->begin(), hits->end(), record->userData) == hits->end()) {
                hits->push_back(record->userData);
            }
        }
    }
    return overlaps.objects.empty();
}

glm::vec3 Physics::findDropSpot(const glm::vec3& origin, const glm::vec3& target, float clearance,
                                float dropDistance) const {
    const float dx = target.x - origin.x;
    const float dz = target.z - origin.z;
    const float e = std::sqrt(dx * dx + dz * dz);
    RayHit hit;
    auto dropAt = [&](float x, float z) {
        RayHit down;
        if (rayCast(glm::vec3(x, origin.y + 0.1f, z), glm::vec3(0.0f, -1.0f, 0.0f), dropDistance, down)) {
            return down.point;
        }
        return glm::vec3(x, origin.y - 0.8f, z);
    };
    if (!(e >= 0.05f)) {
        return dropAt(origin.x, origin.z);
    }
    const float reach = std::min(0.6f, e);
    float best = -1;
    float spotX = origin.x;
    float spotZ = origin.z;
    for (int i = 0; i < 8; ++i) {
        const float a = float(i) * 2 * 3.14159265358979f * 0.125f;
        const glm::vec3 u =
            glm::normalize(glm::vec3(dx * std::cos(a) + dz * std::sin(a), 0.0f, dz * std::cos(a) - dx * std::sin(a)));
        float w;
        if (rayCast(origin, u, clearance + e, hit)) {
            w = hit.distance - clearance;
            if (w < 0) {
                if (best < -0.05f) {
                    best = 0;
                    spotX = origin.x;
                    spotZ = origin.z;
                }
                if (best >= e - 0.01f) {
                    break;
                }
                continue;
            }
        } else {
            w = e;
        }
        if (w > best + 0.05f) {
            best = w;
            spotX = origin.x + u.x * w;
            spotZ = origin.z + u.z * w;
        }
        if (i == 0 && w >= reach) {
            break;
        }
        if (best >= e - 0.01f) {
            break;
        }
    }
    return dropAt(spotX, spotZ);
}
