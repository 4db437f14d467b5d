// An actor's lighting settings in its entity object: the mobility words and numbers, the GI volume's defaults and
// forgiving read, and the volume's copy with the actor.

#include "render/lighting/LightingLevel.h"

#include "LogSupport.h"
#include "scene/LightComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

class ActorLighting : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Scene::hooks();
        Lighting::registerSceneHooks(Scene::hooks());
        Log::clear();
    }
    void TearDown() override { Scene::hooks() = saved_; }
    entt::entity read(const char* text) { return scene_.entityFromJson(json::parse(text), true); }

    SceneHooks saved_;
    Scene scene_;
};

TEST_F(ActorLighting, MobilityTakesWordsAndNumbersAndWarnsOnOtherTypes) {
    struct Case {
        const char* value;
        int expected; ///< the point light's mobility after the read (it starts Movable)
        bool warned;
    };
    const Case cases[] = {
        {R"("moveable")", MobilityMovable, false}, {R"("STATIC")", MobilityStatic, false},
        {R"(1)", MobilityStationary, false},       {R"(1.9)", MobilityStationary, false},
        {R"(false)", MobilityStatic, false},       {R"("fixed")", MobilityMovable, false},
        {R"(7)", MobilityMovable, false},          {R"(-1e30)", MobilityMovable, false},
        {R"(null)", MobilityMovable, true},        {R"({"a": 1})", MobilityMovable, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Log::clear();
        const std::string text = std::string(R"({"pointLight": {}, "lighting": {"mobility": )") + c.value +
                                 R"(, "contactShadowLength": 0.5}})";
        const entt::entity actor = read(text.c_str());
        const PointLightComponent& light = scene_.registry.get<PointLightComponent>(actor);
        EXPECT_EQ(light.mobility, c.expected);
        EXPECT_EQ(light.contactShadowLength, c.warned ? 0.0f : 0.5f) << "an error ends the reading";
        EXPECT_EQ(TestSupport::countLogged("An actor's lighting settings could not be read: "), c.warned ? 1 : 0);
    }
}

TEST_F(ActorLighting, GIVolumeReadsFromDefaultsAndKeepsWhatWasReadBeforeAnError) {
    struct Case {
        const char* volume;
        bool added;
        glm::vec3 extent;
        float spacing;
        bool enabled;
    };
    const Case cases[] = {
        {R"({})", true, {8, 3, 8}, 1.5f, true},
        {R"({"spacing": 3, "enabled": "yes"})", true, {8, 3, 8}, 3.0f, true},
        {R"({"extent": [1, 2, 3, 4], "enabled": false})", true, {1, 2, 3}, 1.5f, false},
        {R"({"extent": [1, 2], "spacing": "wide", "intensity": 9})", true, {8, 3, 8}, 1.5f, true},
        {R"([1, 2, 3])", false, {}, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        Log::clear();
        const std::string text = std::string(R"({"giVolume": )") + c.volume + "}";
        const entt::entity actor = read(text.c_str());
        const GIVolumeComponent* volume = scene_.registry.try_get<GIVolumeComponent>(actor);
        ASSERT_EQ(volume != nullptr, c.added);
        if (volume) {
            EXPECT_EQ(volume->extent, c.extent);
            EXPECT_EQ(volume->spacing, c.spacing);
            EXPECT_EQ(volume->intensity, 1.0f) << "an error stops the reading: intensity is never reached";
            EXPECT_EQ(volume->enabled, c.enabled);
        }
        EXPECT_EQ(Log::snapshot().size(), 0u) << "GI volume errors are silent";
    }
}

TEST_F(ActorLighting, GIVolumeIsWrittenWholeAndCopiedWithTheActor) {
    const entt::entity actor = scene_.createEntity("Volume");
    EXPECT_FALSE(scene_.writeEntity(actor).contains("giVolume"));
    const entt::entity plainCopy = scene_.copyActor(actor);
    EXPECT_FALSE(scene_.registry.all_of<GIVolumeComponent>(plainCopy));

    GIVolumeComponent& volume = scene_.registry.emplace<GIVolumeComponent>(actor);
    const json defaults = scene_.writeEntity(actor);
    EXPECT_EQ(defaults["giVolume"], json::parse(R"({"extent": [8.0, 3.0, 8.0], "spacing": 1.5, "intensity": 1.0,
                                                    "enabled": true})"));
    EXPECT_FALSE(defaults.contains("lighting"));

    volume.spacing = 0.75f;
    volume.enabled = false;
    const entt::entity copy = scene_.copyActor(actor);
    ASSERT_TRUE(scene_.registry.all_of<GIVolumeComponent>(copy));
    EXPECT_EQ(scene_.registry.get<GIVolumeComponent>(copy).spacing, 0.75f);
    EXPECT_FALSE(scene_.registry.get<GIVolumeComponent>(copy).enabled);
    const entt::entity reread = read(scene_.writeEntity(copy).dump().c_str());
    EXPECT_EQ(scene_.registry.get<GIVolumeComponent>(reread).spacing, 0.75f);
}

} // namespace
