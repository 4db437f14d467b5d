#pragma once
/// The navigation data of one played level: a square grid of cells, each holding up to `maxFloors` floors found
/// by downward rays through the physics world, plus links that join places the grid cannot join by walking
/// (jumps, ladders, doors). Answers the nearest walkable floor to a point, whether one may step between floors,
/// whether a straight line is walkable, and paths as points with the kind of link that reaches each.
///
/// Layout: a flat array of prefix offsets per cell (`cellStart`), then parallel arrays per node (one node per
/// floor). A cell index is col + row x N; columns run along +x, rows along +z; nodes are numbered cell by cell in
/// row-major order, within a cell from the highest floor down.
///
/// Owned by the game world; used on the main thread only. Searches write the grid's scratch arrays, so even a
/// search must not run beside another use of the same grid.

#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

class Physics;

class NavGrid {
public:
    enum LinkKind : std::uint8_t { Walk = 0, Jump = 1, Ladder = 2, Door = 3 };

    struct Link {
        glm::vec3 start{0.0f};
        glm::vec3 end{0.0f};
        std::uint8_t kind = Walk; ///< `LinkKind`
        std::uint8_t bothWays = 0; ///< 1: also usable from end to start
        float cost = 0.0f; ///< metres; 0 or less: the straight distance between the ends
    };

    struct Edge {
        std::int32_t to = -1;
        float cost = 0.0f; ///< in cells
        std::int32_t link = -1;
    };

    struct BuildSettings {
        float cellSize = 0.5f; ///< metres
        float minNormalY = 0.7f; ///< flattest walkable ground's normal y at least this
        float stepHeight = 0.45f; ///< metres between neighbouring floors a walker can step
        float clearance = 1.7f; ///< free height above a floor
        std::int32_t maxFloors = 4; ///< 1..16 per cell
    };

    /// (Re)builds around centre; clears the links. Logs one line on "LogAI".
    void build(Physics& physics, const glm::vec3& centre, float halfExtent, const BuildSettings& settings);
    /// Joins the nodes nearest to the link's ends; false when the grid is empty, an end has no node within 2 m, or
    /// both ends fall on one node.
    bool addLink(const Link& link);
    /// Fills points (and one kind per point when kinds is given); false when no path is found (points empty).
    bool findPath(const glm::vec3& start, const glm::vec3& goal, std::vector<glm::vec3>& points,
                  std::vector<std::uint8_t>* kinds);
    /// The best walkable node within radius metres horizontally and heightTolerance vertically; -1 when none.
    std::int32_t nearestNode(const glm::vec3& point, float radius, float heightTolerance) const;
    bool nearestWalkable(const glm::vec3& point, float radius, glm::vec3& out) const;
    bool canStep(std::int32_t from, std::int32_t to) const;
    bool walkableLine(std::int32_t a, std::int32_t b) const;
    std::int32_t floorInCell(std::int32_t from, std::int32_t col, std::int32_t row) const;
    static const char* linkKindName(std::int32_t kind);

    bool cellOf(const glm::vec3& point, std::int32_t& col, std::int32_t& row) const;
    glm::vec3 nodePosition(std::int32_t node) const;
    glm::vec3 cellCentre(std::int32_t col, std::int32_t row) const;
    glm::vec3 walkableFloor(std::int32_t col, std::int32_t row, std::int32_t n) const;
    std::int32_t walkableCount() const;
    std::int32_t walkableInCell(std::int32_t col, std::int32_t row) const;
    std::int32_t walkableAt(const glm::vec3& point) const;

    std::int32_t size = 0; ///< N, cells per side; 0 before the first build
    float cellSize = 0.5f;
    float minNormalY = 0.7f;
    float stepHeight = 0.45f;
    float clearance = 1.7f;
    std::int32_t maxFloors = 4;
    float originX = 0.0f; ///< world x of the grid's corner
    float originZ = 0.0f;
    std::vector<std::int32_t> cellStart; ///< N x N + 1 entries
    std::vector<std::int32_t> nodeCell;
    std::vector<float> nodeHeight;
    std::vector<std::uint8_t> walkable;
    std::vector<std::vector<Edge>> adjacency; ///< link edges leaving each node
    std::vector<Link> links;
    bool linksBeatGrid = false; ///< a link cheaper than the grid: searches run without the heuristic
    float lastPathCost = 0.0f; ///< cost in cells of the last path found (tools and tests)

private:
    bool inside(std::int32_t col, std::int32_t row) const { return col >= 0 && row >= 0 && col < size && row < size; }
    float heuristic(std::int32_t node, std::int32_t goal) const;

    std::vector<float> cost_;
    std::vector<std::int32_t> parent_;
    std::vector<std::int32_t> parentLink_;
    std::vector<std::int32_t> openStamp_;
    std::vector<std::int32_t> closedStamp_;
    std::int32_t stamp_ = 0;
};
