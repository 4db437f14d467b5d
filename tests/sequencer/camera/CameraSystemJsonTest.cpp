// The camera components in the scene's entity objects and level files: what is written, how each key reads back,
// what an actor copy carries, and a level that survives save, load and save byte for byte.

#include "sequencer/camera/CameraSystemJson.h"
#include "TestSupport.h"
#include "scene/Scene.h"
#include "sequencer/camera/CameraModes.h"
#include "sequencer/camera/CameraShake.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace CameraSystem;
using nlohmann::json;

namespace {

const bool hooksRegistered = [] {
    CameraSystem::registerSceneHooks(Scene::hooks());
    return true;
}();

} // namespace

TEST(CameraModeJson, ReadsPresentKeysAndWritesEveryKey) {
    const CameraMode partial = CameraMode::fromJson(json::parse(R"({"name": "Peek", "blendCurve": "ease_out"})"));
    EXPECT_EQ(partial.name, "Peek");
    EXPECT_EQ(partial.blendCurve, BlendCurve::EaseOut);
    EXPECT_EQ(partial.armLength, 3.2f);
    EXPECT_EQ(partial.offset, glm::vec3(0.45f, 0.1f, 0.0f));
    EXPECT_EQ(partial.toJson().size(), 17u);

    struct Case {
        const char* text;
        CameraModeKind kind;
        BlendCurve curve;
        std::int32_t priority;
        glm::vec3 offset;
    };
    const Case cases[] = {{R"({"kind": "aim", "blendCurve": "bounce"})",
                           CameraModeKind::ThirdPerson,
                           BlendCurve::EaseInOut,
                           0,
                           {0.45f, 0.1f, 0.0f}},
                          {R"({"kind": "Vehicle", "priority": 7.9, "offset": 2})", CameraModeKind::Vehicle,
                           BlendCurve::EaseInOut, 7, glm::vec3(2.0f)},
                          {R"({"priority": 1e12, "offset": [1, "x", 3]})",
                           CameraModeKind::ThirdPerson,
                           BlendCurve::EaseInOut,
                           2147483647,
                           {1.0f, 0.1f, 3.0f}},
                          {R"({"priority": -9000000000, "offset": [1, 2]})",
                           CameraModeKind::ThirdPerson,
                           BlendCurve::EaseInOut,
                           -2147483647 - 1,
                           {0.45f, 0.1f, 0.0f}},
                          {R"({"priority": 5000000000})",
                           CameraModeKind::ThirdPerson,
                           BlendCurve::EaseInOut,
                           2147483647,
                           {0.45f, 0.1f, 0.0f}},
                          {"7", CameraModeKind::ThirdPerson, BlendCurve::EaseInOut, 0, {0.45f, 0.1f, 0.0f}}};
    for (const Case& c : cases) {
        const CameraMode mode = CameraMode::fromJson(json::parse(c.text));
        EXPECT_EQ(mode.kind, c.kind) << c.text;
        EXPECT_EQ(mode.blendCurve, c.curve) << c.text;
        EXPECT_EQ(mode.priority, c.priority) << c.text;
        EXPECT_EQ(mode.offset, c.offset) << c.text;
    }
    EXPECT_THROW(CameraMode::fromJson(json::parse(R"({"priority": "high"})")), json::type_error);
    EXPECT_THROW(CameraMode::fromJson(json::parse(R"({"name": 5})")), json::type_error);

    CameraMode full;
    full.kind = CameraModeKind(9);
    full.blendCurve = BlendCurve(-2);
    const json written = full.toJson();
    EXPECT_EQ(written["kind"], "?");
    EXPECT_EQ(written["blendCurve"], "?");
    EXPECT_EQ(written["offset"], json::parse("[0.44999998807907104, 0.10000000149011612, 0.0]"));
}

TEST(CameraComponentsJson, KeysAreWrittenForTheComponentsAnActorHas) {
    Scene scene;
    const entt::entity plain = scene.createEntity("Plain");
    json object = json::object();
    writeCameraComponents(scene, plain, object);
    EXPECT_TRUE(object.empty());

    const entt::entity player = scene.createEntity("Player");
    auto& camera = scene.registry.emplace<GameplayCameraComponent>(player);
    camera.requestedMode = "Aim";
    auto& source = scene.registry.emplace<CameraShakeSourceComponent>(player);
    source.innerRadius = 50.0f;
    source.outerRadius = 10.0f;
    source.shakeId = 4;
    object = json{{"gameplayCamera", 1}};
    writeCameraComponents(scene, player, object);
    EXPECT_EQ(object["gameplayCamera"], json::parse(R"({"enabled": true, "modes": []})"));
    EXPECT_EQ(object["cameraShakeSource"],
              json::parse(R"({"shake": "", "innerRadius": 50.0, "outerRadius": 10.0, "falloff": 1.0, "scale": 1.0,
                              "autoPlay": false})"));

    const entt::entity back = scene.createEntity("Back");
    readCameraComponents(scene, back, object);
    EXPECT_TRUE(scene.registry.get<GameplayCameraComponent>(back).modes.empty());
    EXPECT_EQ(scene.registry.get<CameraShakeSourceComponent>(back).innerRadius, 50.0f);
    EXPECT_EQ(scene.registry.get<CameraShakeSourceComponent>(back).outerRadius, 10.0f);
    EXPECT_EQ(scene.registry.get<CameraShakeSourceComponent>(back).shakeId, 0);
}

TEST(CameraComponentsJson, ReadingReplacesWholeComponentsAndIgnoresOtherTypes) {
    Scene scene;
    const entt::entity actor = scene.createEntity("Actor");
    auto& camera = scene.registry.emplace<GameplayCameraComponent>(actor);
    camera.modes = defaultCameraModes();
    camera.requestedMode = "Aim";
    camera.enabled = false;

    readCameraComponents(scene, actor, json::parse(R"({"gameplayCamera": 5, "cameraShakeSource": []})"));
    EXPECT_EQ(scene.registry.get<GameplayCameraComponent>(actor).modes.size(), 4u);
    EXPECT_FALSE(scene.registry.all_of<CameraShakeSourceComponent>(actor));
    readCameraComponents(scene, actor, json(3));

    readCameraComponents(scene, actor, json::parse(R"({"gameplayCamera": {"modes": [{"name": "Only"}, 4]},
                                         "cameraShakeSource": {"shake": "Shakes/Quake.kshake", "autoPlay": true}})"));
    const auto& read = scene.registry.get<GameplayCameraComponent>(actor);
    EXPECT_TRUE(read.enabled);
    EXPECT_TRUE(read.requestedMode.empty());
    ASSERT_EQ(read.modes.size(), 2u);
    EXPECT_EQ(read.modes[0].name, "Only");
    EXPECT_EQ(read.modes[1].name, "ThirdPerson") << "a mode that is no object reads with every default";
    const auto& source = scene.registry.get<CameraShakeSourceComponent>(actor);
    EXPECT_EQ(source.shake, "Shakes/Quake.kshake");
    EXPECT_TRUE(source.autoPlay);
    EXPECT_EQ(source.outerRadius, 40.0f);

    readCameraComponents(scene, actor, json::parse(R"({"gameplayCamera": {}})"));
    EXPECT_TRUE(scene.registry.get<GameplayCameraComponent>(actor).modes.empty());
    EXPECT_THROW(readCameraComponents(scene, actor, json::parse(R"({"gameplayCamera": {"enabled": 1}})")),
                 json::type_error);
}

TEST(CameraComponentsJson, ActorCopiesKeepSettingsButNotPlayState) {
    Scene scene;
    const entt::entity actor = scene.createEntity("Actor");
    auto& camera = scene.registry.emplace<GameplayCameraComponent>(actor);
    camera.modes = defaultCameraModes();
    camera.requestedMode = "Aim";
    auto& source = scene.registry.emplace<CameraShakeSourceComponent>(actor);
    source.shake = "Shakes/Quake.kshake";
    source.shakeId = 12;
    const entt::entity copy = scene.copyActor(actor);
    ASSERT_NE(copy, entt::null);
    EXPECT_EQ(scene.registry.get<GameplayCameraComponent>(copy).modes.size(), 4u);
    EXPECT_TRUE(scene.registry.get<GameplayCameraComponent>(copy).requestedMode.empty());
    EXPECT_EQ(scene.registry.get<CameraShakeSourceComponent>(copy).shake, "Shakes/Quake.kshake");
    EXPECT_EQ(scene.registry.get<CameraShakeSourceComponent>(copy).shakeId, 0);
    EXPECT_EQ(scene.registry.get<GameplayCameraComponent>(actor).requestedMode, "Aim");

    const entt::entity bare = scene.createEntity("Bare");
    auto& kept = scene.registry.emplace<CameraShakeSourceComponent>(bare);
    kept.scale = 3.0f;
    copyCameraComponents(scene, scene.createEntity("NoComponents"), bare);
    EXPECT_EQ(scene.registry.get<CameraShakeSourceComponent>(bare).scale, 3.0f);
}

TEST(CameraComponentsJson, ALevelSurvivesSaveLoadSaveByteForByte) {
    TestSupport::TempDir dir;
    Scene scene;
    scene.ensureEnvironment();
    const entt::entity player = scene.createEntity("Player");
    auto& camera = scene.registry.emplace<GameplayCameraComponent>(player);
    camera.modes = defaultCameraModes();
    camera.modes[1].offset = {0.3f, -0.1f, 0.7f};
    camera.modes[2].blendCurve = BlendCurve::Cubic;
    camera.modes[3].priority = -12;
    camera.enabled = false;
    const entt::entity quake = scene.createEntity("Quake");
    auto& source = scene.registry.emplace<CameraShakeSourceComponent>(quake);
    source.shake = "Shakes/Big.Boom.kshake";
    source.innerRadius = 50.0f;
    source.outerRadius = 10.0f;
    source.falloff = 0.3f;
    source.scale = 1.7f;
    source.autoPlay = true;

    const std::string first = dir.file("First.klevel");
    const std::string second = dir.file("Second.klevel");
    ASSERT_TRUE(scene.saveLevel(first));
    Scene loaded;
    ASSERT_TRUE(loaded.loadLevel(first));
    ASSERT_TRUE(loaded.saveLevel(second));
    const std::string text = TestSupport::readFile(first);
    EXPECT_EQ(TestSupport::readFile(second), text);
    EXPECT_NE(text.find("\"gameplayCamera\""), std::string::npos);
    EXPECT_NE(text.find("\"cameraShakeSource\""), std::string::npos);

    const entt::entity readPlayer = loaded.findByName("Player");
    ASSERT_NE(readPlayer, entt::null);
    const auto& readCamera = loaded.registry.get<GameplayCameraComponent>(readPlayer);
    EXPECT_FALSE(readCamera.enabled);
    ASSERT_EQ(readCamera.modes.size(), 4u);
    EXPECT_EQ(readCamera.modes[1].offset, glm::vec3(0.3f, -0.1f, 0.7f));
    EXPECT_EQ(readCamera.modes[2].blendCurve, BlendCurve::Cubic);
    EXPECT_EQ(readCamera.modes[3].priority, -12);
    const auto& readSource = loaded.registry.get<CameraShakeSourceComponent>(loaded.findByName("Quake"));
    EXPECT_EQ(readSource.falloff, 0.3f);
    EXPECT_EQ(readSource.innerRadius, 50.0f);
}
