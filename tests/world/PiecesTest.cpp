#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "world/Pieces.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

/// An instanced mesh actor with instances at the given x (metres), z 0, under a transform at `origin`.
entt::entity instancedActor(Scene& scene, const std::vector<float>& xs, glm::vec3 origin = glm::vec3(0.0f)) {
    const entt::entity actor = scene.createEntity("Rocks");
    scene.registry.get<TransformComponent>(actor).position = origin;
    auto& mesh = scene.registry.emplace<InstancedMeshComponent>(actor);
    for (const float x : xs) {
        MeshInstance instance;
        instance.position = glm::vec3(x, 0.0f, 1.0f);
        mesh.instances.push_back(instance);
    }
    return actor;
}

TEST(PartitionPieces, InstancesSpanningCellsAreCutAndMergedBack) {
    Scene scene;
    scene.partition.enabled = true;
    scene.partition.cellSize = 100.0f;
    // Cells A (0, 0), B (1, 0), A: two pieces.
    const entt::entity rocks = instancedActor(scene, {10.0f, 150.0f, 20.0f});
    const std::uint64_t uid = scene.registry.get<IdComponent>(rocks).uid;
    // All instances in one cell: the whole actor goes there, even though its transform lies elsewhere.
    const entt::entity near = instancedActor(scene, {-250.0f, -280.0f}, glm::vec3(300.0f, 0.0f, 0.0f));
    scene.createEntity("Stays"); // not spatially loaded

    const json whole = scene.writeEntity(rocks);
    World::GatheredCells gathered = World::gatherCells(scene);
    ASSERT_EQ(gathered.cells.size(), 2u);
    const std::vector<json>& a = gathered.cells.at({0, 0});
    const std::vector<json>& b = gathered.cells.at({1, 0});
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1]["uid"], scene.registry.get<IdComponent>(near).uid);
    EXPECT_FALSE(a[1].contains("partitionPiece"));
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0]["partitionPiece"], json::parse(R"({"indices": [0, 2], "count": 3})"));
    EXPECT_EQ(a[0]["instancedMesh"]["data"].size(), 28u);
    EXPECT_EQ(b[0]["partitionPiece"], json::parse(R"({"indices": [1], "count": 3})"));
    EXPECT_EQ(b[0]["instancedMesh"]["data"].size(), 14u);
    EXPECT_EQ(gathered.split.at(uid), (std::vector<World::CellKey>{{0, 0}, {1, 0}}));
    EXPECT_EQ(gathered.cells.count({3, 0}), 0u);
    ASSERT_EQ(gathered.level["entities"].size(), 1u);
    EXPECT_EQ(gathered.level["entities"][0]["name"], "Stays");

    for (const std::vector<json>& order : {std::vector<json>{a[0], b[0]}, std::vector<json>{b[0], a[0]}}) {
        const json merged = World::mergePieces(order);
        EXPECT_EQ(merged["instancedMesh"]["data"].size(), 42u);
        EXPECT_FALSE(merged.contains("partitionPiece"));
        EXPECT_EQ(merged["instancedMesh"]["data"], whole["instancedMesh"]["data"]);
    }
    EXPECT_TRUE(World::mergePieces({}).is_null());
}

TEST(PartitionPieces, MergingPiecesFromFilesStaysInBounds) {
    const json foliage = json::parse(R"({"uid": 4, "foliage": {"data": [1,2,3,4,5, 6,7,8,9,10], "species": [7, 8]},
        "partitionPiece": {"indices": [4000000000, 1], "count": 4000000001}})");
    struct Case {
        const char* what;
        json piece;
        std::size_t values; // data values merged
    } cases[] = {
        {"a huge index and count cost nothing", foliage, 10},
        {"negative index", json::parse(R"({"foliage": {"data": [1,2,3,4,5], "species": [1]},
            "partitionPiece": {"indices": [-1], "count": 1}})"), 0},
        {"data too short", json::parse(R"({"foliage": {"data": [1,2,3], "species": [1]},
            "partitionPiece": {"indices": [0], "count": 1}})"), 0},
        {"species too short", json::parse(R"({"foliage": {"data": [1,2,3,4,5], "species": []},
            "partitionPiece": {"indices": [0], "count": 1}})"), 0},
        {"no species", json::parse(R"({"foliage": {"data": [1,2,3,4,5]},
            "partitionPiece": {"indices": [0]}})"), 5},
    };
    for (const Case& c : cases) {
        const json merged = World::mergePieces({c.piece});
        EXPECT_EQ(merged["foliage"]["data"].size(), c.values) << c.what;
        EXPECT_EQ(merged["foliage"]["species"].size(), c.values / 5) << c.what;
    }
    // Index order: index 1 first, then 4000000000.
    const json merged = World::mergePieces({foliage});
    EXPECT_EQ(merged["foliage"]["data"][0], 6);
    EXPECT_EQ(merged["foliage"]["species"], json::parse("[8, 7]"));
}

} // namespace
