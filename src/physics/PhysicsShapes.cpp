// Shapes: Bullet shapes made from `ShapeSettings`, with mass properties
// worked out here (Bullet's own inertia of hulls and capsules is a bounding
// box guess). Mass properties are computed at density 1 (mass = volume) in
// body space; `centreShape` then moves the shape into its principal
// centre-of-mass frame, which is the frame Bullet's rigid body lives in.
//
// Convex radius: Bullet's box and cylinder keep their outer size when the
// margin changes, like a rounding inside the shape; a hull's margin grows
// outward, so the hull is first shrunk by that radius.

#include "physics/PhysicsInternal.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>

using namespace PhysicsDetail;

namespace {

struct MassProperties {
    float volume = 0.0f;
    btVector3 centroid{0, 0, 0};
    btMatrix3x3 inertia{0, 0, 0, 0, 0, 0, 0, 0, 0};
};

btMatrix3x3 diagonal(float x, float y, float z) {
    return btMatrix3x3(x, 0, 0, 0, y, 0, 0, 0, z);
}

btMatrix3x3 outer(const btVector3& a, const btVector3& b) {
    return btMatrix3x3(a.x() * b.x(), a.x() * b.y(), a.x() * b.z(), a.y() * b.x(), a.y() * b.y(), a.y() * b.z(),
                       a.z() * b.x(), a.z() * b.y(), a.z() * b.z());
}

btMatrix3x3 scaled(const btMatrix3x3& m, float s) {
    return btMatrix3x3(m[0] * s, m[1] * s, m[2] * s);
}

btMatrix3x3 added(const btMatrix3x3& a, const btMatrix3x3& b) {
    return btMatrix3x3(a[0] + b[0], a[1] + b[1], a[2] + b[2]);
}

/// Parallel axis: inertia of a mass at offset d, about the origin.
btMatrix3x3 shifted(float mass, const btVector3& d) {
    return added(scaled(btMatrix3x3::getIdentity(), mass * d.length2()), scaled(outer(d, d), -mass));
}

/// Convex hull points and the exact mass properties of the polyhedron.
bool hullOf(const std::vector<glm::vec3>& points, float shrink, btAlignedObjectArray<btVector3>& collisionPoints,
            float& margin, MassProperties& mass, std::string& error) {
    if (points.size() < 4) {
        error = "a convex hull needs at least 4 points";
        return false;
    }
    for (const glm::vec3& p : points) {
        if (!finite(p)) {
            error = "a convex hull point is not a finite number";
            return false;
        }
    }
    btConvexHullComputer hull;
    hull.compute(&points[0].x, int(sizeof(glm::vec3)), int(points.size()), 0, 0);
    if (hull.vertices.size() < 4 || hull.faces.size() < 4) {
        error = "the convex hull of the points is flat";
        return false;
    }
    // Volume, centroid and covariance of the polyhedron, as tetrahedra from one of its vertices.
    const btVector3 reference = hull.vertices[0];
    float volume = 0;
    btVector3 weighted(0, 0, 0);
    btMatrix3x3 covariance(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int f = 0; f < hull.faces.size(); ++f) {
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btVector3 a = hull.vertices[first->getSourceVertex()] - reference;
        const btConvexHullComputer::Edge* edge = first->getNextEdgeOfFace();
        while (edge->getTargetVertex() != first->getSourceVertex()) {
            const btVector3 b = hull.vertices[edge->getSourceVertex()] - reference;
            const btVector3 c = hull.vertices[edge->getTargetVertex()] - reference;
            const float det = a.dot(b.cross(c));
            volume += det / 6.0f;
            weighted += (a + b + c) * (det / 24.0f);
            const btVector3 sum = a + b + c;
            covariance =
                added(covariance, scaled(added(added(outer(a, a), outer(b, b)), added(outer(c, c), outer(sum, sum))),
                                         det / 120.0f));
            edge = edge->getNextEdgeOfFace();
        }
    }
    if (volume < 0) {
        volume = -volume;
        weighted = -weighted;
        covariance = scaled(covariance, -1.0f);
    }
    if (!(volume > 1e-12f)) {
        error = "the convex hull of the points is flat";
        return false;
    }
    const btVector3 centroid = weighted / volume;
    const btMatrix3x3 centred = added(covariance, scaled(outer(centroid, centroid), -volume));
    const float trace = centred[0][0] + centred[1][1] + centred[2][2];
    mass.volume = volume;
    mass.centroid = centroid + reference;
    mass.inertia = added(scaled(btMatrix3x3::getIdentity(), trace), scaled(centred, -1.0f));

    // The collision hull: shrunk by the convex radius, which Bullet adds back as margin.
    btConvexHullComputer shrunk;
    margin = 0;
    if (shrink > 0) {
        margin = shrunk.compute(&points[0].x, int(sizeof(glm::vec3)), int(points.size()), shrink, 0.25f);
    }
    const btConvexHullComputer& used = margin > 1e-4f && shrunk.vertices.size() >= 4 ? shrunk : hull;
    if (&used == &hull) {
        margin = 0.0f;
    }
    collisionPoints.clear();
    for (int i = 0; i < used.vertices.size(); ++i) {
        collisionPoints.push_back(used.vertices[i]);
    }
    return true;
}

/// The shape without its own offset, and its mass properties in its own frame.
bool buildLocal(const ShapeSettings& s, BuiltShape& out, btCollisionShape*& shape, MassProperties& mass,
                std::string& error, bool inCompound) {
    switch (s.kind) {
    case ShapeSettings::Kind::Box: {
        const glm::vec3 h = s.halfExtents;
        if (!finite(h) || !(h.x > 0 && h.y > 0 && h.z > 0) || !(s.convexRadius >= 0) ||
            s.convexRadius > std::min({h.x, h.y, h.z})) {
            error = "invalid box size or convex radius";
            return false;
        }
        auto box = std::make_unique<btBoxShape>(toBt(h));
        box->setMargin(s.convexRadius);
        shape = box.get();
        out.owned.push_back(std::move(box));
        mass.volume = 8 * h.x * h.y * h.z;
        mass.inertia = diagonal(mass.volume / 3 * (h.y * h.y + h.z * h.z), mass.volume / 3 * (h.x * h.x + h.z * h.z),
                                mass.volume / 3 * (h.x * h.x + h.y * h.y));
        return true;
    }
    case ShapeSettings::Kind::Sphere: {
        const float r = s.radius;
        if (!(r > 0) || !std::isfinite(r)) {
            error = "invalid sphere radius";
            return false;
        }
        auto sphere = std::make_unique<btSphereShape>(r);
        shape = sphere.get();
        out.owned.push_back(std::move(sphere));
        mass.volume = 4.0f / 3.0f * kPi * r * r * r;
        const float i = 0.4f * mass.volume * r * r;
        mass.inertia = diagonal(i, i, i);
        return true;
    }
    case ShapeSettings::Kind::Cylinder: {
        const float r = s.radius;
        const float h = s.halfHeight;
        if (!(r > 0) || !(h > 0) || !std::isfinite(r) || !std::isfinite(h) || !(s.convexRadius >= 0) ||
            s.convexRadius > std::min(r, h)) {
            error = "invalid cylinder size or convex radius";
            return false;
        }
        auto cylinder = std::make_unique<btCylinderShape>(btVector3(r, h, r));
        cylinder->setMargin(s.convexRadius);
        shape = cylinder.get();
        out.owned.push_back(std::move(cylinder));
        mass.volume = kPi * r * r * 2 * h;
        const float side = mass.volume * (3 * r * r + 4 * h * h) / 12;
        mass.inertia = diagonal(side, mass.volume * r * r / 2, side);
        return true;
    }
    case ShapeSettings::Kind::Capsule: {
        const float r = s.radius;
        const float h = s.halfHeight;
        if (!(r > 0) || !(h >= 0) || !std::isfinite(r) || !std::isfinite(h)) {
            error = "invalid capsule size";
            return false;
        }
        auto capsule = std::make_unique<btCapsuleShape>(r, 2 * h);
        shape = capsule.get();
        out.owned.push_back(std::move(capsule));
        const float cylinder = kPi * r * r * 2 * h;
        const float caps = 4.0f / 3.0f * kPi * r * r * r;
        mass.volume = cylinder + caps;
        const float axial = cylinder * r * r / 2 + caps * 0.4f * r * r;
        const float H = 2 * h;
        const float side = cylinder * (H * H / 12 + r * r / 4) + caps * (0.4f * r * r + H * H / 4 + 3 * H * r / 8);
        mass.inertia = diagonal(side, axial, side);
        return true;
    }
    case ShapeSettings::Kind::ConvexHull: {
        btAlignedObjectArray<btVector3> points;
        float margin = 0;
        if (!hullOf(s.points, std::max(0.0f, s.convexRadius), points, margin, mass, error)) {
            return false;
        }
        auto hull = std::make_unique<btConvexHullShape>(&points[0].x(), points.size(), int(sizeof(btVector3)));
        hull->setMargin(margin);
        shape = hull.get();
        out.owned.push_back(std::move(hull));
        return true;
    }
    case ShapeSettings::Kind::Mesh: {
        if (inCompound || out.meshArray) {
            error = "a triangle mesh cannot be part of a compound";
            return false;
        }
        if (s.points.empty() || s.points.size() > std::size_t(INT32_MAX / 3)) {
            error = "a triangle mesh needs vertices";
            return false;
        }
        const std::size_t triangles = s.indices.size() / 3;
        if (triangles == 0 || triangles > std::size_t(INT32_MAX / 3)) {
            error = "a triangle mesh needs at least one whole triangle";
            return false;
        }
        out.meshVertices.reserve(s.points.size() * 3);
        for (const glm::vec3& p : s.points) {
            if (!finite(p)) {
                error = "a triangle mesh vertex is not a finite number";
                return false;
            }
            out.meshVertices.insert(out.meshVertices.end(), {p.x, p.y, p.z});
        }
        out.meshIndices.reserve(triangles * 3);
        for (std::size_t i = 0; i < triangles * 3; ++i) {
            if (s.indices[i] >= s.points.size()) {
                error = "a triangle mesh index names no vertex";
                return false;
            }
            out.meshIndices.push_back(int(s.indices[i]));
        }
        out.meshArray = std::make_unique<btTriangleIndexVertexArray>(int(triangles), out.meshIndices.data(),
                                                                     int(3 * sizeof(int)), int(s.points.size()),
                                                                     out.meshVertices.data(), int(3 * sizeof(float)));
        auto mesh = std::make_unique<btBvhTriangleMeshShape>(out.meshArray.get(), true);
        out.triangleInfo = std::make_unique<btTriangleInfoMap>();
        btGenerateInternalEdgeInfo(mesh.get(), out.triangleInfo.get());
        shape = mesh.get();
        out.owned.push_back(std::move(mesh));
        mass = MassProperties{};
        return true;
    }
    case ShapeSettings::Kind::Compound: {
        if (s.children.empty()) {
            error = "a compound shape needs at least one piece";
            return false;
        }
        auto compound = std::make_unique<btCompoundShape>(true, int(s.children.size()));
        MassProperties total;
        std::vector<MassProperties> parts;
        for (const ShapeSettings& child : s.children) {
            btCollisionShape* childShape = nullptr;
            MassProperties childMass;
            if (!finite(child.offset) || !buildLocal(child, out, childShape, childMass, error, true)) {
                if (error.empty()) {
                    error = "a shape offset is not a finite number";
                }
                return false;
            }
            const btQuaternion rotation = normalised(child.rotation);
            const btMatrix3x3 basis(rotation);
            childMass.inertia = basis * childMass.inertia * basis.transpose();
            childMass.centroid = btTransform(rotation, toBt(child.offset)) * childMass.centroid;
            compound->addChildShape(btTransform(rotation, toBt(child.offset)), childShape);
            parts.push_back(childMass);
            total.volume += childMass.volume;
            total.centroid += childMass.centroid * childMass.volume;
        }
        if (total.volume > 0) {
            total.centroid /= total.volume;
        }
        for (const MassProperties& part : parts) {
            total.inertia =
                added(total.inertia, added(part.inertia, shifted(part.volume, part.centroid - total.centroid)));
        }
        shape = compound.get();
        out.owned.push_back(std::move(compound));
        mass = total;
        return true;
    }
    }
    error = "unknown shape kind";
    return false;
}

/// The shape placed at its offset and rotation (a one-child compound when it has one).
bool buildGeometry(const ShapeSettings& s, BuiltShape& out, btCollisionShape*& shape, MassProperties& mass,
                   std::string& error) {
    if (!finite(s.offset) || !finite(s.centerOfMassShift)) {
        error = "a shape offset is not a finite number";
        return false;
    }
    btCollisionShape* local = nullptr;
    if (!buildLocal(s, out, local, mass, error, false)) {
        return false;
    }
    const btQuaternion rotation = normalised(s.rotation);
    const btTransform placement(rotation, toBt(s.offset));
    const btMatrix3x3 basis(rotation);
    mass.inertia = basis * mass.inertia * basis.transpose();
    mass.centroid = placement * mass.centroid + toBt(s.centerOfMassShift);
    const bool placed = s.offset != glm::vec3(0.0f) || rotation != btQuaternion::getIdentity();
    shape = local;
    if (placed) {
        if (s.kind == ShapeSettings::Kind::Mesh) {
            error = "a triangle mesh cannot be moved inside its body";
            return false;
        }
        auto wrapper = std::make_unique<btCompoundShape>(false, 1);
        wrapper->addChildShape(placement, local);
        shape = wrapper.get();
        out.owned.push_back(std::move(wrapper));
    }
    return true;
}

} // namespace

bool PhysicsDetail::buildShape(const ShapeSettings& settings, BuiltShape& out, std::string& error) {
    out = BuiltShape{};
    MassProperties mass;
    btCollisionShape* shape = nullptr;
    if (!buildGeometry(settings, out, shape, mass, error)) {
        out = BuiltShape{};
        return false;
    }
    out.root = shape;
    out.volume = mass.volume;
    out.centroid = mass.centroid;
    out.inertia = mass.inertia;
    return true;
}

btTransform PhysicsDetail::centreShape(BuiltShape& shape) {
    if (!(shape.volume > 0) || shape.meshArray) {
        return btTransform::getIdentity();
    }
    btMatrix3x3 principal = shape.inertia;
    btMatrix3x3 rotation = btMatrix3x3::getIdentity();
    principal.diagonalize(rotation, 1e-9f, 32);
    btQuaternion q;
    rotation.getRotation(q);
    q.normalize();
    const btTransform frame(q, shape.centroid);
    shape.inertia = diagonal(principal[0][0], principal[1][1], principal[2][2]);
    if (shape.centroid.length2() < 1e-14f && std::abs(std::abs(q.w()) - 1) < 1e-7f) {
        return btTransform::getIdentity();
    }
    const btTransform inverse = frame.inverse();
    auto* compound = dynamic_cast<btCompoundShape*>(shape.root);
    if (compound && !shape.owned.empty() && shape.owned.back().get() == shape.root) {
        for (int i = 0; i < compound->getNumChildShapes(); ++i) {
            compound->updateChildTransform(i, inverse * compound->getChildTransform(i), false);
        }
        compound->recalculateLocalAabb();
        return frame;
    }
    auto wrapper = std::make_unique<btCompoundShape>(false, 1);
    wrapper->addChildShape(inverse, shape.root);
    shape.root = wrapper.get();
    shape.owned.push_back(std::move(wrapper));
    return frame;
}
