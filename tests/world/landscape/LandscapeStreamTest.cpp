// Streamed landscapes without a GL context: cutting into pieces and merging back, the distant grid and mesh, the
// upkeep pass, strokes across piece borders.

#include "LogSupport.h"

#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "world/landscape/Landscape.h"
#include "world/landscape/LandscapeEdits.h"
#include "world/landscape/LandscapeLayers.h"
#include "world/landscape/LandscapeStream.h"
#include "world/landscape/chunks/LandscapeUpkeep.h"

#include <gtest/gtest.h>

#include "assets/mesh/Mesh.h"
#include "assets/model/Model.h"

namespace {

/// A generated landscape actor of `resolution` samples with weights, weights2, holes and two painted edit layers.
entt::entity richLandscape(Scene& scene, int resolution) {
    const entt::entity entity = scene.createEntity("Hills");
    scene.registry.get<TransformComponent>(entity).position = {10, 2, -5};
    LandscapeComponent& land = scene.registry.emplace<LandscapeComponent>(entity);
    Landscape::generate(land, resolution, 256.0f, 7, 30.0f);
    const std::size_t n = std::size_t(resolution) * std::size_t(resolution);
    land.weights2.assign(n * 4, 0);
    for (std::size_t i = 0; i < n * 4; ++i) {
        land.weights[i] = std::uint8_t(i * 7);
        land.weights2[i] = std::uint8_t(i * 13);
    }
    land.holes.assign(std::size_t(resolution - 1) * std::size_t(resolution - 1), 0);
    land.holes[200 * std::size_t(resolution - 1) + 201] = 1;
    auto& layers = scene.registry.emplace<LandscapeLayersComponent>(entity);
    Landscape::addLayer(land, layers, "Paths", "");
    layers.layers[1].height.assign(n, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        layers.layers[1].height[i] = float(i % 97) * 0.01f;
    }
    layers.layers[1].mask.assign(n, 128);
    return entity;
}

TEST(LandscapeStream, ConvertingRefusesWhatDoesNotFit) {
    const struct {
        int quads;
        const char* reason;
    } cases[] = {
        {100, "the piece size must divide the landscape's grid (256 cells a side)"},
        {1, "the piece size must divide the landscape's grid (256 cells a side)"},
        {256, "one piece would be the whole landscape: choose smaller pieces"},
    };
    for (const auto& c : cases) {
        Scene scene;
        const entt::entity hills = richLandscape(scene, 257);
        std::string reason;
        EXPECT_FALSE(Landscape::convertToStreamed(scene, hills, c.quads, &reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_TRUE(scene.registry.all_of<LandscapeComponent>(hills));
        EXPECT_EQ(scene.registry.view<LandscapePieceComponent>().size_hint(), 0u);
    }
    Scene scene;
    std::string reason;
    const entt::entity empty = scene.createEntity("Flat");
    scene.registry.emplace<LandscapeComponent>(empty);
    EXPECT_FALSE(Landscape::convertToStreamed(scene, empty, 64, &reason));
    EXPECT_EQ(reason, "the landscape has no heights");
    EXPECT_FALSE(Landscape::convertToStreamed(scene, scene.createEntity("None"), 64, &reason));
    EXPECT_EQ(reason, "not a landscape");
}

TEST(LandscapeStream, CutThenMergedIsBitIdentical) {
    Scene scene;
    const entt::entity hills = richLandscape(scene, 257);
    const LandscapeComponent before = scene.registry.get<LandscapeComponent>(hills);
    const LandscapeLayersComponent layersBefore = scene.registry.get<LandscapeLayersComponent>(hills);
    ASSERT_TRUE(Landscape::convertToStreamed(scene, hills, 64));
    const auto& stream = scene.registry.get<LandscapeStreamComponent>(hills);
    EXPECT_EQ(stream.pieces, 4);
    EXPECT_EQ(stream.distantStep, 8);
    EXPECT_EQ(stream.pieceSize, 64.0f);
    const std::vector<entt::entity> pieces = Landscape::piecesOf(scene, hills);
    ASSERT_EQ(pieces.size(), 16u);
    int withHoles = 0;
    for (const entt::entity piece : pieces) {
        EXPECT_EQ(scene.registry.get<LandscapeComponent>(piece).resolution, 65);
        withHoles += scene.registry.get<LandscapeComponent>(piece).holes.empty() ? 0 : 1;
    }
    EXPECT_EQ(withHoles, 1);
    EXPECT_NE(scene.findByName("Hills 3_3"), entt::null);
    EXPECT_EQ(stream.distantHeights.size(), 33u * 33u);
    EXPECT_EQ(stream.distantHeights[32 * 33 + 32], before.heights.back());

    ASSERT_TRUE(Landscape::mergePieces(scene, hills));
    EXPECT_EQ(scene.registry.view<LandscapePieceComponent>().size_hint(), 0u);
    const LandscapeComponent& after = scene.registry.get<LandscapeComponent>(hills);
    EXPECT_EQ(after.resolution, 257);
    EXPECT_EQ(after.chunkQuads, 32);
    EXPECT_EQ(after.heights, before.heights);
    EXPECT_EQ(after.weights, before.weights);
    EXPECT_EQ(after.weights2, before.weights2);
    EXPECT_EQ(after.holes, before.holes);
    const auto& layersAfter = scene.registry.get<LandscapeLayersComponent>(hills);
    ASSERT_EQ(layersAfter.layers.size(), layersBefore.layers.size());
    for (std::size_t i = 0; i < layersBefore.layers.size(); ++i) {
        EXPECT_EQ(layersAfter.layers[i].height, layersBefore.layers[i].height) << i;
        EXPECT_EQ(layersAfter.layers[i].paint, layersBefore.layers[i].paint) << i;
        EXPECT_EQ(layersAfter.layers[i].mask, layersBefore.layers[i].mask) << i;
    }
    EXPECT_EQ(scene.registry.get<TransformComponent>(hills).position, glm::vec3(10, 2, -5));
}

TEST(LandscapeStream, MergingRefusesMissingOrMisplacedPieces) {
    const struct {
        const char* change;
        const char* reason;
    } cases[] = {
        {"drop", "every piece must be loaded (Window > World Partition > Load All): 3 of 4"},
        {"outside", "a piece lies outside the landscape's grid"},
        {"twice", "two pieces share a place"},
        {"size", "a piece has another size than the landscape says"},
    };
    for (const auto& c : cases) {
        Scene scene;
        const entt::entity owner = Landscape::createStreamed(scene, "", {0, 0, 0}, 2, 8, 16.0f, 3, 10.0f);
        const std::vector<entt::entity> pieces = Landscape::piecesOf(scene, owner);
        ASSERT_EQ(pieces.size(), 4u);
        const std::string what = c.change;
        if (what == "drop") {
            scene.destroyEntity(pieces[0]);
        } else if (what == "outside") {
            scene.registry.get<LandscapePieceComponent>(pieces[0]).x = 9;
        } else if (what == "twice") {
            scene.registry.get<LandscapePieceComponent>(pieces[0]) = scene.registry.get<LandscapePieceComponent>(pieces[1]);
        } else {
            scene.registry.get<LandscapeComponent>(pieces[0]).resolution = 5;
        }
        std::string reason;
        EXPECT_FALSE(Landscape::mergePieces(scene, owner, &reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_TRUE(scene.registry.all_of<LandscapeStreamComponent>(owner));
    }
    Scene scene;
    Log::clear();
    const entt::entity tiny = Landscape::createStreamed(scene, "", {0, 0, 0}, 0, 1, 4.0f, 3, 10.0f);
    EXPECT_EQ(scene.registry.get<NameComponent>(tiny).name, "Landscape");
    ASSERT_NE(scene.findByName("Landscape 0_0"), entt::null);
    EXPECT_EQ(scene.registry.get<LandscapeComponent>(scene.findByName("Landscape 0_0")).resolution, 3);
    EXPECT_EQ(TestSupport::countLogged("Streamed landscape '': 1 x 1 pieces of 4 m (3 x 3 points each), 4 m a side"), 1);
}

std::size_t quadsOf(const Mesh& mesh) {
    return mesh.indices.size() == 3 && mesh.indices[0] == 0 && mesh.indices[1] == 0 ? 0 : mesh.indices.size() / 6;
}

TEST(LandscapeStream, TheDistantMeshLeavesOutLoadedPieces) {
    Scene scene;
    const entt::entity owner = Landscape::createStreamed(scene, "Hills", {0, 0, 0}, 2, 128, 128.0f, 5, 20.0f);
    std::vector<entt::entity> pieces = Landscape::piecesOf(scene, owner);
    // The first pass brings in step, builds the distant mesh and its actor.
    Landscape::applyEditLayers(scene);
    const auto& stream = scene.registry.get<LandscapeStreamComponent>(owner);
    ASSERT_NE(stream.distantModel, nullptr);
    const Mesh& mesh = *stream.distantModel->meshes[0].parts[0].mesh;
    EXPECT_EQ(mesh.vertices.size(), 17u * 17u);
    EXPECT_EQ(quadsOf(mesh), 0u); // every piece loaded
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 0, 0}));
    const entt::entity distant = scene.findByName("Hills (distant)");
    ASSERT_NE(distant, entt::null);
    EXPECT_TRUE(scene.registry.all_of<World::TransientComponent>(distant));
    EXPECT_EQ(scene.registry.get<InstancedMeshComponent>(distant).model,
              "LandscapeDistant:" + std::to_string(scene.registry.get<IdComponent>(owner).uid));
    // An idle pass does nothing.
    EXPECT_EQ(Landscape::applyEditLayers(scene), Landscape::UpkeepCounts{});
    // Unload every piece but (1, 0): its quads stay out, columns 8..15 and rows 0..7.
    for (const entt::entity piece : pieces) {
        const auto& p = scene.registry.get<LandscapePieceComponent>(piece);
        if (!(p.x == 1 && p.z == 0)) {
            scene.destroyEntity(piece);
        }
    }
    const std::vector<float> vertexHeights = [&] {
        std::vector<float> h;
        for (const MeshVertex& v : mesh.vertices) {
            h.push_back(v.position.y);
        }
        return h;
    }();
    const Landscape::UpkeepCounts counts = Landscape::applyEditLayers(scene);
    EXPECT_EQ(counts.distantBuilds, 1);
    EXPECT_EQ(quadsOf(mesh), 192u);
    EXPECT_EQ(mesh.indices.size(), 384u * 3u);
    for (std::size_t t = 0; t < mesh.indices.size(); t += 6) {
        const std::uint32_t a = mesh.indices[t];
        EXPECT_FALSE(a % 17 >= 8 && a / 17 < 8) << a;
    }
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        EXPECT_EQ(mesh.vertices[i].position.y, vertexHeights[i]); // only the indices were rebuilt
    }
}

TEST(LandscapeStream, ARaiseAcrossASeamEvensBothSides) {
    Scene scene;
    const entt::entity owner = Landscape::createStreamed(scene, "Flat", {0, 0, 0}, 2, 8, 8.0f, 1, 0.0f);
    Landscape::applyEditLayers(scene);
    entt::entity left = entt::null;
    entt::entity right = entt::null;
    for (const entt::entity piece : Landscape::piecesOf(scene, owner)) {
        const auto& p = scene.registry.get<LandscapePieceComponent>(piece);
        if (p.x == 0 && p.z == 0) {
            left = piece;
        }
        if (p.x == 1 && p.z == 0) {
            right = piece;
        }
        LandscapeComponent& land = scene.registry.get<LandscapeComponent>(piece);
        std::fill(land.heights.begin(), land.heights.end(), 1.0f);
    }
    // The right piece has an edit layer at half alpha above its base; the border sample (column 8 of the left,
    // column 0 of the right, row 4) is raised on the left only, to 2.
    LandscapeComponent& rightLand = scene.registry.get<LandscapeComponent>(right);
    auto& layers = scene.registry.emplace<LandscapeLayersComponent>(right);
    Landscape::addLayer(rightLand, layers, "Sculpt", "");
    layers.layers[1].alpha = 0.5f;
    layers.layers[1].height.assign(81, 0.0f);
    scene.registry.get<LandscapeComponent>(left).heights[4 * 9 + 8] = 2.0f;
    // A stroke too weak to change anything on its own still evens the seam of the pieces it reaches.
    Landscape::brushStroke(scene, owner, 0, {0, 0, -2}, 0.5f, 0.0f, 0.0f, false, 0, 0.0f);
    EXPECT_FLOAT_EQ(scene.registry.get<LandscapeComponent>(left).heights[4 * 9 + 8], 1.5f);
    EXPECT_FLOAT_EQ(scene.registry.get<LandscapeComponent>(right).heights[4 * 9 + 0], 1.5f);
    EXPECT_FLOAT_EQ(layers.layers[1].height[4 * 9 + 0], 1.0f);
    // A paint stroke never evens heights.
    scene.registry.get<LandscapeComponent>(left).heights[4 * 9 + 8] = 3.0f;
    Landscape::brushStroke(scene, owner, 3, {0, 0, -2}, 0.5f, 0.0f, 0.0f, false, 0, 0.0f);
    EXPECT_FLOAT_EQ(scene.registry.get<LandscapeComponent>(left).heights[4 * 9 + 8], 3.0f);
}

TEST(LandscapeStream, QueriesFindTheOwnerAndItsPieces) {
    Scene scene;
    const entt::entity owner = Landscape::createStreamed(scene, "Hills", {100, 5, 0}, 2, 8, 8.0f, 1, 0.0f);
    const std::vector<entt::entity> pieces = Landscape::piecesOf(scene, owner);
    EXPECT_EQ(Landscape::streamOwner(scene, pieces[0]), owner);
    EXPECT_EQ(Landscape::streamOwner(scene, owner), owner);
    EXPECT_EQ(Landscape::pieceCount(scene, owner), 4);
    float height = 0.0f;
    EXPECT_TRUE(Landscape::heightAt(scene, owner, 100.0f, 0.0f, height));
    EXPECT_FLOAT_EQ(height, 5.0f);
    EXPECT_FALSE(Landscape::heightAt(scene, owner, 120.0f, 0.0f, height));
    glm::vec3 hit(0.0f);
    EXPECT_TRUE(Landscape::raycast(scene, owner, {99, 20, 1}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.y, 5.0f, 0.05f);
    EXPECT_FALSE(Landscape::raycast(scene, owner, {111, 20, 0}, {0, -1, 0}, hit));
    scene.registry.get<LandscapePieceComponent>(pieces[0]).owner = scene.registry.get<IdComponent>(pieces[1]).uid;
    EXPECT_EQ(Landscape::streamOwner(scene, pieces[0]), entt::null);
    EXPECT_EQ(Landscape::chunkSizeChoices(257), (std::vector<std::int32_t>{16, 32, 64, 128, 256}));
    EXPECT_EQ(Landscape::chunkSizeChoices(1025), (std::vector<std::int32_t>{16, 32, 64, 128, 256, 512}));
    EXPECT_TRUE(Landscape::chunkSizeChoices(16).empty());
    const struct {
        int quads, step;
    } steps[] = {{128, 8}, {100, 4}, {90, 2}, {45, 3}, {35, 5}, {49, 1}};
    for (const auto& s : steps) {
        EXPECT_EQ(Landscape::defaultDistantStep(s.quads), s.step);
    }
}

} // namespace

namespace {

TEST(LandscapeStream, PiecesFollowTheirOwnerAndAChangedPieceLeads) {
    Scene scene;
    const entt::entity owner = Landscape::createStreamed(scene, "Hills", {0, 0, 0}, 2, 8, 8.0f, 1, 1.0f);
    auto& stream = scene.registry.get<LandscapeStreamComponent>(owner);
    stream.layers.autoMaterial = true;
    const Landscape::UpkeepCounts first = Landscape::applyEditLayers(scene);
    EXPECT_EQ(first.piecesInStep, 4);
    ASSERT_EQ(stream.layers.layers.size(), 2u); // "Base" and "Auto Material" made for the owner
    EXPECT_EQ(stream.layers.layers[1].owner, "auto");
    const std::vector<entt::entity> pieces = Landscape::piecesOf(scene, owner);
    for (const entt::entity piece : pieces) {
        const auto& layers = scene.registry.get<LandscapeLayersComponent>(piece);
        ASSERT_EQ(layers.layers.size(), 2u);
        EXPECT_EQ(layers.layers[1].name, "Auto Material");
    }
    // The pieces' auto material filled in its default rules; the next pass hands them to the owner.
    Landscape::applyEditLayers(scene);
    EXPECT_EQ(stream.layers.autoRules.size(),
              scene.registry.get<LandscapeLayersComponent>(pieces[0]).autoRules.size());
    EXPECT_FALSE(stream.layers.autoRules.empty());
    // A change of alpha on one piece goes to the owner, then to every other piece.
    scene.registry.get<LandscapeLayersComponent>(pieces[0]).layers[1].alpha = 0.25f;
    Landscape::applyEditLayers(scene);
    EXPECT_EQ(stream.layers.layers[1].alpha, 0.25f);
    for (const entt::entity piece : pieces) {
        EXPECT_EQ(scene.registry.get<LandscapeLayersComponent>(piece).layers[1].alpha, 0.25f);
    }
    // When the owner changed too, the owner wins.
    scene.registry.get<LandscapeLayersComponent>(pieces[1]).layers[1].alpha = 0.75f;
    stream.layers.layers[1].alpha = 0.5f;
    Landscape::applyEditLayers(scene);
    for (const entt::entity piece : pieces) {
        EXPECT_EQ(scene.registry.get<LandscapeLayersComponent>(piece).layers[1].alpha, 0.5f);
    }
    EXPECT_EQ(Landscape::applyEditLayers(scene), Landscape::UpkeepCounts{});
}

TEST(LandscapeStream, MergingAnEditLayerDown) {
    Scene scene;
    const entt::entity owner = Landscape::createStreamed(scene, "Hills", {0, 0, 0}, 2, 8, 8.0f, 1, 1.0f);
    auto& stream = scene.registry.get<LandscapeStreamComponent>(owner);
    stream.layers.layers.resize(3);
    for (std::uint32_t i = 0; i < 3; ++i) {
        stream.layers.layers[i].id = i + 1;
        stream.layers.layers[i].name = "L" + std::to_string(i);
    }
    stream.layers.layers[1].alpha = 0.5f;
    stream.layers.nextId = 4;
    Landscape::applyEditLayers(scene);
    std::string reason;
    const struct {
        int index;
        const char* reason;
    } refusals[] = {{0, "no such layer"}, {3, "no such layer"}};
    for (const auto& r : refusals) {
        EXPECT_FALSE(Landscape::mergeEditLayer(scene, owner, r.index, &reason));
        EXPECT_EQ(reason, r.reason);
    }
    ASSERT_TRUE(Landscape::mergeEditLayer(scene, owner, 2, &reason));
    ASSERT_EQ(stream.layers.layers.size(), 2u);
    EXPECT_EQ(stream.layers.layers[1].alpha, 1.0f);
    for (const entt::entity piece : Landscape::piecesOf(scene, owner)) {
        EXPECT_EQ(scene.registry.get<LandscapeLayersComponent>(piece).layers.size(), 2u);
    }
    scene.destroyEntity(Landscape::piecesOf(scene, owner)[0]);
    EXPECT_FALSE(Landscape::mergeEditLayer(scene, owner, 1, &reason));
    EXPECT_EQ(reason, "merging a layer needs every piece of the landscape loaded (Window > World Partition > Load All)");
    EXPECT_FALSE(Landscape::mergeEditLayer(scene, scene.createEntity("Plain"), 1, &reason));
    EXPECT_EQ(reason, "no edit layers");
}

} // namespace
