// Blend space assets and their sample weights.
//
// One dimension: samples sorted by position (stable), linear between the
// two neighbours of the parameter. Two dimensions: a Bowyer-Watson Delaunay
// triangulation of the normalised sample points, built once per read in
// double precision with a super triangle (points located by a walk, each
// cavity found by a flood over neighbours; a file holds at most 1024
// samples, so a hostile one cannot freeze its loading thread); the first
// triangle that holds the point gives barycentric weights, else the nearest
// triangle edge gives two. Without triangles (too few samples, all on a
// line) the samples are projected onto the line through sample 0 and the
// sample farthest from it.

#include "anim/BlendSpace.h"

#include "anim/AnimFileRead.h"

#include "anim/AnimJson.h"
#include "core/JsonNumbers.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace Anim {

using json = nlohmann::json;

// ---- File form -------------------------------------------------------------------------------

bool BlendSpace::fromJson(const json& j, std::string* error) {
    if (!j.is_object() || !j.contains("samples") || !j["samples"].is_array()) {
        if (error)
            *error = "a blend space needs a \"samples\" list";
        return false;
    }
    if (const size_t count = j["samples"].size(); count > kMaxBlendSamples) {
        if (error)
            *error = "a blend space holds at most " + std::to_string(kMaxBlendSamples) + " samples (this one lists " +
                     std::to_string(count) + ")";
        return false;
    }
    *this = BlendSpace();
    name = j.value("name", name);
    if (j.contains("dimensions"))
        dimensions = std::clamp(jsonToInt32(j["dimensions"]), 1, 2);
    const char* axisKeys[2] = {"axisX", "axisY"};
    for (int a = 0; a < 2; ++a) {
        auto axis = j.find(axisKeys[a]);
        if (axis == j.end())
            continue;
        axisNames[a] = axis->value("name", axisNames[a]);
        axisMin[a] = floatKey(*axis, "min", axisMin[a]);
        axisMax[a] = floatKey(*axis, "max", axisMax[a]);
    }
    for (const json& element : j["samples"]) {
        BlendSample s;
        s.clip = element.value("clip", s.clip);
        s.x = floatKey(element, "x", s.x);
        s.y = floatKey(element, "y", s.y);
        s.rate = floatKey(element, "rate", s.rate);
        s.sync = element.value("sync", s.sync);
        s.speed = floatKey(element, "speed", s.speed);
        samples.push_back(std::move(s));
    }
    sync = j.value("sync", true);
    loop = j.value("loop", true);
    smoothing = floatKey(j, "smoothing", 0.0f);
    auto match = j.find("matchAxisSpeed");
    if (match != j.end() && match->is_object()) {
        matchAxisSpeed = true;
        matchSpeedMin = floatKey(*match, "min", matchSpeedMin);
        matchSpeedMax = floatKey(*match, "max", matchSpeedMax);
    }
    const std::string type = j.value("type", std::string());
    additive = j.value("additive", type == "aim_offset");
    meshSpace = j.value("meshSpace", true);
    auto reference = j.find("reference");
    if (reference != j.end() && reference->is_object()) {
        referenceClip = reference->value("clip", std::string());
        referenceTime = floatKey(*reference, "time", 0.0f);
    }
    if (j.contains("notifies"))
        notifiesFromJson(j["notifies"], notifies);
    triangulated = false;
    return true;
}

json BlendSpace::toJson() const {
    json j = json::object();
    j["type"] = additive ? "aim_offset" : "blend_space";
    j["name"] = name;
    j["dimensions"] = dimensions;
    j["axisX"] = json{{"max", double(axisMax.x)}, {"min", double(axisMin.x)}, {"name", axisNames[0]}};
    if (dimensions == 2)
        j["axisY"] = json{{"max", double(axisMax.y)}, {"min", double(axisMin.y)}, {"name", axisNames[1]}};
    json list = json::array();
    for (const BlendSample& s : samples) {
        json o = json::object();
        o["clip"] = s.clip;
        o["x"] = double(s.x);
        if (dimensions == 2)
            o["y"] = double(s.y);
        if (s.rate != 1.0f)
            o["rate"] = double(s.rate);
        if (s.speed >= 0.0f)
            o["speed"] = double(s.speed);
        if (!s.sync)
            o["sync"] = false;
        list.push_back(std::move(o));
    }
    j["samples"] = std::move(list);
    j["sync"] = sync;
    j["loop"] = loop;
    j["smoothing"] = double(smoothing);
    if (matchAxisSpeed)
        j["matchAxisSpeed"] = json{{"max", double(matchSpeedMax)}, {"min", double(matchSpeedMin)}};
    if (additive) {
        j["additive"] = true;
        j["meshSpace"] = meshSpace;
        j["reference"] = json{{"clip", referenceClip}, {"time", double(referenceTime)}};
    }
    if (!notifies.empty())
        j["notifies"] = notifiesToJson(notifies);
    return j;
}

// ---- Weights ---------------------------------------------------------------------------------

void lineWeights(const std::vector<std::pair<float, int32_t>>& sorted, float x, std::vector<SampleWeight>& out) {
    if (sorted.empty())
        return;
    if (x <= sorted.front().first || sorted.size() == 1) {
        out.push_back({sorted.front().second, 1.0f});
        return;
    }
    if (x >= sorted.back().first) {
        out.push_back({sorted.back().second, 1.0f});
        return;
    }
    size_t i = 0;
    while (i + 2 < sorted.size() && x > sorted[i + 1].first)
        ++i;
    const size_t before = out.size();
    const float gap = sorted[i + 1].first - sorted[i].first;
    if (gap > 1e-9f) {
        float t = (x - sorted[i].first) / gap;
        if (t < 0.999999f)
            out.push_back({sorted[i].second, 1.0f - t});
        if (t > 1e-6f)
            out.push_back({sorted[i + 1].second, t});
    } else {
        out.push_back({sorted[i].second, 1.0f});
    }
    if (out.size() == before)
        out.push_back({sorted[i].second, 1.0f});
}

namespace {

glm::vec2 normalised(const BlendSpace& b, float x, float y) {
    return {(x - b.axisMin.x) / std::max(1e-6f, b.axisMax.x - b.axisMin.x),
            (y - b.axisMin.y) / std::max(1e-6f, b.axisMax.y - b.axisMin.y)};
}

void lineFallback(const BlendSpace& b, const glm::vec2& p, std::vector<SampleWeight>& out) {
    const glm::vec2 p0 = normalised(b, b.samples[0].x, b.samples[0].y);
    float farthest = 0.0f;
    glm::vec2 offset(0.0f);
    for (const BlendSample& s : b.samples) {
        glm::vec2 d = normalised(b, s.x, s.y) - p0;
        float distance = glm::length(d);
        if (distance > farthest) {
            farthest = distance;
            offset = d;
        }
    }
    if (farthest < 1e-9f) {
        out.push_back({0, 1.0f});
        return;
    }
    const glm::vec2 dir = offset / farthest;
    std::vector<std::pair<float, int32_t>> keyed;
    keyed.reserve(b.samples.size());
    for (size_t i = 0; i < b.samples.size(); ++i)
        keyed.push_back({glm::dot(normalised(b, b.samples[i].x, b.samples[i].y) - p0, dir), int32_t(i)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& c) { return a.first < c.first; });
    lineWeights(keyed, glm::dot(p - p0, dir), out);
}

} // namespace

void BlendSpace::sampleWeights(const glm::vec2& params, std::vector<SampleWeight>& out) const {
    out.clear();
    if (samples.empty())
        return;
    if (samples.size() == 1) {
        out.push_back({0, 1.0f});
        return;
    }
    if (dimensions != 2) {
        std::vector<std::pair<float, int32_t>> keyed;
        keyed.reserve(samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            keyed.push_back({samples[i].x, int32_t(i)});
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& c) { return a.first < c.first; });
        lineWeights(keyed, params.x, out);
        return;
    }
    const glm::vec2 p = normalised(*this, params.x, params.y);
    const auto& list = triangulate();
    if (noTriangles) {
        lineFallback(*this, p, out);
        return;
    }
    float bestDistance = 1e30f;
    int32_t edgeP = -1, edgeQ = -1;
    float edgeS = 0.0f;
    for (const auto& tri : list) {
        const glm::vec2 a = normalised(*this, samples[size_t(tri[0])].x, samples[size_t(tri[0])].y);
        const glm::vec2 b = normalised(*this, samples[size_t(tri[1])].x, samples[size_t(tri[1])].y);
        const glm::vec2 c = normalised(*this, samples[size_t(tri[2])].x, samples[size_t(tri[2])].y);
        const float det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (std::fabs(det) < 1e-12f)
            continue;
        float wa = ((b.x - p.x) * (c.y - p.y) - (b.y - p.y) * (c.x - p.x)) / det;
        float wb = ((a.y - p.y) * (c.x - p.x) - (a.x - p.x) * (c.y - p.y)) / det;
        float wc = 1.0f - wa - wb;
        if (wa >= -1e-5f && wb >= -1e-5f && wc >= -1e-5f) {
            wa = std::max(0.0f, wa);
            wb = std::max(0.0f, wb);
            wc = std::max(0.0f, wc);
            const float sum = wa + wb + wc;
            const float w[3] = {wa / sum, wb / sum, wc / sum};
            for (int k = 0; k < 3; ++k)
                if (w[k] > 1e-6f)
                    out.push_back({tri[size_t(k)], w[k]});
            if (out.empty())
                out.push_back({tri[0], 1.0f});
            return;
        }
        const glm::vec2 corners[3] = {a, b, c};
        for (int e = 0; e < 3; ++e) {
            const glm::vec2 from = corners[e], to = corners[(e + 1) % 3];
            const glm::vec2 d = to - from;
            const float lengthSq = glm::dot(d, d);
            float s = 0.0f;
            if (lengthSq > 1e-12f)
                s = std::clamp(glm::dot(p - from, d) / lengthSq, 0.0f, 1.0f);
            const float distance = glm::length(from + s * d - p);
            if (distance < bestDistance) {
                bestDistance = distance;
                edgeP = tri[size_t(e)];
                edgeQ = tri[size_t((e + 1) % 3)];
                edgeS = s;
            }
        }
    }
    if (edgeP >= 0) {
        if (1.0f - edgeS > 1e-6f)
            out.push_back({edgeP, 1.0f - edgeS});
        if (edgeS > 1e-6f)
            out.push_back({edgeQ, edgeS});
    }
    if (out.empty())
        out.push_back({0, 1.0f});
}

namespace {

/// Bowyer-Watson with neighbour links. Each point is located by a walk from the last triangle made, the
/// triangles whose circumcircle holds it (the cavity, which is connected) are found by a flood over neighbours,
/// and the cavity is refilled with triangles from its boundary edges to the point. Triangles are kept in the
/// order they were made and dead ones are skipped, so the result lists the same triangles in the same order as
/// the plain form that tests every triangle for every point, in near n log n time instead of n squared.
class Delaunay {
public:
    using Tri = std::array<int32_t, 3>;

    explicit Delaunay(const std::vector<glm::dvec2>& v) : v_(v) {}

    void start(const Tri& super) { add(super, {-1, -1, -1}); }

    void insert(int32_t s) {
        const glm::dvec2 p = v_[size_t(s)];
        const int32_t seed = badSeed(p);
        if (seed < 0)
            return;
        cavity_.clear();
        inCavity_.assign(tris_.size(), false);
        cavity_.push_back(seed);
        inCavity_[size_t(seed)] = true;
        for (size_t i = 0; i < cavity_.size(); ++i)
            for (int32_t next : nb_[size_t(cavity_[i])])
                if (next >= 0 && !inCavity_[size_t(next)] && isBad(next, p)) {
                    inCavity_[size_t(next)] = true;
                    cavity_.push_back(next);
                }
        std::sort(cavity_.begin(), cavity_.end());
        const size_t firstNew = tris_.size();
        boundary_.clear();
        for (int32_t t : cavity_) {
            alive_[size_t(t)] = false;
            for (int k = 0; k < 3; ++k) {
                const int32_t outside = nb_[size_t(t)][size_t(k)];
                if (outside >= 0 && inCavity_[size_t(outside)])
                    continue;
                const int32_t a = tris_[size_t(t)][size_t(k)], b = tris_[size_t(t)][size_t((k + 1) % 3)];
                const int32_t made = add({a, b, s}, {outside, -1, -1});
                if (outside >= 0)
                    relink(outside, a, b, made);
                boundary_.push_back({a, made});
                boundary_.push_back({b, made});
            }
        }
        // Each boundary vertex lies on two new triangles, which are neighbours across its edge to the point.
        std::sort(boundary_.begin(), boundary_.end());
        for (size_t i = 0; i + 1 < boundary_.size(); ++i) {
            if (boundary_[i].first != boundary_[i + 1].first)
                continue;
            relink(boundary_[i].second, boundary_[i].first, s, boundary_[i + 1].second);
            relink(boundary_[i + 1].second, boundary_[i].first, s, boundary_[i].second);
            ++i;
        }
        last_ = int32_t(firstNew);
    }

    /// The living triangles in the order they were made.
    template <class Visit> void forEach(Visit visit) const {
        for (size_t t = 0; t < tris_.size(); ++t)
            if (alive_[t])
                visit(tris_[t]);
    }

    double orientation(const Tri& t) const {
        const glm::dvec2 &a = v_[size_t(t[0])], &b = v_[size_t(t[1])], &c = v_[size_t(t[2])];
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    }

private:
    int32_t add(const Tri& t, const Tri& nb) {
        tris_.push_back(t);
        nb_.push_back(nb);
        alive_.push_back(true);
        return int32_t(tris_.size() - 1);
    }

    /// Points the link of `t` across edge (a, b) at `to`.
    void relink(int32_t t, int32_t a, int32_t b, int32_t to) {
        for (int k = 0; k < 3; ++k) {
            const int32_t p = tris_[size_t(t)][size_t(k)], q = tris_[size_t(t)][size_t((k + 1) % 3)];
            if ((p == a && q == b) || (p == b && q == a))
                nb_[size_t(t)][size_t(k)] = to;
        }
    }

    /// The circumcircle test of the plain form, word for word.
    bool isBad(int32_t t, const glm::dvec2& p) const {
        const Tri& tri = tris_[size_t(t)];
        const glm::dvec2 a = v_[size_t(tri[0])] - p, b = v_[size_t(tri[1])] - p, c = v_[size_t(tri[2])] - p;
        const double o = orientation(tri);
        const double d = glm::dot(c, c) * (a.x * b.y - b.x * a.y) + glm::dot(a, a) * (b.x * c.y - b.y * c.x) -
                         glm::dot(b, b) * (a.x * c.y - a.y * c.x);
        return (o > 0.0 && d > 1e-12) || (o <= 0.0 && d < -1e-12);
    }

    /// A living triangle whose circumcircle holds `p`: the one the walk ends in, else (rounding on a nearly
    /// degenerate triangle) the first of a scan; -1 when there is none.
    int32_t badSeed(const glm::dvec2& p) const {
        int32_t t = last_ >= 0 && alive_[size_t(last_)] ? last_ : firstAlive();
        for (size_t steps = 0; t >= 0 && steps <= tris_.size(); ++steps) {
            int32_t next = -1;
            for (int k = 0; k < 3 && next < 0; ++k) {
                const Tri& tri = tris_[size_t(t)];
                const glm::dvec2 &a = v_[size_t(tri[size_t(k)])], &b = v_[size_t(tri[size_t((k + 1) % 3)])];
                const glm::dvec2& c = v_[size_t(tri[size_t((k + 2) % 3)])];
                const double side = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
                const double inner = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
                if ((side < 0.0 && inner > 0.0) || (side > 0.0 && inner < 0.0))
                    next = nb_[size_t(t)][size_t(k)];
            }
            if (next < 0)
                break;
            t = next;
        }
        if (t >= 0 && isBad(t, p))
            return t;
        for (size_t i = 0; i < tris_.size(); ++i)
            if (alive_[i] && isBad(int32_t(i), p))
                return int32_t(i);
        return -1;
    }

    int32_t firstAlive() const {
        for (size_t i = 0; i < tris_.size(); ++i)
            if (alive_[i])
                return int32_t(i);
        return -1;
    }

    const std::vector<glm::dvec2>& v_;
    std::vector<Tri> tris_;
    std::vector<Tri> nb_; ///< per triangle, the neighbour across edge k = (vertex k, vertex k + 1); -1 for none
    std::vector<bool> alive_;
    int32_t last_ = -1;
    std::vector<int32_t> cavity_;
    std::vector<bool> inCavity_;
    std::vector<std::pair<int32_t, int32_t>> boundary_; ///< (boundary vertex, new triangle on it)
};

/// Whether a point lies within `skip` of an earlier one: a grid of cells `skip` wide keeps the look at the
/// neighbouring cells only.
class DuplicateFilter {
public:
    explicit DuplicateFilter(float skip) : skip_(skip) {}

    bool seenBefore(const std::vector<glm::vec2>& points, size_t s) {
        const int64_t cx = cell(points[s].x), cy = cell(points[s].y);
        bool seen = false;
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy) {
                const auto found = cells_.find({cx + dx, cy + dy});
                if (found == cells_.end())
                    continue;
                for (size_t q : found->second)
                    if (glm::length(points[s] - points[q]) < skip_)
                        seen = true;
            }
        cells_[{cx, cy}].push_back(s); // every point counts for those after it, a duplicate too
        return seen;
    }

private:
    /// The cell of a coordinate, saturated at the 32-bit range so that a neighbour's index never overflows.
    int64_t cell(float x) const { return Json::saturated<int32_t>(std::floor(double(x) / double(skip_))); }

    float skip_;
    std::map<std::pair<int64_t, int64_t>, std::vector<size_t>> cells_;
};

} // namespace

const std::vector<std::array<int32_t, 3>>& BlendSpace::triangulate() const {
    if (triangulated)
        return triangles;
    triangles.clear();
    const size_t n = samples.size();
    if (dimensions == 2 && n > 2) {
        std::vector<glm::vec2> points(n);
        glm::vec2 lo(1e30f), hi(-1e30f);
        for (size_t i = 0; i < n; ++i) {
            points[i] = normalised(*this, samples[i].x, samples[i].y);
            lo = glm::min(lo, points[i]);
            hi = glm::max(hi, points[i]);
        }
        const float ext = std::max(0.001f, std::max(hi.x - lo.x, hi.y - lo.y));
        const double mx = (double(lo.x) + double(hi.x)) * 0.5, my = (double(lo.y) + double(hi.y)) * 0.5;
        const double e = ext;
        std::vector<glm::dvec2> v(n + 3);
        for (size_t i = 0; i < n; ++i)
            v[i] = glm::dvec2(points[i]);
        v[n] = {mx - 20.0 * e, my - e};
        v[n + 1] = {mx, my + 20.0 * e};
        v[n + 2] = {mx + 20.0 * e, my - e};
        Delaunay delaunay(v);
        delaunay.start({int32_t(n), int32_t(n + 1), int32_t(n + 2)});
        DuplicateFilter duplicates(ext * 1e-6f + 1e-9f);
        for (size_t s = 0; s < n; ++s)
            if (!duplicates.seenBefore(points, s))
                delaunay.insert(int32_t(s));
        const double minArea = e * e * 1e-9;
        delaunay.forEach([&](const Delaunay::Tri& t) {
            if (t[0] < int32_t(n) && t[1] < int32_t(n) && t[2] < int32_t(n) &&
                std::fabs(delaunay.orientation(t)) >= minArea)
                triangles.push_back(t);
        });
    }
    triangulated = true;
    noTriangles = triangles.empty();
    return triangles;
}

} // namespace Anim
