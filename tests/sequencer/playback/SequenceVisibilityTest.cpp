#include "SequenceTestScene.h"
#include "sequencer/SequencePlayback.h"

#include "scene/MeshComponents.h"
#include "world/DataLayers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace PlaybackTesting;

namespace {

/// The level's data layers as the host's hooks see them, with every switch recorded.
struct LayerHost {
    std::map<std::string, bool> on;
    std::vector<std::pair<std::string, bool>> switches;

    Sequencer::PlaybackHooks hooks(bool withIsLayerOn = true) {
        Sequencer::PlaybackHooks result;
        if (withIsLayerOn) {
            result.isLayerOn = [this](const std::string& name) { return on.count(name) != 0 && on[name]; };
        }
        result.setLayer = [this](const std::string& name, bool value) {
            on[name] = value;
            switches.emplace_back(name, value);
        };
        return result;
    }
};

Sequencer::VisibilitySection span(float start, float end, bool visible, std::vector<std::string> layers,
                                  std::vector<std::uint64_t> actors = {}) {
    Sequencer::VisibilitySection section;
    section.start = start;
    section.end = end;
    section.visible = visible;
    section.layers = std::move(layers);
    section.actors = std::move(actors);
    return section;
}

entt::entity meshActor(Scene& scene, const std::string& name, bool staticMesh, bool skeletalMesh) {
    const entt::entity entity = scene.createEntity(name);
    if (staticMesh) {
        scene.registry.emplace<StaticMeshComponent>(entity);
    }
    if (skeletalMesh) {
        scene.registry.emplace<SkeletalMeshComponent>(entity);
    }
    return entity;
}

} // namespace

TEST(SequenceVisibility, ALayerIsTakenAtTheSectionStartAndHandedBackAtItsEnd) {
    Scene scene;
    const SequenceActor actor = addSequence(scene, "Cinematic");
    SequenceComponent& sequence = sequenceOf(scene, actor);
    sequence.visibility = {span(1.0f, 3.0f, false, {"Props"})};
    LayerHost host;
    host.on["Props"] = true;

    const float times[] = {0.0f, 0.5f, 1.0f, 2.0f, 2.99f};
    for (const float t : times) {
        Sequencer::Playback::applyVisibility(scene, sequence, t, host.hooks());
        EXPECT_EQ(host.on["Props"], t < 1.0f) << t;
    }
    ASSERT_EQ(sequence.savedLayers.size(), 1u);
    EXPECT_EQ(sequence.savedLayers[0].name, "Props");
    EXPECT_TRUE(sequence.savedLayers[0].wasOn);
    EXPECT_EQ(host.switches.size(), 1u); // switched once, left alone while it stays as asked

    Sequencer::Playback::applyVisibility(scene, sequence, 3.0f, host.hooks()); // the end is excluded
    EXPECT_TRUE(host.on["Props"]);
    EXPECT_TRUE(sequence.savedLayers.empty());
}

TEST(SequenceVisibility, LaterSectionsAndShotsOverrideAndTheFirstSavedStateStays) {
    Scene scene;
    const SequenceActor parent = addSequence(scene, "Parent");
    const SequenceActor child = addSequence(scene, "Child");
    const entt::entity hero = meshActor(scene, "Hero", true, false);
    const std::uint64_t heroUid = uidOf(scene, hero);
    SequenceComponent& outer = sequenceOf(scene, parent);
    // Overlapping sections on one layer: the second, shown, wins while both run.
    outer.visibility = {span(0.0f, 4.0f, false, {"Town"}), span(1.0f, 2.0f, true, {"Town"}),
                        span(0.0f, 4.0f, true, {}, {heroUid})};
    // The shot's sequence hides the hero its parent shows.
    sequenceOf(scene, child).visibility = {span(0.0f, 1.0f, false, {}, {heroUid})};
    outer.shots = {makeShot(2.0f, 3.0f, child.uid)};
    LayerHost host;
    host.on["Town"] = true;

    struct Step {
        float t;
        bool town, hero;
    };
    const Step steps[] = {{0.5f, false, true}, {1.5f, true, true}, {2.5f, false, false}, {3.5f, false, true}};
    for (const Step& step : steps) {
        Sequencer::Playback::applyVisibility(scene, outer, step.t, host.hooks());
        EXPECT_EQ(host.on["Town"], step.town) << step.t;
        EXPECT_EQ(scene.registry.get<StaticMeshComponent>(hero).visible, step.hero) << step.t;
    }
    ASSERT_EQ(outer.savedLayers.size(), 1u);
    EXPECT_TRUE(outer.savedLayers[0].wasOn); // the state before the first takeover, not the last asked
    ASSERT_EQ(outer.savedActors.size(), 1u);
    EXPECT_EQ(outer.savedActors[0].staticMeshVisible, 1);
    EXPECT_EQ(outer.savedActors[0].skeletalMeshVisible, -1);
}

TEST(SequenceVisibility, StoppingMidSectionRestoresEveryLayerAndMeshFlag) {
    Scene scene;
    const SequenceActor actor = addSequence(scene, "Cinematic");
    SequenceComponent& sequence = sequenceOf(scene, actor);
    const entt::entity both = meshActor(scene, "Both", true, true);
    const entt::entity skinned = meshActor(scene, "Skinned", false, true);
    const entt::entity bare = meshActor(scene, "Bare", false, false);
    scene.registry.get<SkeletalMeshComponent>(both).visible = false;
    // A level instance and the two actors it placed.
    const entt::entity instance = scene.createEntity("Instance");
    const std::uint64_t instanceUid = uidOf(scene, instance);
    std::vector<entt::entity> placed;
    for (int i = 0; i < 2; ++i) {
        placed.push_back(meshActor(scene, "Placed", true, false));
        scene.registry.emplace<World::LevelInstanceChildComponent>(placed.back(), instanceUid, 100u + i);
    }
    sequence.visibility = {span(0.0f, 5.0f, false, {"A", "B"},
                                {uidOf(scene, both), uidOf(scene, skinned), uidOf(scene, bare), instanceUid})};
    LayerHost host;
    host.on = {{"A", true}, {"B", false}};

    Sequencer::Playback::applyVisibility(scene, sequence, 2.0f, host.hooks());
    EXPECT_FALSE(host.on["A"]);
    EXPECT_FALSE(scene.registry.get<StaticMeshComponent>(both).visible);
    EXPECT_FALSE(scene.registry.get<SkeletalMeshComponent>(skinned).visible);
    for (const entt::entity entity : placed) {
        EXPECT_FALSE(scene.registry.get<StaticMeshComponent>(entity).visible);
    }
    EXPECT_EQ(sequence.savedActors.size(), 4u); // both, skinned and the two placed; the bare actor has no mesh
    // Hidden as asked, meshes or not: the three actors, the instance itself and what it placed.
    EXPECT_EQ(Sequencer::hiddenActorsAt(scene, sequence, 2.0f).size(), 6u);

    Sequencer::Playback::restore(scene, sequence, host.hooks());
    EXPECT_TRUE(host.on["A"]);
    EXPECT_FALSE(host.on["B"]);
    EXPECT_TRUE(scene.registry.get<StaticMeshComponent>(both).visible);
    EXPECT_FALSE(scene.registry.get<SkeletalMeshComponent>(both).visible);
    EXPECT_TRUE(scene.registry.get<SkeletalMeshComponent>(skinned).visible);
    for (const entt::entity entity : placed) {
        EXPECT_TRUE(scene.registry.get<StaticMeshComponent>(entity).visible);
    }
    EXPECT_TRUE(sequence.savedLayers.empty());
    EXPECT_TRUE(sequence.savedActors.empty());
}

TEST(SequenceVisibility, HooksWithoutTheLayerStateOrTheSwitch) {
    Scene scene;
    const SequenceActor actor = addSequence(scene, "Cinematic");
    SequenceComponent& sequence = sequenceOf(scene, actor);
    sequence.visibility = {span(0.0f, 2.0f, true, {"Night"})};

    // Without isLayerOn every taken layer counts as on, and the switch runs on every call.
    LayerHost host;
    Sequencer::Playback::applyVisibility(scene, sequence, 0.5f, host.hooks(false));
    Sequencer::Playback::applyVisibility(scene, sequence, 1.0f, host.hooks(false));
    EXPECT_EQ(host.switches.size(), 2u);
    ASSERT_EQ(sequence.savedLayers.size(), 1u);
    EXPECT_TRUE(sequence.savedLayers[0].wasOn);

    // Without setLayer no layer is touched, but entries are still kept and released.
    Sequencer::Playback::restore(scene, sequence, {});
    Sequencer::Playback::applyVisibility(scene, sequence, 0.5f, {});
    EXPECT_EQ(sequence.savedLayers.size(), 1u);
    Sequencer::Playback::applyVisibility(scene, sequence, 2.5f, {});
    EXPECT_TRUE(sequence.savedLayers.empty());
    EXPECT_EQ(host.switches.size(), 2u);
}

TEST(SequenceVisibility, HiddenActorsIncludeTheMembersOfHiddenLayers) {
    Scene scene;
    const SequenceActor actor = addSequence(scene, "Cinematic");
    const entt::entity member = scene.createEntity("Member");
    scene.registry.emplace<World::DataLayersComponent>(member).layers = {"Other", "Ruins"};
    const entt::entity outsider = scene.createEntity("Outsider");
    scene.registry.emplace<World::DataLayersComponent>(outsider).layers = {"Other"};
    sequenceOf(scene, actor).visibility = {span(0.0f, 2.0f, false, {"Ruins"}, {uidOf(scene, member)}),
                                           span(0.0f, 2.0f, true, {"Other"})};

    const std::vector<entt::entity> hidden = Sequencer::hiddenActorsAt(scene, sequenceOf(scene, actor), 1.0f);
    EXPECT_EQ(hidden, std::vector<entt::entity>{member}); // once, though named twice
}

TEST(SequenceNamedEvents, ReportsEventsThroughShotsOnTheOuterTimeLineInOrder) {
    Scene scene;
    const SequenceActor parent = addSequence(scene, "Parent");
    const SequenceActor child = addSequence(scene, "Child");
    SequenceComponent& outer = sequenceOf(scene, parent);
    outer.namedEvents = {{2.25f, "own", "first"}, {1.0f, "early", ""}, {4.0f, "late", ""}};
    outer.shots = {makeShot(2.0f, 3.0f, child.uid, 0.0f, 2.0f)};
    // Local 0.5 is 2.25 outside; local 2.0 is the shot's end, which the shot does not report.
    sequenceOf(scene, child).namedEvents = {{0.5f, "nested", "payload"}, {2.0f, "at-end", ""}, {0.1f, "near", ""}};

    const std::vector<Sequencer::NamedEventHit> hits = Sequencer::namedEventsBetween(scene, parent.entity, 1.0f, 4.0f);
    std::vector<std::string> names;
    for (const Sequencer::NamedEventHit& hit : hits) {
        names.push_back(hit.name);
    }
    // "early" sits exactly at `from` (excluded), "late" exactly at `to` (included); equal times keep the
    // sequence's own event before its shot's.
    EXPECT_EQ(names, (std::vector<std::string>{"near", "own", "nested", "late"}));
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_FLOAT_EQ(hits[0].time, 2.05f);
    EXPECT_FLOAT_EQ(hits[2].time, 2.25f);
    EXPECT_EQ(hits[2].entity, child.entity);
    EXPECT_EQ(hits[2].payload, "payload");
    EXPECT_EQ(hits[1].entity, parent.entity);
}
