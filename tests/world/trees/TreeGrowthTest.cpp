// Growing the procedural trees without a GL context: the random stream, bark tubes, the broadleaf recursion, the
// pine, the two mesh makers, and the species list's counts, levels and log lines.

#include "world/trees/TreeBuilder.h"
#include "world/trees/Trees.h"

#include "LogSupport.h"
#include "world/WorldTestSupport.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using Trees::Builder;

/// The number of draws that took a stream from `seed` to `state`.
int drawsBetween(std::uint32_t seed, std::uint32_t state) {
    int draws = 0;
    while (seed != state && draws < 1000000) {
        Trees::nextRandom(seed);
        ++draws;
    }
    return draws;
}

struct Grown {
    Builder builder;
    std::uint32_t state = 0;
};

Grown growBroadleaf(std::uint32_t seed, const Trees::BranchParams& params, float height) {
    Grown grown;
    grown.builder.height = height;
    grown.state = seed;
    Trees::growBroadleaf(grown.builder, grown.state, glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f), params);
    return grown;
}

const Trees::BranchParams kOak{5.58f, 0.3f, 48.0f, 0.7f, 24, 0.25f};
const Trees::BranchParams kBirch{6.82f, 0.17f, 34.0f, 0.6f, 22, 0.6f};

TEST(TreeGrowth, RandomStreamIsTheStatedGenerator) {
    std::uint32_t state = 0;
    EXPECT_EQ(Trees::nextRandom(state), float(1013904223u >> 8) / 16777216.0f);
    EXPECT_EQ(state, 1013904223u);
    state = 0xffffffffu;
    const float last = Trees::nextRandom(state);
    EXPECT_GE(last, 0.0f);
    EXPECT_LT(last, 1.0f);
}

TEST(TreeGrowth, TubesRingsTextureAndWind) {
    Builder builder;
    builder.height = 4.0f;
    Trees::addTube(builder, {{0, -1, 0}, {0, 2, 0}, {0, 5, 0}}, {0.1f, 0.1f, 0.1f}, 4);
    ASSERT_EQ(builder.vertices.size(), 15u); // n (s + 1)
    ASSERT_EQ(builder.indices.size(), 48u); // 6 s (n - 1)
    for (int k = 0; k <= 4; ++k) {
        const MeshVertex& v = builder.vertices[std::size_t(k)];
        EXPECT_EQ(v.uv.y, 0.0f);
        EXPECT_FLOAT_EQ(v.uv.x, float(k) / 4.0f);
        EXPECT_EQ(v.weights.x, 0.0f);
        EXPECT_EQ(v.weights.y, 0.0f) << "below the ground the tree does not bend";
        EXPECT_EQ(v.joints[0], 0);
        EXPECT_EQ(v.color[3], 255);
    }
    EXPECT_LT(glm::length(builder.vertices[0].position - builder.vertices[4].position), 1e-6f) << "seam";
    EXPECT_EQ(builder.vertices[10].weights.y, 1.0f) << "above the tree's height";
    // v advances by length / (2 pi r) x 0.5, with the first radius; 0.04 counts as 0.05.
    EXPECT_FLOAT_EQ(builder.vertices[5].uv.y, 3.0f / (6.2831855f * 0.1f) * 0.5f);
    Builder thin;
    Trees::addTube(thin, {{0, 0, 0}, {0, 1, 0}}, {0.04f, 1.0f}, 5);
    EXPECT_FLOAT_EQ(thin.vertices[6].uv.y, 1.0f / 0.31415927f * 0.5f);
    // A second tube numbers its indices from its own first vertex.
    Trees::addTube(builder, {{1, 0, 0}, {1, 1, 0}}, {0.5f, 0.5f}, 5);
    EXPECT_EQ(builder.indices[48], 15u);
    EXPECT_EQ(builder.indices[49], 21u);
    // One point has no direction: nothing is added.
    Trees::addTube(builder, {{0, 0, 0}}, {1.0f}, 5);
    EXPECT_EQ(builder.vertices.size(), 27u);
}

TEST(TreeGrowth, BroadleafCountsAndDrawOrder) {
    const struct {
        const char* name;
        std::uint32_t seed;
        Trees::BranchParams params;
        float height;
        std::size_t cards;
        int draws;
        std::uint64_t digest; ///< of the vertices, then the cards
    } cases[] = {{"oak", 2527162316u, kOak, 9.0f, 2304, 20464, 1559898054580867007ull}, {"birch", 495032366u, kBirch, 11.0f, 2112, 18928, 18114904864552166027ull}};
    for (const auto& c : cases) {
        const Grown grown = growBroadleaf(c.seed, c.params, c.height);
        EXPECT_EQ(grown.builder.vertices.size(), 4725u) << c.name;
        EXPECT_EQ(grown.builder.indices.size(), 19836u) << c.name;
        EXPECT_EQ(grown.builder.leafCards.size(), c.cards) << c.name;
        EXPECT_EQ(drawsBetween(c.seed, grown.state), c.draws) << c.name;
        EXPECT_EQ(TestSupport::digest(grown.builder.leafCards, TestSupport::digest(grown.builder.vertices)), c.digest)
            << c.name;
        for (const Trees::LeafCard& card : grown.builder.leafCards) {
            ASSERT_NEAR(glm::length(card.normal), 1.0f, 1e-5f);
            ASSERT_NEAR(glm::length(card.right), 1.0f, 1e-5f);
            ASSERT_NEAR(glm::dot(card.right, card.up), 0.0f, 1e-5f);
        }
        const Grown again = growBroadleaf(c.seed, c.params, c.height);
        EXPECT_EQ(TestSupport::digest(again.builder.vertices), TestSupport::digest(grown.builder.vertices));
        EXPECT_EQ(TestSupport::digest(again.builder.leafCards), TestSupport::digest(grown.builder.leafCards));
        const Grown other = growBroadleaf(c.seed + 1, c.params, c.height);
        EXPECT_EQ(other.builder.vertices.size(), 4725u);
        EXPECT_NE(TestSupport::digest(other.builder.vertices), TestSupport::digest(grown.builder.vertices));
    }
}

TEST(TreeGrowth, PineWhorlsTuftsAndBark) {
    Builder builder;
    const Trees::PineWhorls whorls = Trees::growPineShape(builder);
    const float heights[] = {2.2f,  2.727f, 3.184f, 3.709f, 4.265f, 4.831f, 5.409f, 5.95f,
                             6.5f,  6.978f, 7.441f, 8.034f, 8.533f, 8.995f, 9.531f, 10.102f};
    const int branches[] = {5, 7, 7, 6, 7, 7, 7, 5, 7, 7, 5, 6, 5, 6, 6, 6};
    ASSERT_EQ(whorls.heights.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_NEAR(whorls.heights[i], heights[i], 0.0015f) << i;
        EXPECT_EQ(whorls.branches[i], branches[i]) << i;
    }
    EXPECT_EQ(whorls.tufts, 475);
    EXPECT_EQ(TestSupport::digest(builder.leafCards, TestSupport::digest(builder.vertices)), 12377765816827728117ull);
    EXPECT_EQ(builder.leafCards.size(), 481u);
    EXPECT_EQ(builder.vertices.size(), 2101u);
    EXPECT_EQ(builder.indices.size(), 7728u);
    EXPECT_EQ(builder.height, 11.0f);
    const Trees::LeafCard& top = builder.leafCards.back();
    EXPECT_EQ(top.position, glm::vec3(0.0f, 10.1f, 0.0f));
    EXPECT_EQ(top.size, glm::vec2(0.6f, 1.0f));
}

TEST(TreeGrowth, LeafMeshLevelsByStriding) {
    const Grown oak = growBroadleaf(2527162316u, kOak, 9.0f);
    const auto leaves = Trees::makeLeafMesh(oak.builder, glm::vec3(0.0f, 5.0f, 0.0f), 0.7f);
    EXPECT_EQ(leaves->name, "Leaves");
    EXPECT_EQ(leaves->vertices.size(), 16128u);
    EXPECT_EQ(leaves->indices.size(), 24192u);
    ASSERT_EQ(leaves->lods.size(), 3u);
    EXPECT_EQ(leaves->lods[0].firstIndex, 0u);
    EXPECT_EQ(leaves->lods[0].indexCount, 13824u);
    EXPECT_EQ(leaves->lods[1].firstIndex, 13824u);
    EXPECT_EQ(leaves->lods[1].indexCount, 6912u);
    EXPECT_EQ(leaves->lods[2].indexCount, 3456u);
    EXPECT_FLOAT_EQ(leaves->lods[2].error, 0.04f);
    EXPECT_EQ(leaves->vertices[0].weights.x, 1.0f);

    const struct {
        std::size_t cards;
        std::uint32_t levels[3];
    } strides[] = {{5, {5, 3, 2}}, {0, {0, 0, 0}}, {1, {1, 1, 1}}};
    for (const auto& c : strides) {
        Builder few;
        few.leafCards.resize(c.cards);
        for (Trees::LeafCard& card : few.leafCards) {
            card.size = glm::vec2(1.0f);
        }
        const auto mesh = Trees::makeLeafMesh(few, glm::vec3(0.0f), 0.5f);
        ASSERT_EQ(mesh->lods.size(), 3u);
        for (int level = 0; level < 3; ++level) {
            EXPECT_EQ(mesh->lods[std::size_t(level)].indexCount, c.levels[level] * 6) << c.cards << " " << level;
        }
    }

    // A kept card grows by sqrt(2^k); blend 0 keeps the card's normal, blend 1 takes the crown's alone.
    Builder one;
    Trees::LeafCard card;
    card.position = glm::vec3(2.0f, 1.0f, 0.0f);
    card.size = glm::vec2(1.0f, 2.0f);
    one.leafCards = {card};
    const auto own = Trees::makeLeafMesh(one, glm::vec3(0.0f, 1.0f, 0.0f), 0.0f);
    EXPECT_EQ(own->vertices[0].normal, card.normal);
    EXPECT_LT(glm::length(own->vertices[0].position - glm::vec3(1.5f, 0.7f, 0.0f)), 1e-6f);
    EXPECT_LT(glm::length(own->vertices[8].position - glm::vec3(1.0f, 0.4f, 0.0f)), 1e-6f) << "level 2, twice the size";
    const auto crown = Trees::makeLeafMesh(one, glm::vec3(0.0f, 1.0f, 0.0f), 1.0f);
    const glm::vec3 p = crown->vertices[0].position;
    EXPECT_LT(glm::length(crown->vertices[0].normal - glm::normalize(glm::vec3(p.x, (p.y - 1.0f) * 0.6f + 0.3f, p.z))),
              1e-6f);
}

TEST(TreeGrowth, SpeciesListCountsLogAndRelease) {
    Log::clear();
    const std::vector<Trees::Species>& list = Trees::builtInTrees();
    ASSERT_EQ(list.size(), 3u);
    const struct {
        const char* name;
        std::uint32_t barkIndices;
        std::uint32_t cards;
        float height, trunkRadius, translucency, leafRoughness;
    } expected[] = {{"Oak", 19836, 2304, 9.0f, 0.3f, 0.6f, 0.65f},
                    {"Pine", 7728, 481, 11.0f, 0.24f, 0.25f, 0.7f},
                    {"Birch", 19836, 2112, 11.0f, 0.17f, 0.65f, 0.65f}};
    for (std::size_t i = 0; i < 3; ++i) {
        const Trees::Species& s = list[i];
        const auto& e = expected[i];
        EXPECT_EQ(s.name, e.name);
        EXPECT_EQ(s.bark->name, "Bark");
        EXPECT_EQ(s.bark->lods[0].indexCount, e.barkIndices) << e.name;
        EXPECT_GE(s.bark->lods.size(), 2u) << e.name << ": a bark this large gets simplified levels";
        EXPECT_EQ(s.leaves->lods[0].indexCount, e.cards * 6) << e.name;
        EXPECT_EQ(s.height, e.height);
        EXPECT_EQ(s.trunkRadius, e.trunkRadius);
        EXPECT_EQ(s.translucency, e.translucency);
        EXPECT_EQ(s.barkMaterial.roughness, 0.9f);
        EXPECT_EQ(s.leafMaterial.roughness, e.leafRoughness);
        const std::string line = "Grew tree " + s.name + ": bark " + std::to_string(e.barkIndices / 3) + " tris (" +
                                 std::to_string(s.bark->lods.size()) + " LODs), " + std::to_string(e.cards) +
                                 " leaf cards";
        EXPECT_EQ(TestSupport::countLogged(line), 1) << line;
    }
    EXPECT_EQ(list[1].barkMaterial.baseColor, glm::vec4(0.75f, 0.75f, 0.75f, 1.0f)) << "the pine keeps the default";
    EXPECT_EQ(list[0].barkMaterial.baseColor, glm::vec4(1.0f));

    const struct {
        const char* name;
        std::uint32_t index;
    } names[] = {{"Oak", 0}, {"Pine", 1}, {"Birch", 2}, {"pine", 4294967295u}, {"Oak ", 4294967295u}, {"", 4294967295u}};
    for (const auto& n : names) {
        EXPECT_EQ(Trees::indexOf(n.name), n.index) << n.name;
    }
    EXPECT_EQ(TestSupport::countLoggedStarting("Grew tree"), 3) << "grown once";

    const std::uint64_t bark = TestSupport::digest(list[0].bark->indices);
    Trees::releaseAll();
    Log::clear();
    const std::vector<Trees::Species>& again = Trees::builtInTrees();
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(TestSupport::digest(again[0].bark->indices), bark);
    EXPECT_EQ(TestSupport::countLoggedStarting("Grew tree"), 3);
    Trees::releaseAll();
}

TEST(TreeGrowth, LodByDistanceOverScale) {
    const struct {
        float distance, scale, lodScale;
        int lod;
    } cases[] = {{27.9f, 1, 1, 0}, {28, 1, 1, 1},    {64.9f, 1, 1, 1}, {65, 1, 1, 2}, {10, 0.05f, 1, 2},
                 {200, 2, 2, 1},   {50, 2, 1, 0},    {5, 0, 1, 1},     {std::nanf(""), 1, 1, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(Trees::lodFor(c.distance, c.scale, c.lodScale), c.lod) << c.distance << " " << c.scale;
    }
}

TEST(TreeGrowth, SpeciesMoveLeavesTheSourceEmpty) {
    Trees::Params source;
    source.name = "Oak";
    source.bark = std::make_shared<Mesh>();
    source.barkMaterial.surface = "bark";
    source.height = 9.0f;
    const std::weak_ptr<Mesh> bark = source.bark;
    Trees::Params moved(std::move(source));
    EXPECT_TRUE(source.name.empty());
    EXPECT_EQ(source.bark, nullptr);
    EXPECT_TRUE(source.barkMaterial.surface.empty());
    EXPECT_EQ(source.height, 9.0f);
    EXPECT_EQ(moved.name, "Oak");
    EXPECT_EQ(moved.barkMaterial.surface, "bark");
    EXPECT_FALSE(bark.expired());
}

} // namespace
