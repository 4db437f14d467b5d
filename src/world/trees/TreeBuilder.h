#pragma once
/// The pieces every procedural tree is made of: the seeded random stream, the builder that gathers one tree's bark
/// geometry and leaf cards while it grows, the bark tube along a branch, the two growth operations (the broadleaf
/// recursion of the oak and the birch, and the pine) and the two mesh makers that turn a finished builder into the
/// species' shared meshes.
///
/// Everything here is a pure function of its inputs and the random state it is handed, drawn in a fixed order, so a
/// species comes out bit for bit the same on every run. A builder belongs to the one call that grows a species and
/// is dropped once the meshes are made. Growing touches no GL; the mesh makers upload, so they run on the thread
/// that owns the GL context.

#include "assets/mesh/Mesh.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace Trees {

/// One draw of a tree random stream: the state advances as a 32-bit linear congruential generator, and its top 24
/// bits give a float in [0, 1).
inline float nextRandom(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) * (1.0f / 16777216.0f);
}

/// A flat card carrying a leaf cluster or a needle tuft, in tree space (the tree stands on the origin, y up).
struct LeafCard {
    glm::vec3 position{0.0f}; ///< pivot, metres
    glm::vec3 right{1.0f, 0.0f, 0.0f}; ///< unit, along the width
    glm::vec3 up{0.0f, 1.0f, 0.0f}; ///< unit, along the length
    glm::vec3 normal{0.0f, 0.0f, 1.0f}; ///< unit, the side the card faces
    glm::vec2 size{0.0f}; ///< width and length, metres
};

/// The geometry of one tree while it grows.
struct Builder {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices; ///< three per triangle
    std::vector<LeafCard> leafCards;
    float height = 9.0f; ///< metres; what a vertex's wind bend (weights.y) is measured against
};

/// The shape of a broadleaf species.
struct BranchParams {
    float length = 5.0f; ///< trunk length, metres
    float radius = 0.3f; ///< trunk radius at the base, metres
    float angle = 40.0f; ///< largest turn of a child from its parent's starting direction, degrees
    float leafSize = 0.6f; ///< mean leaf card size, metres
    int leavesPerTwig = 20;
    float upPull = 0.3f; ///< how strongly every branch bends toward +y
};

/// Where the pine's whorls stand and how many branches each has (what `growPineShape` grew).
struct PineWhorls {
    std::vector<float> heights; ///< metres, lowest first
    std::vector<int> branches;
    int tufts = 0; ///< needle tufts on the branches (the six at the top not counted)
};

/// Appends a closed bark tube along `points` (radius `radii[i]` at point i; the lists have the same length) with
/// `sides` sides, open at both ends. Fewer than two points add nothing.
void addTube(Builder& builder, const std::vector<glm::vec3>& points, const std::vector<float>& radii, int sides);

/// Grows one branch of a broadleaf tree and, depth first, everything on it: 6 branches on the trunk (depth 0), 4
/// sub-branches on every branch, 4 twigs on every sub-branch and `leavesPerTwig` leaf cards on every twig (depth 3).
void growBranch(Builder& builder, std::uint32_t& state, const glm::vec3& start, const glm::vec3& direction,
                float length, float radius, int depth, const BranchParams& params);
/// The whole broadleaf tree: `growBranch` at depth 0 with the trunk's length and radius.
void growBroadleaf(Builder& builder, std::uint32_t& state, const glm::vec3& base, const glm::vec3& direction,
                   const BranchParams& params);

/// The pine's trunk, whorls of drooping branches with needle tufts, and the six tufts of its crown, from the pine's
/// fixed seed, into a builder of height 11.
PineWhorls growPineShape(Builder& builder);

/// The mesh "Bark": the builder's vertices and indices with simplified levels of detail, uploaded.
std::shared_ptr<Mesh> makeBarkMesh(const Builder& builder);
/// The mesh "Leaves": four vertices a card, three levels made by keeping every first, second and fourth card (each
/// kept card enlarged so that a level's leaf area stays that of level 0), normals blended toward the crown.
std::shared_ptr<Mesh> makeLeafMesh(const Builder& builder, const glm::vec3& crownCentre, float blend);

} // namespace Trees
