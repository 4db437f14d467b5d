// The local-light gather without a GL context: which lights are active, how
// they fade in and out, which get shadow slots, the values each kind of light
// gets, and the light-function layer and scroll arithmetic.

#include "render/renderer/LocalLights.h"
#include "render/renderer/Renderer.h"

#include "scene/Components.h"
#include "scene/LightComponents.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

/// A renderer (no GL: construction and the gather make no GL call) and a scene of lights in front of a camera at
/// the origin looking down -Z.
class LocalLightGather : public ::testing::Test {
protected:
    void SetUp() override { renderer_ = std::make_unique<Renderer>(); }

    entt::entity addPoint(glm::vec3 position, float radius = 8.0f, bool castShadows = true) {
        const entt::entity e = scene_.registry.create();
        scene_.registry.emplace<TransformComponent>(e).position = position;
        PointLightComponent& light = scene_.registry.emplace<PointLightComponent>(e);
        light.color = glm::vec3(1.0f, 0.5f, 0.25f);
        light.intensity = 4.0f;
        light.radius = radius;
        light.castShadows = castShadows;
        return e;
    }

    /// One frame's gather with the frame time and restart flag given.
    void gather(float deltaSeconds, bool restart = false) {
        renderer_->resetTemporalHistories = restart;
        renderer_->gatherLocalLights(scene_, camera_, deltaSeconds);
    }

    const LocalLight* find(entt::entity e) const {
        const uint32_t id = entt::to_integral(e);
        for (const LocalLight& light : renderer_->localLights) {
            if (light.entity == id) {
                return &light;
            }
        }
        return nullptr;
    }

    /// The light's fade, read back from its colour (point lights of colour (4, 2, 1)).
    float strength(entt::entity e) const {
        const LocalLight* light = find(e);
        return light ? light->color.r / 4.0f : 0.0f;
    }

    static float smooth(float f) { return (3.0f - 2.0f * f) * f * f; }

    Scene scene_;
    Camera camera_;
    std::unique_ptr<Renderer> renderer_;
};

TEST_F(LocalLightGather, TwentyLightsInViewSixteenActiveNearestFirstWithSlotsByShadowQuality) {
    struct Case {
        int quality;
        int slots;
    };
    for (const Case c : {Case{3, 8}, Case{2, 2}, Case{1, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.quality);
        scene_.registry.clear();
        renderer_ = std::make_unique<Renderer>();
        renderer_->settings.shadowQuality = c.quality;
        // Twenty lights in view, farthest first in the registry, and a nearer one behind the camera.
        for (int i = 19; i >= 0; --i) {
            addPoint(glm::vec3(0.0f, 0.0f, -20.0f - static_cast<float>(i)), 2.0f);
        }
        const entt::entity behind = addPoint(glm::vec3(0.0f, 0.0f, 10.0f), 2.0f);
        gather(0.016f);
        ASSERT_EQ(renderer_->localLights.size(), 16u);
        EXPECT_EQ(find(behind), nullptr);
        int slots = 0;
        for (size_t i = 0; i < renderer_->localLights.size(); ++i) {
            const LocalLight& light = renderer_->localLights[i];
            EXPECT_FLOAT_EQ(light.distance, 20.0f + static_cast<float>(i));
            EXPECT_TRUE(light.inView);
            EXPECT_EQ(light.color, glm::vec3(4.0f, 2.0f, 1.0f)) << "the first frame shows the active lights whole";
            EXPECT_EQ(light.shadowSlot, static_cast<int>(i) < c.slots ? static_cast<int>(i) : -1);
            slots += light.shadowSlot >= 0;
        }
        EXPECT_EQ(slots, c.slots);
    }
}

TEST_F(LocalLightGather, AnEnteringLightWaitsForALeavingOneToFadeAndACutSwapsThemAtOnce) {
    std::vector<entt::entity> lights;
    for (int i = 0; i < 16; ++i) {
        lights.push_back(addPoint(glm::vec3(0.0f, 0.0f, -10.0f - static_cast<float>(i))));
    }
    const entt::entity newcomer = addPoint(glm::vec3(0.0f, 0.0f, -40.0f));
    gather(0.1f);
    EXPECT_EQ(renderer_->localLights.size(), 16u);
    EXPECT_EQ(find(newcomer), nullptr);

    // The newcomer moves nearer than the sixteenth: the sixteenth fades out over four frames of
    // 0.1 s (a 0.5 s frame moves as far), and in the frame it is gone the newcomer starts from one step.
    scene_.registry.get<TransformComponent>(newcomer).position.z = -5.0f;
    const entt::entity leaving = lights.back();
    const float step = 0.1f / 0.33f;
    float expected = 1.0f;
    for (int frame = 0; frame < 3; ++frame) {
        gather(frame == 0 ? 0.5f : 0.1f);
        expected -= step;
        EXPECT_EQ(find(newcomer), nullptr) << frame;
        EXPECT_NEAR(strength(leaving), smooth(expected), 1e-5f) << frame;
        EXPECT_EQ(renderer_->localLights.size(), 16u);
    }
    gather(0.1f);
    EXPECT_EQ(find(leaving), nullptr);
    EXPECT_NEAR(strength(newcomer), smooth(step), 1e-5f);
    EXPECT_EQ(renderer_->localLights.front().entity, entt::to_integral(newcomer));
    gather(0.1f);
    EXPECT_NEAR(strength(newcomer), smooth(2.0f * step), 1e-5f);

    // Back out of the active set and a camera cut: both jump at once.
    scene_.registry.get<TransformComponent>(newcomer).position.z = -40.0f;
    scene_.registry.get<TransformComponent>(leaving).position.z = -25.0f;
    gather(0.1f, true);
    EXPECT_EQ(find(newcomer), nullptr);
    EXPECT_FLOAT_EQ(strength(leaving), 1.0f);
    EXPECT_EQ(renderer_->localLights.size(), 16u);
}

TEST_F(LocalLightGather, ALightNeverSeenBeforeShinesWholeInItsFirstFrame) {
    addPoint(glm::vec3(0.0f, 0.0f, -10.0f));
    gather(0.1f);
    const entt::entity fresh = addPoint(glm::vec3(0.0f, 0.0f, -12.0f));
    gather(0.1f);
    EXPECT_FLOAT_EQ(strength(fresh), 1.0f);
    // A frame time of NaN moves no fade.
    gather(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(strength(fresh), 1.0f);
}

TEST_F(LocalLightGather, EachKindGetsItsShapeAndBadLightsAreSkipped) {
    // A spot turned to face +X, whose inner angle equals its outer angle.
    const entt::entity spot = scene_.registry.create();
    TransformComponent& spotTransform = scene_.registry.emplace<TransformComponent>(spot);
    spotTransform.position = glm::vec3(1.0f, 0.0f, -6.0f);
    spotTransform.rotation = glm::vec3(0.0f, 90.0f, 0.0f);
    SpotLightComponent& spotLight = scene_.registry.emplace<SpotLightComponent>(spot);
    spotLight.innerAngle = 30.0f;
    spotLight.outerAngle = 30.0f;
    // A rect panel scaled and pitched down 90 degrees (facing -Y).
    const entt::entity rect = scene_.registry.create();
    TransformComponent& rectTransform = scene_.registry.emplace<TransformComponent>(rect);
    rectTransform.position = glm::vec3(0.0f, 2.0f, -6.0f);
    rectTransform.rotation = glm::vec3(90.0f, 0.0f, 0.0f);
    rectTransform.scale = glm::vec3(-2.0f, 0.5f, 1.0f);
    RectLightComponent& rectLight = scene_.registry.emplace<RectLightComponent>(rect);
    rectLight.width = 1.0f;
    rectLight.height = 0.01f;
    rectLight.contactShadowLength = -3.0f;
    // Lights that light nothing, a hidden one and night lights by day.
    addPoint(glm::vec3(0.0f, 0.0f, -5.0f), 0.0f);
    addPoint(glm::vec3(0.0f, 0.0f, -5.0f), std::numeric_limits<float>::quiet_NaN());
    addPoint(glm::vec3(0.0f, 0.0f, -5.0f), std::numeric_limits<float>::infinity());
    const entt::entity night = addPoint(glm::vec3(0.0f, 0.0f, -7.0f));
    scene_.registry.get<PointLightComponent>(night).nightOnly = true;
    const entt::entity point = addPoint(glm::vec3(0.0f, 0.0f, -8.0f));

    gather(0.016f);
    ASSERT_EQ(renderer_->localLights.size(), 3u);
    const LocalLight* s = find(spot);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind(), LocalLightSpot);
    EXPECT_NEAR(s->forward.x, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(s->cone, std::cos(glm::radians(30.0f)));
    EXPECT_FLOAT_EQ(s->inverseConeWidth, 1.0f / 0.001f); // 999.99994: the cone edge is hard
    const LocalLight* r = find(rect);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->cone, kRectConeValue);
    EXPECT_NEAR(r->forward.y, -1.0f, 1e-6f);
    EXPECT_NEAR(r->axisX.x, 1.0f, 1e-6f); // |-2| x 1 / 2
    EXPECT_NEAR(r->axisY.z, 0.01f * 0.5f, 1e-6f); // at least 0.01 across, halved
    EXPECT_FLOAT_EQ(r->sourceRadius, 1.0f);
    EXPECT_EQ(r->contactShadowLength, 0.0f);
    const LocalLight* p = find(point);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->cone, kPointConeValue);
    EXPECT_EQ(p->forward, glm::vec3(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(p->iesProfile, -1.0f);
    EXPECT_EQ(p->key, (uint64_t{1} << 56) | entt::to_integral(point));

    // The scene's night-lights override at 1 lights the night lamp whole by day; hidden lights stay out.
    scene_.nightOverride = 1.0f;
    renderer_->hiddenSorted = {entt::to_integral(point)};
    gather(0.016f, true);
    EXPECT_NE(find(night), nullptr);
    EXPECT_EQ(find(point), nullptr);
    scene_.nightOverride = 0.5f;
    gather(0.016f, true);
    EXPECT_FLOAT_EQ(strength(night), 0.5f);
}

// --- shadow slots ----------------------------------------------------------------------------------------------

LocalLight spotAt(glm::vec3 position, glm::vec3 forward, uint32_t entity) {
    LocalLight light;
    light.position = position;
    light.range = 6.0f;
    light.forward = forward;
    light.cone = 0.8f;
    light.castShadows = true;
    light.inView = true;
    light.entity = entity;
    light.key = LocalLights::keyOf(LocalLightSpot, entity);
    return light;
}

TEST(LocalShadowSlots, ALightKeepsTheSlotDrawnForItsPositionRangeAndFacesOnly) {
    const glm::vec3 down(0.0f, -1.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    LocalLightState state;
    LocalLights::recordShadowSlot(state, 5, spotAt(glm::vec3(1.0f, 3.0f, 0.0f), down, 1));
    LocalLights::recordShadowSlot(state, 8, spotAt(glm::vec3(0.0f), down, 1)); // out of range: ignored
    EXPECT_EQ(LocalLights::culledFaces(spotAt(glm::vec3(0.0f), down, 1)), 1u << 2); // +Y faces away
    EXPECT_EQ(LocalLights::culledFaces(spotAt(glm::vec3(0.0f), up, 1)), 1u << 3);

    struct Case {
        const char* name;
        std::vector<LocalLight> lights;
        std::vector<int> slots;
    };
    LocalLight unshadowed = spotAt(glm::vec3(1.0f, 3.0f, 0.0f), down, 9);
    unshadowed.castShadows = false;
    LocalLight outOfView = spotAt(glm::vec3(1.0f, 3.0f, 0.0f), down, 9);
    outOfView.inView = false;
    LocalLight point = spotAt(glm::vec3(1.0f, 3.0f, 0.0f), down, 9);
    point.cone = kPointConeValue;
    const std::vector<Case> cases = {
        {"the same light, second in the list", {spotAt({4, 0, 0}, down, 2), spotAt({1, 3, 0}, down, 1)}, {0, 5}},
        {"the same spot turned up", {spotAt({1, 3, 0}, up, 1)}, {0}},
        {"moved a millimetre", {spotAt({1, 3, 0.001f}, down, 1)}, {0}},
        {"two lamps at one point", {spotAt({1, 3, 0}, down, 1), spotAt({1, 3, 0}, down, 2)}, {5, 0}},
        {"a point light there culls no face", {point}, {0}},
        {"unshadowed and out of view ask for none", {unshadowed, outOfView, spotAt({1, 3, 0}, down, 1)}, {-1, -1, 5}},
    };
    for (const Case& c : cases) {
        std::vector<LocalLight> lights = c.lights;
        LocalLights::assignShadowSlots(state, lights, 3);
        for (size_t i = 0; i < lights.size(); ++i) {
            EXPECT_EQ(lights[i].shadowSlot, c.slots[i]) << c.name << ", light " << i;
        }
    }
    // Quality 1 lets the first shadowed light in view alone ask, even when it takes a fresh slot.
    std::vector<LocalLight> lights = {spotAt({4, 0, 0}, down, 2), spotAt({1, 3, 0}, down, 1)};
    LocalLights::assignShadowSlots(state, lights, 1);
    EXPECT_EQ(lights[0].shadowSlot, 0);
    EXPECT_EQ(lights[1].shadowSlot, -1);
}

// --- light functions -------------------------------------------------------------------------------------------

TEST(LightFunctionLayers, PicturesAreSampledNearestAsGreyAndPansWrapEveryThousandSeconds) {
    std::vector<unsigned char> layer(256 * 256, 7);
    const unsigned char one[4] = {200, 100, 50, 255};
    LocalLights::fillLightFunctionLayer(one, 1, 1, layer.data());
    const unsigned char grey = static_cast<unsigned char>((54 * 200 + 183 * 100 + 19 * 50) >> 8);
    EXPECT_EQ(layer.front(), grey);
    EXPECT_EQ(layer.back(), grey);
    // A 3 x 2 picture: column x of the layer reads column floor(3 x / 256), row y row floor(2 y / 256).
    const unsigned char pixels[3 * 2 * 4] = {255, 255, 255, 0, 0, 0, 0,   0, 255, 0,  0,  0,
                                             0,   255, 0,   0, 0, 0, 255, 0, 10,  10, 10, 0};
    LocalLights::fillLightFunctionLayer(pixels, 3, 2, layer.data());
    struct Texel {
        int x, y;
        unsigned char value;
    };
    for (const Texel t : {Texel{0, 0, 255}, Texel{85, 0, 255}, Texel{86, 0, 0}, Texel{170, 0, 0}, Texel{171, 0, 53},
                          Texel{0, 127, 255}, Texel{0, 128, 182}, Texel{100, 200, 18}, Texel{255, 255, 10}}) {
        EXPECT_EQ(layer[static_cast<size_t>(t.y) * 256 + t.x], t.value) << t.x << ", " << t.y;
    }
    EXPECT_EQ(LocalLights::lightFunctionOffset({0.5f, -1.0f}, 3.0), glm::vec2(1.5f, -3.0f));
    EXPECT_NEAR(LocalLights::lightFunctionOffset({0.5f, 0.0f}, 1999.0).x, 499.5f, 1e-3f);
    EXPECT_NEAR(LocalLights::lightFunctionOffset({0.5f, 0.0f}, 2000.5).x, 0.25f, 1e-3f);
    EXPECT_EQ(LocalLights::lightFunctionOffset({0.5f, 0.0f}, std::numeric_limits<double>::infinity()), glm::vec2(0.0f));
}

TEST(ForwardLitHelpers, BloomWeightIsAThirteenthOfTheIntensityUpToAHalf) {
    struct Case {
        float intensity, weight;
    };
    for (const Case c :
         {Case{10.0f, 0.5f}, Case{-1.0f, 0.0f}, Case{1.0f, 0.13f}, Case{3.0f, 0.39f},
          Case{std::numeric_limits<float>::quiet_NaN(), 0.0f}, Case{std::numeric_limits<float>::infinity(), 0.5f}}) {
        EXPECT_NEAR(bloomWeight(c.intensity), c.weight, 1e-6f) << c.intensity;
    }
}

} // namespace
