// Water bodies: their surfaces, the flow of the water, updates and the carved bed.

#include "WorldGenSupport.h"

#include "scene/WaterComponents.h"
#include "world/WaterBodies.h"
#include "world/WorldGen.h"
#include "world/landscape/LandscapeLayers.h"

#include <gtest/gtest.h>

namespace {

entt::entity waterBody(Scene& scene, const std::string& name, int kind, std::vector<glm::vec3> points = {}) {
    const entt::entity body = scene.createEntity(name);
    scene.registry.emplace<WorldGen::WaterBodyComponent>(body).kind = kind;
    if (!points.empty()) {
        scene.registry.emplace<WorldGen::SplineComponent>(body).points = std::move(points);
    }
    return body;
}

std::vector<entt::entity> partsNamed(Scene& scene, const std::string& prefix) {
    std::vector<entt::entity> parts;
    for (auto [entity, name, part] : scene.registry.view<NameComponent, WorldGen::WaterBodyPartComponent>().each()) {
        if (name.name.rfind(prefix, 0) == 0) {
            parts.push_back(entity);
        }
    }
    return parts;
}

TEST(WaterBodies, AnOceanMakesOneSquareSurface) {
    Scene scene;
    const entt::entity sea = waterBody(scene, "Sea", 2);
    scene.registry.get<TransformComponent>(sea).position = {10, 2, 30};
    EXPECT_EQ(WorldGen::buildWaterParts(scene, sea), 1);
    const entt::entity part = scene.findByName("Sea Surface");
    ASSERT_NE(part, entt::null);
    const TransformComponent& t = scene.registry.get<TransformComponent>(part);
    EXPECT_EQ(t.position, glm::vec3(10, 2, 30));
    EXPECT_EQ(t.scale, glm::vec3(4000, 1, 4000));
    EXPECT_EQ(t.rotation, glm::vec3(0.0f));
    EXPECT_EQ(scene.registry.get<WaterComponent>(part).waveSpeed, 1.0f);
    EXPECT_EQ(scene.registry.get<WaterComponent>(part).size, 1.0f);
    EXPECT_TRUE(scene.registry.all_of<World::TransientComponent>(part));
    scene.registry.get<WorldGen::WaterBodyComponent>(sea).oceanSize = 0.0f;
    EXPECT_EQ(WorldGen::buildWaterParts(scene, sea), 1);
    EXPECT_EQ(scene.registry.get<TransformComponent>(scene.findByName("Sea Surface")).scale.x, 0.1f);
    EXPECT_EQ(partsNamed(scene, "Sea").size(), 1u);
}

TEST(WaterBodies, ARiverIsCutIntoTurnedPartsAlongItsCourse) {
    Scene scene;
    const entt::entity river = waterBody(scene, "River", 0, {{0, 0, 0}, {40, 0, 0}});
    const int made = WorldGen::buildWaterParts(scene, river);
    EXPECT_EQ(made, 4);
    for (const entt::entity part : partsNamed(scene, "River Surface ")) {
        const TransformComponent& t = scene.registry.get<TransformComponent>(part);
        EXPECT_FLOAT_EQ(t.rotation.y, 90.0f);
        EXPECT_NEAR(t.scale.z, 12.5f, 0.01f);
        EXPECT_EQ(t.scale.x, 10.0f);
        EXPECT_EQ(scene.registry.get<WorldGen::WaterBodyPartComponent>(part).flow, glm::vec2(1.5f, 0.0f));
        EXPECT_FLOAT_EQ(scene.registry.get<WaterComponent>(part).waveSpeed, 1.75f);
    }
    EXPECT_NE(scene.findByName("River Surface 1"), entt::null);
    EXPECT_NE(scene.findByName("River Surface 4"), entt::null);
    EXPECT_EQ(WorldGen::waterFlowAt(scene, 20.0f, 4.0f), glm::vec2(1.5f, 0.0f));
    EXPECT_EQ(WorldGen::waterFlowAt(scene, 20.0f, 6.0f), glm::vec2(0.0f));

    // Two sampled points at one place (a repeated control point) keep their pair's number unused.
    Scene gap;
    const entt::entity steep = waterBody(gap, "Falls", 0, {{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    gap.registry.get<WorldGen::WaterBodyComponent>(steep).width = 4.0f;
    const int parts = WorldGen::buildWaterParts(gap, steep);
    std::vector<int> numbers;
    for (const entt::entity part : partsNamed(gap, "Falls Surface ")) {
        numbers.push_back(std::stoi(gap.registry.get<NameComponent>(part).name.substr(14)));
    }
    std::sort(numbers.begin(), numbers.end());
    ASSERT_EQ(int(numbers.size()), parts);
    bool skipped = false;
    for (std::size_t i = 1; i < numbers.size(); ++i) {
        skipped = skipped || numbers[i] > numbers[i - 1] + 1;
    }
    EXPECT_TRUE(skipped);
}

TEST(WaterBodies, FlowComesFromTheHighestPartAndUpdatesCount) {
    Scene scene;
    const entt::entity body = waterBody(scene, "Pool", 2);
    const WorldGen::WaterBodyComponent& settings = scene.registry.get<WorldGen::WaterBodyComponent>(body);
    const std::uint64_t uid = scene.registry.get<IdComponent>(body).uid;
    WorldGen::makeWaterPart(scene, settings, uid, "Low", {0, 0, 0}, {20, 20}, 0.0f, {1, 0});
    WorldGen::makeWaterPart(scene, settings, uid, "High", {0, 3, 0}, {20, 20}, 0.0f, {0, 2});
    WorldGen::makeWaterPart(scene, settings, uid, "Turned", {100, 0, 0}, {2, 8}, 90.0f, {5, 5});
    EXPECT_EQ(WorldGen::waterFlowAt(scene, 1.0f, 1.0f), glm::vec2(0, 2));
    EXPECT_EQ(WorldGen::waterFlowAt(scene, 104.0f, 0.0f), glm::vec2(5, 5));
    EXPECT_EQ(WorldGen::waterFlowAt(scene, 100.0f, 4.0f), glm::vec2(0, 0));

    // The three parts above have a hash of 0 on their body: the update builds the body and takes them away.
    EXPECT_EQ(WorldGen::updateWaterBodies(scene), 1);
    EXPECT_EQ(WorldGen::updateWaterBodies(scene), 0);
    scene.registry.get<TransformComponent>(body).position.x = 5.0f;
    EXPECT_EQ(WorldGen::updateWaterBodies(scene), 1);
    const entt::entity copy = scene.copyActor(body);
    scene.registry.get<TransformComponent>(copy).position = scene.registry.get<TransformComponent>(body).position;
    EXPECT_EQ(WorldGen::updateWaterBodies(scene), 0); // the copy carries its source's hash
    scene.destroyEntity(body);
    EXPECT_EQ(WorldGen::updateWaterBodies(scene), 1); // the body's one surface goes
    EXPECT_EQ(WorldGen::updateWaterBodies(scene), 0);
    scene.registry.get<TransformComponent>(copy).position.z = 1.0f;
    EXPECT_EQ(WorldGen::updateWaterBodies(scene), 1);
    EXPECT_NE(WorldGen::waterBodyHash(scene, copy), 0u);
}

TEST(WaterBodies, CarvingALakeTwiceEqualsOnce) {
    Scene scene;
    const entt::entity ground = TestSupport::flatLandscape(scene, {0, 0, 0}, 65, 64.0f, 5.0f);
    const entt::entity lake =
        waterBody(scene, "Lake", 1, {{-10, 4, -10}, {10, 4, -10}, {10, 4, 10}, {-10, 4, 10}});
    scene.registry.get<WorldGen::WaterBodyComponent>(lake).depth = 2.0f;
    const int first = WorldGen::carveWaterBody(scene, lake);
    EXPECT_GT(first, 0);
    const LandscapeComponent& land = scene.registry.get<LandscapeComponent>(ground);
    const std::vector<float> heights = land.heights;
    const std::vector<std::uint8_t> weights = land.weights;
    const std::size_t middle = 32 * 65 + 32;
    EXPECT_LE(heights[middle], 4.0f - 2.0f + 1e-4f);
    EXPECT_EQ(weights[middle * 4 + 2], 255);
    EXPECT_EQ(heights[0], 5.0f); // far outside: untouched
    EXPECT_EQ(WorldGen::carveWaterBody(scene, lake), first);
    EXPECT_EQ(land.heights, heights);
    EXPECT_EQ(land.weights, weights);
    const auto& layers = scene.registry.get<LandscapeLayersComponent>(ground);
    EXPECT_GE(Landscape::findLayerByOwner(layers, "water:" + std::to_string(scene.registry.get<IdComponent>(lake).uid)),
              0);
    // An ocean carves nothing and takes the bed away.
    scene.registry.get<WorldGen::WaterBodyComponent>(lake).kind = 2;
    EXPECT_EQ(WorldGen::carveWaterBody(scene, lake), 0);
    EXPECT_EQ(land.heights[middle], 5.0f);
}

} // namespace
