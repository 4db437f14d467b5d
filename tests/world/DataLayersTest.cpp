#include "world/DataLayers.h"
#include "LogSupport.h"
#include "scene/Scene.h"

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

} // namespace

TEST(DataLayersAtPlay, SwitchingLayersBringsActorsInAndTakesThemOut) {
    Scene scene;
    defineLayer(scene, "A", true);
    defineLayer(scene, "B", false);
    const std::uint64_t both = scene.registry.get<IdComponent>(layerActor(scene, "Both", {"A", "B"})).uid;
    layerActor(scene, "OnlyA", {"A"});
    layerActor(scene, "Unknown", {"Elsewhere"}); // a layer the level does not define keeps nobody out
    World::DataLayerStates states;
    World::beginDataLayers(states, scene);
    EXPECT_EQ(scene.findByUid(both), entt::null);
    EXPECT_NE(scene.findByName("OnlyA"), entt::null);
    EXPECT_NE(scene.findByName("Unknown"), entt::null);
    EXPECT_TRUE(World::hasDataLayer(states, "A"));
    EXPECT_FALSE(World::hasDataLayer(states, "B"));
    EXPECT_FALSE(World::hasDataLayer(states, "Elsewhere"));

    Log::clear();
    EXPECT_TRUE(World::setDataLayer(states, scene, "B", true));
    EXPECT_EQ(TestSupport::countLogged("Data layer B on: 1 actors in"), 1);
    const entt::entity back = scene.findByUid(both);
    ASSERT_NE(back, entt::null); // under its own uid, still in both layers
    EXPECT_EQ(scene.registry.get<World::DataLayersComponent>(back).layers, (std::vector<std::string>{"A", "B"}));

    EXPECT_TRUE(World::setDataLayer(states, scene, "A", false));
    EXPECT_EQ(TestSupport::countLogged("Data layer A off: 2 actors out"), 1);
    EXPECT_EQ(scene.findByUid(both), entt::null);
    EXPECT_EQ(scene.findByName("OnlyA"), entt::null);

    Log::clear();
    EXPECT_TRUE(World::setDataLayer(states, scene, "A", false)); // unchanged: nothing happens
    EXPECT_FALSE(World::setDataLayer(states, scene, "Elsewhere", true));
    EXPECT_EQ(TestSupport::countLoggedStarting("Data layer"), 0u);
    EXPECT_EQ(states.takenOut.size(), 2u);
}
