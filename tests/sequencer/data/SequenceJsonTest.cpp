#include "sequencer/SequenceJson.h"
#include "TestSupport.h"
#include "scene/CameraComponents.h"
#include "sequencer/CameraRigs.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace {

using nlohmann::json;

SequenceComponent read(const char* text) {
    SequenceComponent sequence;
    Sequencer::readSequenceJson(sequence, json::parse(text));
    return sequence;
}

TEST(SequenceJson, EmptySectionsWriteNothingAndReadAsDefaults) {
    SequenceComponent sequence;
    sequence.fadeColor = glm::vec3(1.0f); // no fade keys: the colour is not written either
    sequence.blendIn = 0.0f;
    sequence.blendOut = -2.0f;
    json object = json::object();
    Sequencer::writeSequenceJson(sequence, object);
    EXPECT_EQ(object, json::object());

    const SequenceComponent fresh = read(R"({"blendOut": -2, "blendIn": 0})");
    EXPECT_TRUE(fresh.shots.empty() && fresh.fade.empty() && fresh.audio.empty() && fresh.visibility.empty() &&
                fresh.namedEvents.empty());
    EXPECT_EQ(fresh.fadeColor, glm::vec3(0.0f));
    EXPECT_EQ(fresh.blendOut, -2.0f); // kept in the component, never written back
}

TEST(SequenceJson, RecordsReadWithDefaultsAndSpansOfAtLeastTenMilliseconds) {
    const SequenceComponent sequence = read(R"({
        "shots": [{"start": 10}, {"start": 2, "end": 2, "sequence": 7.9, "timeScale": true, "row": -3.7,
                   "shot": false, "label": "B"}, 5, "x"],
        "audio": [{"sound": "Wind", "volume": true, "attach": 12, "row": 1e12}],
        "visibility": [{"start": 1, "end": 0, "layers": ["A", 3, "B"], "actors": [5, -1, 2.5, "s"]}],
        "namedEvents": [{"time": 2.25, "name": "Go"}, []],
        "blendIn": 0.5})");
    ASSERT_EQ(sequence.shots.size(), 2u);
    EXPECT_FLOAT_EQ(sequence.shots[0].end, 10.01f); // the default 4 is below start + 0.01
    EXPECT_EQ(sequence.shots[0].timeScale, 1.0f);
    EXPECT_TRUE(sequence.shots[0].shot);
    EXPECT_EQ(sequence.shots[1].end, 2.0f + 0.01f);
    EXPECT_EQ(sequence.shots[1].sequence, 7u);
    EXPECT_EQ(sequence.shots[1].timeScale, 1.0f);
    EXPECT_EQ(sequence.shots[1].row, -3);
    EXPECT_FALSE(sequence.shots[1].shot);
    EXPECT_EQ(sequence.shots[1].label, "B");

    ASSERT_EQ(sequence.audio.size(), 1u);
    EXPECT_EQ(sequence.audio[0].volume, 1.0f);
    EXPECT_EQ(sequence.audio[0].pitch, 1.0f);
    EXPECT_EQ(sequence.audio[0].length, 2.0f);
    EXPECT_EQ(sequence.audio[0].attach, 12u);
    EXPECT_EQ(sequence.audio[0].row, INT32_MAX); // saturated

    ASSERT_EQ(sequence.visibility.size(), 1u);
    EXPECT_EQ(sequence.visibility[0].end, 1.0f + 0.01f);
    EXPECT_EQ(sequence.visibility[0].layers, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(sequence.visibility[0].actors, (std::vector<std::uint64_t>{5u, UINT64_MAX}));

    ASSERT_EQ(sequence.namedEvents.size(), 1u);
    EXPECT_EQ(sequence.namedEvents[0].time, 2.25f);
    EXPECT_EQ(sequence.namedEvents[0].payload, "");
    EXPECT_EQ(sequence.blendIn, 0.5f);
    EXPECT_EQ(sequence.blendOut, 0.0f);
}

TEST(SequenceJson, FadeKeysAndColour) {
    SequenceComponent sequence =
        read(R"({"fade": [[0.5, 1, 0, 0], [0.5, 1, 0], [1, 0.5, 2, 3, 258], 7], "fadeColor": [1, 0.5, 0.25]})");
    ASSERT_EQ(sequence.fade.size(), 2u);
    EXPECT_EQ(sequence.fade[0].interpolation, Sequence::Interpolation::Cubic);
    EXPECT_EQ(sequence.fade[1].interpolation, Sequence::Interpolation::Constant); // 258 keeps its low byte
    EXPECT_EQ(sequence.fade[1].value, glm::vec3(0.5f, 2, 3));
    EXPECT_EQ(sequence.fadeColor, glm::vec3(1, 0.5f, 0.25f));

    // Missing keys keep the fade and colour; a colour of two or four numbers is ignored.
    Sequencer::readSequenceJson(sequence, json::parse(R"({"fadeColor": [0, 0]})"));
    Sequencer::readSequenceJson(sequence, json::parse(R"({"fadeColor": [0, 0, 0, 0]})"));
    EXPECT_EQ(sequence.fade.size(), 2u);
    EXPECT_EQ(sequence.fadeColor, glm::vec3(1, 0.5f, 0.25f));
    Sequencer::readSequenceJson(sequence, json::parse(R"({"fade": "none"})"));
    EXPECT_TRUE(sequence.fade.empty());

    sequence.fade = {{1.23456f, glm::vec3(0.75f, 0.1f, -2.0f), Sequence::Interpolation::Linear}};
    json object = json::object();
    Sequencer::writeSequenceJson(sequence, object);
    EXPECT_EQ(object["fade"][0][0].get<double>(), double(1.2346f));
    EXPECT_EQ(object["fade"][0][2].get<double>(), double(0.1f));
    EXPECT_EQ(object["fade"][0][4], 1);
    EXPECT_EQ(object["fadeColor"][2].get<double>(), 0.25);

    SequenceComponent back;
    Sequencer::readSequenceJson(back, object);
    EXPECT_EQ(back.fade[0].value, glm::vec3(0.75f, 0.1f, -2.0f));
    EXPECT_EQ(back.fade[0].time, 1.2346f);
}

TEST(SequenceJson, ValuesOfTheWrongKindRaiseTheTypeError) {
    const char* bad[] = {
        R"({"shots": [{"shot": 1}]})",       R"({"audio": [{"attach": true}]})",    R"({"shots": [{"start": "x"}]})",
        R"({"fade": [[0, "a", 0, 0]]})",     R"({"fadeColor": [0, "r", 0]})",       R"({"namedEvents": [{"name": 4}]})",
        R"({"shots": [{"sequence": "7"}]})", R"({"visibility": [{"visible": 1}]})",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        SequenceComponent sequence;
        EXPECT_THROW(Sequencer::readSequenceJson(sequence, json::parse(text)), json::type_error);
    }
    SequenceComponent sequence;
    sequence.shots.resize(2);
    Sequencer::readSequenceJson(sequence, json::array({1, 2}));
    EXPECT_EQ(sequence.shots.size(), 2u); // not an object: nothing changes
}

TEST(SequenceJson, SequencesAndRigsSurviveLevelSaveLoadSaveByteIdentical) {
    TestSupport::TempDir dir;
    std::string firstText;
    {
        Scene scene;
        const entt::entity camera = scene.createEntity("Camera");
        scene.registry.emplace<CineCameraComponent>(camera);
        const std::uint64_t cameraUid = scene.registry.get<IdComponent>(camera).uid;
        const entt::entity inner = scene.createEntity("Inner");
        scene.registry.emplace<SequenceComponent>(inner).length = 3.0f;

        const entt::entity actor = scene.createEntity("Sequence");
        SequenceComponent& sequence = scene.registry.emplace<SequenceComponent>(actor);
        Sequence::Track& track = Sequencer::trackFor(sequence, cameraUid);
        Sequencer::setKey(track.location, 0.1f, glm::vec3(0.1f, 0.2f, 0.3f));
        track.events.push_back({1.5f, "Boom"});
        track.properties.push_back({"Crane.Yaw", {{0.0f, glm::vec3(10, 0, 0), Sequence::Interpolation::Linear}}});
        sequence.cuts.push_back({0.0f, cameraUid});
        Sequencer::Shot shot;
        shot.start = 1.1f;
        shot.end = 2.7f;
        shot.sequence = scene.registry.get<IdComponent>(inner).uid;
        shot.timeScale = 0.3f;
        shot.label = "Close-up";
        shot.row = 2;
        sequence.shots.push_back(shot);
        sequence.fade = {{0.0f, glm::vec3(1, 0, 0)}, {0.7f, glm::vec3(0.1f, 0.2f, 0.3f)}};
        sequence.fadeColor = glm::vec3(0.1f, 0.2f, 0.3f);
        sequence.audio.push_back({0.3f, "Music", 0.9f, 1.1f, 0.25f, 3.3f, cameraUid, 1});
        sequence.visibility.push_back({0.5f, 1.7f, true, {"Layer A", "Layer B"}, {cameraUid, 99}});
        sequence.namedEvents.push_back({2.25f, "Cue", "{\"x\": 1}"});
        sequence.blendIn = 0.4f;
        sequence.blendOut = 1.3f;

        CameraRigRailComponent& rail = scene.registry.emplace<CameraRigRailComponent>(actor);
        rail.points.push_back(glm::vec3(0.1f, 7.7f, -3.3f));
        rail.position = 0.3f;
        rail.lockOrientation = true;
        rail.camera = cameraUid;
        CameraRigCraneComponent& crane = scene.registry.emplace<CameraRigCraneComponent>(inner);
        crane.pitch = 12.5f;
        crane.armLength = 0.1f;
        crane.lockMountYaw = true;
        crane.camera = cameraUid;
        scene.ensureEnvironment(); // as a loaded level has it
        ASSERT_TRUE(scene.saveLevel(dir.file("first.klevel")));
        firstText = TestSupport::readFile(dir.path() / "first.klevel");
    }
    EXPECT_NE(firstText.find("\"cameraRigRail\""), std::string::npos);
    EXPECT_NE(firstText.find("\"cameraRigCrane\""), std::string::npos);
    EXPECT_NE(firstText.find("\"namedEvents\""), std::string::npos);
    EXPECT_NE(firstText.find("\"Close-up\""), std::string::npos);

    Scene loaded;
    ASSERT_TRUE(loaded.loadLevel(dir.file("first.klevel")));
    const SequenceComponent& sequence = loaded.registry.get<SequenceComponent>(loaded.findByName("Sequence"));
    ASSERT_EQ(sequence.shots.size(), 1u);
    EXPECT_EQ(sequence.shots[0].timeScale, 0.3f);
    EXPECT_EQ(sequence.fadeColor, glm::vec3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(loaded.registry.get<CameraRigRailComponent>(loaded.findByName("Sequence")).points.size(), 4u);
    ASSERT_TRUE(loaded.saveLevel(dir.file("second.klevel")));
    EXPECT_EQ(TestSupport::readFile(dir.path() / "second.klevel"), firstText);
}

} // namespace
