// The built-in demo level: its actors, uids, the rock field's sequence and identical builds.

#include "scene/CameraComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>

namespace {

std::map<std::string, int> nameCounts(const Scene& scene) {
    std::map<std::string, int> counts;
    for (const auto& [entity, name] : scene.registry.view<const NameComponent>().each()) {
        (void)entity;
        std::string key = name.name;
        for (const char* prefix : {"PhysicsBox_", "Rock_", "FireStone_", "Coin_", "Stair_", "Log_", "GuardPoint_"}) {
            if (key.rfind(prefix, 0) == 0) {
                key = prefix;
            }
        }
        ++counts[key];
    }
    return counts;
}

TEST(DemoLevel, ActorsUidsAndNames) {
    Scene scene;
    scene.createEntity("Leftover", 900);
    scene.buildDemoLevel();
    EXPECT_EQ(scene.name, "DemoLevel");
    EXPECT_EQ(scene.demoVersion, 19);
    const std::size_t actors = scene.registry.view<IdComponent>().size();
    EXPECT_EQ(actors, 126u); // the environment's four and the showcase's 122
    for (std::uint64_t uid = 1; uid <= actors; ++uid) {
        EXPECT_NE(scene.findByUid(uid), entt::null) << uid;
    }
    EXPECT_EQ(scene.findByName("Leftover"), entt::null);

    const std::map<std::string, int> counts = nameCounts(scene);
    const std::map<std::string, int> expected = {{"PhysicsBox_", 10}, {"Rock_", 26}, {"FireStone_", 9}, {"Coin_", 7},
                                                 {"Stair_", 7},       {"Log_", 3},   {"GuardPoint_", 4}};
    for (const auto& [name, count] : counts) {
        const auto found = expected.find(name);
        EXPECT_EQ(count, found == expected.end() ? 1 : found->second) << name;
    }
    EXPECT_EQ(counts.size(), 126u - 66u + 7u);
    EXPECT_EQ(scene.registry.get<IdComponent>(scene.findByName("Floor")).uid, 5u);
}

TEST(DemoLevel, RockField) {
    Scene scene;
    scene.buildDemoLevel();
    const TransformComponent& first = scene.registry.get<TransformComponent>(scene.findByName("Rock_0"));
    EXPECT_NEAR(first.position.x, 0.606f, 0.001f);
    EXPECT_NEAR(first.position.y, 0.254f, 0.001f);
    EXPECT_NEAR(first.position.z, -26.883f, 0.001f);
    EXPECT_NEAR(first.scale.x, 1.414f, 0.001f);
    EXPECT_NEAR(first.rotation.y, 57.15f, 0.01f);
    const TransformComponent& last = scene.registry.get<TransformComponent>(scene.findByName("Rock_25"));
    EXPECT_NEAR(last.position.x, 18.382f, 0.001f);
    EXPECT_NEAR(last.position.y, 0.462f, 0.001f);
    EXPECT_NEAR(last.position.z, -8.96f, 0.001f);
    EXPECT_NEAR(last.scale.x, 2.568f, 0.001f);
    EXPECT_NEAR(last.rotation.y, 342.66f, 0.01f);
    for (int k = 0; k < 26; ++k) {
        const entt::entity rock = scene.findByName("Rock_" + std::to_string(k));
        const TransformComponent& t = scene.registry.get<TransformComponent>(rock);
        EXPECT_LE(t.position.z, -4.0f);
        const float distance = std::hypot(t.position.x, t.position.z + 4.0f);
        EXPECT_GE(distance, 13.0f - 1e-3f);
        EXPECT_LT(distance, 31.0f);
        EXPECT_GE(t.scale.x, 0.7f);
        EXPECT_LT(t.scale.x, 3.3f);
        const StaticMeshComponent& mesh = scene.registry.get<StaticMeshComponent>(rock);
        EXPECT_EQ(mesh.seed, std::uint32_t(k));
        EXPECT_TRUE(mesh.clusterLod);
    }
}

TEST(DemoLevel, FlythroughCutsAndLight) {
    Scene scene;
    scene.buildDemoLevel();
    const SequenceComponent& sequence = scene.registry.get<SequenceComponent>(scene.findByName("Seq_Flythrough"));
    EXPECT_EQ(sequence.length, 10.0f);
    ASSERT_EQ(sequence.cuts.size(), 2u);
    EXPECT_EQ(sequence.cuts[0].camera, scene.registry.get<IdComponent>(scene.findByName("CineCamera_Plaza")).uid);
    EXPECT_EQ(sequence.cuts[1].camera, scene.registry.get<IdComponent>(scene.findByName("CineCamera_Gallery")).uid);
    EXPECT_EQ(sequence.cuts[1].time, 5.0f);
    ASSERT_EQ(sequence.tracks.size(), 4u);
    const auto& light = sequence.tracks[3];
    EXPECT_EQ(light.actor, scene.registry.get<IdComponent>(scene.findByName("PointLight_Warm")).uid);
    ASSERT_EQ(light.light.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(light.light[std::size_t(i)].time, 2.0f * float(i));
        EXPECT_EQ(light.light[std::size_t(i)].value.x, i % 2 ? 6.0f : 30.0f);
    }
    const auto& rotation = sequence.tracks[0].rotation;
    ASSERT_EQ(rotation.size(), 3u);
    EXPECT_NEAR(rotation[0].value.x, 9.51f, 0.01f);
    EXPECT_NEAR(rotation[0].value.y, -137.12f, 0.01f);
    EXPECT_NEAR(rotation[2].value.y, -147.10f, 0.01f);
    const auto& gallery = sequence.tracks[1].rotation;
    EXPECT_NEAR(gallery[1].value.x, 13.24f, 0.01f);
    EXPECT_NEAR(gallery[1].value.y, 28.07f, 0.01f);
    EXPECT_NEAR(sequence.tracks[2].location[1].value.y, 0.6f + 0.7f, 1e-6f);
}

TEST(DemoLevel, TwoBuildsSaveByteIdenticalAndClearResetsTheVersion) {
    Scene first;
    first.buildDemoLevel();
    const std::string a = Scene::levelJsonText(first.toJson());
    first.buildDemoLevel();
    const std::string again = Scene::levelJsonText(first.toJson());
    Scene second;
    second.buildDemoLevel();
    const std::string b = Scene::levelJsonText(second.toJson());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, again);
    EXPECT_EQ(first.toJson()["demoVersion"], 19);
    first.clear();
    EXPECT_EQ(first.demoVersion, 0);
}

} // namespace
