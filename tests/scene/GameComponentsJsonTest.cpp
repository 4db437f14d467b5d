// The entity-object form of the mesh, physics, gameplay, camera, sequence and audio components: every key read
// and written back byte for byte, the wrong-type errors, and the rules of single keys.

#include "EntityReadError.h"
#include "scene/GameComponentsJson.h"
#include "core/Log.h"
#include "scene/AudioComponents.h"
#include "scene/CameraComponents.h"
#include "scene/GameplayComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/ScriptComponent.h"
#include "world/decals/Decals.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

/// Reads `object` as one actor and writes it back.
json roundTrip(const json& object) {
    Scene scene;
    return scene.writeEntity(scene.entityFromJson(object, true));
}

json actor(const char* key, const json& value) {
    return json{{"uid", 5}, {"name", "A"}, {key, value}};
}

// Each component at its defaults ({}) and with every key set to a value other than its default. Floats are
// chosen exactly representable so that the written value equals the given one.
struct Form {
    const char* key;
    const char* other;
};

const Form kForms[] = {
    {"staticMesh", R"({"mesh": "Rock", "castShadows": false, "visible": false, "collision": false, "seed": 7,
        "clusterLod": true, "pattern": {"kind": "stripes", "a": [1, 0, 0], "b": [0, 1, 0], "c": [0, 0, 1],
        "scale": 2.5}, "material": {"baseColor": [0.5, 0.25, 1, 1], "metallic": 0.5, "roughness": 0.25,
        "emissive": [1, 2, 3], "emissiveStrength": 4, "worldGrid": true}})"},
    {"skeletalMesh", R"({"model": "Hero", "previewClip": "Wave", "playRate": 1.5, "morphWeights": [0.5, 0.25],
        "clipLibraries": ["LibA", "LibB"], "castShadows": false, "visible": false, "collision": false,
        "collisionComplexity": "complex", "pattern": {"kind": "lava", "a": [1, 1, 0], "b": [1, 0, 1],
        "c": [0, 1, 1], "scale": 0.5}, "material": "graphs/skin.kmat"})"},
    {"instancedMesh", R"({"model": "Crate", "data": [1.5, 2, 3, 0, 0, 1, 0, 2, 2, 2, 0.5, 0.25, 1, 0.125,
        -1, 0, 0.5, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0], "cullDistance": 80, "castShadows": false,
        "hiddenInGame": true, "collision": 2, "breakable": true, "pieceSize": 0.5, "health": 40,
        "breakMaterial": 2, "floats": true, "albedoTexture": "a.png", "textureWorldScale": 0.5, "masked": true,
        "paintTexture": "p.png", "paintScale": 3, "colorScale": 0.5, "roughness": 0.75, "metallic": 0.25,
        "albedoEmissive": 2, "flipNormalGreen": true, "material": "Bark", "wind": 0.5, "clusterLod": true})"},
    {"foliage", R"({"species": [0, 2, 255], "data": [1, 2, 3, 90, 1.5, -4, 0, 8, 180, 0.75, 0, 0, 0, 0, 1],
        "wind": 0.25})"},
    {"decal", R"({"type": "Graffiti", "opacity": 0.5, "normalStrength": 2})"},
    {"rigidBody", R"({"simulatePhysics": false, "mass": 12.5, "friction": 0.25, "restitution": 0.5,
        "collisionLayer": 4, "collisionMask": 17, "continuous": false})"},
    {"character", R"({"collisionLayer": 1, "collisionMask": 3, "walkSpeed": 1.5, "runSpeed": 3.5,
        "sprintSpeed": 6, "acceleration": 8, "braking": 10, "turnRate": 500, "jumpSpeed": 5, "gravityScale": 2,
        "airControl": 0.5, "fallDamageHeight": 4, "fallDamagePerMetre": 12, "fatalFallHeight": 20,
        "ledgeDrop": 2, "capsuleHeight": 2, "capsuleRadius": 0.5, "footIK": false, "leanIntoTurns": false,
        "idleClip": "I", "idleAltClip": "IA", "walkClip": "W", "runClip": "R", "jumpClip": "J",
        "emotes": ["Wave", "Dance"], "leftLeg": ["a", "b", "c"], "rightLeg": ["d", "e", "f"],
        "view": "FirstPerson", "fov": 75, "armLength": 4, "eyeHeight": 1.5, "topDownDistance": 10,
        "topDownPitch": -45, "topDownYaw": 30, "clickToMove": false})"},
    {"playerStart", R"({"player": 3})"},
    {"physicalMaterial", R"("Snow")"},
    {"tags", R"(["Weapon.Rifle", "Loot"])"},
    {"replicated", R"({"replicates": false, "replicateMovement": false, "netUpdateFrequency": 10,
        "netCullDistance": 150, "alwaysRelevant": true, "onlyRelevantToOwner": true, "netPriority": 2.5,
        "dormancy": 2})"},
    {"behaviorTree", R"({"tree": "ai/guard.kbt", "enabled": false, "interval": 0.5})"},
    {"trigger", R"({"shape": 1, "size": [2, 2.5, 3], "tag": "Player", "enabled": false, "once": true,
        "measure": 0})"},
    {"interactable", R"({"prompt": "Open", "holdSeconds": 1.5, "reach": 3, "enabled": false, "once": true})"},
    {"openable", R"({"axis": 2, "rim": 0.25, "hinge": [1, 2, 3], "hingeAxis": [0, 1, 0], "angle": 90,
        "seconds": 1})"},
    {"wanderAI", R"({"radius": 8, "walkSpeed": 1, "runSpeed": 3, "idleClip": "Look", "walkClip": "Amble",
        "runClip": "Dash", "animWalkSpeed": 1.25, "animRunSpeed": 3.5})"},
    {"script", R"({"file": "scripts/door.lua", "properties": {"speed": 2, "names": ["a"], "on": true}})"},
    {"camera", R"({"active": false, "priority": 4, "orthographic": true, "fov": 45, "orthoSize": 6,
        "near": 0.5, "far": 900, "followPlayer": true, "pixelPerfect": true, "pixelsPerUnit": 32})"},
    {"cineCamera", R"({"focalLength": 50, "aperture": 4, "focusDistance": 12, "depthOfField": false})"},
    {"sequence", R"({"length": 12, "frameRate": 24, "autoPlay": true, "loop": true, "tracks": [
        {"actor": 9, "location": [[0, 1, 2, 3, 1], [1.5, 4, 5, 6, 2]], "rotation": [[0, 0, 90, 0, 0]],
         "scale": [[0, 1, 1, 1, 0]], "lens": [[0, 35, 2.75, 10, 1]], "light": [[0.25, 5, 0, 0, 0]],
         "events": [[1, "Boom"], [2.5, "Bang"]],
         "properties": [{"path": "pointLight.radius", "keys": [[0, 3, 0, 0, 1]]}]},
        {"actor": 10}], "cuts": [[0, 11], [4, 12]]})"},
    {"audio", R"({"sound": "Wind", "volume": 0.5, "pitch": 1.25, "loop": false, "autoplay": false,
        "spatial": false, "innerRadius": 4, "falloffDistance": 40, "attenuation": "Far", "soundClass": "Music",
        "occlusion": true, "priority": 0.5})"},
    {"audioVolume", R"({"enabled": false, "shape": 1, "size": [6, 4, 2], "reverb": "Hall", "wet": 0.25,
        "fadeTime": 2, "priority": 3, "exteriorVolume": 0.5, "exteriorLowPass": 5000})"},
};

TEST(GameComponentsJson, EveryKeySurvivesWriteReadWrite) {
    for (const Form& form : kForms) {
        const json other = json::parse(form.other);
        // Components stored as an object are tried at their defaults too.
        const std::vector<json> values =
            other.is_object() ? std::vector<json>{json(json::value_t::object), other} : std::vector<json>{other};
        for (const json& value : values) {
            const json first = roundTrip(actor(form.key, value));
            ASSERT_TRUE(first.contains(form.key)) << form.key;
            const json second = roundTrip(first);
            EXPECT_EQ(Scene::levelJsonText(first), Scene::levelJsonText(second)) << form.key;
        }
        // Every key given is read and written back with the value given.
        const json written = roundTrip(actor(form.key, other))[form.key];
        if (other.is_object()) {
            for (const auto& [key, value] : other.items()) {
                EXPECT_EQ(written.value(key, json()), value) << form.key << "." << key;
            }
        } else {
            EXPECT_EQ(written, other) << form.key;
        }
    }
}

TEST(GameComponentsJson, OneActorWithEveryComponent) {
    json object = {{"uid", 3}, {"name", "Everything"}};
    for (const Form& form : kForms) {
        object[form.key] = json::parse(form.other);
    }
    const json first = roundTrip(object);
    for (const Form& form : kForms) {
        EXPECT_TRUE(first.contains(form.key)) << form.key;
    }
    EXPECT_EQ(Scene::levelJsonText(first), Scene::levelJsonText(roundTrip(first)));
}

TEST(GameComponentsJson, WrongTypesFailTheActor) {
    struct Case {
        const char* object;
        const char* error;
    };
    const Case cases[] = {
        {R"({"staticMesh": {"seed": "a"}})", "[json.exception.type_error.302] type must be number, but is string"},
        {R"({"staticMesh": 5})", "[json.exception.type_error.306] cannot use value() with number"},
        {R"({"staticMesh": {"clusterLod": null}})", "type_error.302] type must be boolean, but is null"},
        {R"({"skeletalMesh": [1]})", "type_error.306] cannot use value() with array"},
        {R"({"skeletalMesh": {"morphWeights": [1, "x"]}})", "type_error.302] type must be number, but is string"},
        {R"({"skeletalMesh": {"morphWeights": 2}})", "type_error.302] type must be array, but is number"},
        {R"({"instancedMesh": true})", "type_error.306] cannot use value() with boolean"},
        {R"({"instancedMesh": {"data": [0, 0, 0, 0, 0, 0, 1, 1, 1, 1, "x", 1, 1, 0]}})",
         "type_error.302] type must be number, but is string"},
        {R"({"foliage": 3})", "type_error.306] cannot use value() with number"},
        {R"({"foliage": {"species": {"a": 1}}})", "type_error.302] type must be array, but is object"},
        {R"({"decal": {"opacity": "x"}})", "type_error.302] type must be number, but is string"},
        {R"({"rigidBody": {"collisionLayer": null}})", "type_error.302] type must be number, but is null"},
        {R"({"rigidBody": "x"})", "type_error.306] cannot use value() with string"},
        {R"({"character": {"view": 1}})", "type_error.302] type must be string, but is number"},
        {R"({"character": {"emotes": null}})", "type_error.302] type must be array, but is null"},
        {R"({"character": {"emotes": ["a", 2]}})", "type_error.302] type must be string, but is number"},
        {R"({"character": {"leftLeg": "a"}})", "type_error.302] type must be array, but is string"},
        {R"({"playerStart": 2})", "type_error.306] cannot use value() with number"},
        {R"({"tags": ["a", 1]})", "type_error.302] type must be string, but is number"},
        {R"({"replicated": {"dormancy": null}})", "type_error.302] type must be number, but is null"},
        {R"({"replicated": []})", "type_error.306] cannot use value() with array"},
        {R"({"trigger": {"size": [1, "a", 2]}})", "type_error.302] type must be number, but is string"},
        {R"({"interactable": {"prompt": 1}})", "type_error.302] type must be string, but is number"},
        {R"({"openable": {"axis": "x"}})", "type_error.302] type must be number, but is string"},
        {R"({"wanderAI": {"idleClip": false}})", "type_error.302] type must be string, but is boolean"},
        {R"({"script": {"file": 1}})", "type_error.302] type must be string, but is number"},
        {R"({"camera": {"active": 1}})", "type_error.302] type must be boolean, but is number"},
        {R"({"cineCamera": {"aperture": "f2"}})", "type_error.302] type must be number, but is string"},
        {R"({"sequence": {"tracks": [5]}})", "type_error.306] cannot use value() with number"},
        {R"({"sequence": {"tracks": [{"actor": null}]}})", "type_error.302] type must be number, but is null"},
        {R"({"sequence": {"tracks": [{"events": [[1, 2]]}]}})", "type_error.302] type must be string, but is number"},
        {R"({"sequence": {"tracks": [{"events": [{"t": 1}]}]}})",
         "type_error.305] cannot use operator[] with a numeric argument with object"},
        {R"({"sequence": {"cuts": [7]}})", "type_error.305] cannot use operator[] with a numeric argument with number"},
        {R"({"sequence": {"cuts": [["a", 1]]}})", "type_error.302] type must be number, but is string"},
        {R"({"audio": {"sound": 3}})", "type_error.302] type must be string, but is number"},
        {R"({"audioVolume": {"shape": "box"}})", "type_error.302] type must be number, but is string"},
    };
    for (const Case& c : cases) {
        Scene scene;
        EXPECT_NE(readError(scene, json::parse(c.object)).find(c.error), std::string::npos)
            << c.object << " gave " << readError(scene, json::parse(c.object));
        EXPECT_EQ(scene.registry.alive(), 0u) << c.object;
    }
}

entt::entity readActor(Scene& scene, const char* object) {
    return scene.entityFromJson(json::parse(object), true);
}

TEST(GameComponentsJson, MeshRules) {
    Scene scene;
    const entt::entity plain = readActor(scene, R"({"staticMesh": {}})");
    const StaticMeshComponent& mesh = scene.registry.get<StaticMeshComponent>(plain);
    EXPECT_EQ(mesh.mesh, "Cube");
    EXPECT_EQ(mesh.seed, 1u);
    EXPECT_EQ(mesh.pattern.kind, MeshPattern::None);
    json keys = json::array();
    const json written = scene.writeEntity(plain)["staticMesh"];
    for (const auto& [key, value] : written.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, json::parse(R"(["castShadows", "collision", "material", "mesh", "seed", "visible"])"));

    struct SeedCase {
        const char* object;
        std::string mesh;
        std::uint32_t seed;
    };
    for (const SeedCase& c : {SeedCase{R"({"staticMesh": {"seed": null, "mesh": null}})", "Cube", 1},
                              SeedCase{R"({"staticMesh": {"seed": true}})", "Cube", 1},
                              SeedCase{R"({"staticMesh": {"seed": 9.9}})", "Cube", 9},
                              SeedCase{R"({"staticMesh": {"seed": 4294967295}})", "Cube", 4294967295u},
                              SeedCase{R"({"staticMesh": {"seed": 1e20}})", "Cube", 4294967295u},
                              SeedCase{R"({"staticMesh": {"seed": -3}})", "Cube", 0}}) {
        const StaticMeshComponent& read = scene.registry.get<StaticMeshComponent>(readActor(scene, c.object));
        EXPECT_EQ(read.mesh, c.mesh) << c.object;
        EXPECT_EQ(read.seed, c.seed) << c.object;
    }

    for (const auto& [text, value] :
         {std::pair<const char*, int>{"Complex", 0}, {"complex", 2}, {"simple", 1}, {"", 0}, {"other", 0}}) {
        const entt::entity skinned =
            scene.entityFromJson(json{{"skeletalMesh", {{"collisionComplexity", text}}}}, true);
        EXPECT_EQ(scene.registry.get<SkeletalMeshComponent>(skinned).collisionComplexity, value) << text;
    }
    const entt::entity libraries = readActor(scene, R"({"skeletalMesh": {"clipLibraries": ["A", 3, "B"]}})");
    EXPECT_EQ(scene.registry.get<SkeletalMeshComponent>(libraries).clipLibraries, (std::vector<std::string>{"A", "B"}));
    SkeletalMeshComponent& simple = scene.registry.get<SkeletalMeshComponent>(libraries);
    simple.collisionComplexity = 1;
    EXPECT_EQ(scene.writeEntity(libraries)["skeletalMesh"]["collisionComplexity"], "simple");
    simple.collisionComplexity = 0;
    EXPECT_FALSE(scene.writeEntity(libraries)["skeletalMesh"].contains("collisionComplexity"));
}

TEST(GameComponentsJson, InstanceData) {
    Scene scene;
    json data = json::array();
    for (int i = 0; i < 27; ++i) {
        data.push_back(i == 5 ? 2 : 0); // the first rotation is (0, 0, 2, 0)
    }
    const entt::entity one = scene.entityFromJson(json{{"instancedMesh", {{"data", data}}}}, true);
    const InstancedMeshComponent& mesh = scene.registry.get<InstancedMeshComponent>(one);
    ASSERT_EQ(mesh.instances.size(), 1u);
    EXPECT_EQ(mesh.instances[0].rotation, glm::quat(0.0f, 0.0f, 0.0f, 1.0f)); // (x, y, z, w) = (0, 0, 1, 0)

    data.erase(data.begin() + 13, data.end());
    EXPECT_TRUE(scene.registry
                    .get<InstancedMeshComponent>(scene.entityFromJson(json{{"instancedMesh", {{"data", data}}}}, true))
                    .instances.empty());
    data[5] = 0;
    data.push_back(1); // 14 numbers, all-zero rotation: the identity
    const InstancedMeshComponent& zero = scene.registry.get<InstancedMeshComponent>(
        scene.entityFromJson(json{{"instancedMesh", {{"data", data}}}}, true));
    ASSERT_EQ(zero.instances.size(), 1u);
    EXPECT_EQ(zero.instances[0].rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));

    // Rounding on the grids, and the breaking keys only with a breakable mesh.
    const entt::entity placed = scene.createEntity("Placed");
    InstancedMeshComponent& written = scene.registry.emplace<InstancedMeshComponent>(placed);
    MeshInstance instance;
    instance.position = {1.23456f, -0.0005f, 0.0f};
    instance.rotation = glm::quat(0.9f, 0.123456f, 0.0f, 0.0f);
    written.instances.push_back(instance);
    written.pieceSize = 3.0f;
    const json object = scene.writeEntity(placed)["instancedMesh"];
    EXPECT_EQ(object["data"][0].get<double>(), double(1.235f));
    EXPECT_EQ(object["data"][3].get<double>(), double(0.12346f));
    for (const char* key : {"breakable", "pieceSize", "health", "breakMaterial"}) {
        EXPECT_FALSE(object.contains(key)) << key;
    }
    const InstancedMeshComponent& back =
        scene.registry.get<InstancedMeshComponent>(scene.entityFromJson(json{{"instancedMesh", object}}, true));
    EXPECT_EQ(back.pieceSize, 0.0f);
    EXPECT_EQ(back.health, 0.0f);
}

TEST(GameComponentsJson, RoundingHalvesAwayFromZero) {
    using SceneComponentsJson::roundTo;
    EXPECT_EQ(roundTo(0.5f, 1.0f), 1.0f);
    EXPECT_EQ(roundTo(-0.5f, 1.0f), -1.0f);
    EXPECT_EQ(roundTo(2.5f, 1.0f), 3.0f); // not to even
    EXPECT_EQ(roundTo(0.0625f, 8.0f), 0.125f); // half an eighth
    EXPECT_EQ(roundTo(-0.1875f, 8.0f), -0.25f); // -1.5 eighths
    EXPECT_EQ(roundTo(1.23456f, 10000.0f), 1.2346f);
}

TEST(GameComponentsJson, FoliageAndDecals) {
    Scene scene;
    const entt::entity trees = readActor(scene, R"({"foliage": {"species": [1, 260, 3],
        "data": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]}})");
    const FoliageComponent& foliage = scene.registry.get<FoliageComponent>(trees);
    ASSERT_EQ(foliage.instances.size(), 2u);
    EXPECT_EQ(foliage.instances[1].species, 4);
    EXPECT_EQ(foliage.instances[1].position, glm::vec3(6, 7, 8));
    EXPECT_EQ(foliage.instances[1].scale, 10.0f);

    const entt::entity plain = readActor(scene, R"({"decal": 3})");
    EXPECT_EQ(scene.registry.get<DecalComponent>(plain).type, "Puddle");

    const auto previous = Scene::hooks().decalLayerOf;
    Scene::hooks().decalLayerOf = Decals::layerOf;
    Log::clear();
    const entt::entity snow = readActor(scene, R"({"name": "Patch", "decal": {"type": "Snow"}})");
    readActor(scene, R"({"name": "Fine", "decal": {"type": "Arrow"}})");
    Scene::hooks().decalLayerOf = previous;
    EXPECT_EQ(scene.registry.get<DecalComponent>(snow).type, "Snow");
    int warnings = 0;
    for (const Log::Entry& entry : Log::snapshot()) {
        if (entry.category == "LogLevel") {
            ++warnings;
            EXPECT_EQ(entry.verbosity, 1);
            EXPECT_EQ(entry.message, "The decal Patch has the type \"Snow\", which is none of Puddle, Cracks, "
                                     "Leaves, Dirt, Graffiti, Arrow: it is not drawn");
        }
    }
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(Decals::layerOf("Arrow"), 5);
    EXPECT_EQ(Decals::layerOf("puddle"), -1);
}

TEST(GameComponentsJson, PhysicsRules) {
    Scene scene;
    const json defaults = scene.writeEntity(readActor(scene, R"({"character": {}})"))["character"];
    EXPECT_EQ(defaults.size(), 35u);
    EXPECT_EQ(defaults["view"], "ThirdPerson");
    EXPECT_EQ(defaults["leftLeg"], json::parse(R"(["LeftUpLeg", "LeftLeg", "LeftFoot"])"));
    EXPECT_EQ(defaults["emotes"], json::array());

    for (const auto& [text, view] :
         {std::pair<const char*, int>{"TopDown", 2}, {"topdown", 0}, {"FirstPerson", 1}, {"firstPerson", 0}}) {
        const entt::entity walker = scene.entityFromJson(json{{"character", {{"view", text}}}}, true);
        const CharacterComponent& character = scene.registry.get<CharacterComponent>(walker);
        EXPECT_EQ(character.view, view) << text;
        EXPECT_EQ(character.walkSpeed, 1.45f);
    }
    const entt::entity clamped = readActor(scene, R"({"rigidBody": {"collisionLayer": 12, "collisionMask": 300},
            "character": {"collisionLayer": -3, "collisionMask": -1, "leftLeg": ["Hip"]}})");
    EXPECT_EQ(scene.registry.get<RigidBodyComponent>(clamped).collisionLayer, 7);
    EXPECT_EQ(scene.registry.get<RigidBodyComponent>(clamped).collisionMask, 255);
    const CharacterComponent& character = scene.registry.get<CharacterComponent>(clamped);
    EXPECT_EQ(character.collisionLayer, 0);
    EXPECT_EQ(character.collisionMask, 0);
    EXPECT_EQ(character.leftLeg, (std::array<std::string, 3>{"Hip", "LeftLeg", "LeftFoot"}));

    const entt::entity ignored = readActor(scene, R"({"physicalMaterial": 5, "playerStart": {}})");
    EXPECT_FALSE(scene.registry.all_of<PhysicalMaterialComponent>(ignored));
    EXPECT_EQ(scene.registry.get<PlayerStartComponent>(ignored).player, 0);
    scene.registry.emplace<PhysicalMaterialComponent>(ignored);
    EXPECT_FALSE(scene.writeEntity(ignored).contains("physicalMaterial"));
}

TEST(GameComponentsJson, GameplayRules) {
    Scene scene;
    const entt::entity tagged = readActor(scene, R"({"tags": [], "trigger": {"size": [2, 2]},
        "replicated": {"dormancy": 7}, "script": {"properties": 4}})");
    EXPECT_TRUE(scene.registry.get<TagsComponent>(tagged).tags.empty());
    EXPECT_EQ(scene.registry.get<TriggerComponent>(tagged).size, glm::vec3(4, 3, 4));
    EXPECT_EQ(scene.registry.get<ReplicatedComponent>(tagged).dormancy, 2);
    EXPECT_EQ(scene.registry.get<ScriptComponent>(tagged).properties, json::object());
    const json written = scene.writeEntity(tagged);
    EXPECT_FALSE(written.contains("tags"));
    EXPECT_EQ(written["script"], json::parse(R"({"file": "", "properties": {}})"));

    const entt::entity other = readActor(scene, R"({"tags": "Loot", "replicated": {"dormancy": -2}})");
    EXPECT_FALSE(scene.registry.all_of<TagsComponent>(other));
    EXPECT_EQ(scene.registry.get<ReplicatedComponent>(other).dormancy, 0);

    const entt::entity defaults = readActor(scene, R"({"interactable": {}, "openable": {}})");
    const json object = scene.writeEntity(defaults);
    EXPECT_EQ(object["interactable"],
              json::parse(R"({"prompt": "Use", "holdSeconds": 0.0, "reach": 2.5, "enabled": true, "once": false})"));
    EXPECT_EQ(object["openable"], json({{"axis", 1},
                                        {"rim", 0.5},
                                        {"hinge", {0.0, 0.5, double(-0.3f)}},
                                        {"hingeAxis", {1.0, 0.0, 0.0}},
                                        {"angle", -105.0},
                                        {"seconds", double(0.35f)}}));
}

TEST(GameComponentsJson, SequenceAndAudioRules) {
    Scene scene;
    const json audio = scene.writeEntity(readActor(scene, R"({"audio": {}})"))["audio"];
    EXPECT_EQ(audio, json::parse(R"({"sound": "Campfire", "volume": 1.0, "pitch": 1.0, "loop": true,
        "autoplay": true, "spatial": true, "innerRadius": 2.0, "falloffDistance": 25.0})"));

    const entt::entity volume = readActor(scene, R"({"audioVolume": {"size": [2, "x", 4]}})");
    EXPECT_EQ(scene.registry.get<AudioVolumeComponent>(volume).size, glm::vec3(2, 3, 4));

    const entt::entity empty = readActor(scene, R"({"sequence": {}})");
    const SequenceComponent& defaults = scene.registry.get<SequenceComponent>(empty);
    EXPECT_EQ(defaults.length, 8.0f);
    EXPECT_EQ(defaults.frameRate, 30.0f);
    EXPECT_TRUE(defaults.tracks.empty() && defaults.cuts.empty());

    const entt::entity played = readActor(scene, R"({"sequence": {"tracks": [{"actor": 4,
        "location": [[2, 1, 2, 3], [3, 1, 2], [1.23456, 0, 0, 0, 1]], "events": [[1], [2, "Go"]]}, {"actor": 6}],
        "cuts": [[1], [2, 8]]}})");
    const SequenceComponent& sequence = scene.registry.get<SequenceComponent>(played);
    ASSERT_EQ(sequence.tracks.size(), 2u);
    ASSERT_EQ(sequence.tracks[0].location.size(), 2u);
    EXPECT_EQ(sequence.tracks[0].location[0].interpolation, Sequence::Interpolation::Cubic);
    EXPECT_EQ(sequence.tracks[0].events.size(), 1u);
    EXPECT_EQ(sequence.cuts.size(), 1u);
    const json written = scene.writeEntity(played)["sequence"];
    EXPECT_EQ(written["tracks"][1], json::parse(R"({"actor": 6})"));
    EXPECT_EQ(written["tracks"][0]["location"][1][0].get<double>(), double(1.2346f));
}

TEST(GameComponentsJson, SequencerSectionsThroughItsHooks) {
    SceneHooks& hooks = Scene::hooks();
    int reads = 0;
    hooks.writeSequenceJson = [](const SequenceComponent& sequence, json& object) {
        object["blendIn"] = double(sequence.length);
    };
    hooks.readSequenceJson = [&](SequenceComponent& sequence, const json& value) {
        ++reads;
        if (value.is_object()) {
            sequence.fadeAmount = value.value("blendIn", 0.0f);
        }
    };
    Scene scene;
    const json object = scene.writeEntity(readActor(scene, R"({"sequence": {"length": 3}})"));
    EXPECT_EQ(object["sequence"]["blendIn"], 3.0);
    readActor(scene, R"({"sequence": 5})");
    EXPECT_EQ(reads, 2);
    hooks.writeSequenceJson = nullptr;
    hooks.readSequenceJson = nullptr;
}

} // namespace
