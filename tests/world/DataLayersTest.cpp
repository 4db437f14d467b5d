#include "world/DataLayers.h"
#include "LogSupport.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "world/Streamer.h"

#include <gtest/gtest.h>

namespace {

entt::entity layerActor(Scene& scene, const std::string& name, std::vector<std::string> layers) {
    const entt::entity entity = scene.createEntity(name);
    scene.registry.emplace<World::DataLayersComponent>(entity).layers = std::move(layers);
    return entity;
}

void defineLayer(Scene& scene, const std::string& name, bool activeAtStart) {
    World::DataLayer layer;
    layer.name = name;
    layer.activeAtStart = activeAtStart;
    scene.partition.dataLayers.push_back(layer);
}

TEST(DataLayersAtPlay, SwitchingLayersBringsActorsInAndTakesThemOut) {
    Scene scene;
    defineLayer(scene, "A", true);
    defineLayer(scene, "B", false);
    const std::uint64_t both = scene.registry.get<IdComponent>(layerActor(scene, "Both", {"A", "B"})).uid;
    layerActor(scene, "OnlyA", {"A"});
    layerActor(scene, "Unknown", {"Elsewhere"}); // a layer the level does not define keeps nobody out
    World::Streamer streamer;
    std::vector<entt::entity> bodiesAdded;
    std::size_t bodiesRemoved = 0;
    Log::clear();
    ASSERT_TRUE(streamer.begin(
        scene, {[&](Scene&, const std::vector<entt::entity>& made) { bodiesAdded = made; },
                [&](Scene&, const std::vector<entt::entity>& gone) { bodiesRemoved += gone.size(); }}));
    EXPECT_EQ(TestSupport::countLogged(
                  "World streaming: 0 cells (1 actors taken out until they are near), 2 data layers"),
              1);
    streamer.tick(scene, glm::vec3(0.0f), true);
    EXPECT_EQ(scene.findByUid(both), entt::null);
    EXPECT_NE(scene.findByName("OnlyA"), entt::null);
    EXPECT_NE(scene.findByName("Unknown"), entt::null);
    EXPECT_TRUE(World::dataLayerActive(streamer, "A"));
    EXPECT_FALSE(World::dataLayerActive(streamer, "B"));
    EXPECT_FALSE(World::dataLayerActive(streamer, "Elsewhere"));

    Log::clear();
    EXPECT_TRUE(World::setDataLayer(streamer, scene, "B", true));
    EXPECT_EQ(TestSupport::countLogged("Data layer B on: 1 actors in"), 1);
    const entt::entity back = scene.findByUid(both);
    ASSERT_NE(back, entt::null); // under its own uid, still in both layers
    EXPECT_EQ(bodiesAdded, std::vector<entt::entity>{back});
    EXPECT_EQ(scene.registry.get<World::DataLayersComponent>(back).layers, (std::vector<std::string>{"A", "B"}));

    EXPECT_TRUE(World::setDataLayer(streamer, scene, "A", false));
    EXPECT_EQ(TestSupport::countLogged("Data layer A off: 2 actors out"), 1);
    EXPECT_EQ(bodiesRemoved, 2u);
    EXPECT_EQ(scene.findByUid(both), entt::null);
    EXPECT_EQ(scene.findByName("OnlyA"), entt::null);

    Log::clear();
    EXPECT_TRUE(World::setDataLayer(streamer, scene, "A", false)); // unchanged: nothing happens
    EXPECT_FALSE(World::setDataLayer(streamer, scene, "Elsewhere", true));
    EXPECT_EQ(TestSupport::countLoggedStarting("Data layer"), 0u);
    streamer.tick(scene, glm::vec3(0.0f), false);
    EXPECT_EQ(streamer.stats().streamedActors, 1); // Unknown
}

TEST(DataLayersAtPlay, PiecesBroughtInGetFreshUids) {
    Scene scene;
    scene.partition.enabled = true;
    scene.partition.cellSize = 100.0f;
    defineLayer(scene, "Trees", false);
    const entt::entity trees = layerActor(scene, "Trees", {"Trees"});
    auto& foliage = scene.registry.emplace<FoliageComponent>(trees);
    foliage.instances.resize(2);
    foliage.instances[1].position.x = 150.0f; // the next cell
    const std::uint64_t uid = scene.registry.get<IdComponent>(trees).uid;
    World::Streamer streamer;
    ASSERT_TRUE(streamer.begin(scene));
    streamer.tick(scene, glm::vec3(0.0f), true);
    EXPECT_EQ(scene.registry.view<FoliageComponent>().size(), 0u);
    ASSERT_TRUE(World::setDataLayer(streamer, scene, "Trees", true));
    std::set<std::uint64_t> uids;
    for (const entt::entity piece : scene.registry.view<FoliageComponent>()) {
        uids.insert(scene.registry.get<IdComponent>(piece).uid);
    }
    EXPECT_EQ(uids.size(), 2u);
    EXPECT_EQ(uids.count(uid), 0u);
}

TEST(DataLayersAtPlay, StatusText) {
    World::Streamer streamer;
    EXPECT_EQ(streamer.statusText(), "World streaming: off (the level is not partitioned and has no data layers)");
    Scene scene;
    defineLayer(scene, "Night", false);
    defineLayer(scene, "Day", true);
    ASSERT_TRUE(streamer.begin(scene));
    streamer.tick(scene, glm::vec3(0.0f), true);
    const std::string text = streamer.statusText();
    EXPECT_EQ(text.substr(0, text.find("streaming ")),
              "World Partition: 0 cells, 0 loaded, 0 loading, 0 reading | cell 128 m, loading range 384 m (+64 m "
              "before unloading)\nStreamed actors: 0 in the level | made this frame 0 (most 0, budget 128 / 4.0 ms) | "
              "taken away 0 | made 0, taken 0 in all\nCells loaded 0 times, unloaded 0 times, 0 read on the worker "
              "(0 reads cancelled, 0 thrown away) | HLOD proxies shown: 0 | ");
    EXPECT_EQ(text.substr(text.find("\nData layers:")), "\nData layers: Day (on) Night (off)");
    EXPECT_EQ(World::findDataLayer(scene, "Day"), &scene.partition.dataLayers[1]);
}

TEST(DataLayerMembership, EditsOfTheLevel) {
    Scene scene;
    defineLayer(scene, "Night", false);
    defineLayer(scene, "Day", true);
    defineLayer(scene, "A", true);
    const entt::entity actor = scene.createEntity("Lamp");
    World::setActorDataLayer(scene, actor, "Night", true);
    World::setActorDataLayer(scene, actor, "Night", true);
    EXPECT_EQ(scene.registry.get<World::DataLayersComponent>(actor).layers, std::vector<std::string>{"Night"});
    EXPECT_FALSE(World::setDataLayerName(scene, "Night", "Day"));
    EXPECT_FALSE(World::setDataLayerName(scene, "Night", ""));
    EXPECT_FALSE(World::setDataLayerName(scene, "Noon", "Dusk"));
    EXPECT_TRUE(World::setDataLayerName(scene, "Night", "Dusk"));
    EXPECT_EQ(scene.partition.dataLayers[0].name, "Dusk");
    EXPECT_TRUE(World::inDataLayer(scene, actor, "Dusk"));
    World::setActorDataLayer(scene, actor, "Dusk", false);
    EXPECT_FALSE(scene.registry.all_of<World::DataLayersComponent>(actor)); // an emptied list goes

    const entt::entity twice = layerActor(scene, "Twice", {"A", "Day", "A"});
    World::removeDataLayer(scene, "A");
    EXPECT_EQ(scene.registry.get<World::DataLayersComponent>(twice).layers,
              (std::vector<std::string>{"Day", "A"}));
    EXPECT_EQ(World::findDataLayer(scene, "A"), nullptr);
}

} // namespace
