// Splitting a model into pieces and cells.
//
// Every connected piece that fits in 1.5 cells on each axis stays whole (a thing of its own); a larger piece is cut
// into grid cells by its triangles' centres, and a cell with too few triangles joins the nearest big cell of the
// same piece. Then tiny things of their own (crumbs) join a touching larger thing, the pieces with too few
// triangles join a touching or the nearest group, and while more than 160 groups remain the smallest joins its
// nearest neighbour. The parts are built in list order as "#piece0", "#piece1", ...

#include "world/breakables/PartModels.h"

#include "assets/model/Model.h"
#include "core/JsonNumbers.h"
#include "core/Log.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

namespace Breakables {

namespace {

constexpr size_t kMaxPieces = 160;
constexpr float kTouchGap = 0.05f; // metres

float largestSide(const Group& g) {
    glm::vec3 side = g.max - g.min;
    return std::max(side.x, std::max(side.y, side.z));
}

glm::vec3 centreOf(const Group& g) {
    return (g.min + g.max) * 0.5f;
}

float boxGap(const Group& a, const Group& b) {
    glm::vec3 separation = glm::max(glm::max(a.min - b.max, b.min - a.max), glm::vec3(0.0f));
    return glm::length(separation);
}

/// The cell of a triangle on one axis: its centre's offset from the model's minimum in cells, floored, never
/// negative; far or NaN coordinates saturate.
uint32_t cellIndex(const Triangle& t, int axis, float boundsMin, float cell) {
    float mean = (t.corner[0][axis] + t.corner[1][axis] + t.corner[2][axis]) / 3.0f;
    double cells = std::floor(double(mean - boundsMin) / double(cell));
    return Json::saturated<uint32_t>(std::max(cells, 0.0));
}

/// Cuts one large piece into cells and appends its big cells (the small ones merged in) to `out`.
void cutIntoCells(const Group& piece, const glm::vec3& boundsMin, const glm::vec3& cell, uint32_t minTriangles,
                  std::vector<Group>& out) {
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, Group> cells;
    for (const Triangle& t : piece.triangles) {
        auto key = std::make_tuple(cellIndex(t, 0, boundsMin.x, cell.x), cellIndex(t, 1, boundsMin.y, cell.y),
                                   cellIndex(t, 2, boundsMin.z, cell.z));
        cells[key].add(t);
    }
    std::vector<Group> big, small;
    for (auto& [key, group] : cells)
        (group.triangles.size() >= minTriangles ? big : small).push_back(std::move(group));
    if (big.empty()) {
        big.push_back(std::move(small.front()));
        small.erase(small.begin());
    }
    for (Group& g : small) {
        size_t best = 0;
        float bestDistance = glm::distance(centreOf(g), centreOf(big[0]));
        for (size_t b = 1; b < big.size(); ++b) {
            float d = glm::distance(centreOf(g), centreOf(big[b]));
            if (d < bestDistance) {
                bestDistance = d;
                best = b;
            }
        }
        big[best].merge(g);
    }
    for (Group& g : big)
        out.push_back(std::move(g));
}

} // namespace

int32_t findMergeTarget(const std::vector<Group>& groups, float threshold, const Group& g, MergeMode mode) {
    int32_t best = -1;
    float bestScore = 0.0f;
    for (size_t i = 0; i < groups.size(); ++i) {
        const Group& candidate = groups[i];
        if (&candidate == &g || candidate.triangles.empty())
            continue;
        float score;
        if (mode == MergeMode::Touching) {
            if (!candidate.own || largestSide(candidate) < threshold || boxGap(candidate, g) > kTouchGap)
                continue;
            score = candidate.volume();
        } else {
            glm::vec3 centre = centreOf(g);
            glm::vec3 nearest = glm::clamp(centre, candidate.min, candidate.max);
            score = glm::distance(centre, nearest) + 0.001f * glm::distance(centre, centreOf(candidate));
        }
        if (best < 0 || score < bestScore) {
            best = int32_t(i);
            bestScore = score;
        }
    }
    return best;
}

const std::vector<Part>& splitModel(const std::string& name, const glm::vec3& cell, uint32_t minTriangles) {
    char parameters[128];
    std::snprintf(parameters, sizeof parameters, "|%.2f|%.2f|%.2f|%u", double(cell.x), double(cell.y),
                  double(cell.z), minTriangles);
    auto [entry, added] = partCache().try_emplace(name + parameters);
    std::vector<Part>& parts = entry->second;
    if (!added)
        return parts;
    std::shared_ptr<ModelAsset> model = Scene::loadModel(name);
    std::vector<Triangle> triangles;
    if (!model || !model->skins.empty() || !(cell.x > 0.05f && cell.y > 0.05f && cell.z > 0.05f) ||
        !modelTriangles(*model, triangles) || triangles.size() < 2)
        return parts;

    std::vector<uint32_t> pieceOf = connectedPieces(triangles, model->boundsMin);
    std::map<uint32_t, Group> pieces; // by rising piece id
    for (size_t t = 0; t < triangles.size(); ++t)
        pieces[pieceOf[t]].add(triangles[t]);

    std::vector<Group> main, smallThings;
    for (auto& [id, piece] : pieces) {
        glm::vec3 extent = piece.max - piece.min;
        if (extent.x <= 1.5f * cell.x && extent.y <= 1.5f * cell.y && extent.z <= 1.5f * cell.z) {
            piece.own = true;
            (piece.triangles.size() < minTriangles ? smallThings : main).push_back(std::move(piece));
        } else {
            cutIntoCells(piece, model->boundsMin, cell, minTriangles, main);
        }
    }
    if (main.empty())
        return parts;

    float threshold = 0.2f * std::min(cell.x, std::min(cell.y, cell.z));
    std::vector<std::pair<size_t, size_t>> crumbs;
    for (size_t i = 0; i < main.size(); ++i) {
        if (!main[i].own || largestSide(main[i]) >= threshold)
            continue;
        int32_t target = findMergeTarget(main, threshold, main[i], MergeMode::Touching);
        if (target >= 0)
            crumbs.emplace_back(i, size_t(target));
    }
    for (auto [from, to] : crumbs)
        main[to].merge(main[from]);
    for (Group& thing : smallThings) {
        int32_t target = findMergeTarget(main, threshold, thing, MergeMode::Touching);
        if (target < 0)
            target = findMergeTarget(main, threshold, thing, MergeMode::Nearest);
        if (target >= 0)
            main[size_t(target)].merge(thing);
    }
    main.erase(std::remove_if(main.begin(), main.end(), [](const Group& g) { return g.triangles.empty(); }),
               main.end());
    while (main.size() > kMaxPieces) {
        size_t smallest = 0;
        for (size_t i = 1; i < main.size(); ++i)
            if (main[i].volume() < main[smallest].volume())
                smallest = i;
        Group taken = std::move(main[smallest]);
        main.erase(main.begin() + std::ptrdiff_t(smallest));
        int32_t target = findMergeTarget(main, threshold, taken, MergeMode::Nearest);
        main[size_t(std::max(target, 0))].merge(taken);
    }
    if (main.size() < 2)
        return parts;

    size_t own = 0;
    for (size_t j = 0; j < main.size(); ++j) {
        own += main[j].own ? 1 : 0;
        std::string suffix = "#piece" + std::to_string(j);
        parts.push_back(buildPart(*model, name + suffix, suffix, main[j]));
    }
    Log::print(0, "LogAsset", "Split %s into %zu pieces (%zu things of their own, the rest in cells of %.1f x %.1f x %.1f m)",
               model->name.c_str(), parts.size(), own, double(cell.x), double(cell.y), double(cell.z));
    return parts;
}

} // namespace Breakables
