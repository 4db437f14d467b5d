// The water height query over bodies of every shape.

#include "scene/Scene.h"
#include "scene/WaterComponents.h"

#include <gtest/gtest.h>

namespace {

entt::entity addWater(Scene& scene, glm::vec3 position, float yaw, glm::vec3 scale, float size, bool round,
                      bool infinite = false) {
    const entt::entity actor = scene.createEntity("Water");
    TransformComponent& transform = scene.registry.get<TransformComponent>(actor);
    transform.position = position;
    transform.rotation = {33.0f, yaw, -20.0f}; // pitch and roll are ignored
    transform.scale = scale;
    WaterComponent& water = scene.registry.emplace<WaterComponent>(actor);
    water.size = size;
    water.round = round;
    water.infinite = infinite;
    return actor;
}

constexpr float kNone = -1000000000.0f;

TEST(WaterHeight, Table) {
    struct Case {
        const char* what;
        float x, z, expected;
    };
    {
        Scene scene;
        EXPECT_EQ(scene.waterHeightAt(0, 0), kNone);
        scene.createEntity("Dry");
        EXPECT_EQ(scene.waterHeightAt(0, 0), kNone);
        EXPECT_EQ(Scene::kNoWater, kNone);
    }
    {
        Scene scene;
        addWater(scene, {0, 2, 0}, 0, {1, 1, 1}, 10, false);
        for (const Case& c : {Case{"edge", 5, 0, 2}, Case{"corner", -5, 5, 2}, Case{"outside", 5.01f, 0, kNone}}) {
            EXPECT_EQ(scene.waterHeightAt(c.x, c.z), c.expected) << c.what;
        }
    }
    {
        Scene scene;
        addWater(scene, {0, 2, 0}, 90, {2, 1, 1}, 10, false);
        EXPECT_EQ(scene.waterHeightAt(0, 8), 2.0f);
        EXPECT_EQ(scene.waterHeightAt(8, 0), kNone);
    }
    {
        Scene scene;
        addWater(scene, {0, 4, 0}, 0, {1, 1, 1}, 10, true);
        EXPECT_EQ(scene.waterHeightAt(0, 5), 4.0f);
        EXPECT_EQ(scene.waterHeightAt(4, 4), kNone);
    }
    for (int order = 0; order < 2; ++order) {
        Scene scene;
        addWater(scene, {0, order ? 3.0f : 1.0f, 0}, 0, {1, 1, 1}, 10, false);
        addWater(scene, {1, order ? 1.0f : 3.0f, 0}, 0, {1, 1, 1}, 10, false);
        EXPECT_EQ(scene.waterHeightAt(0.5f, 0), 3.0f);
        EXPECT_EQ(scene.waterHeightAt(-4.5f, 0), order ? 3.0f : 1.0f);
    }
    {
        Scene scene;
        addWater(scene, {0, -1, 0}, 0, {1, 1, 1}, 10, false, true);
        EXPECT_EQ(scene.waterHeightAt(200000, -200000), -1.0f);
        EXPECT_EQ(scene.waterHeightAt(200100, 0), kNone);
        EXPECT_EQ(scene.waterHeightAt(0, -200100), kNone);
    }
    {
        Scene scene;
        addWater(scene, {0, 1, 0}, 0, {-2, 1, -1}, 10, false);
        EXPECT_EQ(scene.waterHeightAt(-10, 5), 1.0f);
        EXPECT_EQ(scene.waterHeightAt(-10.1f, 0), kNone);
    }
    {
        Scene scene;
        addWater(scene, {0, 1, 0}, 0, {0, 1, 1}, 10, true);
        EXPECT_EQ(scene.waterHeightAt(0, 0), kNone);
        EXPECT_EQ(scene.waterHeightAt(0, 2), kNone);
        Scene flat;
        addWater(flat, {0, 1, 0}, 0, {0, 1, 1}, 10, false);
        EXPECT_EQ(flat.waterHeightAt(0, 2), 1.0f);
        EXPECT_EQ(flat.waterHeightAt(0.01f, 2), kNone);
    }
}

} // namespace
