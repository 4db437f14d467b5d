// The lobby stage: the lights and their overrides, the pads, the camera's framing per tab, and the hero's clips
// (fidgets from the lobby's generator, requested emotes, dance and emote lengths, cross-fades) on a model made
// in the test.

#include "game/lobby/Lobby.h"

#include "anim/Animator.h"
#include "assets/model/Model.h"
#include "scene/Components.h"
#include "scene/LightComponents.h"
#include "scene/MeshComponents.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

std::vector<entt::entity> actorsNamed(Scene& scene, const std::string& name) {
    std::vector<entt::entity> found;
    for (const auto [entity, label] : scene.registry.view<NameComponent>().each())
        if (label.name == name)
            found.push_back(entity);
    std::sort(found.begin(), found.end(), [&](entt::entity a, entt::entity b) {
        return scene.registry.get<IdComponent>(a).uid < scene.registry.get<IdComponent>(b).uid;
    });
    return found;
}

class LobbyTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"LOBBY_SKY", "LOBBY_AMB", "LOBBY_SUN", "LOBBY_FOG", "LOBBY_SPOT"})
            unsetenv(name);
    }
    Scene scene;
    tavrok::Lobby lobby;
};

TEST_F(LobbyTest, StageLightsAimAtTheHero) {
    lobby.build(scene, "assets");
    EXPECT_EQ(scene.name, "Lobby");
    const auto lights = actorsNamed(scene, "StageLight");
    ASSERT_EQ(lights.size(), 3u);
    const float intensities[] = {154.0f, 61.6f, 252.0f};
    const glm::vec3 rotations[] = {{30.77f, -158.75f, 0}, {17.88f, 143.75f, 0}, {31.95f, 23.2f, 0}};
    for (size_t i = 0; i < 3; ++i) {
        const auto& spot = scene.registry.get<SpotLightComponent>(lights[i]);
        EXPECT_NEAR(spot.intensity, intensities[i], 1e-3f) << i;
        EXPECT_FLOAT_EQ(spot.innerAngle, 0.55f * spot.outerAngle);
        EXPECT_FALSE(spot.castShadows);
        const glm::vec3 rotation = scene.registry.get<TransformComponent>(lights[i]).rotation;
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(rotation[axis], rotations[i][axis], 0.01f) << i << " " << axis;
    }
    EXPECT_FLOAT_EQ(scene.sun().intensity, 1.2f);
    EXPECT_FLOAT_EQ(scene.fog().density, 0.05f);
    EXPECT_EQ(scene.postProcess().tonemapper, 1);
    EXPECT_EQ(lobby.partyPads.size(), 9u);
    EXPECT_EQ(actorsNamed(scene, "Pad").size(), 1u);
    EXPECT_EQ(actorsNamed(scene, "PartyRing").size(), 3u);
    EXPECT_EQ(scene.registry.get<SkeletalMeshComponent>(actorsNamed(scene, "Ring")[0]).model,
              "assets/tavrok/lobby/pad_ring.glb");
    EXPECT_NEAR(scene.registry.get<PointLightComponent>(actorsNamed(scene, "PartyGlow")[0]).intensity, 1.32f, 1e-6f);
    EXPECT_EQ(actorsNamed(scene, "Hero").size(), 1u);

    setenv("LOBBY_SPOT", "1", 1);
    setenv("LOBBY_SUN", "1xyz", 1);
    setenv("LOBBY_AMB", "dark", 1);
    lobby.build(scene, "assets");
    const auto dim = actorsNamed(scene, "StageLight");
    ASSERT_EQ(dim.size(), 3u);
    EXPECT_NEAR(scene.registry.get<SpotLightComponent>(dim[1]).intensity, 8.8f, 1e-5f);
    EXPECT_NEAR(scene.registry.get<SpotLightComponent>(dim[2]).intensity, 36.0f, 1e-5f);
    EXPECT_FLOAT_EQ(scene.sun().intensity, 2.4f);
    EXPECT_FLOAT_EQ(scene.sky().skyLight, 0.0f);
    EXPECT_EQ(lobby.partyPads.size(), 9u);
}

TEST_F(LobbyTest, CameraSettlesOnTheTabsFraming) {
    lobby.build(scene, "assets");
    lobby.tab = tavrok::TabItemShop;
    lobby.placeStage(scene, 0.016f);
    EXPECT_EQ(lobby.cameraPosition, glm::vec3(1.8f, 1.2f, 4.6f)); // the first frame places it at once
    EXPECT_EQ(lobby.cameraTarget, glm::vec3(1.8f, 1.0f, 0.0f));
    EXPECT_NEAR(lobby.camera.pitch, -2.49f, 0.01f);
    EXPECT_NEAR(lobby.camera.yaw, 0.0f, 1e-5f);
    EXPECT_NEAR(scene.postProcess().focalDistance, std::sqrt(1.8f * 1.8f + 0.04f + 4.6f * 4.6f), 1e-5f);
    for (const entt::entity actor : lobby.partyPads) {
        if (auto* light = scene.registry.try_get<PointLightComponent>(actor))
            EXPECT_EQ(light->intensity, 0.0f);
        if (auto* mesh = scene.registry.try_get<StaticMeshComponent>(actor))
            EXPECT_FALSE(mesh->visible);
    }

    lobby.tab = tavrok::TabPlay;
    lobby.placeStage(scene, 0.1f); // a = 0.5: half way to (0.65, 1.25, 4.6)
    EXPECT_NEAR(lobby.cameraPosition.x, (1.8f + 0.65f) / 2, 1e-5f);
    EXPECT_NEAR(lobby.cameraPosition.y, (1.2f + 1.25f) / 2, 1e-5f);
    for (int frame = 0; frame < 200; ++frame)
        lobby.placeStage(scene, 0.1f);
    EXPECT_NEAR(lobby.cameraPosition.x, 0.65f, 1e-5f);
    EXPECT_NEAR(lobby.cameraPosition.y, 1.25f, 1e-5f);
    EXPECT_EQ(scene.registry.get<PointLightComponent>(lobby.partyPads[2]).intensity, 1.0f);
}

/// A model without nodes whose clips have only names and lengths.
std::shared_ptr<ModelAsset> heroModel() {
    auto model = std::make_shared<ModelAsset>();
    for (const auto& [name, duration] : std::vector<std::pair<const char*, float>>{{"idle", 3.0f},
                                                                                   {"emote_foldarms", 1.5f},
                                                                                   {"emote_wave", 2.0f},
                                                                                   {"emote_nod", 1.0f},
                                                                                   {"dance_disco", 2.0f}}) {
        AnimClip clip;
        clip.name = name;
        clip.duration = duration;
        model->clips.push_back(clip);
    }
    return model;
}

struct ClipRun {
    tavrok::HeroClips clips;
    std::shared_ptr<ModelAsset> model = heroModel();
    std::vector<std::string> emotes = {"emote_dance", "emote_wave", "emote_victory", "emote_clap",
                                       "emote_dab",   "emote_charleston", "emote_moonwalk", "dance_disco"};
    std::vector<int> music;
    int requested = -1;
    Pose pose;
    void step(float dt, bool playTab = true) {
        clips.update(dt, *model, emotes, requested, playTab, [this](int n) { music.push_back(n); }, pose);
    }
    std::string playing() const { return clips.current < 0 ? "" : model->clips[size_t(clips.current)].name; }
};

TEST(HeroClips, FidgetsFollowTheLobbyGenerator) {
    ClipRun run;
    run.step(0.0f);
    EXPECT_EQ(run.playing(), "idle");
    std::vector<std::string> fidgets;
    std::vector<float> timers;
    for (int frame = 0; frame < 4000 && fidgets.size() < 3; ++frame) {
        const int before = run.clips.current;
        run.step(0.05f);
        if (run.clips.current != before && run.playing() != "idle") {
            fidgets.push_back(run.playing());
            timers.push_back(run.clips.idleTimer);
        }
    }
    EXPECT_EQ(fidgets, (std::vector<std::string>{"emote_nod", "emote_foldarms", "emote_foldarms"}));
    ASSERT_EQ(timers.size(), 3u);
    EXPECT_NEAR(timers[0], 12.648f, 1e-3f);
    EXPECT_NEAR(timers[1], 9.582f, 1e-3f);
    EXPECT_NEAR(timers[2], 8.920f, 1e-3f);
    for (int told : run.music)
        EXPECT_EQ(told, -1); // a fidget's end stops the music; none starts it

    // Off the PLAY tab no fidget starts; the first PLAY frame with the timer run out starts one at once.
    ClipRun away;
    away.step(0.0f);
    for (int frame = 0; frame < 200; ++frame)
        away.step(0.05f, false);
    EXPECT_EQ(away.playing(), "idle");
    away.step(0.05f, true);
    EXPECT_EQ(away.playing(), "emote_nod");
}

TEST(HeroClips, EmotesPlayTheirLengthAndFadeBack) {
    struct Case {
        int request;
        const char* clip;
        float seconds; ///< until the fade back to idle
        int music;
    };
    const Case cases[] = {{7, "dance_disco", 6.0f, 7}, {1, "emote_wave", 2.0f, 1}, {9, "emote_wave", 2.0f, 1}};
    for (const Case& c : cases) {
        ClipRun run;
        run.step(0.0f);
        run.requested = c.request;
        run.step(0.1f, false);
        EXPECT_EQ(run.requested, -1);
        EXPECT_EQ(run.playing(), c.clip) << c.request;
        EXPECT_EQ(run.music, std::vector<int>{c.music});
        EXPECT_EQ(run.clips.previous, 0); // fading from idle
        float played = 0.1f;
        while (run.playing() != "idle" && played < 20.0f) {
            run.step(0.1f, false);
            played += 0.1f;
        }
        EXPECT_NEAR(played, c.seconds + 0.1f, 0.11f) << c.clip;
        EXPECT_EQ(run.music.back(), -1);
    }
    // An emote the model lacks is dropped without music.
    ClipRun lacking;
    lacking.step(0.0f);
    lacking.requested = 2;
    lacking.step(0.1f);
    EXPECT_EQ(lacking.playing(), "idle");
    EXPECT_TRUE(lacking.music.empty());
    EXPECT_EQ(lacking.requested, -1);
}

TEST_F(LobbyTest, HeroWearsTheShownOutfitAndPlaysItsClips) {
    Scene::setAssetRoot("lobbyassets");
    Scene::hooks().bindAnimator = bindAnimator;
    auto hero = heroModel();
    auto other = heroModel();
    Scene::cacheModel("lobbyassets/tavrok/characters/hero_a.glb", hero);
    Scene::cacheModel("lobbyassets/tavrok/characters/hero_b.glb", other);
    tavrok::Catalog catalog;
    catalog.emotes = {"emote_wave"};
    lobby.build(scene, "lobbyassets");
    std::vector<std::tuple<glm::vec3, glm::vec3, bool>> pets;
    lobby.animatePet = [&](Scene&, const tavrok::PetLook&, const glm::vec3& at, const glm::vec3& forward, bool show,
                           float) { pets.push_back({at, forward, show}); };

    lobby.frame(scene, 0.1f, catalog, "hero_a", "");
    auto& mesh = scene.registry.get<SkeletalMeshComponent>(lobby.hero);
    EXPECT_EQ(mesh.model, "lobbyassets/tavrok/characters/hero_a.glb");
    ASSERT_TRUE(mesh.animator);
    EXPECT_EQ(mesh.animator->model, hero);
    EXPECT_EQ(lobby.clips.current, 0); // idle
    EXPECT_EQ(scene.registry.get<TransformComponent>(lobby.hero).rotation, glm::vec3(0, 8, 0));
    ASSERT_EQ(pets.size(), 1u);
    EXPECT_EQ(std::get<0>(pets[0]), glm::vec3(0.25f, 0.0f, 0.35f));
    EXPECT_NEAR(std::get<1>(pets[0]).x, std::sin(8.0f / 57.29578f), 1e-6f);
    EXPECT_TRUE(std::get<2>(pets[0]));

    lobby.requestedEmote = 0;
    lobby.frame(scene, 0.1f, catalog, "hero_a", "");
    EXPECT_EQ(lobby.clips.current, 2); // emote_wave
    // The item shop's preview outfit replaces the hero's model and restarts from idle; no pet on that tab.
    lobby.tab = tavrok::TabItemShop;
    lobby.previewOutfit = "hero_b";
    lobby.frame(scene, 0.1f, catalog, "hero_a", "");
    EXPECT_EQ(mesh.model, "lobbyassets/tavrok/characters/hero_b.glb");
    EXPECT_EQ(mesh.animator->model, other);
    EXPECT_EQ(lobby.clips.current, 0);
    EXPECT_FALSE(std::get<2>(pets.back()));
    Scene::hooks().bindAnimator = nullptr;
    Scene::setAssetRoot("assets");
}

TEST(HeroClips, LoopsAndEndTimes) {
    EXPECT_TRUE(tavrok::HeroClips::loops("idle"));
    EXPECT_TRUE(tavrok::HeroClips::loops("emote_pass_salute"));
    EXPECT_TRUE(tavrok::HeroClips::loops("emote_dance"));
    EXPECT_FALSE(tavrok::HeroClips::loops("emote_wave"));
    EXPECT_FLOAT_EQ(tavrok::HeroClips::endTimeOf("emote_free_x", 2.0f), 6.0f);
    EXPECT_FLOAT_EQ(tavrok::HeroClips::endTimeOf("emote_foldarms", 2.0f), 4.0f);
    EXPECT_FLOAT_EQ(tavrok::HeroClips::endTimeOf("emote_dance", 2.0f), 2.0f);
}

} // namespace
