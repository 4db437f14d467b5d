// The two meshes of a tree species.
//
// The bark keeps every tube the growth made and gets its levels of detail from the mesh simplifier. The leaves
// cannot be simplified (a card is four vertices; collapsing edges would tear it), so their levels are made by
// striding: level k keeps every 2^k-th card and enlarges it by sqrt(2^k) in both directions, so that every level
// covers about the leaf area of level 0. The levels follow one another in the vertex and index lists and share no
// vertices. Card normals lean from the card's own normal toward the direction away from the crown's centre, which
// lights a crown as one round mass instead of a cloud of flat cards.

#include "world/trees/TreeBuilder.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace Trees {
namespace {

struct CardCorner {
    float across; ///< along the card's right vector, in units of its width
    float along; ///< along its up vector, in units of its length (before the -0.15 shift)
    float u;
    float v;
};
constexpr CardCorner kCardCorners[4] = {{-0.5f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 1.0f, 0.0f},
                                        {0.5f, 1.0f, 1.0f, 1.0f}, {-0.5f, 1.0f, 0.0f, 1.0f}};
constexpr int kLeafLevels = 3;

void addCard(Mesh& mesh, const LeafCard& card, float scale, const glm::vec3& crown, float blend, float height) {
    const std::uint32_t first = std::uint32_t(mesh.vertices.size());
    for (const CardCorner& corner : kCardCorners) {
        MeshVertex& vertex = mesh.vertices.emplace_back();
        const glm::vec3 p = card.position + (card.right * (corner.across * card.size.x) +
                                             card.up * ((corner.along - 0.15f) * card.size.y)) *
                                                scale;
        const glm::vec3 away = glm::normalize(glm::vec3(p.x - crown.x, (p.y - crown.y) * 0.6f + 0.3f, p.z - crown.z));
        vertex.position = p;
        vertex.normal = glm::normalize(blend * away + (1.0f - blend) * card.normal);
        vertex.uv = glm::vec2(corner.u, corner.v);
        vertex.weights = glm::vec4(1.0f, std::clamp(p.y / height, 0.0f, 1.0f), 0.0f, 0.0f);
    }
    mesh.indices.insert(mesh.indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
}

} // namespace

std::shared_ptr<Mesh> makeBarkMesh(const Builder& builder) {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "Bark";
    mesh->vertices = builder.vertices;
    mesh->indices = builder.indices;
    mesh->buildLods(4, 0.05f, false);
    mesh->updateBounds();
    mesh->upload();
    return mesh;
}

std::shared_ptr<Mesh> makeLeafMesh(const Builder& builder, const glm::vec3& crownCentre, float blend) {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "Leaves";
    const std::size_t cards = builder.leafCards.size();
    for (int level = 0; level < kLeafLevels; ++level) {
        const std::size_t stride = std::size_t(1) << level;
        const float scale = std::sqrt(float(stride));
        const std::uint32_t first = std::uint32_t(mesh->indices.size());
        for (std::size_t c = 0; c < cards; c += stride) {
            addCard(*mesh, builder.leafCards[c], scale, crownCentre, blend, builder.height);
        }
        const std::uint32_t count = std::uint32_t(mesh->indices.size()) - first;
        mesh->lods.push_back(MeshLod{first, count, float(level) * 0.02f});
    }
    mesh->updateBounds();
    mesh->upload();
    return mesh;
}

} // namespace Trees
