// A whole drop: a default-mode match of ten bots on a small island; every fighter leaves the bus, skydives, glides
// and lands on its feet.

#include "game/data/Catalog.h"
#include "game/match/Match.h"
#include "gameplay/GameWorld.h"
#include "physics/Physics.h"
#include "scene/Scene.h"
#include "scene/WaterComponents.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(SkyDrop, EveryBotGoesFromTheBusThroughTheSkyToItsFeet) {
    Scene scene;
    GameWorld world;
    tavrok::Catalog catalog;
    catalog.load("/nonexistent-game-folder/assets");
    world.physics = std::make_unique<Physics>();
    world.physics->addBox({150.0f, 5.0f, 150.0f}, {0.0f, 0.0f, 0.0f}, glm::quat(1, 0, 0, 0), BodyDesc{});
    scene.registry.emplace<WaterComponent>(scene.createEntity("Sea")).infinite = true;
    tavrok::Match match(&scene, &world, &catalog);
    world.physics->step(0.0f);
    tavrok::MatchSetup setup;
    setup.bots = 10;
    setup.seed = 77;
    setup.mode = "bt";
    setup.startHour = 12.0f;
    match.start(setup);

    std::vector<std::vector<int>> paths(match.fighters.size());
    const float dt = 1.0f / 30.0f;
    bool allLanded = false;
    for (int frame = 0; frame < 30 * 240 && !allLanded; ++frame) {
        match.tick(tavrok::FighterInput{}, dt);
        world.physics->step(dt);
        allLanded = true;
        for (size_t i = 0; i < match.fighters.size(); ++i) {
            const int state = match.fighters[i].state;
            if (paths[i].empty() || paths[i].back() != state)
                paths[i].push_back(state);
            allLanded = allLanded && state >= tavrok::StateOnFoot;
        }
    }
    EXPECT_TRUE(allLanded);
    for (size_t i = 1; i < paths.size(); ++i) { // fighter 0 is this machine's player, who gives no input
        ASSERT_GE(paths[i].size(), 4u) << i;
        EXPECT_EQ(std::vector<int>(paths[i].begin(), paths[i].begin() + 4),
                  (std::vector<int>{tavrok::StateBus, tavrok::StateSkydive, tavrok::StateGlide, tavrok::StateOnFoot}))
            << i;
    }
    match.clear();
}
