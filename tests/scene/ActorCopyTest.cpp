// Copies of actors: the new identity and place, every component carried over whole, the play state that starts
// afresh, the copy hooks in their order, and a source left as it was.

#include "scene/AudioComponents.h"
#include "scene/CameraComponents.h"
#include "scene/GameplayComponents.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/ScriptComponent.h"
#include "scene/WaterComponents.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

/// An actor with one of each component that the scene copies whole, read from an entity object.
const char* kEverything = R"({"uid": 40, "name": "Crate",
    "transform": {"position": [2, 0, 5], "rotation": [0, 90, 0], "scale": [1, 2, 1]},
    "staticMesh": {"mesh": "Rock", "seed": 3, "material": {"metallic": 0.5}, "pattern": {"kind": "camo"}},
    "skeletalMesh": {"model": "Hero", "morphWeights": [0.5], "material": "g.kmat"},
    "pointLight": {"intensity": 3}, "spotLight": {"intensity": 4}, "rectLight": {"width": 2},
    "reflectionCapture": {"brightness": 2}, "rigidBody": {"mass": 3}, "character": {"emotes": ["Wave"]},
    "playerStart": {"player": 2}, "physicalMaterial": "Wood", "tags": ["Loot"], "replicated": {"dormancy": 1},
    "behaviorTree": {"tree": "t.kbt"}, "trigger": {"tag": "P"}, "interactable": {"prompt": "Open"},
    "openable": {"axis": 0}, "wanderAI": {"radius": 3}, "script": {"file": "s.lua", "properties": {"a": [1]}},
    "camera": {"fov": 50}, "cineCamera": {"aperture": 4}, "audio": {"sound": "Wind"},
    "audioVolume": {"reverb": "Hall"}, "foliage": {"species": [1], "data": [1, 2, 3, 4, 5]},
    "instancedMesh": {"model": "Box", "data": [1, 2, 3, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0]},
    "decal": {"type": "Dirt"}, "weather": {}, "directionalLight": {"intensity": 2}, "skyAtmosphere": {},
    "heightFog": {}, "postProcess": {},
    "sequence": {"length": 3, "tracks": [{"actor": 40, "location": [[0, 1, 2, 3, 1]]}], "cuts": [[1, 40]]},
    "prefab": {"file": "p.kprefab", "instance": 7, "member": 1}})";

/// The entity object without what a copy changes on purpose.
json withoutIdentity(json object) {
    for (const char* key : {"uid", "name", "transform", "prefab"}) {
        object.erase(key);
    }
    return object;
}

TEST(ActorCopy, NewIdentityPlaceAndWholeComponents) {
    Scene scene;
    const entt::entity source = scene.entityFromJson(json::parse(kEverything), true);
    const json before = scene.writeEntity(source);
    const entt::entity copy = scene.copyActor(source);
    ASSERT_NE(copy, entt::null);

    EXPECT_EQ(scene.registry.get<NameComponent>(copy).name, "Crate_Copy");
    EXPECT_EQ(scene.registry.get<IdComponent>(copy).uid, 41u);
    const TransformComponent& place = scene.registry.get<TransformComponent>(copy);
    EXPECT_EQ(place.position, glm::vec3(3, 0, 5));
    EXPECT_EQ(place.rotation, glm::vec3(0, 90, 0));
    EXPECT_EQ(place.scale, glm::vec3(1, 2, 1));
    EXPECT_FALSE(scene.registry.all_of<PrefabComponent>(copy));

    const json copied = scene.writeEntity(copy);
    EXPECT_EQ(withoutIdentity(copied), withoutIdentity(before));
    EXPECT_EQ(scene.writeEntity(source), before); // the source is unchanged
    EXPECT_EQ(scene.registry.get<NameComponent>(scene.copyActor(copy)).name, "Crate_Copy_Copy");
}

TEST(ActorCopy, DeadSourcesGiveNothing) {
    Scene scene;
    const entt::entity gone = scene.createEntity("Gone");
    scene.destroyEntity(gone);
    const entt::entity reused = scene.createEntity("Reused"); // may take the same index with a new version
    const std::size_t actors = scene.registry.alive();
    EXPECT_EQ(scene.copyActor(entt::null), entt::null);
    EXPECT_EQ(scene.copyActor(gone), entt::null);
    EXPECT_EQ(scene.registry.alive(), actors);
    EXPECT_NE(scene.copyActor(reused), entt::null);
}

std::size_t insideSeenAtConstruction = 0;
void onTriggerAdded(entt::registry& registry, entt::entity entity) {
    insideSeenAtConstruction = registry.get<TriggerComponent>(entity).inside.size();
}

TEST(ActorCopy, PlayStateStartsAfresh) {
    Scene scene;
    const entt::entity source = scene.createEntity("Hero");
    const entt::entity other = scene.createEntity("Other");

    Animator* const notOwned = reinterpret_cast<Animator*>(&scene); // never dereferenced: only compared
    SkeletalMeshComponent& mesh = scene.registry.emplace<SkeletalMeshComponent>(source);
    mesh.animator = std::shared_ptr<Animator>(notOwned, [](Animator*) {});
    mesh.partState = {1, 2};

    CharacterComponent& character = scene.registry.emplace<CharacterComponent>(source);
    character.pathPoints = {glm::vec3(1.0f)};
    character.pathIndex = 1;
    character.controllerId = 4;
    character.networkDriven = true;
    character.velocity = glm::vec3(2.0f);
    character.ragdollId = 5;
    character.getUpTime = -1.35f;
    character.ragdollParts = {7};
    character.yaw = 30.0f;
    character.onGround = false;
    character.emoteIndex = 0;
    character.fallStartHeight = 9.0f;

    scene.registry.emplace<TriggerComponent>(source).inside = {other};
    SequenceComponent& sequence = scene.registry.emplace<SequenceComponent>(source);
    sequence.sounds = {3};
    sequence.savedLayers = {{"Layer", true}};
    sequence.savedActors = {{9, 1, -1}};
    sequence.time = 2.0f;
    scene.registry.emplace<RigidBodyComponent>(source).bodyId = 6;
    scene.registry.emplace<WanderAIComponent>(source).randomState = 99;
    LandscapeComponent& land = scene.registry.emplace<LandscapeComponent>(source);
    land.resolution = 65;
    land.chunkQuads = 32;
    Mesh* const notOwnedMesh = reinterpret_cast<Mesh*>(&scene); // never dereferenced
    land.chunkMeshes = {std::shared_ptr<Mesh>(notOwnedMesh, [](Mesh*) {})};
    land.chunkDirty = {0};
    land.weightTexture = 7;
    land.weightTexture2 = 8;
    land.gpuDirty = false;
    land.changeCount = 5;

    scene.registry.on_construct<TriggerComponent>().connect<&onTriggerAdded>();
    const entt::entity copy = scene.copyActor(source);
    scene.registry.on_construct<TriggerComponent>().disconnect<&onTriggerAdded>();

    const SkeletalMeshComponent& copiedMesh = scene.registry.get<SkeletalMeshComponent>(copy);
    EXPECT_EQ(copiedMesh.animator, nullptr);
    EXPECT_EQ(copiedMesh.partState, mesh.partState);
    EXPECT_EQ(scene.registry.get<SkeletalMeshComponent>(source).animator.get(), notOwned);

    const CharacterComponent& walker = scene.registry.get<CharacterComponent>(copy);
    EXPECT_TRUE(walker.pathPoints.empty());
    EXPECT_EQ(walker.pathIndex, 0);
    EXPECT_EQ(walker.controllerId, -1);
    EXPECT_FALSE(walker.networkDriven);
    EXPECT_EQ(walker.velocity, glm::vec3(0.0f));
    EXPECT_EQ(walker.ragdollId, -1);
    EXPECT_EQ(walker.getUpTime, 0.0f);
    EXPECT_TRUE(walker.ragdollParts.empty());
    EXPECT_EQ(walker.yaw, 30.0f);
    EXPECT_FALSE(walker.onGround);
    EXPECT_EQ(walker.emoteIndex, 0);
    EXPECT_EQ(walker.fallStartHeight, 9.0f);
    EXPECT_EQ(scene.registry.get<CharacterComponent>(source).controllerId, 4);

    EXPECT_EQ(insideSeenAtConstruction, 1u); // emptied only after the construction listeners ran
    EXPECT_TRUE(scene.registry.get<TriggerComponent>(copy).inside.empty());
    EXPECT_EQ(scene.registry.get<TriggerComponent>(source).inside.size(), 1u);

    const SequenceComponent& copiedSequence = scene.registry.get<SequenceComponent>(copy);
    EXPECT_TRUE(copiedSequence.sounds.empty() && copiedSequence.savedLayers.empty() &&
                copiedSequence.savedActors.empty());
    EXPECT_EQ(copiedSequence.time, 2.0f);
    EXPECT_EQ(scene.registry.get<SequenceComponent>(source).sounds.size(), 1u);
    EXPECT_EQ(scene.registry.get<RigidBodyComponent>(copy).bodyId, 6);
    EXPECT_EQ(scene.registry.get<WanderAIComponent>(copy).randomState, 99u);

    // The landscape's chunks are laid out afresh for the landscape code to build; the source keeps its own.
    const LandscapeComponent& copiedLand = scene.registry.get<LandscapeComponent>(copy);
    EXPECT_EQ(copiedLand.chunkMeshes, std::vector<std::shared_ptr<Mesh>>(4));
    EXPECT_EQ(copiedLand.chunkDirty, std::vector<std::uint8_t>(4, 1));
    EXPECT_EQ(copiedLand.changeCount, 6);
    EXPECT_EQ(copiedLand.weightTexture, 0u);
    EXPECT_EQ(copiedLand.weightTexture2, 0u);
    EXPECT_TRUE(copiedLand.gpuDirty);
    const LandscapeComponent& sourceLand = scene.registry.get<LandscapeComponent>(source);
    EXPECT_EQ(sourceLand.chunkMeshes.at(0).get(), notOwnedMesh);
    EXPECT_EQ(sourceLand.weightTexture, 7u);
    EXPECT_EQ(sourceLand.changeCount, 5);
}

TEST(ActorCopy, HooksRunInTheirOrder) {
    SceneHooks saved = Scene::hooks();
    SceneHooks& hooks = Scene::hooks();
    std::vector<std::string> calls;
    const std::pair<EntityJsonHook*, const char*> order[] = {{&hooks.sprites2D, "2d"},
                                                             {&hooks.characters, "characters"},
                                                             {&hooks.animation, "animation"},
                                                             {&hooks.mlDeformer, "deformers"},
                                                             {&hooks.gameFramework, "framework"},
                                                             {&hooks.actorTools, "tools"},
                                                             {&hooks.lightingSettings, "lighting"},
                                                             {&hooks.physicsEffects, "effects"},
                                                             {&hooks.schematic, "schematic"},
                                                             {&hooks.ai, "ai"},
                                                             {&hooks.cameraSystem, "cameras"},
                                                             {&hooks.cameraRigs, "rigs"},
                                                             {&hooks.worldKeys, "world"}};
    for (const auto& [hook, name] : order) {
        hook->copy = [&calls, name = std::string(name)](Scene& scene, entt::entity source, entt::entity copy) {
            // The static mesh (before the step-30 hooks) and the camera (after them) show each hook's place.
            calls.push_back(name + (scene.registry.all_of<StaticMeshComponent>(copy) ? "+mesh" : "") +
                            (scene.registry.all_of<CameraComponent>(copy) ? "+camera" : ""));
            EXPECT_NE(source, copy);
        };
    }
    Scene scene;
    const entt::entity source = scene.createEntity("Rig");
    scene.registry.emplace<StaticMeshComponent>(source);
    scene.registry.emplace<CameraComponent>(source);
    scene.copyActor(source);
    Scene::hooks() = saved;
    EXPECT_EQ(calls,
              (std::vector<std::string>{"2d", "characters+mesh", "animation+mesh", "deformers+mesh", "framework+mesh",
                                        "tools+mesh", "lighting+mesh", "effects+mesh", "schematic+mesh", "ai+mesh",
                                        "cameras+mesh", "rigs+mesh", "world+mesh+camera"}));
}

} // namespace

namespace {

TEST(ActorCopy, CaptureTargetsAreMadeUnique) {
    struct Case {
        const char* source;
        std::vector<std::string> others; ///< targets of other captures in the scene
        const char* expected;
    };
    const Case cases[] = {
        {"Mirror", {}, "Mirror2"},  {"Mirror", {"Mirror2"}, "Mirror3"},
        {"Mirror7", {}, "Mirror2"}, {"Mirror7", {"Mirror2"}, "Mirror3"},
        {"", {}, "Capture"},        {"", {"Capture"}, "Capture2"},
        {"2024", {}, "20242"},      {"Cam", {}, "Cam2"},
    };
    for (const Case& c : cases) {
        Scene scene;
        const entt::entity source = scene.createEntity("Eye");
        scene.registry.emplace<SceneCaptureComponent>(source).target = c.source;
        for (const std::string& target : c.others) {
            scene.registry.emplace<SceneCaptureComponent>(scene.createEntity("Other")).target = target;
        }
        const entt::entity copy = scene.copyActor(source);
        EXPECT_EQ(scene.registry.get<SceneCaptureComponent>(copy).target, c.expected) << c.source;
        EXPECT_EQ(scene.registry.get<SceneCaptureComponent>(source).target, c.source);
    }

    // Every candidate taken: the copy keeps the base.
    Scene scene;
    const entt::entity source = scene.createEntity("Eye");
    SceneCaptureComponent& capture = scene.registry.emplace<SceneCaptureComponent>(source);
    capture.target = "Cam";
    capture.captureCount = 5;
    for (int n = 2; n <= 99999; ++n) {
        scene.registry.emplace<SceneCaptureComponent>(scene.createEntity("Other")).target = "Cam" + std::to_string(n);
    }
    const SceneCaptureComponent& copied = scene.registry.get<SceneCaptureComponent>(scene.copyActor(source));
    EXPECT_EQ(copied.target, "Cam");
    EXPECT_EQ(copied.captureCount, 5);
}

TEST(ActorCopy, ParticlesStartAfreshWithTheSourceSettings) {
    Scene scene;
    const entt::entity source = scene.createEntity("Fire");
    ParticleSystemComponent& fire = scene.registry.emplace<ParticleSystemComponent>(source);
    fire.unseenTime = 10.0f;
    fire.preset = "Smoke";
    fire.asset = "fx/smoke.kfx";
    fire.params["Rate"] = glm::vec4(2.0f);
    fire.tint = glm::vec3(0.5f);
    fire.scale = 2.0f;
    fire.rateScale = 3.0f;
    fire.playing = false;
    fire.gpu = true;
    fire.collide = true;
    fire.time = 10.0f;
    scene.registry.emplace<WaterComponent>(source).size = 12.0f;
    scene.registry.emplace<MistWallComponent>(source).radius = 50.0f;

    const entt::entity copy = scene.copyActor(source);
    const ParticleSystemComponent& copied = scene.registry.get<ParticleSystemComponent>(copy);
    EXPECT_EQ(copied.unseenTime, 0.0f);
    EXPECT_EQ(copied.time, 0.0f);
    EXPECT_EQ(copied.preset, "Smoke");
    EXPECT_EQ(copied.asset, "fx/smoke.kfx");
    EXPECT_EQ(copied.params, fire.params);
    EXPECT_EQ(copied.tint, glm::vec3(0.5f));
    EXPECT_EQ(copied.scale, 2.0f);
    EXPECT_EQ(copied.rateScale, 3.0f);
    EXPECT_FALSE(copied.playing);
    EXPECT_TRUE(copied.gpu && copied.collide);
    EXPECT_EQ(scene.registry.get<WaterComponent>(copy).size, 12.0f);
    EXPECT_EQ(scene.registry.get<MistWallComponent>(copy).radius, 50.0f);
}

} // namespace
