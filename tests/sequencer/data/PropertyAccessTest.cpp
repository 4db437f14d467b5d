#include "scene/AudioComponents.h"
#include "scene/EnvironmentComponents.h"
#include "scene/LandscapeComponents.h"
#include "scene/LightComponents.h"
#include "scene/MeshComponents.h"
#include "sequencer/SequenceTracks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using glm::vec3;

struct ClampCase {
    const char* path;
    std::function<void(Scene&, entt::entity)> add; ///< gives the actor the component the path drives
    vec3 written;
    vec3 stored;
};

template <typename C> std::function<void(Scene&, entt::entity)> with() {
    return [](Scene& scene, entt::entity entity) { scene.registry.emplace<C>(entity); };
}

TEST(PropertyAccess, SetClampsAndGetReadsBackEveryPath) {
    const ClampCase cases[] = {
        {"Material.EmissiveStrength", with<StaticMeshComponent>(), vec3(-2, 5, 5), vec3(0, 0, 0)},
        {"Material.Emissive", with<StaticMeshComponent>(), vec3(-1, 2, 3), vec3(0, 2, 3)},
        {"Material.BaseColor", with<StaticMeshComponent>(), vec3(2, -1, 0.5f), vec3(1, 0, 0.5f)},
        {"Visible", with<StaticMeshComponent>(), vec3(0.49f, 0, 0), vec3(0, 0, 0)},
        {"Visible", with<StaticMeshComponent>(), vec3(0.5f, 0, 0), vec3(1, 0, 0)},
        {"Light.Color", with<PointLightComponent>(), vec3(-1, 0.5f, 7), vec3(0, 0.5f, 7)},
        {"Light.Radius", with<RectLightComponent>(), vec3(-4, 9, 9), vec3(0, 0, 0)},
        {"Sound.Volume", with<AudioComponent>(), vec3(9, 0, 0), vec3(4, 0, 0)},
        {"Sound.Pitch", with<AudioComponent>(), vec3(0, 0, 0), vec3(0.05f, 0, 0)},
        {"Particles.Rate", with<ParticleSystemComponent>(), vec3(2e9f, 0, 0), vec3(1e9f, 0, 0)},
        {"Particles.Tint", with<ParticleSystemComponent>(), vec3(-3, 2, -0.5f), vec3(0, 2, 0)},
        {"Sun.Intensity", with<DirectionalLightComponent>(), vec3(-1, 0, 0), vec3(0, 0, 0)},
        {"Sun.Elevation", with<DirectionalLightComponent>(), vec3(120, 0, 0), vec3(90, 0, 0)},
        {"Sun.TimeOfDay", with<DirectionalLightComponent>(), vec3(25, 0, 0), vec3(24, 0, 0)},
        {"Sky.SkyLight", with<SkyAtmosphereComponent>(), vec3(3, 0, 0), vec3(3, 0, 0)},
        {"Fog.Density", with<HeightFogComponent>(), vec3(-0.1f, 0, 0), vec3(0, 0, 0)},
        {"PostProcess.Exposure", with<PostProcessComponent>(), vec3(1e12f, 0, 0), vec3(1e9f, 0, 0)},
        {"Rail.Position", with<CameraRigRailComponent>(), vec3(1.5f, 0, 0), vec3(1, 0, 0)},
        {"Crane.Pitch", with<CameraRigCraneComponent>(), vec3(-100, 0, 0), vec3(-90, 0, 0)},
        {"Crane.Yaw", with<CameraRigCraneComponent>(), vec3(720, 0, 0), vec3(720, 0, 0)},
        {"Crane.ArmLength", with<CameraRigCraneComponent>(), vec3(-3, 0, 0), vec3(0, 0, 0)},
        {"Sound.Pitch", with<AudioComponent>(), vec3(NAN, 0, 0), vec3(0.05f, 0, 0)},
    };
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(c.path);
        Scene scene;
        const entt::entity actor = scene.createEntity("Actor");
        EXPECT_FALSE(Sequencer::hasProperty(scene, actor, c.path));
        EXPECT_FALSE(Sequencer::setProperty(scene, actor, c.path, c.written));
        c.add(scene, actor);
        EXPECT_TRUE(Sequencer::hasProperty(scene, actor, c.path));
        ASSERT_TRUE(Sequencer::setProperty(scene, actor, c.path, c.written));
        vec3 read(-7.0f);
        ASSERT_TRUE(Sequencer::getProperty(scene, actor, c.path, read));
        EXPECT_EQ(read, c.stored);
    }
}

TEST(PropertyAccess, UnknownPathsAndDeadEntitiesChangeNothing) {
    Scene scene;
    const entt::entity actor = scene.createEntity("Fog");
    scene.registry.emplace<HeightFogComponent>(actor).density = 0.25f;
    for (const char* path : {"Fog.density", "Fog", "Fog.Density.", "", "fog.Density"}) {
        SCOPED_TRACE(path);
        vec3 out(5.0f);
        EXPECT_FALSE(Sequencer::getProperty(scene, actor, path, out));
        EXPECT_EQ(out, vec3(5.0f));
        EXPECT_FALSE(Sequencer::hasProperty(scene, actor, path));
        EXPECT_FALSE(Sequencer::setProperty(scene, actor, path, vec3(9.0f)));
    }
    EXPECT_EQ(scene.registry.get<HeightFogComponent>(actor).density, 0.25f);

    vec3 out(5.0f);
    EXPECT_FALSE(Sequencer::getProperty(scene, actor, "Sound.Volume", out));
    EXPECT_EQ(out, vec3(5.0f));
    EXPECT_FALSE(Sequencer::getProperty(scene, entt::null, "Fog.Density", out));
    scene.destroyEntity(actor);
    EXPECT_FALSE(Sequencer::setProperty(scene, actor, "Fog.Density", vec3(1.0f)));
    EXPECT_FALSE(Sequencer::getProperty(scene, actor, "Fog.Density", out));
}

TEST(PropertyAccess, LightsAreTakenPointThenSpotThenRectAndOnlyOne) {
    Scene scene;
    const entt::entity pointAndSpot = scene.createEntity("A");
    scene.registry.emplace<PointLightComponent>(pointAndSpot);
    scene.registry.emplace<SpotLightComponent>(pointAndSpot).radius = 16.0f;
    ASSERT_TRUE(Sequencer::setProperty(scene, pointAndSpot, "Light.Radius", vec3(3, 8, 8)));
    EXPECT_EQ(scene.registry.get<PointLightComponent>(pointAndSpot).radius, 3.0f);
    EXPECT_EQ(scene.registry.get<SpotLightComponent>(pointAndSpot).radius, 16.0f);

    const entt::entity spotAndRect = scene.createEntity("B");
    scene.registry.emplace<SpotLightComponent>(spotAndRect);
    RectLightComponent& rect = scene.registry.emplace<RectLightComponent>(spotAndRect);
    const vec3 rectColor = rect.color;
    ASSERT_TRUE(Sequencer::setProperty(scene, spotAndRect, "Light.Color", vec3(0.1f, 0.2f, 0.3f)));
    EXPECT_EQ(scene.registry.get<SpotLightComponent>(spotAndRect).color, vec3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(scene.registry.get<RectLightComponent>(spotAndRect).color, rectColor);

    const entt::entity rectOnly = scene.createEntity("C");
    RectLightComponent& only = scene.registry.emplace<RectLightComponent>(rectOnly);
    only.width = 2.0f;
    only.height = 3.0f;
    ASSERT_TRUE(Sequencer::setProperty(scene, rectOnly, "Light.Radius", vec3(7, 0, 0)));
    EXPECT_EQ(only.radius, 7.0f);
    EXPECT_EQ(only.width, 2.0f);
    EXPECT_EQ(only.height, 3.0f);
    vec3 read;
    ASSERT_TRUE(Sequencer::getProperty(scene, rectOnly, "Light.Radius", read));
    EXPECT_EQ(read, vec3(7, 0, 0));
}

TEST(PropertyAccess, VisibleSpansBothMeshesAndMaterialOnlyTheStaticOne) {
    Scene scene;
    const entt::entity both = scene.createEntity("Both");
    scene.registry.emplace<StaticMeshComponent>(both).visible = false;
    scene.registry.emplace<SkeletalMeshComponent>(both).visible = true;
    vec3 read(9.0f);
    ASSERT_TRUE(Sequencer::getProperty(scene, both, "Visible", read));
    EXPECT_EQ(read, vec3(0, 0, 0)); // the static mesh's flag
    ASSERT_TRUE(Sequencer::setProperty(scene, both, "Visible", vec3(1, 0, 0)));
    EXPECT_TRUE(scene.registry.get<StaticMeshComponent>(both).visible);
    EXPECT_TRUE(scene.registry.get<SkeletalMeshComponent>(both).visible);

    const entt::entity skinned = scene.createEntity("Skinned");
    scene.registry.emplace<SkeletalMeshComponent>(skinned);
    ASSERT_TRUE(Sequencer::setProperty(scene, skinned, "Visible", vec3(0.2f, 0, 0)));
    EXPECT_FALSE(scene.registry.get<SkeletalMeshComponent>(skinned).visible);
    EXPECT_FALSE(Sequencer::hasProperty(scene, skinned, "Material.BaseColor"));

    StaticMeshComponent& mesh = scene.registry.get<StaticMeshComponent>(both);
    mesh.material.baseColor.a = 0.25f;
    ASSERT_TRUE(Sequencer::setProperty(scene, both, "Material.BaseColor", vec3(2, -1, 0.5f)));
    EXPECT_EQ(mesh.material.baseColor, glm::vec4(1, 0, 0.5f, 0.25f));
}

TEST(PropertyAccess, PropertyListMatchesTheTable) {
    const auto& list = Sequencer::properties();
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list.front().path, "Material.EmissiveStrength");
    EXPECT_EQ(list[5].label, "Light: Attenuation Radius");
    EXPECT_EQ(list.back().label, "Camera Crane: Arm Length");
    EXPECT_EQ(Sequencer::access().size(), list.size());
    // Every listed path has an accessor, and its component count is what `get` fills.
    Scene scene;
    const entt::entity actor = scene.createEntity("All");
    scene.registry.emplace<StaticMeshComponent>(actor).material.emissive = vec3(0.5f);
    scene.registry.emplace<PointLightComponent>(actor);
    scene.registry.emplace<AudioComponent>(actor);
    scene.registry.emplace<ParticleSystemComponent>(actor);
    scene.registry.emplace<DirectionalLightComponent>(actor);
    scene.registry.emplace<SkyAtmosphereComponent>(actor);
    scene.registry.emplace<HeightFogComponent>(actor);
    scene.registry.emplace<PostProcessComponent>(actor);
    scene.registry.emplace<CameraRigRailComponent>(actor);
    scene.registry.emplace<CameraRigCraneComponent>(actor);
    for (const Sequencer::PropertyInfo& info : list) {
        SCOPED_TRACE(info.path);
        ASSERT_EQ(Sequencer::access().count(info.path), 1u);
        vec3 read(-5.0f);
        ASSERT_TRUE(Sequencer::getProperty(scene, actor, info.path, read));
        if (info.components == 1) {
            EXPECT_EQ(read.y, 0.0f);
            EXPECT_EQ(read.z, 0.0f);
        }
    }
}

TEST(Tracks, FindTrackTakesTheFirstAndKeyCountSumsEveryList) {
    SequenceComponent sequence;
    sequence.tracks.resize(3);
    sequence.tracks[0].actor = 4;
    sequence.tracks[1].actor = 7;
    sequence.tracks[2].actor = 7;
    EXPECT_EQ(Sequencer::findTrack(sequence, 7), &sequence.tracks[1]);
    EXPECT_EQ(Sequencer::findTrack(sequence, 9), nullptr);
    const SequenceComponent& constant = sequence;
    EXPECT_EQ(Sequencer::findTrack(constant, 4), &sequence.tracks[0]);

    Sequence::Track& track = sequence.tracks[1];
    track.location.resize(2);
    track.events.resize(1);
    track.properties.push_back({"Fog.Density", std::vector<Sequence::Key>(3)});
    track.properties.push_back({"Sky.SkyLight", {}});
    EXPECT_EQ(track.keyCount(), 6u);

    Sequence::Track moved = std::move(track);
    EXPECT_EQ(moved.keyCount(), 6u);
    EXPECT_EQ(track.keyCount(), 0u);
}

} // namespace
