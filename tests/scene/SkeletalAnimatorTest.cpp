// Skeletal meshes made ready to animate: the animator follows the model, animation libraries are merged once per
// changed list, and the morph weights follow the model's morph targets. Models are published in the model cache
// by hand, so no file or GL context is needed; the animator hooks are filled as the program fills them.

#include "LogSupport.h"
#include "anim/Animator.h"
#include "core/Log.h"
#include "assets/model/Model.h"
#include "scene/GameplayComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/SceneHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// A model of one node "Root", with clips and morph targets of the given names.
std::shared_ptr<ModelAsset> modelWith(const std::vector<std::string>& clips,
                                      const std::vector<std::string>& morphs = {}) {
    auto model = std::make_shared<ModelAsset>();
    model->nodes.resize(1);
    model->nodes[0].name = "Root";
    model->roots = {0};
    for (const std::string& name : clips) {
        AnimClip clip;
        clip.name = name;
        clip.duration = 1.0f;
        AnimChannel channel;
        channel.times = {0.0f, 1.0f};
        channel.values = {glm::vec4(0.0f), glm::vec4(1.0f)};
        clip.channels.push_back(channel);
        model->clips.push_back(std::move(clip));
    }
    model->morphTargetNames = morphs;
    return model;
}

using TestSupport::countLoggedStarting;

class SkeletalAnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        Scene::releaseCaches();
        Scene::hooks().bindAnimator = bindAnimator; // as the program fills it
        Log::clear();
    }
    void TearDown() override {
        Scene::hooks().bindAnimator = nullptr;
        Scene::hooks().editorAnimation = {};
        Scene::releaseCaches();
    }
};

TEST_F(SkeletalAnimatorTest, AnimatorFollowsTheModel) {
    SkeletalMeshComponent mesh;
    mesh.model = "NoSuchModel.glb";
    Scene::ensureAnimator(mesh);
    EXPECT_EQ(mesh.animator, nullptr);

    const auto first = modelWith({"Idle"});
    Scene::cacheModel("First", first);
    mesh.model = "First";
    Scene::ensureAnimator(mesh);
    ASSERT_TRUE(mesh.animator);
    EXPECT_EQ(mesh.animator->model, first);
    const Animator* kept = mesh.animator.get();
    mesh.animator->play(0, 0.0f, true, 1.0f);
    mesh.animator->update(0.25f, 0.0f);
    Scene::ensureAnimator(mesh);
    EXPECT_EQ(mesh.animator.get(), kept); // same model: same animator, clip and time
    EXPECT_EQ(mesh.animator->clip, 0);
    EXPECT_FLOAT_EQ(mesh.animator->time, 0.25f);

    // A model that fails keeps the animator as it was.
    mesh.model = "NoSuchModel.glb";
    Scene::ensureAnimator(mesh);
    EXPECT_EQ(mesh.animator.get(), kept);

    const auto second = modelWith({});
    Scene::cacheModel("Second", second);
    mesh.model = "Second";
    Scene::ensureAnimator(mesh);
    EXPECT_NE(mesh.animator.get(), kept);
    EXPECT_EQ(mesh.animator->model, second);
    EXPECT_EQ(mesh.animator->clip, -1);

    // A model replaced in the cache under the same name also gets a new animator.
    const Animator* bound = mesh.animator.get();
    Scene::cacheModel("Second", modelWith({}));
    Scene::ensureAnimator(mesh);
    EXPECT_NE(mesh.animator.get(), bound);
}

TEST_F(SkeletalAnimatorTest, LibrariesMergeOncePerChangedList) {
    const auto hero = modelWith({"Idle"});
    Scene::cacheModel("Hero", hero);
    Scene::cacheModel("LibA", modelWith({"Wave", "Idle", "Run"}));
    Scene::cacheModel("LibB", modelWith({"Jump"}));
    SkeletalMeshComponent mesh;
    mesh.model = "Hero";
    mesh.clipLibraries = {"LibA", "Missing.glb", "Hero", "LibB"};
    Scene::ensureAnimator(mesh);
    const std::vector<Log::Entry> lines = Log::snapshot();
    std::vector<std::string> merges;
    for (const Log::Entry& line : lines) {
        if (line.message.find("animation library") != std::string::npos) {
            merges.push_back(line.message);
        }
    }
    EXPECT_EQ(merges, (std::vector<std::string>{"Hero: 2 clip(s) from the animation library LibA",
                                                "Hero: 1 clip(s) from the animation library LibB"}));
    EXPECT_EQ(mesh.appliedClipLibraries, "LibA|Missing.glb|Hero|LibB|");
    EXPECT_EQ(hero->clips.size(), 4u);
    EXPECT_GE(hero->findClip("Jump"), 0);

    // The same list, an emptied list and the same list again: nothing merged, nothing logged.
    Log::clear();
    Scene::ensureAnimator(mesh);
    mesh.clipLibraries.clear();
    Scene::ensureAnimator(mesh);
    EXPECT_EQ(mesh.appliedClipLibraries, "LibA|Missing.glb|Hero|LibB|");
    mesh.clipLibraries = {"LibA", "Missing.glb", "Hero", "LibB"};
    Scene::ensureAnimator(mesh);
    EXPECT_EQ(countLoggedStarting("Hero: "), 0u);

    // A second component of the model merges again, but the model already has every clip.
    SkeletalMeshComponent other;
    other.model = "Hero";
    other.clipLibraries = {"LibB"};
    Scene::ensureAnimator(other);
    EXPECT_EQ(other.appliedClipLibraries, "LibB|");
    EXPECT_EQ(hero->clips.size(), 4u);
    EXPECT_EQ(countLoggedStarting("Hero: "), 0u);
}

TEST_F(SkeletalAnimatorTest, MorphWeightsFollowTheModel) {
    Scene::cacheModel("Face", modelWith({}, {"Smile", "Blink", "Frown"}));
    SkeletalMeshComponent mesh;
    mesh.model = "Face";
    mesh.morphWeights = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    Scene::ensureAnimator(mesh);
    EXPECT_EQ(mesh.morphWeights, (std::vector<float>{0.1f, 0.2f, 0.3f}));
    mesh.morphWeights.clear();
    Scene::ensureAnimator(mesh);
    EXPECT_EQ(mesh.morphWeights, (std::vector<float>{0.0f, 0.0f, 0.0f}));
    mesh.model = "Absent.glb";
    mesh.morphWeights = {1.0f};
    Scene::ensureAnimator(mesh);
    EXPECT_EQ(mesh.morphWeights, std::vector<float>{1.0f}); // no model: untouched
}

TEST_F(SkeletalAnimatorTest, EditorStepShowsEachMeshsClip) {
    Scene::cacheModel("Hero", modelWith({"Wave", "Idle", "Survey"}));
    std::vector<std::string> calls;
    EditorAnimationHooks& services = Scene::hooks().editorAnimation;
    services.showClip = showEditorClip; // as the program fills them
    services.advance = [](Animator& animator, float dt) { animator.update(dt, 0.0f); };
    services.tickParticles = [&](Scene&, float) { calls.push_back("particles"); };
    services.discardEvents = [&](Scene&) { calls.push_back("events"); };
    services.tickFaces = [&](Scene&, float) { calls.push_back("faces"); };
    services.placeSocketAttachments = [&](Scene&) { calls.push_back("sockets"); };
    services.applyDeformers = [&](Scene&) { calls.push_back("deformers"); };

    struct Case {
        const char* previewClip;
        float playRate;
        bool driven, character, wanderer;
        int expectedClip;
        float expectedTime;
    };
    const Case cases[] = {
        {"Wave", 2.0f, false, false, false, 0, 0.2f}, // dt times the play rate
        {"NoSuchClip", 1.0f, false, false, false, -1, 0.1f},
        {"Wave", 1.0f, true, false, false, -1, 0.0f}, // made ready, but left to the game code
        {"Wave", 1.0f, false, true, false, 1, 0.1f}, // the character's "Idle"
        {"Wave", 1.0f, false, true, true, 2, 0.1f}, // the wanderer's "Survey" wins
    };
    Scene scene;
    std::vector<entt::entity> entities;
    for (const Case& c : cases) {
        const entt::entity entity = scene.createEntity("Actor");
        SkeletalMeshComponent& mesh = scene.registry.emplace<SkeletalMeshComponent>(entity);
        mesh.model = "Hero";
        mesh.previewClip = c.previewClip;
        mesh.playRate = c.playRate;
        mesh.externallyAnimated = c.driven;
        if (c.character) {
            scene.registry.emplace<CharacterComponent>(entity);
        }
        if (c.wanderer) {
            scene.registry.emplace<WanderAIComponent>(entity);
        }
        entities.push_back(entity);
    }

    scene.updateEditorAnimation(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"particles", "events", "faces", "sockets", "deformers"}));
    for (std::size_t i = 0; i < entities.size(); ++i) {
        SCOPED_TRACE(i);
        const SkeletalMeshComponent& mesh = scene.registry.get<SkeletalMeshComponent>(entities[i]);
        ASSERT_TRUE(mesh.animator);
        EXPECT_EQ(mesh.animator->clip, cases[i].expectedClip);
        EXPECT_FLOAT_EQ(mesh.animator->time, cases[i].expectedTime);
    }

    // The next step keeps the clips playing; a graph, when there is one, takes the place of the plain advance.
    std::vector<float> graphSteps;
    services.tickActor = [&](Scene&, entt::entity, float dt, const std::function<void()>&) {
        graphSteps.push_back(dt);
    };
    scene.updateEditorAnimation(0.1f);
    EXPECT_FLOAT_EQ(scene.registry.get<SkeletalMeshComponent>(entities[0]).animator->time, 0.2f);
    EXPECT_EQ(graphSteps.size(), 4u);
}

} // namespace
