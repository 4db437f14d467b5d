// Growing the procedural trees.
//
// A tree is grown once per run from a fixed seed, and every random number it uses comes from one stream in a fixed
// order: the branches of a broadleaf tree are visited depth first (a child's whole subtree draws before its next
// sibling's first number), the pine draws its trunk, then whorl by whorl its branches and tufts, then its crown.
// Reordering two draws gives another tree, so the order below is part of the result, as is single precision: the
// arithmetic is written as the shapes are defined, one float operation at a time.
//
// Bark is a tube per branch: rings of vertices around the polyline, the ring's frame carried from point to point
// so that it does not twist, the texture's v running along the branch at a scale fixed by the branch's base
// radius. Every vertex carries the wind data the foliage shader reads: weights.x is the leaf flutter (0 for bark,
// 1 for cards), weights.y the bend, the vertex height as a fraction of the tree's height.

#include "world/trees/TreeBuilder.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace Trees {
namespace {

constexpr int kBranchSides[4] = {12, 7, 5, 5};
constexpr std::uint32_t kPineSeed = 2910784584u;

bool isFinite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// The wind bend of a point: its height as a fraction of the tree's, clamped to 0..1.
float bendAt(float y, float height) {
    return std::clamp(y / height, 0.0f, 1.0f);
}

/// `v` turned by `angle` radians about `axis` (normalised here), right-handed.
glm::vec3 rotateAbout(const glm::vec3& v, float angle, const glm::vec3& axis) {
    const glm::vec3 a = glm::normalize(axis);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return c * v + s * glm::cross(a, v) + (1.0f - c) * glm::dot(a, v) * a;
}

void addLeafCards(Builder& builder, std::uint32_t& state, const std::vector<glm::vec3>& points, const glm::vec3& walk,
                  int steps, const BranchParams& params) {
    for (int leaf = 0; leaf < params.leavesPerTwig; ++leaf) {
        const float r1 = nextRandom(state);
        const int j = std::min(int((r1 * 0.75f + 0.25f) * float(steps)), steps);
        const float r2 = nextRandom(state);
        const float r3 = nextRandom(state);
        const float r4 = nextRandom(state);
        LeafCard card;
        card.position =
            points[std::size_t(j)] + glm::vec3(r4 * 0.5f - 0.25f, r3 * 0.45f - 0.2f, r2 * 0.5f - 0.25f);
        const float r5 = nextRandom(state);
        const float r6 = nextRandom(state);
        const float r7 = nextRandom(state);
        card.normal = glm::normalize(glm::vec3(2.0f * r7 - 1.0f, r6 * 1.3f - 0.3f, 2.0f * r5 - 1.0f));
        card.up = glm::normalize(walk - glm::dot(walk, card.normal) * card.normal + glm::vec3(0.0f, -0.4f, 0.0f));
        if (!isFinite(card.up)) {
            card.up = glm::vec3(0.0f, 1.0f, 0.0f);
        }
        card.right = glm::normalize(glm::cross(card.up, card.normal));
        const float r8 = nextRandom(state);
        const float s = (r8 * 0.40000004f + 0.8f) * params.leafSize;
        card.size = glm::vec2(s, s);
        builder.leafCards.push_back(card);
    }
}

} // namespace

void addTube(Builder& builder, const std::vector<glm::vec3>& points, const std::vector<float>& radii, int sides) {
    const std::size_t n = std::min(points.size(), radii.size());
    if (n < 2 || sides < 1) {
        return; // a single point has no direction to build a ring around
    }
    const std::uint32_t base = std::uint32_t(builder.vertices.size());
    const float circumference = radii[0] < 0.05f ? 0.31415927f : 6.2831855f * radii[0];
    glm::vec3 frame(1.0f, 0.0f, 0.0f);
    float v = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec3 tangent =
            glm::normalize(i + 1 < n ? points[i + 1] - points[i] : points[i] - points[i - 1]);
        frame = glm::normalize(frame - glm::dot(frame, tangent) * tangent);
        if (!isFinite(frame)) {
            frame = glm::normalize(glm::cross(tangent, glm::vec3(0.0f, 0.0f, 1.0f)));
        }
        const glm::vec3 binormal = glm::cross(tangent, frame);
        if (i > 0) {
            v += glm::length(points[i] - points[i - 1]) / circumference * 0.5f;
        }
        for (int k = 0; k <= sides; ++k) {
            const float u = float(k) / float(sides);
            const float theta = u * 6.2831855f;
            const glm::vec3 d = std::cos(theta) * frame + std::sin(theta) * binormal;
            MeshVertex& vertex = builder.vertices.emplace_back();
            vertex.position = points[i] + radii[i] * d;
            vertex.normal = d;
            vertex.uv = glm::vec2(u, v);
            vertex.weights = glm::vec4(0.0f, bendAt(vertex.position.y, builder.height), 0.0f, 0.0f);
        }
    }
    const std::uint32_t ring = std::uint32_t(sides) + 1;
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        for (std::uint32_t k = 0; k < std::uint32_t(sides); ++k) {
            const std::uint32_t a = base + i * ring + k;
            builder.indices.insert(builder.indices.end(), {a, a + ring, a + 1, a + 1, a + ring, a + ring + 1});
        }
    }
}

void growBranch(Builder& builder, std::uint32_t& state, const glm::vec3& start, const glm::vec3& direction,
                float length, float radius, int depth, const BranchParams& params) {
    const int steps = depth == 0 ? 8 : 5;
    std::vector<glm::vec3> points{start};
    std::vector<float> radii{radius};
    glm::vec3 walk = direction;
    glm::vec3 at = start;
    const float step = length / float(steps);
    for (int i = 1; i <= steps; ++i) {
        walk.y += params.upPull * 0.12f;
        const float a = nextRandom(state);
        const float b = nextRandom(state);
        walk.z += a * 0.36f - 0.18f;
        walk.x += b * 0.36f - 0.18f;
        walk = glm::normalize(walk);
        at = at + step * walk;
        points.push_back(at);
        radii.push_back(radius * (1.0f - (float(i) / float(steps)) * 0.72f)); // the tip keeps 28 %
    }
    addTube(builder, points, radii, kBranchSides[std::clamp(depth, 0, 3)]);
    if (depth >= 3) {
        addLeafCards(builder, state, points, walk, steps, params);
        return;
    }
    const int children = depth == 0 ? 6 : 4;
    for (int child = 0; child < children; ++child) {
        const float r1 = nextRandom(state);
        const float place = depth == 0 ? r1 * 0.5f + 0.45f : r1 * 0.7f + 0.3f;
        const int j = std::min(int(place * float(steps)), steps);
        const float r2 = nextRandom(state);
        const float r3 = nextRandom(state);
        const float r4 = nextRandom(state);
        const glm::vec3 random(2.0f * r4 - 1.0f, 2.0f * r3 - 1.0f, 2.0f * r2 - 1.0f);
        const glm::vec3 axis = glm::normalize(glm::cross(direction, random));
        const float r5 = nextRandom(state);
        const float smallest = 0.6f * params.angle;
        const float turn = (r5 * (params.angle - smallest) + smallest) * 0.017453292f;
        const glm::vec3 childDirection =
            glm::normalize(rotateAbout(direction, turn, axis) + glm::vec3(0.0f, params.upPull * 0.35f, 0.0f));
        const float r6 = nextRandom(state);
        const float childLength = (r6 * 0.17000002f + 0.55f) * length;
        growBranch(builder, state, points[std::size_t(j)], childDirection, childLength, radii[std::size_t(j)] * 0.62f,
                   depth + 1, params);
    }
}

void growBroadleaf(Builder& builder, std::uint32_t& state, const glm::vec3& base, const glm::vec3& direction,
                   const BranchParams& params) {
    growBranch(builder, state, base, direction, params.length, params.radius, 0, params);
}

PineWhorls growPineShape(Builder& builder) {
    PineWhorls whorls;
    builder.height = 11.0f;
    std::uint32_t state = kPineSeed;
    // 1. A straight trunk, jittered point by point.
    std::vector<glm::vec3> trunk;
    std::vector<float> trunkRadii;
    for (int t = 0; t <= 10; ++t) {
        const float a = nextRandom(state);
        const float b = nextRandom(state);
        const float f = float(t) / 10.0f;
        trunk.emplace_back(b * 0.06f - 0.03f, 11.0f * f, a * 0.06f - 0.03f);
        trunkRadii.push_back(0.01f + (1.0f - f * 0.9f) * 0.24f);
    }
    addTube(builder, trunk, trunkRadii, 10);
    // 2. Whorls from 2.2 m up, each shorter than the one below; the height is tested after each whorl.
    float y = 2.2f;
    do {
        const float k = 1.0f - (y - 2.2f) / 8.8f;
        const float length = 3.0f * k + 0.35f;
        const float r0 = 0.06f * k + 0.015f;
        const int count = int(nextRandom(state) * 3.0f) + 5;
        const float whorlTurn = nextRandom(state) * 6.28f;
        whorls.heights.push_back(y);
        whorls.branches.push_back(count);
        for (int j = 0; j < count; ++j) {
            const float a = nextRandom(state);
            const float heading = a * 0.5f - 0.25f + float(j) * 6.2831855f / float(count) + whorlTurn;
            const float droop = nextRandom(state) * 0.25f - 0.35f;
            const glm::vec3 dir = glm::normalize(glm::vec3(std::cos(heading), droop, std::sin(heading)));
            std::vector<glm::vec3> points{glm::vec3(0.0f, y, 0.0f)};
            std::vector<float> radii{r0};
            for (int i = 1; i <= 3; ++i) {
                points.push_back(points.back() + dir * (length / 3.0f) - glm::vec3(0.0f, 0.06f * float(i), 0.0f));
                radii.push_back(r0 * (1.0f - 0.3f * float(i)));
            }
            addTube(builder, points, radii, 4);
            const glm::vec3 tip = points[3];
            const int tufts = int(1.6f * length) + 2;
            const float largest = std::min(1.0f, 0.25f * length + 0.45f);
            for (int q = 0; q < tufts; ++q) {
                const float t = (float(q) + 0.6f) / float(tufts);
                const float y1 = nextRandom(state);
                const float z1 = nextRandom(state);
                const float x1 = nextRandom(state);
                const glm::vec3 axis =
                    glm::normalize(glm::vec3(dir.x + x1 * 0.6f - 0.3f, dir.y, dir.z + z1 * 0.6f - 0.3f));
                const float nz = nextRandom(state);
                const float nx = nextRandom(state);
                const glm::vec3 normal = glm::normalize(glm::vec3(-axis.y * axis.x + nx * 0.8f - 0.4f,
                                                                  1.0f - axis.y * axis.y,
                                                                  -axis.y * axis.z + nz * 0.8f - 0.4f));
                const float s = (nextRandom(state) * 0.29999995f + 0.85f) * largest;
                LeafCard card;
                card.position = glm::vec3(tip.x * t - 0.1f * s * axis.x,
                                          (y1 * 0.15f - 0.05f) + (t * (tip.y - y) + y) - 0.1f * s * axis.y,
                                          tip.z * t - 0.1f * s * axis.z);
                card.up = axis;
                card.normal = normal;
                card.right = glm::normalize(glm::cross(axis, normal));
                card.size = glm::vec2(0.85f * s, s);
                builder.leafCards.push_back(card);
                ++whorls.tufts;
            }
        }
        y = y + nextRandom(state) * 0.15000004f + 0.45f;
    } while (y < 10.6f);
    // 3. The crown: six tufts on the axis below the trunk's tip.
    for (int i = 0; i < 6; ++i) {
        const float a = nextRandom(state);
        const float b = nextRandom(state);
        LeafCard card;
        card.normal = glm::normalize(glm::vec3(2.0f * b - 1.0f, 0.2f, 2.0f * a - 1.0f));
        card.position = glm::vec3(0.0f, 10.1f, 0.0f);
        card.up = glm::vec3(0.0f, 1.0f, 0.0f);
        card.right = glm::normalize(glm::cross(card.up, card.normal));
        card.size = glm::vec2(0.6f, 1.0f);
        builder.leafCards.push_back(card);
    }
    return whorls;
}

} // namespace Trees
