#include "SequenceTestScene.h"
#include "sequencer/SequencePlayback.h"

#include <gtest/gtest.h>

using namespace PlaybackTesting;

TEST(SequenceShots, IntervalsMapIntoAShotWithItsMargins) {
    const Sequencer::Shot shot = makeShot(2.0f, 6.0f, 1, 1.0f, 2.0f);
    struct Case {
        float from, to;
        bool overlaps;
        float localFrom, localTo;
    };
    const Case cases[] = {
        {1.9f, 2.1f, true, 0.9999f, 1.2f}, // begins before the shot: the shot's first local moment is inside
        {2.9f, 3.1f, true, 2.8f, 3.2f},
        {5.9f, 6.5f, true, 8.8f, (6.0f - 0.00001f - 2.0f) * 2.0f + 1.0f}, // the shot's own end is excluded
        {6.0f, 7.0f, false, 0.0f, 0.0f}, // from at the end
        {0.5f, 1.9f, false, 0.0f, 0.0f}, // ends before the start
        {1.0f, 2.0f, true, 0.9999f, 1.0f}, // reaches exactly the start
    };
    for (const Case& c : cases) {
        float localFrom = -100.0f;
        float localTo = -100.0f;
        EXPECT_EQ(shot.mapInterval(c.from, c.to, localFrom, localTo), c.overlaps) << c.from;
        if (c.overlaps) {
            EXPECT_NEAR(localFrom, c.localFrom, 1e-5f) << c.from;
            EXPECT_NEAR(localTo, c.localTo, 1e-5f) << c.from;
        }
    }
    // A shot at time scale 0 keeps its local time at its offset: no interval inside it has any length.
    const Sequencer::Shot frozen = makeShot(0.0f, 4.0f, 1, 3.0f, 0.0f);
    float localFrom = 0.0f;
    float localTo = 0.0f;
    EXPECT_FLOAT_EQ(Sequencer::shotLocalTime(frozen, 2.5f), 3.0f);
    EXPECT_FALSE(frozen.mapInterval(1.0f, 2.0f, localFrom, localTo));
    EXPECT_FLOAT_EQ(Sequencer::guardedTimeScale(frozen), 1.0f);
}

TEST(SequenceShots, ResolvesOtherSequencesOnlyAndPicksTheLatestShot) {
    Scene scene;
    const SequenceActor parent = addSequence(scene, "Parent");
    const SequenceActor child = addSequence(scene, "Child");
    const entt::entity plain = scene.createEntity("NoSequence");
    SequenceComponent& sequence = sequenceOf(scene, parent);

    EXPECT_EQ(Sequencer::shotSequence(scene, child.uid, sequence), &sequenceOf(scene, child));
    EXPECT_EQ(Sequencer::shotSequence(scene, parent.uid, sequence), nullptr); // never its own sequence
    EXPECT_EQ(Sequencer::shotSequence(scene, 0, sequence), nullptr);
    EXPECT_EQ(Sequencer::shotSequence(scene, uidOf(scene, plain), sequence), nullptr);
    EXPECT_EQ(Sequencer::shotSequence(scene, 987654, sequence), nullptr);

    sequence.shots = {makeShot(0.0f, 5.0f, child.uid), makeShot(1.0f, 3.0f, child.uid),
                      makeShot(1.0f, 4.0f, child.uid, 0.0f, 1.0f, false)};
    EXPECT_EQ(Sequencer::activeShot(sequence, 2.0f, false), &sequence.shots[2]); // equal starts: the later one
    EXPECT_EQ(Sequencer::activeShot(sequence, 2.0f, true), &sequence.shots[1]);
    EXPECT_EQ(Sequencer::activeShot(sequence, 3.0f, true), &sequence.shots[0]); // end excluded
    EXPECT_EQ(Sequencer::activeShot(sequence, 5.0f, false), nullptr);
}

TEST(SequenceShots, FadeTakesTheStrongestOfTheSequenceAndItsShots) {
    Scene scene;
    const SequenceActor parent = addSequence(scene, "Parent");
    const SequenceActor child = addSequence(scene, "Child");
    SequenceComponent& outer = sequenceOf(scene, parent);
    SequenceComponent& inner = sequenceOf(scene, child);
    outer.fade = {makeKey(0.0f, 0.5f)}; // one key holds everywhere
    outer.fadeColor = {1.0f, 0.0f, 0.0f};
    inner.fade = {makeKey(0.0f, 0.0f), makeKey(2.0f, 2.0f)}; // rises past 1: clamped
    inner.fadeColor = {0.0f, 0.0f, 1.0f};
    outer.shots = {makeShot(1.0f, 5.0f, child.uid, 0.0f, 1.0f, false)};

    glm::vec3 color{-1.0f};
    EXPECT_FLOAT_EQ(Sequencer::fadeAt(scene, outer, 0.5f, &color), 0.5f); // before the shot
    EXPECT_EQ(color, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(Sequencer::fadeAt(scene, outer, 1.5f, &color), 0.5f); // equal amounts: the sequence's own stays
    EXPECT_EQ(color, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(Sequencer::fadeAt(scene, outer, 2.0f, &color), 1.0f); // child at local 1: 1.0, stronger
    EXPECT_EQ(color, glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(Sequencer::fadeAt(scene, outer, 4.0f), 1.0f);
    EXPECT_FLOAT_EQ(Sequencer::fadeAt(scene, inner, -1.0f), 0.0f);
}

TEST(SequenceShots, ScreenFadeHoldsASequenceThatEndedCovered) {
    Scene scene;
    const SequenceActor first = addSequence(scene, "First", 2.0f);
    const SequenceActor second = addSequence(scene, "Second", 2.0f);
    for (const SequenceActor& actor : {first, second}) {
        sequenceOf(scene, actor).fade = {makeKey(0.0f, 0.0f), makeKey(2.0f, 1.0f)};
    }
    sequenceOf(scene, first).fadeColor = {1.0f, 1.0f, 1.0f};

    EXPECT_FLOAT_EQ(Sequencer::screenFade(scene).amount, 0.0f); // nothing plays

    SequenceComponent& ended = sequenceOf(scene, first);
    ended.stopped = true;
    ended.time = 2.0f;
    ended.fadeAmount = 1.0f;
    Sequencer::FadeValue fade = Sequencer::screenFade(scene);
    EXPECT_FLOAT_EQ(fade.amount, 1.0f);
    EXPECT_EQ(fade.color, glm::vec3(1.0f));

    ended.fadeAmount = 0.0f; // an ended sequence that was clear holds nothing
    EXPECT_FLOAT_EQ(Sequencer::screenFade(scene).amount, 0.0f);

    // Two playing sequences at equal amounts: the one met first (the later in the storage) keeps its colour.
    for (const SequenceActor& actor : {first, second}) {
        sequenceOf(scene, actor).playing = true;
        sequenceOf(scene, actor).time = 1.0f;
    }
    sequenceOf(scene, second).fadeColor = {0.0f, 1.0f, 0.0f};
    fade = Sequencer::screenFade(scene);
    EXPECT_FLOAT_EQ(fade.amount, 0.5f);
    EXPECT_EQ(fade.color, glm::vec3(0.0f, 1.0f, 0.0f));
}

TEST(SequenceShots, CameraCutsAndReachThroughShots) {
    Scene scene;
    const SequenceActor top = addSequence(scene, "Top");
    const SequenceActor middle = addSequence(scene, "Middle");
    const SequenceActor bottom = addSequence(scene, "Bottom");
    sequenceOf(scene, bottom).cuts = {{0.0f, 42}};
    sequenceOf(scene, middle).shots = {makeShot(50.0f, 60.0f, bottom.uid)}; // outside any time asked: still counts
    sequenceOf(scene, top).shots = {makeShot(0.0f, 4.0f, middle.uid, 0.0f, 1.0f, false)};

    EXPECT_TRUE(Sequencer::hasCameraCuts(scene, sequenceOf(scene, middle)));
    EXPECT_FALSE(Sequencer::hasCameraCuts(scene, sequenceOf(scene, top))); // only through camera shots
    sequenceOf(scene, top).shots[0].shot = true;
    EXPECT_TRUE(Sequencer::hasCameraCuts(scene, sequenceOf(scene, top)));

    EXPECT_TRUE(Sequencer::reachesSequence(scene, bottom.uid, top.uid));
    EXPECT_TRUE(Sequencer::reachesSequence(scene, top.uid, top.uid));
    EXPECT_FALSE(Sequencer::reachesSequence(scene, top.uid, bottom.uid));
    sequenceOf(scene, bottom).shots = {makeShot(0.0f, 1.0f, middle.uid)}; // a cycle ends the walk all the same
    EXPECT_FALSE(Sequencer::reachesSequence(scene, top.uid, bottom.uid));
}

TEST(SequenceShots, WalksBetweenSequencesThatPlayEachOtherStayBounded) {
    // Ten overlapping shots each way: nine levels deep that would be ten to the eighth visits. The walk stops after
    // 4,096 nested sequences, so the named events found are the top sequence's one and one per visit.
    Scene scene;
    const SequenceActor a = addSequence(scene, "A");
    const SequenceActor b = addSequence(scene, "B");
    for (int i = 0; i < 10; ++i) {
        sequenceOf(scene, a).shots.push_back(makeShot(0.0f, 8.0f, b.uid));
        sequenceOf(scene, b).shots.push_back(makeShot(0.0f, 8.0f, a.uid));
    }
    for (const SequenceActor& actor : {a, b}) {
        SequenceComponent& sequence = sequenceOf(scene, actor);
        sequence.namedEvents = {{1.0f, "event", ""}};
        Sequencer::AudioSection section;
        section.start = 0.5f;
        sequence.audio = {section};
        Sequencer::VisibilitySection span;
        span.end = 8.0f;
        sequence.visibility = {span};
    }
    sequenceOf(scene, a).fade = {makeKey(0.0f, 0.25f)};
    sequenceOf(scene, b).cuts = {{0.0f, 0}};

    EXPECT_EQ(Sequencer::namedEventsBetween(scene, a.entity, 0.0f, 2.0f).size(), 1u + Sequencer::shotVisitLimit);
    EXPECT_FLOAT_EQ(Sequencer::fadeAt(scene, sequenceOf(scene, a), 1.0f), 0.25f);
    EXPECT_TRUE(Sequencer::hasCameraCuts(scene, sequenceOf(scene, a)));
    std::vector<const Sequencer::VisibilitySection*> sections;
    Sequencer::collectVisibility(scene, sequenceOf(scene, a), 1.0f, 0, sections);
    EXPECT_EQ(sections.size(), 1u + Sequencer::shotVisitLimit);
    std::vector<Sequencer::AudioStart> starts;
    Sequencer::collectAudioStarts(scene, sequenceOf(scene, a), 0.0f, 1.0f, false, starts);
    EXPECT_EQ(starts.size(), 1u + Sequencer::shotVisitLimit);
}
