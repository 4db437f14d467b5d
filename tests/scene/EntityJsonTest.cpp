#include "EntityReadError.h"
#include "core/Log.h"
#include "scene/CameraComponents.h"
#include "scene/JsonValues.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdexcept>

using nlohmann::json;

namespace {

TEST(EntityJson, BasicActorHasExactlyThreeKeys) {
    Scene scene;
    const entt::entity actor = scene.createEntity("Cube", 7);
    scene.registry.get<TransformComponent>(actor).position = {0.0f, 2.5f, -1.0f};
    const json object = scene.writeEntity(actor);
    EXPECT_EQ(object, json::parse(R"({"uid": 7, "name": "Cube", "transform": {"position": [0.0, 2.5, -1.0],
        "rotation": [0.0, 0.0, 0.0], "scale": [1.0, 1.0, 1.0]}})"));
    EXPECT_TRUE(object["uid"].is_number_unsigned());
}

// An entity made straight in the registry has no uid, name or transform: what it has is written, and it reads
// back as an actor with the defaults for the rest.
TEST(EntityJson, BareEntityWritesWhatItHasAndReadsBack) {
    Scene scene;
    const entt::entity bare = scene.registry.create();
    scene.registry.emplace<PointLightComponent>(bare).intensity = 3.5f;
    const json object = scene.writeEntity(bare);
    EXPECT_FALSE(object.contains("uid"));
    EXPECT_FALSE(object.contains("name"));
    EXPECT_FALSE(object.contains("transform"));
    ASSERT_TRUE(object.contains("pointLight")) << object.dump();

    Scene other;
    const entt::entity read = other.entityFromJson(object, true);
    EXPECT_NE(other.registry.get<IdComponent>(read).uid, 0u);
    EXPECT_EQ(other.registry.get<NameComponent>(read).name, "Actor");
    EXPECT_EQ(other.registry.get<TransformComponent>(read).scale, glm::vec3(1.0f));
    EXPECT_EQ(other.registry.get<PointLightComponent>(read).intensity, 3.5f);

    // A name alone, and an entity that is gone.
    const entt::entity named = scene.registry.create();
    scene.registry.emplace<NameComponent>(named).name = "Lamp";
    EXPECT_EQ(scene.writeEntity(named), json::parse(R"({"name": "Lamp"})"));
    scene.registry.destroy(named);
    EXPECT_EQ(scene.writeEntity(named), json::object());
}

TEST(EntityJson, TransformValueForms) {
    struct Case {
        const char* object;
        glm::vec3 position, scale;
    };
    const Case cases[] = {
        {R"({"transform": {"scale": 2}})", {0, 0, 0}, {2, 2, 2}},
        {R"({"transform": {"position": {"x": 1, "b": 3, "y": 2}}})", {1, 2, 3}, {1, 1, 1}},
        {R"({"transform": {"position": {"r": 4, "g": 5, "b": 6}}})", {4, 5, 6}, {1, 1, 1}},
        {R"({"transform": {"position": [1, 2, 3, 4], "scale": null}})", {1, 2, 3}, {1, 1, 1}},
        {R"({"transform": 7})", {0, 0, 0}, {1, 1, 1}},
        {R"({"transform": {"position": [true, false, 2.5]}})", {1, 0, 2.5f}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        Scene scene;
        const entt::entity actor = scene.entityFromJson(json::parse(c.object), true);
        const TransformComponent& transform = scene.registry.get<TransformComponent>(actor);
        EXPECT_EQ(transform.position, c.position) << c.object;
        EXPECT_EQ(transform.scale, c.scale) << c.object;
    }
}

TEST(EntityJson, ReadErrorsDestroyTheHalfMadeActor) {
    struct Case {
        const char* object;
        const char* error;
    };
    const Case cases[] = {
        {R"({"transform": {"position": [1, 2]}})", "expected more numbers (got [1,2])"},
        {R"({"transform": {"position": true}})", "expected a list of numbers (got true)"},
        {R"({"transform": {"position": {"x": 1, "y": 2}}})", "expected a list of numbers (got {\"x\":1,\"y\":2})"},
        {R"({"transform": {"position": [1, "2", 3]}})", "type must be number, but is string"},
        {R"({"name": 5})", "type must be string, but is number"},
        {R"({"name": null})", "type must be string, but is null"},
        {R"({"uid": true})", "type must be number, but is boolean"},
        {R"({"uid": 18446744073709551614})", "uid 18446744073709551614 leaves no room for new actors"},
        {R"({"uid": 1e30})", "uid 18446744073709551615 leaves no room for new actors"},
        {R"({"pointLight": {"castShadows": 1}})", "type must be boolean, but is number"},
        {R"({"spotLight": {"iesProfile": 3}})", "type must be string, but is number"},
        {R"({"postProcess": {"reflectionIntensity": null}})", "type must be number, but is null"},
        {R"({"postProcess": {"tonemapper": "aces"}})", "type must be number, but is string"},
        {R"({"prefab": {"instance": true}})", "type must be number, but is boolean"},
        {R"({"prefab": 5})", "cannot use value() with number"},
        {"[1, 2]", "cannot use value() with array"},
    };
    for (const Case& c : cases) {
        Scene scene;
        EXPECT_NE(readError(scene, json::parse(c.object)).find(c.error), std::string::npos) << c.object;
        EXPECT_EQ(scene.registry.alive(), 0u) << c.object;
    }
}

TEST(EntityJson, NameAndUid) {
    Scene scene;
    const entt::entity unnamed = scene.entityFromJson(json::parse(R"({"uid": 12})"), true);
    EXPECT_EQ(scene.registry.get<NameComponent>(unnamed).name, "Actor");
    EXPECT_EQ(scene.registry.get<IdComponent>(unnamed).uid, 12u);
    const entt::entity fresh = scene.entityFromJson(json::parse(R"({"uid": 12.9, "name": "B"})"), false);
    EXPECT_EQ(scene.registry.get<IdComponent>(fresh).uid, 13u); // handed out, the stored uid ignored
    const entt::entity cut = scene.entityFromJson(json::parse(R"({"uid": 40.7})"), true);
    EXPECT_EQ(scene.registry.get<IdComponent>(cut).uid, 40u);
    EXPECT_EQ(readError(scene, json::parse(R"({"uid": true})"), false), ""); // not read without keepUid

    // The largest uid that leaves room: new actors still get uids above it.
    const std::uint64_t largest = UINT64_MAX - (std::uint64_t(1) << 32);
    const entt::entity high = scene.entityFromJson(json{{"uid", largest}}, true);
    EXPECT_EQ(scene.registry.get<IdComponent>(high).uid, largest);
    EXPECT_EQ(scene.registry.get<IdComponent>(scene.createEntity("Next")).uid, largest + 1);
}

TEST(EntityJson, ReadFunctions) {
    const json object = json::parse(R"({"t": true, "n": 2.75, "big": 1e30, "neg": -3.9, "s": "x", "z": null})");
    float f = -1.0f;
    Scene::readFloat(object, "t", f);
    EXPECT_EQ(f, 1.0f);
    Scene::readFloat(object, "z", f);
    Scene::readFloat(object, "missing", f);
    Scene::readFloat(json(3), "n", f);
    EXPECT_EQ(f, 1.0f);
    std::int32_t i = 0;
    Scene::readInt(object, "n", i);
    EXPECT_EQ(i, 2);
    Scene::readInt(object, "neg", i);
    EXPECT_EQ(i, -3);
    Scene::readInt(object, "big", i); // saturates instead of overflowing
    EXPECT_EQ(i, INT32_MAX);
    // Integers beyond 32 bits saturate too, rather than wrapping.
    const json integers = json::parse(R"({"wide": 5000000000, "low": -5000000000, "huge": 18446744073709551615})");
    Scene::readInt(integers, "wide", i);
    EXPECT_EQ(i, INT32_MAX);
    Scene::readInt(integers, "low", i);
    EXPECT_EQ(i, INT32_MIN);
    Scene::readInt(integers, "huge", i);
    EXPECT_EQ(i, INT32_MAX);
    bool b = false;
    EXPECT_THROW(Scene::readBool(json::parse(R"({"k": 1})"), "k", b), json::type_error);
    std::string s;
    Scene::readString(object, "s", s);
    EXPECT_EQ(s, "x");

    glm::vec3 v(9.0f);
    Scene::readTriple(json::parse(R"({"k": [1, 2]})"), "k", v);
    EXPECT_EQ(v, glm::vec3(9.0f));
    Scene::readTriple(json::parse(R"({"k": [1, 2, 3]})"), "k", v);
    EXPECT_EQ(v, glm::vec3(1, 2, 3));
    Scene::readTripleAtLeast(json::parse(R"({"k": [4, 5, 6, 7]})"), "k", v);
    EXPECT_EQ(v, glm::vec3(4, 5, 6));

    EXPECT_EQ(Scene::numbersFromJson(json(5), 1, 0.0f, false), 5.0f);
    EXPECT_EQ(Scene::numbersFromJson(json::array({1}), 2, 7.0f, false), 7.0f);
    EXPECT_THROW(Scene::numbersFromJson(json::array({1}), 2, 7.0f, true), std::invalid_argument);
    EXPECT_EQ(Scene::numberAt(json::array({1, 2, 3, 4}), 2, 1), 4.0f);
}

TEST(EntityJson, KeyRows) {
    std::vector<Scene::KeyRow> rows(3);
    Scene::readFloats(json::parse(R"({"k": [[0, 1, 2, 3], [1, 1], [2, 1, 2, 3, 260]]})"), "k", rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].value.z, 3.0f);
    EXPECT_EQ(rows[0].interpolation, Sequence::Interpolation(0));
    EXPECT_EQ(rows[1].time, 2.0f);
    EXPECT_EQ(rows[1].interpolation, Sequence::Interpolation(4));
    Scene::readFloats(json::parse(R"({"k": null})"), "k", rows);
    EXPECT_TRUE(rows.empty());
    rows.resize(1);
    Scene::readFloats(json::parse(R"({"k": {"b": [5, 6, 7, 8], "a": [1, 2, 3, 4]}})"), "k", rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].time, 1.0f); // member values in key order
    EXPECT_THROW(Scene::readFloats(json::parse(R"({"k": [{"a": 1, "b": 2, "c": 3, "d": 4}]})"), "k", rows),
                 json::type_error);
}

TEST(EntityJson, PrefabLink) {
    Scene scene;
    const entt::entity actor = scene.createEntity("Door", 3);
    scene.registry.emplace<PrefabComponent>(actor, "prefabs/house.kprefab", 18446744073709551615ull, glm::vec3(1, 2, 3),
                                            45.0f, 4);
    const json object = scene.writeEntity(actor);
    Scene copy;
    const PrefabComponent& read = copy.registry.get<PrefabComponent>(copy.entityFromJson(object, true));
    EXPECT_EQ(read.file, "prefabs/house.kprefab");
    EXPECT_EQ(read.instance, 18446744073709551615ull);
    EXPECT_EQ(read.origin, glm::vec3(1, 2, 3));
    EXPECT_EQ(read.yaw, 45.0f);
    EXPECT_EQ(read.member, 4);
    const entt::entity bare = copy.entityFromJson(json::parse(R"({"prefab": {"file": "a"}})"), true);
    EXPECT_EQ(copy.registry.get<PrefabComponent>(bare).member, -1);
}

TEST(EntityJson, LightsKeepEveryField) {
    Scene scene;
    const entt::entity actor = scene.createEntity("Lights");
    PointLightComponent point;
    point.intensity = 12.5f;
    point.iesProfile = "bulb";
    point.mobility = MobilityStationary;
    point.lightFunction = "stripes";
    point.lightFunctionPan = {0.25f, 0.0f};
    scene.registry.emplace<PointLightComponent>(actor, point);
    SpotLightComponent spot;
    spot.outerAngle = 40.0f;
    spot.contactShadowLength = 0.3f;
    scene.registry.emplace<SpotLightComponent>(actor, spot);
    RectLightComponent rect;
    rect.showSource = false;
    rect.lightFunctionScale = 2.0f;
    scene.registry.emplace<RectLightComponent>(actor, rect);
    scene.registry.emplace<ReflectionCaptureComponent>(actor, glm::vec3(1, 2, 3), 0.5f, 2.0f);
    const json object = scene.writeEntity(actor);
    EXPECT_EQ(object["pointLight"]["color"], json::parse("[1.0, 0.7799999713897705, 0.550000011920929]"));
    EXPECT_FALSE(object["pointLight"].contains("mobility"));
    EXPECT_EQ(object["lighting"]["mobility"], "Stationary");

    Scene copy;
    const entt::entity read = copy.entityFromJson(object, true);
    const auto& p = copy.registry.get<PointLightComponent>(read);
    EXPECT_EQ(p.color, point.color);
    EXPECT_EQ(p.intensity, 12.5f);
    EXPECT_EQ(p.iesProfile, "bulb");
    EXPECT_EQ(copy.registry.get<SpotLightComponent>(read).outerAngle, 40.0f);
    EXPECT_FALSE(copy.registry.get<RectLightComponent>(read).showSource);
    EXPECT_EQ(copy.registry.get<ReflectionCaptureComponent>(read).extent, glm::vec3(1, 2, 3));
    // The actor's one "lighting" object carries the settings of all its lights.
    EXPECT_EQ(p.mobility, MobilityStationary);
    EXPECT_EQ(p.lightFunction, "stripes");
    EXPECT_EQ(p.lightFunctionPan, glm::vec2(0.25f, 0.0f));
    EXPECT_EQ(p.contactShadowLength, 0.3f);
    EXPECT_EQ(p.lightFunctionScale, 2.0f);
    EXPECT_EQ(copy.writeEntity(read), object);
}

TEST(EntityJson, LightDefaultsAndSunColour) {
    Scene scene;
    const json object = json::parse(R"({"spotLight": {}, "directionalLight": {"color": [1, 0.95, 0.88]},
        "lighting": {"mobility": "STATIC", "farShadowDistance": 800}})");
    const entt::entity actor = scene.entityFromJson(object, true);
    const auto& spot = scene.registry.get<SpotLightComponent>(actor);
    EXPECT_EQ(spot.intensity, 120.0f);
    EXPECT_EQ(spot.radius, 16.0f);
    EXPECT_EQ(spot.innerAngle, 18.0f);
    EXPECT_EQ(spot.outerAngle, 32.0f);
    EXPECT_EQ(spot.mobility, MobilityStatic);
    const auto& sun = scene.registry.get<DirectionalLightComponent>(actor);
    EXPECT_EQ(sun.color, glm::vec3(1.0f));
    EXPECT_EQ(sun.timeStyle, 0);
    EXPECT_EQ(sun.farShadowDistance, 800.0f);
    const entt::entity warm =
        scene.entityFromJson(json::parse(R"({"directionalLight": {"color": [1, 0.95, 0.87], "timeStyle": 1}})"), true);
    EXPECT_EQ(scene.registry.get<DirectionalLightComponent>(warm).color, glm::vec3(1.0f, 0.95f, 0.87f));
    EXPECT_EQ(scene.registry.get<DirectionalLightComponent>(warm).timeStyle, 1);
}

TEST(EntityJson, StaticMeshLightingSettings) {
    Scene scene;
    const entt::entity actor = scene.createEntity("Rock");
    StaticMeshComponent& mesh = scene.registry.emplace<StaticMeshComponent>(actor);
    EXPECT_FALSE(scene.writeEntity(actor).contains("lighting")); // Static, default lightmap size
    mesh.mobility = MobilityStationary;
    mesh.lightmapResolution = 256;
    const json object = scene.writeEntity(actor);
    EXPECT_EQ(object["lighting"], json::parse(R"({"mobility": "Stationary", "lightmapResolution": 256})"));
    Scene copy;
    const entt::entity read = copy.entityFromJson(object, true);
    EXPECT_EQ(copy.registry.get<StaticMeshComponent>(read).mobility, MobilityStationary);
    EXPECT_EQ(copy.registry.get<StaticMeshComponent>(read).lightmapResolution, 256);

    // One "lighting" object per actor: the light's mobility, written later, is the one stored and read by both.
    scene.registry.emplace<PointLightComponent>(actor).mobility = MobilityStatic;
    const json both = scene.writeEntity(actor);
    EXPECT_EQ(both["lighting"]["mobility"], "Static");
    const entt::entity again = copy.entityFromJson(both, true);
    EXPECT_EQ(copy.registry.get<StaticMeshComponent>(again).mobility, MobilityStatic);
    EXPECT_EQ(copy.registry.get<PointLightComponent>(again).mobility, MobilityStatic);
}

TEST(EntityJson, BadLightingSettingsAreLoggedAndSkipped) {
    Scene scene;
    const std::uint64_t before = Log::generation();
    const entt::entity actor = scene.entityFromJson(
        json::parse(R"({"pointLight": {"intensity": 3}, "lighting": {"contactShadowLength": "long"}})"), true);
    EXPECT_EQ(scene.registry.get<PointLightComponent>(actor).intensity, 3.0f);
    const std::vector<Log::Entry> entries = Log::snapshot();
    ASSERT_GT(Log::generation(), before);
    EXPECT_EQ(entries.back().category, "LogLevel");
    EXPECT_NE(entries.back().message.find("An actor's lighting settings could not be read: "), std::string::npos);
}

TEST(EntityJson, PostProcessAndWeatherReadRules) {
    Scene scene;
    const auto& gi = scene.registry.get<PostProcessComponent>(
        scene.entityFromJson(json::parse(R"({"postProcess": {"giIntensity": 0.4}})"), true));
    EXPECT_FLOAT_EQ(gi.reflectionIntensity, 0.4f);
    EXPECT_EQ(gi.tonemapper, 1);
    const auto& plain = scene.registry.get<PostProcessComponent>(
        scene.entityFromJson(json::parse(R"({"postProcess": {"tonemapper": 0}})"), true));
    EXPECT_EQ(plain.reflectionIntensity, 1.0f);
    EXPECT_EQ(plain.tonemapper, 0);
    EXPECT_EQ(PostProcessComponent().tonemapper, 0);

    const auto& weather = scene.registry.get<WeatherComponent>(scene.entityFromJson(
        json::parse(R"({"weather": {"rain": 3, "snow": -2, "wetness": -0.5, "snowCover": 1.7, "puddles": 2}})"), true));
    EXPECT_EQ(weather.rain, 1.0f);
    EXPECT_EQ(weather.snow, 0.0f);
    EXPECT_EQ(weather.wetness, -0.5f);
    EXPECT_EQ(weather.snowCover, 1.0f);
    EXPECT_EQ(weather.puddles, 1.0f);

    const auto& fog = scene.registry.get<HeightFogComponent>(
        scene.entityFromJson(json::parse(R"({"heightFog": {}, "skyAtmosphere": {"style": 1.9}})"), true));
    EXPECT_EQ(fog.density, 0.004f);
    EXPECT_EQ(fog.viewDistance, 60.0f);
    EXPECT_EQ(scene.registry.get<SkyAtmosphereComponent>(scene.findByName("Actor")).style, 1);
}

TEST(EntityJson, EnvironmentObjectsWriteEveryKey) {
    Scene scene;
    const entt::entity actor = scene.createEntity("Env");
    scene.registry.emplace<SkyAtmosphereComponent>(actor);
    scene.registry.emplace<HeightFogComponent>(actor);
    scene.registry.emplace<PostProcessComponent>(actor);
    scene.registry.emplace<WeatherComponent>(actor);
    const json object = scene.writeEntity(actor);
    EXPECT_EQ(object["skyAtmosphere"].size(), 14u);
    EXPECT_EQ(object["heightFog"].size(), 14u);
    EXPECT_EQ(object["postProcess"].size(), 43u);
    EXPECT_EQ(object["weather"].size(), 6u);
    EXPECT_TRUE(object["postProcess"]["tonemapper"].is_number_integer());
    EXPECT_TRUE(object["skyAtmosphere"]["style"].is_number_integer());
}

} // namespace

TEST(EntityJson, AKeySketchAnswersLikeTheSearchItStandsIn) {
    // Keys that share first letters, an empty key, a one-letter key and keys of their own length.
    const json object = json::parse(R"({"": 1, "a": 2, "ab": 3, "abc": 4, "transform": 5, "tr": 6})");
    const json other = json::parse(R"({"b": 7, "pointLight": 8})");
    const char* keys[] = {"", "a", "ab", "abc", "abd", "b", "transform", "transfore", "tr", "t", "pointLight", "zz"};
    const SceneJson::KeySketch sketch(object);
    for (const char* key : keys) {
        const auto found = object.find(key);
        EXPECT_EQ(SceneJson::member(object, key), found == object.end() ? nullptr : &*found) << key;
        const auto theirs = other.find(key);
        EXPECT_EQ(SceneJson::member(other, key), theirs == other.end() ? nullptr : &*theirs) << key;
    }
    {
        const SceneJson::KeySketch inner(other);
        EXPECT_EQ(SceneJson::member(other, "b"), &other["b"]);
        EXPECT_EQ(SceneJson::member(object, "abc"), &object["abc"]);
    }
    EXPECT_EQ(SceneJson::member(object, "transform"), &object["transform"]); // the outer sketch again
    EXPECT_EQ(SceneJson::member(object, "pointLight"), nullptr);
}
