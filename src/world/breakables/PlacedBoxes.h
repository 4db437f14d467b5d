#pragma once
/// Placed-object boxes for the float survey: one world-space box per placed mesh (every visible instance, static
/// mesh and skeletal mesh) with flags for how it supports and is supported, a spatial hash of 4 m cells that finds
/// the boxes near a box, and the highest surface (landscape or water) at a point and under a box.
///
/// Reads the scene only (models not cached yet are loaded into the model cache). Heights of -1e9 mean no surface.
/// Main thread.

#include "ecs/Entity.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class Scene;

namespace FloatSurvey {

/// No surface under a point.
constexpr float kNoSurface = -1e9f;

struct PlacedBox {
    glm::vec3 min{0.0f}; ///< world box, metres
    glm::vec3 max{0.0f};
    entt::entity entity = entt::null;
    std::int32_t instance = -1; ///< index within the actor's instanced mesh; -1 for a whole actor
    std::uint8_t collides = 0; ///< solid, can carry solid boxes
    std::uint8_t anchored = 0; ///< supported whatever is under it
    std::uint8_t smallProp = 0; ///< a small loose prop, judged with tighter tolerances
};

enum class SurfaceKind : std::uint8_t { None = 0, Ground = 1, Water = 2, Scenery = 3 };

/// The boxes of every instance of every instanced mesh, then every visible static and skeletal mesh actor.
std::vector<PlacedBox> collectBoxes(Scene& scene);
/// The world box of the local box's eight corners under the matrix.
void transformBox(const glm::mat4& matrix, const glm::vec3& localMin, const glm::vec3& localMax, glm::vec3& min,
                  glm::vec3& max);

/// A spatial hash of 4 m cells over one box list, which must outlive the grid unchanged. Boxes that would cover
/// more than 4096 cells (or whose cells cannot be counted: far or NaN bounds) sit in one list every query walks.
class BoxGrid {
public:
    BoxGrid(const std::vector<PlacedBox>& boxes, float margin);
    /// Calls `visit` once with every other box that may touch box `a` within the margin.
    void forEachNear(std::int32_t a, const std::function<void(std::int32_t)>& visit);

private:
    struct CellRange {
        std::int32_t x0 = 0, x1 = 0, z0 = 0, z1 = 0;
        bool oversized = false;
    };
    CellRange rangeOf(const PlacedBox& box) const;

    const std::vector<PlacedBox>& boxes_;
    float cellSize_ = 4.0f;
    float margin_ = 0.0f;
    std::unordered_map<std::uint64_t, std::vector<std::int32_t>> cells_;
    std::vector<std::int32_t> oversized_;
    std::vector<std::int32_t> stamps_;
    std::int32_t stamp_ = 0;
};

/// The highest landscape or (with `includeWater`) water surface at the world point (x, z), or `kNoSurface`.
float surfaceAt(Scene& scene, float x, float z, bool includeWater, SurfaceKind* kind = nullptr);
/// The highest surface under 3 x 3 to 24 x 24 samples spread over 2 % to 98 % of the box.
float surfaceUnder(Scene& scene, const PlacedBox& box, bool includeWater, SurfaceKind* kind = nullptr);
/// The name of the mesh asset the box shows, or an empty text.
const std::string& meshKey(Scene& scene, const PlacedBox& box);

} // namespace FloatSurvey
