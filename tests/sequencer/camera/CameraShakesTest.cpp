// Camera shakes at run time: envelopes, stops, the three patterns, distance falloff, ids and seeds, sources that
// follow their actors, and the shake sources that start with play.

#include "LogSupport.h"
#include "TestSupport.h"
#include "render/renderer/Camera.h"
#include "scene/Scene.h"
#include "sequencer/camera/CameraManager.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace CameraSystem;

namespace {

/// A shake that moves the camera only sideways, by a keyed 1 m, so its weight reads straight off the camera.
CameraShake sidewaysShake(float duration, float blendIn, float blendOut) {
    CameraShake shake;
    shake.pattern = ShakePattern::Sequence;
    shake.duration = duration;
    shake.blendIn = blendIn;
    shake.blendOut = blendOut;
    shake.keys = {{0.0f, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f}};
    return shake;
}

/// The game world's camera tick on a camera placed at the origin looking down -Z.
struct ShakeHost {
    Scene scene;
    CameraManager manager;
    Camera camera;
    bool cut = false;

    ShakeHost() { manager.begin(scene); }

    /// The camera's sideways displacement after one update.
    float frame(float dt) {
        camera = Camera();
        manager.update(scene, camera, entt::null, cut, dt);
        return camera.position.x;
    }
};

} // namespace

TEST(ShakeEnvelope, RisesHoldsAndFallsOverTheShakesLength) {
    const CameraShake shake = sidewaysShake(0.5f, 0.05f, 0.2f);
    struct Case {
        float t;
        float stop;
        float weight;
    };
    const Case cases[] = {{0.0f, -1.0f, 0.0f}, {0.025f, -1.0f, 0.5f}, {0.05f, -1.0f, 1.0f},
                          {0.3f, -1.0f, 1.0f}, {0.4f, -1.0f, 0.5f},   {0.5f, -1.0f, 0.0f},
                          {0.7f, -1.0f, 0.0f}, {0.2f, 0.1f, 0.5f},    {0.35f, 0.1f, 0.0f},
                          // Between the ends the curve is 3x² - 2x³, not a straight line nor another ease:
                          // a quarter of the way in gives 0.15625 and three quarters 0.84375.
                          {0.0125f, -1.0f, 0.15625f}, {0.0375f, -1.0f, 0.84375f}, {0.45f, -1.0f, 0.15625f},
                          {0.35f, -1.0f, 0.84375f},   {0.15f, 0.1f, 0.84375f},    {0.25f, 0.1f, 0.15625f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(shakeEnvelope(shake, c.t, c.stop), c.weight, 1e-5f) << c.t << " stop " << c.stop;
    }
    const CameraShake endless = sidewaysShake(0.0f, 0.0f, 0.2f);
    EXPECT_EQ(shakeEnvelope(endless, 100.0f, -1.0f), 1.0f);
    EXPECT_NEAR(shakeEnvelope(endless, 1.1f, 1.0f), 0.5f, 1e-5f);
    EXPECT_EQ(shakeEnvelope(sidewaysShake(0.0f, 0.0f, 0.0f), 1.1f, 1.0f), 0.0f);
    EXPECT_EQ(shakeLength(endless), 0.0f);
    CameraShake keyed = endless;
    keyed.keys.push_back({1.5f, {}, {}, 0.0f});
    EXPECT_EQ(shakeLength(keyed), 1.5f) << "a keyed shake without duration ends at its last key";
}

TEST(Shakes, PlayWeightedAndLeaveWhenFinished) {
    ShakeHost host;
    const float step = 1.0f / 32.0f;
    const std::int32_t id = host.manager.playShake(sidewaysShake(0.5f, 2.0f * step, 8.0f * step), 2.0f);
    EXPECT_NEAR(host.frame(step), 1.0f, 1e-5f) << "scale 2 at envelope 0.5";
    EXPECT_NEAR(host.frame(step), 2.0f, 1e-5f);
    for (int i = 3; i <= 8; ++i) {
        EXPECT_NEAR(host.frame(step), 2.0f, 1e-5f) << i;
    }
    for (int i = 9; i <= 11; ++i) {
        EXPECT_LT(host.frame(step), 2.0f) << i;
    }
    EXPECT_NEAR(host.frame(step), 1.0f, 1e-5f) << "0.5 halfway through the blend-out";
    for (int i = 13; i <= 15; ++i) {
        host.frame(step);
        EXPECT_EQ(host.manager.shakes.size(), 1u);
    }
    EXPECT_EQ(host.frame(step), 0.0f);
    EXPECT_TRUE(host.manager.shakes.empty()) << "leaves at its length";
    EXPECT_FALSE(host.manager.stopShake(id, false));
}

TEST(Shakes, StopsBlendOutOnceOrEndAtOnce) {
    ShakeHost host;
    const std::int32_t endless = host.manager.playShake(sidewaysShake(0.0f, 0.0f, 0.2f), 1.0f);
    for (int i = 0; i < 10; ++i) {
        host.frame(0.1f);
    }
    EXPECT_TRUE(host.manager.stopShake(endless, false));
    EXPECT_NEAR(host.manager.shakes[0].stopTime, 1.0f, 1e-5f);
    EXPECT_NEAR(host.frame(0.1f), 0.5f, 1e-4f);
    EXPECT_TRUE(host.manager.stopShake(endless, false));
    EXPECT_NEAR(host.manager.shakes[0].stopTime, 1.0f, 1e-5f) << "a second request leaves the blend-out alone";
    host.frame(0.05f);
    EXPECT_EQ(host.manager.shakes.size(), 1u);
    host.frame(0.06f);
    EXPECT_TRUE(host.manager.shakes.empty());

    const std::int32_t abrupt = host.manager.playShake(sidewaysShake(0.0f, 0.0f, 0.0f), 1.0f);
    const std::int32_t soft = host.manager.playShake(sidewaysShake(0.0f, 0.0f, 0.5f), 1.0f);
    EXPECT_TRUE(host.manager.stopShake(abrupt, false));
    ASSERT_EQ(host.manager.shakes.size(), 1u) << "no blend-out: removed at once";
    EXPECT_TRUE(host.manager.stopShake(soft, true));
    EXPECT_TRUE(host.manager.shakes.empty());

    host.manager.playShake(sidewaysShake(0.0f, 0.0f, 0.0f), 1.0f);
    host.manager.playShake(sidewaysShake(0.0f, 0.0f, 0.5f), 1.0f);
    host.manager.stopAllShakes(false);
    EXPECT_EQ(host.manager.shakes.size(), 2u) << "blending out still counts";
    host.frame(0.1f);
    EXPECT_EQ(host.manager.shakes.size(), 1u);
    host.manager.stopAllShakes(true);
    EXPECT_TRUE(host.manager.shakes.empty());
}

TEST(Shakes, IdsRiseAndSeedsDiffer) {
    ShakeHost host;
    const CameraShake shake;
    const std::int32_t first = host.manager.playShake(shake, 1.0f);
    const std::int32_t second = host.manager.playShake(shake, 1.0f);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(host.manager.shakes[0].seed, 2654435769u * 1664525u + 1013904223u);
    EXPECT_NE(host.manager.shakes[0].seed, host.manager.shakes[1].seed);
    EXPECT_EQ(host.manager.playShakeByPath("", 1.0f), 0);
    host.manager.reset();
    host.manager.begin(host.scene);
    EXPECT_EQ(host.manager.playShake(shake, 1.0f), 3);
}

TEST(ShakeChannels, NoiseAndWavesFollowTheirHashFromTheSeed) {
    // Reference values worked out by hand from the hash, lattice and fade of the channel functions.
    struct Case {
        float t;
        float noise; ///< seed 777, channel 1, amplitude 0.5, channel frequency 6
        float wave; ///< seed 777, channel 4, amplitude 2, channel frequency 8, random start
    };
    const Case cases[] = {
        {0.37f, 0.152751853f, 1.74241657f}, {1.0f, 0.0253416148f, 1.44350488f}, {2.5f, 0.0132233403f, 1.44350488f}};
    CameraShake noise;
    CameraShake wave;
    wave.pattern = ShakePattern::Wave;
    for (const Case& c : cases) {
        EXPECT_NEAR(shakeChannel(777u, noise, c.t, 1, 0.5f, 6.0f), c.noise, 1e-5f) << c.t;
        EXPECT_NEAR(shakeChannel(777u, wave, c.t, 4, 2.0f, 8.0f), c.wave, 1e-3f) << c.t;
    }
}

TEST(ShakeChannels, WavesNoiseAndKeys) {
    CameraShake wave;
    wave.pattern = ShakePattern::Wave;
    wave.randomStart = false;
    EXPECT_EQ(shakeChannel(12345u, wave, 0.0f, 3, 2.0f, 8.0f), 0.0f);
    EXPECT_NEAR(shakeChannel(12345u, wave, 1.0f / 32.0f, 3, 2.0f, 8.0f), 2.0f, 1e-5f) << "a quarter period";
    wave.randomStart = true;
    EXPECT_NE(shakeChannel(12345u, wave, 0.0f, 3, 2.0f, 8.0f), 0.0f);

    CameraShake noise;
    float largest = 0.0f;
    int zeros = 0;
    for (int i = 0; i < 2000; ++i) {
        const float t = float(i) * 0.013f;
        const float value = shakeChannel(777u, noise, t, 1, 0.5f, 6.0f);
        largest = std::max(largest, std::fabs(value));
        zeros += value == 0.0f;
    }
    EXPECT_LE(largest, 0.5f);
    EXPECT_GT(largest, 0.05f);
    EXPECT_LT(zeros, 20);
    noise.frequency = 0.0f; // the noise stands still
    EXPECT_EQ(shakeChannel(777u, noise, 5.0f, 1, 0.5f, 6.0f), shakeChannel(777u, noise, 0.0f, 1, 0.5f, 6.0f));
    noise.frequency = 1e10f; // lattice indices far past 32 bits saturate
    for (float t : {1.0f, 1e3f, 1e30f, INFINITY}) {
        const float value = shakeChannel(777u, noise, t, 1, 0.5f, 6.0f);
        EXPECT_TRUE(std::isfinite(value)) << t;
        EXPECT_LE(std::fabs(value), 0.5f);
    }

    CameraShake keyed;
    keyed.pattern = ShakePattern::Sequence;
    keyed.amplitude = 2.0f;
    EXPECT_EQ(evaluateShake(keyed, 0.5f, 1u).x, 0.0f);
    keyed.keys = {{1.0f, {1.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, 4.0f}};
    EXPECT_EQ(evaluateShake(keyed, 0.0f, 1u).pitch, 20.0f);
    EXPECT_EQ(evaluateShake(keyed, 9.0f, 1u).fov, 8.0f);
    keyed.keys.push_back({3.0f, {3.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f});
    keyed.keys.push_back({3.0f, {7.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f});
    EXPECT_FLOAT_EQ(evaluateShake(keyed, 2.5f, 1u).x, 2.0f * 2.5f);
    EXPECT_FLOAT_EQ(evaluateShake(keyed, 3.0f, 1u).x, 2.0f * 7.0f);

    CameraShake perlin;
    perlin.locationAmplitude = {0.0f, 1.0f, 0.0f};
    perlin.rotationAmplitude = {0.0f, 0.0f, 0.0f};
    const ViewOffset offset = evaluateShake(perlin, 0.37f, 99u);
    EXPECT_EQ(offset.x, 0.0f);
    EXPECT_EQ(offset.pitch, 0.0f);
    EXPECT_NE(offset.y, 0.0f);
}

TEST(ShakeSources, FadeWithDistanceAndFollowTheirActor) {
    struct Case {
        float distance;
        float weight;
    };
    const Case cases[] = {{5.0f, 1.0f}, {40.0f, 0.0f}, {22.5f, 0.25f}, {2.0f, 1.0f}, {50.0f, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(distanceFalloff(c.distance, 5.0f, 40.0f, 2.0f), c.weight, 1e-6f) << c.distance;
    }
    EXPECT_EQ(distanceFalloff(10.0f, 20.0f, 20.0f, 1.0f), 1.0f);
    EXPECT_EQ(distanceFalloff(20.5f, 20.0f, 20.0f, 1.0f), 0.0f);

    ShakeHost host;
    const entt::entity source = host.scene.createEntity("Boom");
    host.scene.registry.get<TransformComponent>(source).position = {0.0f, 0.0f, 22.5f};
    const CameraShake shake = sidewaysShake(0.0f, 0.0f, 0.2f);
    host.manager.playShakeAt(shake, {0.0f, 0.0f, 100.0f}, 5.0f, 1.0f, 2.0f, 1.0f, source);
    EXPECT_EQ(host.manager.shakes[0].outerRadius, 5.0f) << "never below the inner radius";
    host.manager.shakes[0].outerRadius = 40.0f;
    EXPECT_NEAR(host.frame(0.1f), 0.25f, 1e-5f) << "the source follows its actor";
    host.scene.destroyEntity(source);
    EXPECT_NEAR(host.frame(0.1f), 0.25f, 1e-5f) << "a dead source stays at its last position";
    host.manager.shakes[0].sourcePosition = {0.0f, 0.0f, 40.0f};
    EXPECT_EQ(host.frame(0.1f), 0.0f);
    EXPECT_EQ(host.manager.shakes.size(), 1u) << "out of range it keeps playing";
}

TEST(ShakeSources, AutoPlaySourcesStartWithPlay) {
    TestSupport::TempDir dir;
    const std::string path = dir.file("Rumble.kshake");
    ASSERT_TRUE(TestSupport::writeFile(path, R"({"type": "KelmorCameraShake", "duration": 0})"));
    clearShakeCache();
    Log::clear();

    Scene scene;
    auto addSource = [&](const char* name, const std::string& shake, bool autoPlay) {
        const entt::entity entity = scene.createEntity(name);
        scene.registry.get<TransformComponent>(entity).position = {1.0f, 2.0f, 3.0f};
        CameraShakeSourceComponent source;
        source.shake = shake;
        source.autoPlay = autoPlay;
        source.innerRadius = 8.0f;
        source.outerRadius = 4.0f;
        source.scale = 0.5f;
        source.shakeId = 77;
        scene.registry.emplace<CameraShakeSourceComponent>(entity, source);
        return entity;
    };
    const entt::entity playing = addSource("Playing", path, true);
    const entt::entity idle = addSource("Idle", path, false);
    const entt::entity broken = addSource("Broken", dir.file("None.kshake"), true);

    CameraManager manager;
    manager.begin(scene);
    ASSERT_EQ(manager.shakes.size(), 1u);
    const ShakeInstance& shake = manager.shakes[0];
    EXPECT_EQ(scene.registry.get<CameraShakeSourceComponent>(playing).shakeId, shake.id);
    EXPECT_EQ(scene.registry.get<CameraShakeSourceComponent>(idle).shakeId, 0);
    EXPECT_EQ(scene.registry.get<CameraShakeSourceComponent>(broken).shakeId, 0);
    EXPECT_TRUE(shake.hasSource);
    EXPECT_EQ(shake.sourceEntity, playing);
    EXPECT_EQ(shake.sourcePosition, glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(shake.outerRadius, 8.0f);
    EXPECT_EQ(shake.scale, 0.5f);
    EXPECT_EQ(TestSupport::countLogged("Camera shake: cannot read"), 1);
    clearShakeCache();
}
