#include "scene/EnvironmentComponents.h"
#include "scene/LightComponents.h"
#include "sequencer/SequenceTracks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Sequence::Interpolation;
using Sequence::Key;

std::vector<float> times(const std::vector<Key>& keys) {
    std::vector<float> result;
    for (const Key& key : keys) {
        result.push_back(key.time);
    }
    return result;
}

TEST(KeyEditing, SetKeyReplacesWithinAMillisecondElseInsertsInOrder) {
    std::vector<Key> keys;
    Sequencer::setKey(keys, 1.0f, glm::vec3(1.0f), Interpolation::Linear);
    Sequencer::setKey(keys, 0.0f, glm::vec3(0.0f));
    Sequencer::setKey(keys, 0.5f, glm::vec3(5.0f));
    EXPECT_EQ(times(keys), (std::vector<float>{0.0f, 0.5f, 1.0f}));

    Sequencer::setKey(keys, 1.0005f, glm::vec3(7.0f), Interpolation::Constant);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[2].time, 1.0f); // the time stays
    EXPECT_EQ(keys[2].value, glm::vec3(7.0f));
    EXPECT_EQ(keys[2].interpolation, Interpolation::Constant);

    Sequencer::setKey(keys, 1.002f, glm::vec3(8.0f));
    EXPECT_EQ(times(keys), (std::vector<float>{0.0f, 0.5f, 1.0f, 1.002f}));
}

TEST(KeyEditing, RemoveKeyTakesTheFirstWithinTolerance) {
    std::vector<Key> keys{{1.0f}, {1.05f}, {2.0f}};
    EXPECT_FALSE(Sequencer::removeKey(keys, 1.02f, 0.0f));
    EXPECT_TRUE(Sequencer::removeKey(keys, 2.0f, 0.0f));
    EXPECT_TRUE(Sequencer::removeKey(keys, 1.03f, 0.1f));
    EXPECT_EQ(times(keys), std::vector<float>{1.05f});
    EXPECT_FALSE(Sequencer::removeKey(keys, NAN, 1.0f));
}

TEST(KeyEditing, UnwindRotationTakesTheShortWay) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<float> angles;
        std::vector<float> unwound;
    };
    const Case cases[] = {
        {{170, -170, 170}, {170, 190, 170}},
        {{0, 720}, {0, 0}},
        {{0, 540}, {0, 180}}, // a difference of exactly 180 stays
        {{0, -540}, {0, -180}},
        {{0, 181}, {0, -179}},
        {{10, 1e10f}, {10, float(1e10 - 360.0 * 27777778.0)}},
        {{0, inf, 30}, {0, 0, 30}}, // a non-finite angle gives 0, and the next key unwinds from there
        {{0, NAN, 400}, {0, 0, 40}},
        {{inf, 400}, {inf, 0}},
        // So large that 360 is far below a step of the double: whole turns are counted at once, never stepped.
        {{0, 2.5223e20f}, {0, 16}}, // 2.5223e20f less whole turns leaves 16
        {{-1e38f, 1e38f}, {-1e38f, -1e38f}}, // 2e38 less whole turns leaves -104, lost in the float's step
        {{45}, {45}},
    };
    for (const Case& c : cases) {
        std::vector<Key> keys;
        for (float angle : c.angles) {
            keys.push_back({float(keys.size()), glm::vec3(0.0f, angle, -angle)});
        }
        Sequencer::unwindRotation(keys);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "case starting " << c.angles[0] << ", key " << i);
            if (std::isnan(c.unwound[i])) {
                EXPECT_TRUE(std::isnan(keys[i].value.y));
            } else {
                EXPECT_EQ(keys[i].value.y, c.unwound[i]);
                EXPECT_EQ(keys[i].value.z, -c.unwound[i]);
            }
            EXPECT_EQ(keys[i].value.x, 0.0f);
        }
    }
}

TEST(Recording, TrackForMakesOneTrackPerUid) {
    SequenceComponent sequence;
    Sequence::Track& first = Sequencer::trackFor(sequence, 12);
    first.location.push_back({1.0f});
    EXPECT_EQ(&Sequencer::trackFor(sequence, 12), &sequence.tracks[0]);
    EXPECT_EQ(sequence.tracks.size(), 1u);
    EXPECT_EQ(Sequencer::trackFor(sequence, 13).actor, 13u);
    EXPECT_EQ(sequence.tracks.size(), 2u);
}

TEST(Recording, TransformLensAndTheRectLightsIntensity) {
    Scene scene;
    SequenceComponent sequence;
    const entt::entity camera = scene.createEntity("Camera");
    TransformComponent& transform = scene.registry.get<TransformComponent>(camera);
    transform.position = glm::vec3(1, 2, 3);
    transform.rotation = glm::vec3(0, 170, 0);
    transform.scale = glm::vec3(2.0f);
    CineCameraComponent& lens = scene.registry.emplace<CineCameraComponent>(camera);
    lens.focalLength = 50.0f;
    scene.registry.emplace<SpotLightComponent>(camera).intensity = 5.0f;
    scene.registry.emplace<RectLightComponent>(camera).intensity = 9.0f;

    Sequencer::recordTransform(scene, sequence, camera, 0.0f);
    transform.rotation.y = -170.0f;
    Sequencer::recordTransform(scene, sequence, camera, 1.0f);
    ASSERT_EQ(sequence.tracks.size(), 1u);
    const Sequence::Track& track = sequence.tracks[0];
    EXPECT_EQ(track.actor, scene.registry.get<IdComponent>(camera).uid);
    ASSERT_EQ(track.rotation.size(), 2u);
    EXPECT_EQ(track.rotation[1].value.y, 190.0f);
    EXPECT_EQ(track.location[0].value, glm::vec3(1, 2, 3));
    EXPECT_EQ(track.scale[1].value, glm::vec3(2.0f));
    EXPECT_EQ(track.lens[0].value, glm::vec3(50.0f, 2.8f, 0.0f));
    ASSERT_EQ(track.light.size(), 2u);
    EXPECT_EQ(track.light[0].value, glm::vec3(9, 0, 0));
    EXPECT_EQ(track.light[0].interpolation, Interpolation::Cubic);

    const entt::entity plain = scene.createEntity("Plain");
    Sequencer::recordTransform(scene, sequence, plain, 0.0f);
    ASSERT_EQ(sequence.tracks.size(), 2u);
    EXPECT_TRUE(sequence.tracks[1].light.empty());
    EXPECT_TRUE(sequence.tracks[1].lens.empty());
    EXPECT_EQ(sequence.tracks[1].location.size(), 1u);

    scene.destroyEntity(plain);
    Sequencer::recordTransform(scene, sequence, plain, 2.0f);
    EXPECT_EQ(sequence.tracks.size(), 2u);
}

TEST(Recording, PropertiesRecordTheirValueOrNothing) {
    Scene scene;
    SequenceComponent sequence;
    const entt::entity fog = scene.createEntity("Fog");
    scene.registry.emplace<HeightFogComponent>(fog).density = 0.02f;

    EXPECT_FALSE(Sequencer::recordProperty(scene, sequence, fog, "Light.Color", 1.0f));
    EXPECT_TRUE(sequence.tracks.empty());

    ASSERT_TRUE(Sequencer::recordProperty(scene, sequence, fog, "Fog.Density", 1.0f));
    scene.registry.get<HeightFogComponent>(fog).density = 0.5f;
    ASSERT_TRUE(Sequencer::recordProperty(scene, sequence, fog, "Fog.Density", 1.0f));
    ASSERT_EQ(sequence.tracks.size(), 1u);
    ASSERT_EQ(sequence.tracks[0].properties.size(), 1u);
    const Sequence::PropertyTrack& property = sequence.tracks[0].properties[0];
    EXPECT_EQ(property.path, "Fog.Density");
    ASSERT_EQ(property.keys.size(), 1u);
    EXPECT_EQ(property.keys[0].value, glm::vec3(0.5f, 0, 0));
}

} // namespace
