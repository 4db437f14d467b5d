#include "anim/BlendSpace.h"

#include "AnimTestModels.h"

#include <glm/common.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>

using namespace Anim;
using json = nlohmann::json;

namespace {

std::vector<std::pair<int, float>> weightsOf(const BlendSpace& b, float x, float y = 0) {
    std::vector<SampleWeight> out;
    b.sampleWeights({x, y}, out);
    std::vector<std::pair<int, float>> list;
    for (const SampleWeight& w : out)
        list.push_back({w.index, w.weight});
    return list;
}

void expectWeights(const std::vector<std::pair<int, float>>& got, const std::vector<std::pair<int, float>>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, want[i].first) << i;
        EXPECT_NEAR(got[i].second, want[i].second, 1e-5f) << i;
    }
}

BlendSpace space(int dimensions, std::vector<glm::vec2> points) {
    BlendSpace b;
    b.dimensions = dimensions;
    b.axisMin = {0, 0};
    b.axisMax = {1, 1};
    for (size_t i = 0; i < points.size(); ++i)
        b.samples.push_back({"S" + std::to_string(i), points[i].x, points[i].y});
    return b;
}

// qhull's Delaunay triangles of the points, each sorted.
std::set<std::array<int, 3>> qhullTriangles(const std::vector<glm::vec2>& points) {
    std::vector<coordT> coords;
    for (const glm::vec2& p : points) {
        coords.push_back(double(p.x));
        coords.push_back(double(p.y));
    }
    qhT context;
    qhT* qh = &context;
    qh_zero(qh, stderr);
    char options[] = "qhull d Qbb Qt";
    std::set<std::array<int, 3>> result;
    int failed = qh_new_qhull(qh, 2, int(points.size()), coords.data(), False, options, nullptr, stderr);
    if (!failed) {
        facetT* facet;
        FORALLfacets {
            if (facet->upperdelaunay)
                continue;
            std::array<int, 3> tri{};
            int k = 0;
            vertexT *vertex, **vertexp;
            FOREACHvertex_(facet->vertices) {
                if (k < 3)
                    tri[size_t(k)] = qh_pointid(qh, vertex->point);
                ++k;
            }
            std::sort(tri.begin(), tri.end());
            result.insert(tri);
        }
    }
    qh_freeqhull(qh, !qh_ALL);
    int curlong, totlong;
    qh_memfreeshort(qh, &curlong, &totlong);
    return result;
}

} // namespace

TEST(BlendSpaceAsset, ReadsAndWritesItsForm) {
    BlendSpace b;
    std::string error;
    b.name = "kept";
    EXPECT_FALSE(b.fromJson(json::parse(R"({"samples": {}})"), &error));
    EXPECT_EQ(error, "a blend space needs a \"samples\" list");
    EXPECT_EQ(b.name, "kept");
    struct {
        const char* dimensions;
        int want;
    } dims[] = {{"0", 1}, {"-4", 1}, {"3", 2}, {"1.9", 1}, {"true", 1}, {"2", 2}, {"1e30", 2}};
    for (const auto& d : dims) {
        ASSERT_TRUE(b.fromJson(json::parse(std::string(R"({"samples": [], "dimensions": )") + d.dimensions + "}")));
        EXPECT_EQ(b.dimensions, d.want) << d.dimensions;
    }
    EXPECT_EQ(b.axisNames[0], "Speed");
    EXPECT_EQ(b.axisMin, glm::vec2(0, -180));

    ASSERT_TRUE(b.fromJson(
        json::parse(R"({"type": "aim_offset", "samples": [{"clip": "a", "x": 1, "y": 2, "speed": -3, "rate": 1.0},
        {"clip": "b", "speed": 0, "rate": 2, "sync": false}], "axisY": {"name": "Pitch"}, "matchAxisSpeed": {}})")));
    EXPECT_TRUE(b.additive);
    EXPECT_TRUE(b.matchAxisSpeed);
    EXPECT_EQ(b.matchSpeedMin, 0.55f);
    EXPECT_EQ(b.axisNames[1], "Pitch");
    json out = b.toJson();
    EXPECT_EQ(out["type"], "aim_offset");
    EXPECT_EQ(out["additive"], true);
    EXPECT_FALSE(out.contains("axisY")); // one dimension: not written
    EXPECT_EQ(out["samples"][0], json({{"clip", "a"}, {"x", 1.0}}));
    EXPECT_EQ(out["samples"][1], json({{"clip", "b"}, {"x", 0.0}, {"rate", 2.0}, {"speed", 0.0}, {"sync", false}}));
    EXPECT_TRUE(out.contains("reference"));

    ASSERT_TRUE(b.fromJson(json::parse(
        R"({"type": "aim_offset", "additive": false, "samples": [], "meshSpace": false, "matchAxisSpeed": true})")));
    EXPECT_FALSE(b.additive);
    EXPECT_FALSE(b.matchAxisSpeed);
    out = b.toJson();
    EXPECT_EQ(out["type"], "blend_space");
    EXPECT_FALSE(out.contains("meshSpace"));
    EXPECT_THROW(b.fromJson(json::parse(R"({"samples": [], "smoothing": "x"})")), json::type_error);
    EXPECT_THROW(b.fromJson(json::parse(R"({"samples": [], "axisX": 3})")), json::type_error);
    EXPECT_THROW(b.fromJson(json::parse(R"({"samples": [7]})")), json::type_error);
}

TEST(BlendSpaceWeights, OneDimensionTable) {
    BlendSpace b = space(1, {{0.5f, 0}, {0.0f, 0}, {1.0f, 0}, {1.0f, 0}, {2.0f, 0}});
    expectWeights(weightsOf(b, -1), {{1, 1}});
    expectWeights(weightsOf(b, 5), {{4, 1}});
    expectWeights(weightsOf(b, 0.5f), {{0, 1}}); // an inner sample alone
    expectWeights(weightsOf(b, 0.25f), {{1, 0.5f}, {0, 0.5f}});
    expectWeights(weightsOf(b, 1.5f), {{3, 0.5f}, {4, 0.5f}}); // from the later duplicate
    expectWeights(weightsOf(BlendSpace(), 1), {});
    expectWeights(weightsOf(space(2, {{0.3f, 0.3f}}), 9, 9), {{0, 1}});
}

TEST(BlendSpaceWeights, TwoDimensionsInsideOutsideAndOnALine) {
    BlendSpace b = space(2, {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    auto inside = weightsOf(b, 0.2f, 0.3f);
    float sum = 0;
    for (auto& [i, w] : inside)
        sum += w;
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    EXPECT_EQ(inside.size(), 3u);
    // Outside the hull: two entries of the closest edge.
    auto outside = weightsOf(b, 0.25f, -1.0f);
    ASSERT_EQ(outside.size(), 2u);
    std::set<int> edge{outside[0].first, outside[1].first};
    EXPECT_EQ(edge, (std::set<int>{0, 1}));
    // At a corner outside: one entry.
    expectWeights(weightsOf(b, 2, 2), {{3, 1}});
    // All samples on one line: the projection.
    BlendSpace line = space(2, {{0, 0}, {0.5f, 0.5f}, {1, 1}});
    expectWeights(weightsOf(line, 0.25f, 0.25f), {{0, 0.5f}, {1, 0.5f}});
    EXPECT_TRUE(line.noTriangles);
    // All at one spot; a min equal to max does not divide by zero.
    expectWeights(weightsOf(space(2, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}), 0, 0), {{0, 1}});
    BlendSpace flat = space(2, {{0, 0}, {1, 0}, {0, 1}});
    flat.axisMax = flat.axisMin;
    EXPECT_FALSE(weightsOf(flat, 0.5f, 0.5f).empty());
    // A duplicate point never receives weight while triangles exist.
    BlendSpace dup = space(2, {{0, 0}, {1, 0}, {0, 1}, {0, 0}});
    for (float x : {0.0f, 0.1f, 0.4f})
        for (auto& [i, w] : weightsOf(dup, x, 0.1f))
            EXPECT_NE(i, 3);
}

// The triangulation is Bowyer-Watson with a super triangle 20 extents wide,
// exactly as the runtime has always built it: a thin triangle on the hull
// whose circumcircle reaches a super vertex is never formed. Every triangle
// built must be qhull's; every qhull triangle must be built unless its
// circumcircle holds a super vertex, and most sets match qhull exactly.
TEST(BlendSpaceWeights, TriangulationMatchesQhull) {
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> u(0, 1);
    int exact = 0;
    const int rounds = 60;
    for (int round = 0; round < rounds; ++round) {
        const int count = 4 + round % 30;
        std::vector<glm::vec2> points;
        for (int i = 0; i < count; ++i)
            points.push_back({u(random), u(random)});
        BlendSpace b = space(2, points);
        std::set<std::array<int, 3>> ours;
        for (auto tri : b.triangulate()) {
            std::array<int, 3> t{tri[0], tri[1], tri[2]};
            std::sort(t.begin(), t.end());
            ours.insert(t);
        }
        const std::set<std::array<int, 3>> reference = qhullTriangles(points);
        ASSERT_FALSE(reference.empty());
        for (const auto& t : ours)
            EXPECT_TRUE(reference.count(t)) << "round " << round << ": not a Delaunay triangle";
        // The super triangle of this set.
        glm::dvec2 lo(1e30), hi(-1e30);
        for (const glm::vec2& p : points) {
            lo = glm::min(lo, glm::dvec2(p));
            hi = glm::max(hi, glm::dvec2(p));
        }
        const double ext = std::max(0.001, std::max(hi.x - lo.x, hi.y - lo.y));
        const glm::dvec2 m = (lo + hi) * 0.5;
        const glm::dvec2 super[3] = {{m.x - 20 * ext, m.y - ext}, {m.x, m.y + 20 * ext}, {m.x + 20 * ext, m.y - ext}};
        for (const auto& t : reference) {
            if (ours.count(t))
                continue;
            // Circumcircle of the missing triangle.
            glm::dvec2 a(points[size_t(t[0])]), bb(points[size_t(t[1])]), c(points[size_t(t[2])]);
            double d = 2 * (a.x * (bb.y - c.y) + bb.x * (c.y - a.y) + c.x * (a.y - bb.y));
            glm::dvec2 centre(
                (glm::dot(a, a) * (bb.y - c.y) + glm::dot(bb, bb) * (c.y - a.y) + glm::dot(c, c) * (a.y - bb.y)) / d,
                (glm::dot(a, a) * (c.x - bb.x) + glm::dot(bb, bb) * (a.x - c.x) + glm::dot(c, c) * (bb.x - a.x)) / d);
            double radius = glm::length(a - centre);
            bool reaches = false;
            for (const glm::dvec2& s : super)
                reaches = reaches || glm::length(s - centre) < radius;
            EXPECT_TRUE(reaches) << "round " << round << ": a Delaunay triangle is missing";
        }
        exact += ours == reference;
    }
    EXPECT_GE(exact, rounds * 3 / 4);
}

namespace {

/// The plain Bowyer-Watson the blend space used to run: every triangle tested for every point, every earlier
/// point for duplicates. Its triangles, in its order, are what the fast form must give.
std::vector<std::array<int32_t, 3>> plainTriangles(const std::vector<glm::vec2>& points) {
    const size_t n = points.size();
    glm::vec2 lo(1e30f), hi(-1e30f);
    for (const glm::vec2& p : points) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    const float ext = std::max(0.001f, std::max(hi.x - lo.x, hi.y - lo.y));
    const double mx = (double(lo.x) + double(hi.x)) * 0.5, my = (double(lo.y) + double(hi.y)) * 0.5, e = ext;
    std::vector<glm::dvec2> v(n + 3);
    for (size_t i = 0; i < n; ++i)
        v[i] = glm::dvec2(points[i]);
    v[n] = {mx - 20.0 * e, my - e};
    v[n + 1] = {mx, my + 20.0 * e};
    v[n + 2] = {mx + 20.0 * e, my - e};
    using Tri = std::array<int32_t, 3>;
    auto orientation = [&](const Tri& t) {
        const glm::dvec2 &a = v[size_t(t[0])], &b = v[size_t(t[1])], &c = v[size_t(t[2])];
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    std::vector<Tri> tris{{int32_t(n), int32_t(n + 1), int32_t(n + 2)}}, kept;
    std::vector<std::pair<int32_t, int32_t>> edges;
    const float skip = ext * 1e-6f + 1e-9f;
    for (size_t s = 0; s < n; ++s) {
        bool duplicate = false;
        for (size_t q = 0; q < s && !duplicate; ++q)
            duplicate = glm::length(points[s] - points[q]) < skip;
        if (duplicate)
            continue;
        const glm::dvec2 p = v[s];
        kept.clear();
        edges.clear();
        for (const Tri& t : tris) {
            const glm::dvec2 a = v[size_t(t[0])] - p, b = v[size_t(t[1])] - p, c = v[size_t(t[2])] - p;
            const double o = orientation(t);
            const double d = glm::dot(c, c) * (a.x * b.y - b.x * a.y) + glm::dot(a, a) * (b.x * c.y - b.y * c.x) -
                             glm::dot(b, b) * (a.x * c.y - a.y * c.x);
            if ((o > 0.0 && d > 1e-12) || (o <= 0.0 && d < -1e-12)) {
                edges.push_back({t[0], t[1]});
                edges.push_back({t[1], t[2]});
                edges.push_back({t[2], t[0]});
            } else {
                kept.push_back(t);
            }
        }
        tris = kept;
        for (size_t i = 0; i < edges.size(); ++i) {
            bool shared = false;
            for (size_t k = 0; k < edges.size() && !shared; ++k)
                shared = k != i && ((edges[k].first == edges[i].first && edges[k].second == edges[i].second) ||
                                    (edges[k].first == edges[i].second && edges[k].second == edges[i].first));
            if (!shared)
                tris.push_back({edges[i].first, edges[i].second, int32_t(s)});
        }
    }
    std::vector<Tri> out;
    for (const Tri& t : tris)
        if (t[0] < int32_t(n) && t[1] < int32_t(n) && t[2] < int32_t(n) && std::fabs(orientation(t)) >= e * e * 1e-9)
            out.push_back(t);
    return out;
}

} // namespace

// The walk-and-flood triangulation gives the plain form's triangles in the plain form's order, on random sets, on
// grids (whose squares are co-circular, so the order of insertion picks each diagonal), with duplicates, and at
// the cap of samples.
TEST(BlendSpaceWeights, TriangulationEqualsThePlainFormTriangleForTriangle) {
    std::mt19937 random(77);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<std::vector<glm::vec2>> sets;
    for (int count : {3, 5, 40, 300, int(kMaxBlendSamples)}) {
        std::vector<glm::vec2> points;
        for (int i = 0; i < count; ++i)
            points.push_back({u(random), u(random)});
        sets.push_back(points);
    }
    for (int side : {3, 8, 32}) {
        std::vector<glm::vec2> grid;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                grid.push_back({float(x) / float(side - 1), float(y) / float(side - 1)});
        std::shuffle(grid.begin(), grid.end(), random);
        sets.push_back(grid);
    }
    sets.push_back({{0, 0}, {1, 0}, {0, 1}, {0, 0}, {1, 1}, {1, 0}, {0.5f, 0.5f}});
    for (size_t i = 0; i < sets.size(); ++i) {
        const BlendSpace b = space(2, sets[i]);
        EXPECT_EQ(b.triangulate(), plainTriangles(sets[i])) << "set " << i << " of " << sets[i].size() << " points";
    }
}

TEST(BlendSpaceFile, SamplesBeyondTheCapAreRefused) {
    json samples = json::array();
    for (size_t i = 0; i <= kMaxBlendSamples; ++i)
        samples.push_back({{"clip", "C"}, {"x", double(i)}, {"y", 0.0}});
    BlendSpace b;
    b.name = "kept";
    std::string error;
    EXPECT_FALSE(b.fromJson({{"samples", samples}, {"dimensions", 2}}, &error));
    EXPECT_EQ(error, "a blend space holds at most 1024 samples (this one lists 1025)");
    EXPECT_EQ(b.name, "kept");
    samples.erase(samples.end() - 1);
    ASSERT_TRUE(b.fromJson({{"samples", samples}, {"dimensions", 2}}, &error)) << error;
    EXPECT_EQ(b.samples.size(), kMaxBlendSamples);
}

// ---- Evaluation ----

namespace {

// Clips "Slow" 1 s (Root z 0 -> 1) and "Fast" 0.5 s (Root z 0 -> 2) on the 3-bone model.
std::shared_ptr<ModelAsset> movers() {
    auto m = AnimTest::threeBones();
    m->clips[2].name = "Slow";
    m->clips[2].channels[0].values[1] = {0, 0, 1, 0};
    m->clips[3].name = "Fast";
    m->clips[3].channels[0].values[1] = {0, 0, 2, 0};
    return m;
}

BlendSpace locomotion() {
    BlendSpace b;
    b.name = "Loco";
    b.samples = {{"Slow", 100, 0, 1, true, -1}, {"Fast", 300, 0, 1, true, -1}};
    b.axisMax = {400, 180};
    return b;
}

} // namespace

TEST(BlendSpaceEvaluation, SmoothingSyncAndSpeedMatching) {
    auto model = movers();
    BlendSpace b = locomotion();
    b.smoothing = 0.5f;
    BlendSpaceState state;
    Pose pose;
    evaluateBlendSpace(state, *model, b, {100, 0}, 0.1f, pose, nullptr, 1, nullptr, nullptr);
    EXPECT_EQ(state.params, glm::vec2(100, 0));
    evaluateBlendSpace(state, *model, b, {200, 0}, 0.5f, pose, nullptr, 1, nullptr, nullptr);
    EXPECT_NEAR(state.params.x, 100 + 100 * (1 - std::exp(-1.0f)), 1e-3f);

    // Speed matching: speeds 100 and 300 at 0.5 each, params.x 150: 0.75.
    b.smoothing = 0;
    b.matchAxisSpeed = true;
    BlendSpaceState matched;
    evaluateBlendSpace(matched, *model, b, {200, 0}, 0.0f, pose, nullptr, 1, nullptr, nullptr);
    b.samples[0].speed = 100;
    b.samples[1].speed = 300;
    b.samples[0].x = 150; // weights still 0.5 and 0.5 at x 225
    b.samples[1].x = 300;
    evaluateBlendSpace(matched, *model, b, {225, 0}, 0.0f, pose, nullptr, 1, nullptr, nullptr);
    ASSERT_EQ(matched.weights.size(), 2u);
    EXPECT_NEAR(matched.weights[0].weight, 0.5f, 1e-6f);
    EXPECT_NEAR(matched.rateScale, 225.0f / 200.0f, 1e-6f);

    // Synchronised clock: cycle 0.75 s at half and half; both samples at one
    // normalised time. Root z = 0.5 * (t) + 0.5 * (2 t), t normalised.
    BlendSpace plain = locomotion();
    BlendSpaceState s;
    std::vector<Event> events;
    plain.notifies = {{"step", 0.5f, 0}};
    for (int i = 0; i < 3; ++i)
        evaluateBlendSpace(s, *model, plain, {200, 0}, 0.125f, pose, &events, 0.5f, nullptr, nullptr);
    EXPECT_NEAR(s.time, 0.375f / 0.75f, 1e-5f);
    EXPECT_NEAR(pose.translations[0].z, 0.5f * 0.5f + 0.5f * 1.0f, 1e-4f);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "step");
    EXPECT_EQ(events[0].source, "Loco");
    EXPECT_NEAR(events[0].weight, 0.5f, 1e-6f);

    // Not looping: time stops at 1; looping wraps.
    plain.loop = false;
    for (int i = 0; i < 10; ++i)
        evaluateBlendSpace(s, *model, plain, {200, 0}, 0.125f, pose, nullptr, 1, nullptr, nullptr);
    EXPECT_EQ(s.time, 1.0f);
}

TEST(BlendSpaceEvaluation, UnsyncedMissingClipsAndAimOffsets) {
    auto model = movers();
    BlendSpace b = locomotion();
    b.sync = false;
    b.samples[1].rate = 2;
    BlendSpaceState s;
    Pose pose;
    std::vector<Event> events;
    b.notifies = {{"n", 0.1f, 0}};
    evaluateBlendSpace(s, *model, b, {300, 0}, 0.1f, pose, &events, 1, nullptr, nullptr);
    EXPECT_EQ(s.time, 0.0f);
    EXPECT_NEAR(s.sampleClock[1], 0.2f, 1e-6f);
    EXPECT_EQ(s.sampleClock[0], 0.0f); // not weighted: stands still
    EXPECT_EQ(s.previousTime[0], -1.0f);
    EXPECT_NEAR(pose.translations[0].z, 0.8f, 1e-5f);
    EXPECT_TRUE(events.empty());

    // Every weight on a missing clip, or no samples: the rest pose.
    BlendSpace missing = locomotion();
    missing.samples[0].clip = "Nope";
    missing.samples[1].clip = "Nope";
    BlendSpaceState m;
    evaluateBlendSpace(m, *model, missing, {200, 0}, 0.1f, pose, nullptr, 1, nullptr, nullptr);
    EXPECT_EQ(pose.translations, model->restPose().translations);
    BlendSpace none;
    BlendSpaceState n;
    RootMotionDelta delta;
    delta.valid = true;
    BlendSpaceContext context;
    context.rootMotionOut = &delta;
    evaluateBlendSpace(n, *model, none, {1, 0}, 0.1f, pose, context);
    EXPECT_EQ(n.time, 0.0f);
    EXPECT_EQ(n.rateScale, 1.0f);
    EXPECT_FALSE(delta.valid);

    // Aim offset against a missing reference: the difference to the rest pose.
    BlendSpace aim = locomotion();
    aim.additive = true;
    aim.referenceClip = "Nope";
    aim.meshSpace = false;
    Pose additive;
    evaluateAimOffset(*model, {0, 1, 2}, aim, {300, 0}, 0.25f, additive);
    EXPECT_NEAR(additive.translations[0].z, 1.0f, 1e-5f);
    EXPECT_EQ(additive.rotations[1], glm::vec4(0, 0, 0, 1));
}

TEST(BlendSpaceEvaluation, FollowersMatchMarkers) {
    auto model = movers();
    BlendSpace b = locomotion();
    ClipSettingsFile settings;
    settings.clips = {{"Slow", {}, {}, true, 1, {}, {{"L", 0.0f}, {"R", 0.5f}}},
                      {"Fast", {}, {}, true, 1, {}, {{"L", 0.0f}, {"R", 0.1f}}}};
    // A sync group leader at 0.75 of its clip between R and L.
    SyncPosition leader;
    leader.marker = "R";
    leader.nextMarker = "L";
    leader.markerPhase = 0.5f;
    leader.phase = 0.75f;
    leader.valid = true;
    BlendSpaceState s;
    Pose pose;
    SyncPosition own;
    BlendSpaceContext context;
    context.clipSettings = &settings;
    context.syncIn = &leader;
    context.syncOut = &own;
    evaluateBlendSpace(s, *model, b, {120, 0}, 0.1f, pose, context); // Slow leads (weight 0.9)
    EXPECT_NEAR(s.time, 0.75f, 1e-5f); // Slow's R..L midpoint
    EXPECT_TRUE(own.valid);
    EXPECT_EQ(own.marker, "R");
    // Fast follows to its own R..L midpoint: 0.1 + 0.4 * 0.5 = 0.3 s = z 1.2.
    const float slowZ = 0.75f, fastZ = 1.2f;
    EXPECT_NEAR(pose.translations[0].z, 0.9f * slowZ + 0.1f * fastZ, 1e-4f);
}
