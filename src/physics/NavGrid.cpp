// The navigation grid.
//
// The build scans the centre of every cell from 60 m above the grid's centre
// down to 100 m below it with repeated downward rays: each hit is a surface,
// recorded as a floor when there is clearance above it (the first surface of a
// cell always is), and it becomes the ceiling of whatever lies below. A ray
// that starts inside something moves the scan 0.15 m down. A floor is walkable
// when its slope is gentle and every one of the eight neighbouring cells has a
// gentle floor within a step of it, so walkers keep a cell away from every
// edge, wall and drop, and the outermost ring of cells never holds a walkable
// floor.
//
// Searches are A* over walkable floors and link edges, with the octile
// distance in cells as the heuristic until a link cheaper than the grid exists
// (then plain Dijkstra order). Per-node scratch is reused between searches:
// instead of clearing it, each search bumps a stamp and treats entries with an
// old stamp as unset. Diagonal steps need a floor in both corner cells, so
// paths never cut corners. The node chain is shortened into straight stretches
// by walking lines between nodes, and link traversals stay as points of their
// own, tagged with the link's kind.

#include "physics/NavGrid.h"

#include "core/Log.h"
#include "physics/Physics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <queue>

namespace {

constexpr float kOctileFactor = 0.58578646f; ///< 2 - sqrt 2
constexpr int kMaxExpansions = 400000;
constexpr int kMaxCellsPerSide = 2048; ///< bounds the arrays of a grid asked for a huge area
constexpr float kAnyHeight = std::numeric_limits<float>::infinity();

struct Open {
    float f;
    std::int32_t node;
    bool operator>(const Open& other) const { return f > other.f || (f == other.f && node > other.node); }
};

} // namespace

void NavGrid::build(Physics& physics, const glm::vec3& centre, float halfExtent, const BuildSettings& settings) {
    cellSize = std::isfinite(settings.cellSize) ? std::max(settings.cellSize, 0.01f) : 0.5f;
    minNormalY = settings.minNormalY;
    stepHeight = settings.stepHeight;
    clearance = settings.clearance;
    maxFloors = std::clamp(settings.maxFloors, 1, 16);
    const float half = std::isfinite(halfExtent) ? std::max(halfExtent, 0.0f) : 0.0f;
    const float cells = 2.0f * half / cellSize;
    size = cells >= float(kMaxCellsPerSide) ? kMaxCellsPerSide : std::max(8, int(cells));
    const glm::vec3 middle = std::isfinite(centre.x + centre.y + centre.z) ? centre : glm::vec3(0.0f);
    originX = middle.x - half;
    originZ = middle.z - half;
    const std::size_t cellCount = std::size_t(size) * std::size_t(size);
    cellStart.assign(cellCount + 1, 0);
    nodeCell.clear();
    nodeHeight.clear();
    walkable.clear();
    links.clear();
    adjacency.clear();
    std::vector<std::uint8_t> slopeOk;

    const float top = middle.y + 60.0f;
    const float bottom = middle.y - 100.0f;
    for (std::int32_t row = 0; row < size; ++row) {
        for (std::int32_t col = 0; col < size; ++col) {
            const std::int32_t cell = col + row * size;
            cellStart[std::size_t(cell)] = std::int32_t(nodeCell.size());
            const float cx = (float(col) + 0.5f) * cellSize + originX;
            const float cz = (float(row) + 0.5f) * cellSize + originZ;
            float y = top;
            float ceiling = 1e9f;
            int found = 0;
            int casts = 0;
            while (true) {
                ++casts;
                RayHit hit;
                if (!physics.rayCast(glm::vec3(cx, y, cz), glm::vec3(0, -1, 0), y - bottom, hit)) {
                    break;
                }
                if (hit.distance >= 0.02f) {
                    if (clearance <= ceiling - hit.point.y || found == 0) {
                        nodeHeight.push_back(hit.point.y);
                        nodeCell.push_back(cell);
                        slopeOk.push_back(hit.normal.y >= minNormalY ? 1 : 0);
                        ++found;
                    }
                    y = hit.point.y - 0.05f;
                    ceiling = hit.point.y - 0.02f;
                } else {
                    y -= 0.15f;
                    ceiling = y;
                }
                if (found >= maxFloors || casts >= 48 || y <= bottom) {
                    break;
                }
            }
        }
    }
    cellStart[cellCount] = std::int32_t(nodeCell.size());

    walkable.assign(nodeCell.size(), 0);
    for (std::int32_t row = 1; row + 1 < size; ++row) {
        for (std::int32_t col = 1; col + 1 < size; ++col) {
            const std::int32_t cell = col + row * size;
            for (std::int32_t n = cellStart[std::size_t(cell)]; n < cellStart[std::size_t(cell) + 1]; ++n) {
                if (!slopeOk[std::size_t(n)]) {
                    continue;
                }
                bool ok = true;
                for (int dr = -1; dr <= 1 && ok; ++dr) {
                    for (int dc = -1; dc <= 1 && ok; ++dc) {
                        if (dr == 0 && dc == 0) {
                            continue;
                        }
                        const std::int32_t other = (col + dc) + (row + dr) * size;
                        bool step = false;
                        for (std::int32_t m = cellStart[std::size_t(other)];
                             m < cellStart[std::size_t(other) + 1] && !step; ++m) {
                            step = slopeOk[std::size_t(m)] &&
                                   std::fabs(nodeHeight[std::size_t(m)] - nodeHeight[std::size_t(n)]) <= stepHeight;
                        }
                        ok = step;
                    }
                }
                walkable[std::size_t(n)] = ok ? 1 : 0;
            }
        }
    }
    adjacency.assign(nodeCell.size(), {});

    int multi = 0;
    for (std::size_t cell = 0; cell < cellCount; ++cell) {
        int count = 0;
        for (std::int32_t n = cellStart[cell]; n < cellStart[cell + 1]; ++n) {
            count += walkable[std::size_t(n)];
        }
        multi += count > 1 ? 1 : 0;
    }
    char cellText[32] = {};
    std::to_chars(cellText, cellText + sizeof cellText - 1, cellSize, std::chars_format::fixed, 2);
    Log::print(0, "LogAI", "Navigation built: %dx%d cells of %s m, %d walkable floors (%d cells with more than one)",
               size, size, cellText, walkableCount(), multi);
}

std::int32_t NavGrid::nearestNode(const glm::vec3& p, float radius, float tolerance) const {
    if (size <= 0 || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || std::isnan(radius)) {
        return -1;
    }
    const float cells = std::ceil(radius / cellSize);
    const std::int32_t r = cells < 0 ? -1 : cells > float(size) ? size : std::int32_t(cells);
    const float fc = std::floor((p.x - originX) / cellSize);
    const float fr = std::floor((p.z - originZ) / cellSize);
    if (!(std::fabs(fc) < 1e8f && std::fabs(fr) < 1e8f)) {
        return -1;
    }
    const std::int32_t centreCol = std::int32_t(fc);
    const std::int32_t centreRow = std::int32_t(fr);
    std::int32_t best = -1;
    float bestScore = std::numeric_limits<float>::infinity();
    for (std::int32_t row = std::max(0, centreRow - r); row <= std::min(size - 1, centreRow + r); ++row) {
        for (std::int32_t col = std::max(0, centreCol - r); col <= std::min(size - 1, centreCol + r); ++col) {
            const std::size_t cell = std::size_t(col + row * size);
            const float dx = (float(col) + 0.5f) * cellSize + originX - p.x;
            const float dz = (float(row) + 0.5f) * cellSize + originZ - p.z;
            const float d = std::sqrt(dx * dx + dz * dz);
            if (d > radius) {
                continue;
            }
            for (std::int32_t n = cellStart[cell]; n < cellStart[cell + 1]; ++n) {
                if (!walkable[std::size_t(n)]) {
                    continue;
                }
                const float dh = nodeHeight[std::size_t(n)] - p.y;
                if (std::fabs(dh) > tolerance) {
                    continue;
                }
                const float score = (dh > 0.6f ? 4.0f * dh : 1.5f * std::fabs(dh)) + d;
                if (score < bestScore) {
                    bestScore = score;
                    best = n;
                }
            }
        }
    }
    return best;
}

bool NavGrid::nearestWalkable(const glm::vec3& point, float radius, glm::vec3& out) const {
    const std::int32_t node = nearestNode(point, radius, kAnyHeight);
    if (node < 0) {
        return false;
    }
    out = nodePosition(node);
    return true;
}

std::int32_t NavGrid::floorInCell(std::int32_t from, std::int32_t col, std::int32_t row) const {
    if (!inside(col, row) || from < 0 || std::size_t(from) >= nodeHeight.size()) {
        return -1;
    }
    const std::size_t cell = std::size_t(col + row * size);
    const float h = nodeHeight[std::size_t(from)];
    std::int32_t best = -1;
    float bestDiff = 0.0f;
    for (std::int32_t n = cellStart[cell]; n < cellStart[cell + 1]; ++n) {
        if (!walkable[std::size_t(n)]) {
            continue;
        }
        const float diff = std::fabs(nodeHeight[std::size_t(n)] - h);
        if (diff <= stepHeight + 0.0001f && (best < 0 || diff <= bestDiff)) {
            best = n;
            bestDiff = diff;
        }
    }
    return best;
}

bool NavGrid::canStep(std::int32_t from, std::int32_t to) const {
    const std::int32_t nodes = std::int32_t(nodeHeight.size());
    if (from < 0 || from >= nodes || to < 0 || to >= nodes || !walkable[std::size_t(to)]) {
        return false;
    }
    if (std::fabs(nodeHeight[std::size_t(from)] - nodeHeight[std::size_t(to)]) > stepHeight) {
        return false;
    }
    const std::int32_t fc = nodeCell[std::size_t(from)] % size;
    const std::int32_t fr = nodeCell[std::size_t(from)] / size;
    const std::int32_t tc = nodeCell[std::size_t(to)] % size;
    const std::int32_t tr = nodeCell[std::size_t(to)] / size;
    if (fc != tc && fr != tr) {
        return floorInCell(from, tc, fr) >= 0 && floorInCell(from, fc, tr) >= 0;
    }
    return true;
}

bool NavGrid::walkableLine(std::int32_t a, std::int32_t b) const {
    const std::int32_t nodes = std::int32_t(nodeHeight.size());
    if (a < 0 || a >= nodes || b < 0 || b >= nodes) {
        return false;
    }
    std::int32_t x0 = nodeCell[std::size_t(a)] % size;
    std::int32_t y0 = nodeCell[std::size_t(a)] / size;
    const std::int32_t x1 = nodeCell[std::size_t(b)] % size;
    const std::int32_t y1 = nodeCell[std::size_t(b)] / size;
    const std::int32_t dx = std::abs(x1 - x0);
    const std::int32_t dy = -std::abs(y1 - y0);
    const std::int32_t sx = x0 < x1 ? 1 : -1;
    const std::int32_t sy = y0 < y1 ? 1 : -1;
    std::int32_t err = dx + dy;
    std::int32_t current = a;
    while (true) {
        if (x0 == x1 && y0 == y1) {
            return current == b;
        }
        const std::int32_t e2 = 2 * err;
        std::int32_t nx = x0;
        std::int32_t ny = y0;
        if (dy < e2) {
            err += dy;
            nx += sx;
        }
        if (e2 < dx) {
            err += dx;
            ny += sy;
        }
        if (!inside(nx, ny)) {
            return false;
        }
        const std::int32_t next = floorInCell(current, nx, ny);
        if (next < 0 || !canStep(current, next)) {
            return false;
        }
        current = next;
        x0 = nx;
        y0 = ny;
    }
}

bool NavGrid::addLink(const Link& link) {
    if (size <= 0) {
        return false;
    }
    const std::int32_t a = nearestNode(link.start, 2.0f, 2.0f);
    const std::int32_t b = nearestNode(link.end, 2.0f, 2.0f);
    if (a < 0 || b < 0 || a == b) {
        return false;
    }
    const std::int32_t index = std::int32_t(links.size());
    links.push_back(link);
    float cost = link.cost > 0 ? link.cost / cellSize : glm::length(nodePosition(b) - nodePosition(a)) / cellSize;
    cost += 1.0f;
    const std::int32_t dcol = std::abs(nodeCell[std::size_t(a)] % size - nodeCell[std::size_t(b)] % size);
    const std::int32_t drow = std::abs(nodeCell[std::size_t(a)] / size - nodeCell[std::size_t(b)] / size);
    const float octile = float(drow + dcol) - kOctileFactor * float(std::min(drow, dcol));
    if (octile > cost) {
        linksBeatGrid = true;
    }
    adjacency[std::size_t(a)].push_back(Edge{b, cost, index});
    if (link.bothWays) {
        adjacency[std::size_t(b)].push_back(Edge{a, cost, index});
    }
    return true;
}

float NavGrid::heuristic(std::int32_t node, std::int32_t goal) const {
    if (linksBeatGrid) {
        return 0.0f;
    }
    const std::int32_t dcol = std::abs(nodeCell[std::size_t(node)] % size - nodeCell[std::size_t(goal)] % size);
    const std::int32_t drow = std::abs(nodeCell[std::size_t(node)] / size - nodeCell[std::size_t(goal)] / size);
    return float(drow + dcol) - kOctileFactor * float(std::min(drow, dcol));
}

bool NavGrid::findPath(const glm::vec3& start, const glm::vec3& goal, std::vector<glm::vec3>& points,
                       std::vector<std::uint8_t>* kinds) {
    points.clear();
    if (kinds) {
        kinds->clear();
    }
    if (size <= 0) {
        return false;
    }
    const std::int32_t s = nearestNode(start, 2.0f, kAnyHeight);
    const std::int32_t g = nearestNode(goal, 3.0f, kAnyHeight);
    if (s < 0 || g < 0) {
        return false;
    }
    const std::size_t nodes = nodeHeight.size();
    if (cost_.size() != nodes) {
        cost_.assign(nodes, 0.0f);
        parent_.assign(nodes, -1);
        parentLink_.assign(nodes, -1);
        openStamp_.assign(nodes, 0);
        closedStamp_.assign(nodes, 0);
        stamp_ = 1;
    } else if (++stamp_ == 0 || stamp_ == std::numeric_limits<std::int32_t>::max()) {
        std::fill(openStamp_.begin(), openStamp_.end(), 0);
        std::fill(closedStamp_.begin(), closedStamp_.end(), 0);
        stamp_ = 1;
    }
    auto costOf = [&](std::int32_t n) { return openStamp_[std::size_t(n)] == stamp_ ? cost_[std::size_t(n)] : 1e30f; };
    auto closed = [&](std::int32_t n) { return closedStamp_[std::size_t(n)] == stamp_; };
    auto relax = [&](std::int32_t n, float value, std::int32_t from, std::int32_t link,
                     std::priority_queue<Open, std::vector<Open>, std::greater<Open>>& heap) {
        cost_[std::size_t(n)] = value;
        openStamp_[std::size_t(n)] = stamp_;
        parent_[std::size_t(n)] = from;
        parentLink_[std::size_t(n)] = link;
        heap.push(Open{value + heuristic(n, g), n});
    };

    std::priority_queue<Open, std::vector<Open>, std::greater<Open>> heap;
    relax(s, 0.0f, -1, -1, heap);
    int expanded = 0;
    while (!heap.empty() && expanded < kMaxExpansions) {
        const Open top = heap.top();
        heap.pop();
        if (closed(top.node)) {
            continue;
        }
        const std::int32_t o = top.node;
        closedStamp_[std::size_t(o)] = stamp_;
        ++expanded;
        if (o == g) {
            break;
        }
        const std::int32_t col = nodeCell[std::size_t(o)] % size;
        const std::int32_t row = nodeCell[std::size_t(o)] / size;
        static const int offsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
        for (const auto& offset : offsets) {
            const std::int32_t n = floorInCell(o, col + offset[0], row + offset[1]);
            if (n < 0 || !canStep(o, n) || closed(n)) {
                continue;
            }
            const float stepCost = (offset[0] != 0 && offset[1] != 0) ? 1.4142135f : 1.0f;
            const float value = cost_[std::size_t(o)] + stepCost +
                                2.0f * std::fabs(nodeHeight[std::size_t(n)] - nodeHeight[std::size_t(o)]);
            if (value < costOf(n)) {
                relax(n, value, o, -1, heap);
            }
        }
        for (const Edge& edge : adjacency[std::size_t(o)]) {
            if (closed(edge.to)) {
                continue;
            }
            const float value = cost_[std::size_t(o)] + edge.cost;
            if (costOf(edge.to) > value) {
                relax(edge.to, value, o, edge.link, heap);
            }
        }
    }
    const bool reached = openStamp_[std::size_t(g)] == stamp_ && parent_[std::size_t(g)] >= 0;
    if (!reached && s != g) {
        return false;
    }
    std::vector<std::int32_t> chain;
    for (std::int32_t n = g; n >= 0 && openStamp_[std::size_t(n)] == stamp_; n = parent_[std::size_t(n)]) {
        chain.push_back(n);
        if (n == s || chain.size() > nodes) {
            break;
        }
    }
    std::reverse(chain.begin(), chain.end());
    lastPathCost = s == g ? 0.0f : cost_[std::size_t(g)];

    auto push = [&](std::int32_t node, std::uint8_t kind) {
        points.push_back(nodePosition(node));
        if (kinds) {
            kinds->push_back(kind);
        }
    };
    auto linkStep = [&](std::size_t j) {
        const std::int32_t node = chain[j];
        const std::int32_t link = parentLink_[std::size_t(node)];
        if (link < 0 || parent_[std::size_t(node)] != chain[j - 1]) {
            return false;
        }
        const std::int32_t prev = chain[j - 1];
        const std::int32_t dc = std::abs(nodeCell[std::size_t(node)] % size - nodeCell[std::size_t(prev)] % size);
        const std::int32_t dr = std::abs(nodeCell[std::size_t(node)] / size - nodeCell[std::size_t(prev)] / size);
        const bool neighbours = dc <= 1 && dr <= 1 && (dc + dr) > 0 && canStep(prev, node);
        return !neighbours && links[std::size_t(link)].kind != Walk;
    };
    push(chain[0], 0);
    if (chain.size() == 1) {
        push(chain[0], 0);
    }
    for (std::size_t j = 1; j < chain.size();) {
        if (linkStep(j)) {
            push(chain[j], links[std::size_t(parentLink_[std::size_t(chain[j])])].kind);
            ++j;
            continue;
        }
        const std::int32_t anchor = chain[j - 1];
        std::size_t k = j;
        while (k + 1 < chain.size() && !linkStep(k + 1) && walkableLine(anchor, chain[k + 1])) {
            ++k;
        }
        push(chain[k], 0);
        j = k + 1;
    }
    // The end snaps to the goal when the goal lies in g's cell, near its centre.
    std::int32_t gc = 0;
    std::int32_t gr = 0;
    if (cellOf(goal, gc, gr) && gc + gr * size == nodeCell[std::size_t(g)] &&
        nearestNode(goal, 0.6f, kAnyHeight) == g) {
        const glm::vec3 c = nodePosition(g);
        const float dx = goal.x - c.x;
        const float dz = goal.z - c.z;
        if (std::sqrt(dx * dx + dz * dz) <= 0.6f && !(kinds && kinds->back() != 0)) {
            points.back().x = goal.x;
            points.back().z = goal.z;
        }
    }
    return true;
}

const char* NavGrid::linkKindName(std::int32_t kind) {
    static const char* const names[4] = {"Walk", "Jump", "Ladder", "Door"};
    return kind >= 0 && kind < 4 ? names[kind] : "?";
}

bool NavGrid::cellOf(const glm::vec3& point, std::int32_t& col, std::int32_t& row) const {
    if (size <= 0) {
        return false;
    }
    const float fc = std::floor((point.x - originX) / cellSize);
    const float fr = std::floor((point.z - originZ) / cellSize);
    if (!(fc >= 0 && fr >= 0 && fc < float(size) && fr < float(size))) {
        return false;
    }
    col = std::int32_t(fc);
    row = std::int32_t(fr);
    return true;
}

glm::vec3 NavGrid::nodePosition(std::int32_t node) const {
    if (node < 0 || std::size_t(node) >= nodeHeight.size()) {
        return glm::vec3(0.0f);
    }
    const std::int32_t cell = nodeCell[std::size_t(node)];
    return glm::vec3((float(cell % size) + 0.5f) * cellSize + originX, nodeHeight[std::size_t(node)],
                     (float(cell / size) + 0.5f) * cellSize + originZ);
}

glm::vec3 NavGrid::cellCentre(std::int32_t col, std::int32_t row) const {
    if (size <= 0) {
        return glm::vec3(0.0f);
    }
    col = std::clamp(col, 0, size - 1);
    row = std::clamp(row, 0, size - 1);
    const std::size_t cell = std::size_t(col + row * size);
    float y = 0.0f;
    bool found = false;
    for (std::int32_t n = cellStart[cell + 1] - 1; n >= cellStart[cell]; --n) {
        if (walkable[std::size_t(n)]) {
            y = nodeHeight[std::size_t(n)];
            found = true;
            break;
        }
    }
    if (!found && cellStart[cell + 1] > cellStart[cell]) {
        y = nodeHeight[std::size_t(cellStart[cell + 1] - 1)];
    }
    return glm::vec3((float(col) + 0.5f) * cellSize + originX, y, (float(row) + 0.5f) * cellSize + originZ);
}

glm::vec3 NavGrid::walkableFloor(std::int32_t col, std::int32_t row, std::int32_t n) const {
    glm::vec3 at = cellCentre(col, row);
    at.y = 0.0f;
    if (!inside(col, row)) {
        return at;
    }
    const std::size_t cell = std::size_t(col + row * size);
    std::int32_t seen = 0;
    for (std::int32_t node = cellStart[cell + 1] - 1; node >= cellStart[cell]; --node) {
        if (walkable[std::size_t(node)] && seen++ == n) {
            at.y = nodeHeight[std::size_t(node)];
            break;
        }
    }
    return at;
}

std::int32_t NavGrid::walkableCount() const {
    std::int32_t count = 0;
    for (std::uint8_t w : walkable) {
        count += w;
    }
    return count;
}

std::int32_t NavGrid::walkableInCell(std::int32_t col, std::int32_t row) const {
    if (!inside(col, row)) {
        return 0;
    }
    const std::size_t cell = std::size_t(col + row * size);
    std::int32_t count = 0;
    for (std::int32_t n = cellStart[cell]; n < cellStart[cell + 1]; ++n) {
        count += walkable[std::size_t(n)];
    }
    return count;
}

std::int32_t NavGrid::walkableAt(const glm::vec3& point) const {
    std::int32_t col = 0;
    std::int32_t row = 0;
    return cellOf(point, col, row) ? walkableInCell(col, row) : 0;
}
