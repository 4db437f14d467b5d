// Scene audio on a real scene: emitters start and stop by range with the
// keep margin, change in place or restart, pause with the scene; audio
// volumes choose and fade the reverb and muffle what lies outside; occlusion
// rays through a physics world.

#include "audio/scene/SceneAudio.h"

#include "../engine/WavWriter.h"
#include "audio/engine/AudioEngine.h"
#include "audio/engine/AudioState.h"
#include "audio/engine/AudioVoices.h"
#include "physics/Physics.h"
#include "scene/AudioComponents.h"
#include "scene/Components.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

class SceneAudio : public testing::Test {
protected:
    std::filesystem::path folder;
    Scene scene;

    void SetUp() override {
        folder = std::filesystem::path(testing::TempDir()) / ("scene_audio_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Fire.wav", std::ios::binary)
            << floatWav(1, 48000, 48000, [](int64_t f, int) { return f % 2 ? 0.5f : -0.5f; });
        std::ofstream(folder / "Drip.wav", std::ios::binary)
            << floatWav(1, 48000, 4800, [](int64_t, int) { return 0.25f; });
        Audio::state().mixer.settings = AudioMix::defaults();
        ASSERT_TRUE(Audio::init(folder.string(), 1));
    }
    void TearDown() override {
        Audio::shutdown();
        listenAt(0);
        std::filesystem::remove_all(folder);
    }
    void listenAt(float x) {
        const float position[3] = {x, 0, 0}, forward[3] = {0, 0, -1}, up[3] = {0, 1, 0};
        Audio::setListener(position, forward, up);
    }
    entt::entity emitter(const char* sound, bool loop = true) {
        const entt::entity e = scene.createEntity("Emitter");
        scene.registry.emplace_or_replace<TransformComponent>(e);
        AudioComponent audio;
        audio.sound = sound;
        audio.loop = loop;
        scene.registry.emplace_or_replace<AudioComponent>(e, audio);
        return e;
    }
    entt::entity zone(const char* name, glm::vec3 position, glm::vec3 size, int priority, float fade = 0.5f) {
        const entt::entity e = scene.createEntity(name);
        scene.registry.get_or_emplace<TransformComponent>(e).position = position;
        AudioVolumeComponent volume;
        volume.size = size;
        volume.priority = priority;
        volume.reverb = "Hall";
        volume.wet = 1;
        volume.fadeTime = fade;
        volume.exteriorVolume = 0.25f;
        volume.exteriorLowPass = 800;
        scene.registry.emplace_or_replace<AudioVolumeComponent>(e, volume);
        return e;
    }
    std::vector<int32_t> voiceIds() {
        std::vector<int32_t> ids;
        for (const auto& v : Audio::state().voices)
            if (!v->finished && !v->stopping)
                ids.push_back(v->id);
        return ids;
    }
    void frame(bool playing = true, const Physics* physics = nullptr) {
        Audio::updateScene(scene, playing, physics);
        std::vector<float> buffer;
        Audio::mixOffline(1600, buffer);
    }
};

TEST_F(SceneAudio, LoopingEmitterStartsAt27MetresAndStopsBeyond31Point7) {
    emitter("Fire");
    struct Step {
        float listener;
        bool playing;
    };
    const Step steps[] = {{27.5f, false}, {27.0f, true}, {31.6f, true}, {31.8f, false}, {29.0f, false}, {27.0f, true}};
    int32_t firstId = 0;
    for (const Step& step : steps) {
        listenAt(step.listener);
        frame();
        EXPECT_EQ(voiceIds().size(), step.playing ? 1u : 0u) << step.listener;
        if (step.playing && !firstId)
            firstId = voiceIds()[0];
    }
    EXPECT_GT(voiceIds()[0], firstId); // a new voice after coming back
    EXPECT_EQ(Audio::state().voices.back()->kind, VoiceKind::AmbientSound);
    EXPECT_EQ(Audio::state().voices.back()->tag, "level");
}

TEST_F(SceneAudio, EmitterChangesAreSentOrRestartAndFollowThePlayState) {
    const entt::entity e = emitter("Fire");
    frame();
    const int32_t first = voiceIds().at(0);
    scene.registry.get<AudioComponent>(e).volume = 0.5f;
    scene.registry.get<TransformComponent>(e).position.x = 3;
    frame();
    EXPECT_EQ(voiceIds(), std::vector<int32_t>{first});
    EXPECT_EQ(Audio::voiceCounts().emitterUpdates, 1);
    EXPECT_EQ(Audio::state().voiceById[first]->volume, 0.5f);
    EXPECT_EQ(Audio::state().voiceById[first]->position[0], 3.0f);
    frame();
    EXPECT_EQ(Audio::voiceCounts().emitterUpdates, 0);

    scene.registry.get<AudioComponent>(e).sound = "Drip";
    frame();
    ASSERT_EQ(voiceIds().size(), 1u);
    EXPECT_NE(voiceIds()[0], first);
    const int32_t second = voiceIds()[0];

    frame(false);
    EXPECT_TRUE(Audio::state().voiceById[second]->paused);
    frame(true);
    EXPECT_FALSE(Audio::state().voiceById[second]->paused);

    scene.registry.destroy(e);
    frame();
    EXPECT_TRUE(voiceIds().empty());
}

TEST_F(SceneAudio, OneShotEmitterPlaysOnceEvenFromAfar) {
    // Scene voices are exempt from the start range check of one-shots, so a distant one-shot emitter is not
    // retried: it plays (inaudibly) once like a near one.
    emitter("Drip", false);
    listenAt(100);
    frame();
    ASSERT_EQ(voiceIds().size(), 1u);
    listenAt(0);
    for (int i = 0; i < 5; ++i)
        frame(); // the 0.1 s sound ends and is not started again
    EXPECT_TRUE(Audio::state().voices.empty());
    EXPECT_EQ(Audio::state().emitterVoices.size(), 1u);
}

TEST_F(SceneAudio, ZonesChooseTheReverbAndMuffleWhatIsOutside) {
    const entt::entity big = zone("Cavern", {0, 0, 0}, {20, 20, 20}, 0);
    zone("Alcove", {0, 0, 0}, {5, 5, 5}, 0, 0);
    frame();
    EXPECT_EQ(Audio::reverbZoneState().zoneKey, "Alcove"); // equal priority: the smaller one
    EXPECT_EQ(Audio::reverbZoneState().preset, "Hall");
    EXPECT_NEAR(Audio::reverbZoneState().currentWet, Audio::reverbPreset("Hall").wet, 1e-6f); // fade 0: at once

    scene.registry.get<AudioVolumeComponent>(big).priority = 1;
    frame();
    EXPECT_EQ(Audio::reverbZoneState().zoneKey, "Cavern");

    const float outside[3] = {0, 0, -25}, inside[3] = {0, 0, -10};
    const int far = Audio::playLoop("Fire", 1, true, outside, 2, 30);
    const int near = Audio::playLoop("Fire", 1, true, inside, 2, 30);
    frame();
    EXPECT_EQ(Audio::state().voiceById[far]->zoneVolume, 0.25f);
    EXPECT_EQ(Audio::state().voiceById[far]->zoneLowPass, 800.0f);
    EXPECT_EQ(Audio::state().voiceById[near]->zoneVolume, 1.0f);

    listenAt(100);
    frame();
    EXPECT_EQ(Audio::reverbZoneState().zoneKey, "");
    EXPECT_EQ(Audio::reverbZoneState().targetWet, 0.0f);
    EXPECT_GT(Audio::reverbZoneState().currentWet, 0.0f); // fading out over 0.5 s
    for (int i = 0; i < 20; ++i)
        frame();
    EXPECT_EQ(Audio::reverbZoneState().currentWet, 0.0f);
    EXPECT_EQ(Audio::state().voiceById[far]->zoneVolume, 1.0f);
}

TEST_F(SceneAudio, VoiceBehindAWallIsOccludedWithinATenthOfASecond) {
    Physics world;
    BodyDesc wall;
    world.addBox({2, 2, 0.1f}, {0, 0, -5}, glm::quat(1, 0, 0, 0), wall);
    const entt::entity e = emitter("Fire");
    scene.registry.get<TransformComponent>(e).position = {0, 0, -10};
    scene.registry.get<AudioComponent>(e).occlusion = true;
    const entt::entity close = emitter("Fire");
    scene.registry.get<TransformComponent>(close).position = {0.4f, 0, 0};
    scene.registry.get<AudioComponent>(close).occlusion = true;
    frame(true, &world);
    const Audio::Voice& behind =
        *Audio::state().voiceById.at(Audio::state().emitterVoices.at(static_cast<int32_t>(entt::to_integral(e))));
    EXPECT_EQ(behind.occlusionTarget, 1.0f);
    EXPECT_EQ(behind.occlusion, 1.0f); // the first result at once
    const Audio::Voice& beside =
        *Audio::state().voiceById.at(Audio::state().emitterVoices.at(static_cast<int32_t>(entt::to_integral(close))));
    EXPECT_EQ(beside.occlusionTarget, 0.0f);
}

} // namespace
