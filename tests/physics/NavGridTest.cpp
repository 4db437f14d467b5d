// The navigation grid: sizes, floors under roofs, walkable margins, corner
// rules, links, and path costs checked against an independent search.

#include "PhysicsScene.h"

#include "physics/NavGrid.h"

#include <cmath>
#include <limits>
#include <queue>

using namespace PhysicsScene;

namespace {

NavGrid::BuildSettings settings() {
    return NavGrid::BuildSettings{};
}

/// A 10 x 10 m floor with its top at y = 0, and a grid of 12 x 12 cells of 0.5 m over it (corner at -3, -3).
void flatFloor(Physics& world, NavGrid&) {
    world.addBox(glm::vec3(5, 0.5f, 5), glm::vec3(0, -0.5f, 0), kIdentity, staticDesc());
}

std::int32_t nodeAt(const NavGrid& grid, std::int32_t col, std::int32_t row, float y = 0.0f) {
    return grid.nearestNode(grid.cellCentre(col, row) * glm::vec3(1, 0, 1) + glm::vec3(0, y, 0), 0.1f, 0.5f);
}

/// Dijkstra over the grid's walkable floors written from the rules alone: eight neighbours, diagonals need
/// both corner cells to hold a floor within a step, a step costs its length in cells plus twice the rise.
float referenceCost(const NavGrid& grid, std::int32_t from, std::int32_t to) {
    const int nodes = int(grid.nodeHeight.size());
    auto floorNear = [&](std::int32_t node, std::int32_t col, std::int32_t row) {
        if (col < 0 || row < 0 || col >= grid.size || row >= grid.size) {
            return -1;
        }
        const int cell = col + row * grid.size;
        int best = -1;
        for (int n = grid.cellStart[std::size_t(cell)]; n < grid.cellStart[std::size_t(cell) + 1]; ++n) {
            if (grid.walkable[std::size_t(n)] &&
                std::fabs(grid.nodeHeight[std::size_t(n)] - grid.nodeHeight[std::size_t(node)]) <= grid.stepHeight) {
                best = n;
            }
        }
        return best;
    };
    std::vector<float> cost(std::size_t(nodes), std::numeric_limits<float>::infinity());
    using Item = std::pair<float, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    cost[std::size_t(from)] = 0;
    open.push({0.0f, from});
    while (!open.empty()) {
        const auto [c, n] = open.top();
        open.pop();
        if (c > cost[std::size_t(n)]) {
            continue;
        }
        const int col = grid.nodeCell[std::size_t(n)] % grid.size;
        const int row = grid.nodeCell[std::size_t(n)] / grid.size;
        for (int dr = -1; dr <= 1; ++dr) {
            for (int dc = -1; dc <= 1; ++dc) {
                if (dr == 0 && dc == 0) {
                    continue;
                }
                const int m = floorNear(n, col + dc, row + dr);
                if (m < 0 ||
                    (dr != 0 && dc != 0 && (floorNear(n, col + dc, row) < 0 || floorNear(n, col, row + dr) < 0))) {
                    continue;
                }
                const float step = (dr != 0 && dc != 0 ? 1.4142135f : 1.0f) +
                                   2.0f * std::fabs(grid.nodeHeight[std::size_t(m)] - grid.nodeHeight[std::size_t(n)]);
                if (c + step < cost[std::size_t(m)]) {
                    cost[std::size_t(m)] = c + step;
                    open.push({c + step, m});
                }
            }
        }
        for (const NavGrid::Edge& edge : grid.adjacency[std::size_t(n)]) {
            if (c + edge.cost < cost[std::size_t(edge.to)]) {
                cost[std::size_t(edge.to)] = c + edge.cost;
                open.push({c + edge.cost, edge.to});
            }
        }
    }
    return cost[std::size_t(to)];
}

} // namespace

TEST(NavGrid, SizeAndMargins) {
    Physics world;
    NavGrid grid;
    EXPECT_EQ(grid.nearestNode(glm::vec3(0), 5, 5), -1);
    std::vector<glm::vec3> points;
    EXPECT_FALSE(grid.findPath(glm::vec3(0), glm::vec3(1), points, nullptr));
    grid.build(world, glm::vec3(0), 40.0f, settings());
    EXPECT_EQ(grid.size, 160);
    grid.build(world, glm::vec3(0), 1.0f, settings());
    EXPECT_EQ(grid.size, 8);
    grid.build(world, glm::vec3(0), std::numeric_limits<float>::infinity(), settings());
    EXPECT_EQ(grid.size, 8);

    flatFloor(world, grid);
    grid.build(world, glm::vec3(0), 3.0f, settings());
    ASSERT_EQ(grid.size, 12);
    EXPECT_EQ(grid.walkableCount(), 10 * 10) << "every cell but the outer ring";
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(grid.walkableInCell(i, 0), 0);
        EXPECT_EQ(grid.walkableInCell(0, i), 0);
        EXPECT_EQ(grid.walkableInCell(i, 11), 0);
        EXPECT_EQ(grid.walkableInCell(11, i), 0);
    }
    EXPECT_EQ(grid.walkableAt(glm::vec3(0.1f, 0, 0.1f)), 1);
    EXPECT_EQ(grid.walkableAt(glm::vec3(100, 0, 0)), 0);
    EXPECT_STREQ(NavGrid::linkKindName(2), "Ladder");
    EXPECT_STREQ(NavGrid::linkKindName(4), "?");
    EXPECT_STREQ(NavGrid::linkKindName(-1), "?");
}

TEST(NavGrid, FloorsUnderRoofs) {
    Physics world;
    NavGrid grid;
    flatFloor(world, grid);
    // A low roof 1.2 m up over x in -3..-1, a high one 3 m up over x in 1..3.
    world.addBox(glm::vec3(1, 0.05f, 3), glm::vec3(-2, 1.25f, 0), kIdentity, staticDesc());
    world.addBox(glm::vec3(1, 0.05f, 3), glm::vec3(2, 3.05f, 0), kIdentity, staticDesc());
    grid.build(world, glm::vec3(0), 3.0f, settings());
    std::int32_t col = 0;
    std::int32_t row = 0;
    ASSERT_TRUE(grid.cellOf(glm::vec3(-2.25f, 0, 0.25f), col, row));
    const std::size_t low = std::size_t(col + row * grid.size);
    ASSERT_EQ(grid.cellStart[low + 1] - grid.cellStart[low], 1) << "only the roof";
    EXPECT_NEAR(grid.nodeHeight[std::size_t(grid.cellStart[low])], 1.3f, 1e-3f);
    ASSERT_TRUE(grid.cellOf(glm::vec3(2.25f, 0, 0.25f), col, row));
    const std::size_t high = std::size_t(col + row * grid.size);
    ASSERT_EQ(grid.cellStart[high + 1] - grid.cellStart[high], 2) << "the roof and the room below";
    EXPECT_NEAR(grid.nodeHeight[std::size_t(grid.cellStart[high])], 3.1f, 1e-3f) << "highest first";
    EXPECT_NEAR(grid.nodeHeight[std::size_t(grid.cellStart[high]) + 1], 0.0f, 1e-3f);
    // nearestNode prefers a floor 0.5 m below to one 0.7 m above.
    const std::int32_t below = grid.nearestNode(glm::vec3(2.25f, 0.5f, 0.25f), 0.3f, 10.0f);
    EXPECT_NEAR(grid.nodeHeight[std::size_t(below)], 0.0f, 1e-3f);
}

TEST(NavGrid, NoCornerCuttingAndPathsMatchAReferenceSearch) {
    Physics world;
    NavGrid grid;
    flatFloor(world, grid);
    // A pillar on cell (5, 5) and a raised block a step high.
    world.addBox(glm::vec3(0.25f, 1, 0.25f), glm::vec3(-0.25f, 1, -0.25f), kIdentity, staticDesc());
    world.addBox(glm::vec3(1, 0.15f, 0.75f), glm::vec3(1.5f, 0.15f, 1.75f), kIdentity, staticDesc());
    grid.build(world, glm::vec3(0), 3.0f, settings());
    const std::int32_t a = nodeAt(grid, 3, 4);
    const std::int32_t b = nodeAt(grid, 4, 3);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(nodeAt(grid, 4, 4), -1) << "next to the pillar";
    EXPECT_FALSE(grid.canStep(a, b)) << "the corner cell (4, 4) has no walkable floor";
    EXPECT_TRUE(grid.canStep(a, nodeAt(grid, 3, 3)));

    // (start cell, goal cell)
    const int pairs[][4] = {{3, 4, 7, 6}, {1, 1, 10, 10}, {2, 9, 9, 2}, {8, 8, 3, 3}, {5, 2, 5, 9}};
    for (const auto& p : pairs) {
        std::vector<glm::vec3> points;
        const glm::vec3 start = grid.cellCentre(p[0], p[1]);
        const glm::vec3 goal = grid.cellCentre(p[2], p[3]);
        ASSERT_TRUE(grid.findPath(start, goal, points, nullptr)) << p[0] << p[1] << p[2] << p[3];
        const std::int32_t s = grid.nearestNode(start, 2.0f, 1e9f);
        const std::int32_t g = grid.nearestNode(goal, 3.0f, 1e9f);
        EXPECT_NEAR(grid.lastPathCost, referenceCost(grid, s, g), 1e-4f) << p[0] << p[1] << p[2] << p[3];
        // Every stretch of the smoothed path is walkable.
        for (std::size_t i = 1; i < points.size(); ++i) {
            const std::int32_t from = grid.nearestNode(points[i - 1], 0.6f, 0.5f);
            const std::int32_t to = grid.nearestNode(points[i], 0.6f, 0.5f);
            EXPECT_TRUE(from == to || grid.walkableLine(from, to));
        }
    }
    // Same cell: two points; a goal near its cell centre is reached exactly.
    std::vector<glm::vec3> points;
    ASSERT_TRUE(grid.findPath(glm::vec3(2.3f, 0, -2.3f), glm::vec3(2.2f, 0, -2.4f), points, nullptr));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].x, 2.25f) << "the cell centre";
    EXPECT_EQ(points[1].x, 2.2f);
    ASSERT_TRUE(grid.findPath(glm::vec3(-2.25f, 0, -2.25f), glm::vec3(2.2f, 0, 0.1f), points, nullptr));
    EXPECT_EQ(points.back().x, 2.2f);
    EXPECT_EQ(points.back().z, 0.1f);
}

TEST(NavGrid, LinksCostAndKinds) {
    Physics world;
    NavGrid grid;
    world.addBox(glm::vec3(8, 0.5f, 8), glm::vec3(0, -0.5f, 0), kIdentity, staticDesc());
    grid.build(world, glm::vec3(0), 7.0f, settings());
    NavGrid::Link link;
    link.start = grid.cellCentre(4, 14);
    link.end = grid.cellCentre(24, 14);
    link.kind = NavGrid::Jump;
    ASSERT_TRUE(grid.addLink(link));
    ASSERT_EQ(grid.adjacency[std::size_t(nodeAt(grid, 4, 14))].size(), 1u);
    EXPECT_EQ(grid.adjacency[std::size_t(nodeAt(grid, 4, 14))][0].cost, 21.0f) << "10 m of 0.5 m cells, plus one";
    EXPECT_EQ(grid.adjacency[std::size_t(nodeAt(grid, 24, 14))].size(), 0u) << "one way";
    EXPECT_FALSE(grid.linksBeatGrid);
    link.end = link.start;
    EXPECT_FALSE(grid.addLink(link)) << "both ends on one node";
    link.end = glm::vec3(100, 0, 0);
    EXPECT_FALSE(grid.addLink(link));

    // A ladder to a platform 3 m up: its far end is a point of kind 2, the others walk points.
    Physics tower;
    tower.addBox(glm::vec3(8, 0.5f, 8), glm::vec3(0, -0.5f, 0), kIdentity, staticDesc());
    tower.addBox(glm::vec3(2, 1.5f, 2), glm::vec3(4, 1.5f, 0), kIdentity, staticDesc());
    NavGrid high;
    high.build(tower, glm::vec3(0), 7.0f, settings());
    NavGrid::Link ladder;
    ladder.start = glm::vec3(1.0f, 0, 0.25f);
    ladder.end = glm::vec3(3.25f, 3, 0.25f);
    ladder.kind = NavGrid::Ladder;
    ladder.bothWays = 1;
    ladder.cost = 0.5f; // cheaper than the grid: later searches drop the heuristic
    ASSERT_TRUE(high.addLink(ladder));
    EXPECT_TRUE(high.linksBeatGrid);
    std::vector<glm::vec3> points;
    std::vector<std::uint8_t> kinds;
    ASSERT_TRUE(high.findPath(glm::vec3(-4, 0, -4), glm::vec3(4.75f, 3, 0.75f), points, &kinds));
    ASSERT_EQ(points.size(), kinds.size());
    int ladders = 0;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == NavGrid::Ladder) {
            ++ladders;
            EXPECT_NEAR(points[i].y, 3.0f, 1e-3f);
            EXPECT_EQ(kinds[i - 1], 0);
        }
    }
    EXPECT_EQ(ladders, 1);
    EXPECT_EQ(kinds.front(), 0);
    EXPECT_NEAR(high.lastPathCost,
                referenceCost(high, high.nearestNode(glm::vec3(-4, 0, -4), 2, 1e9f),
                              high.nearestNode(glm::vec3(4.75f, 3, 0.75f), 3, 1e9f)),
                1e-4f);
}
