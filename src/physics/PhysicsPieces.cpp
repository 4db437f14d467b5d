// Bodies made of convex pieces: each point cloud becomes a convex hull when it
// is solid enough, else its bounding box; one piece makes a plain shape,
// several a compound. The physics effects make broken chunks this way.

#include "physics/PhysicsInternal.h"

#include "core/Log.h"

#include <algorithm>

using namespace PhysicsDetail;

namespace {

struct Piece {
    bool hull = false;
    const std::vector<glm::vec3>* points = nullptr;
    glm::vec3 half{0.0f};
    glm::vec3 centre{0.0f};
};

ShapeSettings hullOf(const Piece& piece) {
    ShapeSettings shape;
    shape.kind = ShapeSettings::Kind::ConvexHull;
    shape.points = *piece.points;
    shape.convexRadius = std::min(0.25f * std::min({piece.half.x, piece.half.y, piece.half.z}), 0.02f);
    return shape;
}

ShapeSettings boxOf(const Piece& piece) {
    ShapeSettings shape;
    shape.kind = ShapeSettings::Kind::Box;
    shape.halfExtents = piece.half;
    shape.convexRadius = std::min(0.5f * std::min({piece.half.x, piece.half.y, piece.half.z}), 0.02f);
    shape.offset = piece.centre;
    return shape;
}

} // namespace

std::int32_t Physics::addConvexPieces(const std::vector<std::vector<glm::vec3>>& pieces, const glm::vec3& position,
                                      const glm::quat& rotation, const BodyDesc& desc) {
    std::vector<Piece> kept;
    for (const std::vector<glm::vec3>& points : pieces) {
        if (points.empty()) {
            continue;
        }
        glm::vec3 low = points[0];
        glm::vec3 high = points[0];
        for (const glm::vec3& p : points) {
            if (!finite(p)) {
                Log::print(2, "LogPhysics", "Shape creation failed: %s", "a piece point is not a finite number");
                return -1;
            }
            low = glm::min(low, p);
            high = glm::max(high, p);
        }
        Piece piece;
        piece.points = &points;
        piece.half = (high - low) * 0.5f;
        piece.centre = (high + low) * 0.5f;
        piece.half.y = std::max(piece.half.y, 0.01f);
        piece.half.z = std::max(piece.half.z, 0.01f);
        bool box = false;
        if (piece.half.x < 0.01f) {
            piece.half.x = 0.01f;
            box = true;
        }
        if (!box && points.size() >= 4 && std::min({piece.half.x, piece.half.y, piece.half.z}) > 0.011f) {
            BuiltShape trial;
            std::string error;
            piece.hull = buildShape(hullOf(piece), trial, error); // a refused hull falls back to its box
        }
        kept.push_back(piece);
    }
    if (kept.empty()) {
        return -1;
    }
    if (kept.size() == 1) {
        return createBody(kept[0].hull ? hullOf(kept[0]) : boxOf(kept[0]), position, rotation, desc);
    }
    ShapeSettings compound;
    compound.kind = ShapeSettings::Kind::Compound;
    for (const Piece& piece : kept) {
        compound.children.push_back(piece.hull ? hullOf(piece) : boxOf(piece));
    }
    return createBody(compound, position, rotation, desc);
}
