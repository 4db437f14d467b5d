// The built-in demo level: a showcase of the engine's features built in code.
//
// Everything is a constant of this file: a floor with steps, a ramp and a platform, material spheres, a room of
// coloured walls for bounced light with its reflection capture, a pyramid of physics boxes, a rock field placed by
// a seeded sequence, a campfire and a fountain, a coin game in Lua, trees, decals, a gallery lit by light profiles,
// a street lamp that shines at night, two cinematic cameras with a flythrough, and four characters. The build
// clears the scene first and makes the environment actors before anything else, so the same build always hands
// out the same uids; the rock field's sequence is fixed too, so two builds are identical.

#include "core/Log.h"
#include "scene/AudioComponents.h"
#include "scene/CameraComponents.h"
#include "scene/GameplayComponents.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/ScriptComponent.h"

#include <cmath>

namespace {

constexpr float kDegreesPerRadian = 57.29578f;

using Vec3 = glm::vec3;
using Colour = glm::vec4;

entt::entity placeActor(Scene& scene, const std::string& name, Vec3 position, Vec3 scale = Vec3(1.0f),
                        Vec3 rotation = Vec3(0.0f)) {
    const entt::entity actor = scene.createEntity(name);
    TransformComponent& transform = scene.registry.get<TransformComponent>(actor);
    transform.position = position;
    transform.rotation = rotation;
    transform.scale = scale;
    return actor;
}

StaticMeshComponent& setLook(StaticMeshComponent& mesh, Colour colour, float roughness, float metallic) {
    mesh.material.baseColor = colour;
    mesh.material.roughness = roughness;
    mesh.material.metallic = metallic;
    mesh.material.worldGrid = false;
    return mesh;
}

entt::entity addMeshActor(Scene& scene, const std::string& name, const char* mesh, Vec3 position, Vec3 scale,
                          Colour colour, float roughness, float metallic) {
    const entt::entity actor = placeActor(scene, name, position, scale);
    StaticMeshComponent& component = scene.registry.emplace<StaticMeshComponent>(actor);
    component.mesh = mesh;
    setLook(component, colour, roughness, metallic);
    return actor;
}

entt::entity addBoxActor(Scene& scene, const std::string& name, Vec3 position, Vec3 scale, Colour colour,
                         float roughness, float metallic, bool worldGrid) {
    const entt::entity actor = addMeshActor(scene, name, "Cube", position, scale, colour, roughness, metallic);
    scene.registry.get<StaticMeshComponent>(actor).material.worldGrid = worldGrid;
    return actor;
}

entt::entity addDecalActor(Scene& scene, const std::string& name, const char* type, Vec3 position, Vec3 scale,
                           Vec3 rotation) {
    const entt::entity actor = placeActor(scene, name, position, scale, rotation);
    scene.registry.emplace<DecalComponent>(actor).type = type;
    return actor;
}

/// The rotation of a camera at `from` looking at `to`.
Vec3 lookAt(Vec3 from, Vec3 to) {
    const Vec3 d = glm::normalize(to - from);
    return Vec3(-std::asin(d.y) * kDegreesPerRadian, std::atan2(d.x, d.z) * kDegreesPerRadian, 0.0f);
}

entt::entity addCineCamera(Scene& scene, const std::string& name, Vec3 position, Vec3 target, float focalLength,
                           float aperture) {
    const entt::entity actor = placeActor(scene, name, position, Vec3(1.0f), lookAt(position, target));
    CineCameraComponent& camera = scene.registry.emplace<CineCameraComponent>(actor);
    camera.focalLength = focalLength;
    camera.aperture = aperture;
    camera.focusDistance = 0.0f;
    camera.depthOfField = true;
    return actor;
}

void addScript(Scene& scene, entt::entity actor, const char* file) {
    scene.registry.emplace_or_replace<ScriptComponent>(actor).file = file;
}

PointLightComponent& addPointLight(Scene& scene, entt::entity actor, Vec3 colour, float intensity, float radius,
                                   float sourceRadius) {
    PointLightComponent& light = scene.registry.emplace<PointLightComponent>(actor);
    light.color = colour;
    light.intensity = intensity;
    light.radius = radius;
    light.sourceRadius = sourceRadius;
    return light;
}

std::uint64_t uidOf(Scene& scene, entt::entity actor) {
    return scene.registry.get<IdComponent>(actor).uid;
}

void buildPlaza(Scene& scene) {
    const entt::entity floor = placeActor(scene, "Floor", Vec3(0.0f), Vec3(80.0f, 1.0f, 80.0f));
    StaticMeshComponent& floorMesh = scene.registry.emplace<StaticMeshComponent>(floor);
    floorMesh.mesh = "Plane";
    setLook(floorMesh, Colour(0.36f, 0.36f, 0.37f, 1.0f), 0.85f, 0.0f).material.worldGrid = true;
    floorMesh.castShadows = false;

    const Colour concrete(0.46f, 0.46f, 0.47f, 1.0f);
    for (int i = 0; i < 7; ++i) {
        const entt::entity step =
            addBoxActor(scene, "Stair_" + std::to_string(i), Vec3(6.0f, 0.085f * float(i + 1), 1.2f - 0.34f * float(i)),
                        Vec3(2.4f, 0.17f * float(i + 1), 0.34f), concrete, 0.7f, 0.0f, true);
        scene.setMeshSurface(step, "Concrete");
    }
    scene.setMeshSurface(
        addBoxActor(scene, "Platform", Vec3(6.0f, 0.6f, -2.8f), Vec3(4.0f, 1.2f, 4.0f), concrete, 0.7f, 0.0f, true),
        "Concrete");
    const entt::entity ramp =
        addBoxActor(scene, "Ramp", Vec3(-6.0f, 0.55f, -0.5f), Vec3(3.0f, 0.3f, 6.0f), concrete, 0.7f, 0.0f, true);
    scene.registry.get<TransformComponent>(ramp).rotation = Vec3(11.0f, 0.0f, 0.0f);
    scene.setMeshSurface(ramp, "Wood Floor");

    addMeshActor(scene, "Sphere_Gold", "Sphere", Vec3(-2.2f, 0.6f, -3.5f), Vec3(1.2f), Colour(1.0f, 0.77f, 0.34f, 1.0f),
                 0.22f, 1.0f);
    addMeshActor(scene, "Sphere_Chrome", "Sphere", Vec3(-0.6f, 0.45f, -4.4f), Vec3(0.9f),
                 Colour(0.95f, 0.95f, 0.97f, 1.0f), 0.06f, 1.0f);
    addMeshActor(scene, "Sphere_RedPlastic", "Sphere", Vec3(0.9f, 0.4f, -3.6f), Vec3(0.8f),
                 Colour(0.72f, 0.05f, 0.04f, 1.0f), 0.35f, 0.0f);
    scene.setMeshSurface(addMeshActor(scene, "Pillar", "Cylinder", Vec3(2.8f, 1.5f, -5.5f), Vec3(0.7f, 3.0f, 0.7f),
                                      Colour(0.75f, 0.75f, 0.75f, 1.0f), 0.6f, 0.0f),
                         "Marble");
    addMeshActor(scene, "Cone", "Cone", Vec3(-4.0f, 0.5f, -5.5f), Vec3(1.0f), Colour(0.15f, 0.35f, 0.75f, 1.0f), 0.45f,
                 0.0f);
    const entt::entity neon = addBoxActor(scene, "NeonBar", Vec3(2.8f, 3.2f, -5.5f), Vec3(1.6f, 0.08f, 0.08f),
                                          Colour(0.05f, 0.05f, 0.05f, 1.0f), 0.4f, 0.0f, false);
    Material& neonLook = scene.registry.get<StaticMeshComponent>(neon).material;
    neonLook.emissive = Vec3(0.2f, 0.65f, 1.0f);
    neonLook.emissiveStrength = 14.0f;
}

void buildBounceRoom(Scene& scene) {
    struct Wall {
        const char* name;
        Vec3 position, scale, colour;
    };
    const Vec3 white(0.8f, 0.8f, 0.78f);
    const Wall walls[] = {
        {"GIRoom_BackWall", {-14.0f, 2.0f, -5.15f}, {6.6f, 4.0f, 0.3f}, white},
        {"GIRoom_RedWall", {-17.15f, 2.0f, -2.0f}, {0.3f, 4.0f, 6.0f}, {0.75f, 0.08f, 0.06f}},
        {"GIRoom_GreenWall", {-10.85f, 2.0f, -2.0f}, {0.3f, 4.0f, 6.0f}, {0.1f, 0.6f, 0.12f}},
        {"GIRoom_Roof_A", {-14.0f, 4.15f, -3.95f}, {6.6f, 0.3f, 2.7f}, white},
        {"GIRoom_Roof_B", {-14.0f, 4.15f, 0.05f}, {6.6f, 0.3f, 2.7f}, white},
    };
    for (const Wall& wall : walls) {
        addBoxActor(scene, wall.name, wall.position, wall.scale, Colour(wall.colour, 1.0f), 0.8f, 0.0f, false);
    }
    addMeshActor(scene, "GIRoom_Statue", "Sphere", Vec3(-14.0f, 0.8f, -3.0f), Vec3(1.6f), Colour(white, 1.0f), 0.5f,
                 0.0f);
    ReflectionCaptureComponent& room = scene.registry.emplace<ReflectionCaptureComponent>(
        placeActor(scene, "ReflectionCapture_GIRoom", Vec3(-14.0f, 2.0f, -2.0f)));
    room.extent = Vec3(3.0f, 2.0f, 3.0f);
    room.blendDistance = 0.4f;
    ReflectionCaptureComponent& plaza = scene.registry.emplace<ReflectionCaptureComponent>(
        placeActor(scene, "ReflectionCapture_Plaza", Vec3(0.0f, 2.5f, -1.5f)));
    plaza.extent = Vec3(17.0f, 9.0f, 15.0f);
    plaza.blendDistance = 3.0f;
}

void buildPhysicsAndRocks(Scene& scene) {
    const Colour boxColours[3] = {{0.85f, 0.45f, 0.12f, 1.0f}, {0.2f, 0.55f, 0.85f, 1.0f}, {0.85f, 0.85f, 0.85f, 1.0f}};
    int number = 0;
    for (int row = 0; row < 4; ++row) {
        for (int i = 0; i < 4 - row; ++i, ++number) {
            const Vec3 position((float(i) + 0.5f * float(row)) * 0.62f - 5.5f, 0.6f * float(row) + 0.3f, 4.0f);
            const entt::entity box = addBoxActor(scene, "PhysicsBox_" + std::to_string(number), position, Vec3(0.6f),
                                                 boxColours[number % 3], 0.55f, 0.0f, false);
            scene.registry.emplace<RigidBodyComponent>(box);
        }
    }
    const entt::entity ball = addMeshActor(scene, "PhysicsBall", "Sphere", Vec3(-3.0f, 2.5f, 2.6f), Vec3(0.7f),
                                           Colour(0.9f, 0.85f, 0.1f, 1.0f), 0.3f, 0.0f);
    scene.registry.emplace<RigidBodyComponent>(ball).restitution = 0.5f;

    std::uint32_t state = 1337;
    auto draw = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) * (1.0f / 16777216.0f);
    };
    for (int k = 0; k < 26; ++k) {
        const float angle = draw() * 6.2831f;
        const float radius = 13.0f + 18.0f * draw();
        const float scale = 0.7f + 2.6f * draw();
        const float yaw = 360.0f * draw();
        const entt::entity rock =
            placeActor(scene, "Rock_" + std::to_string(k),
                       Vec3(std::cos(angle) * radius, 0.18f * scale, -std::fabs(std::sin(angle)) * radius - 4.0f),
                       Vec3(scale), Vec3(0.0f, yaw, 0.0f));
        StaticMeshComponent& mesh = scene.registry.emplace<StaticMeshComponent>(rock);
        mesh.mesh = "Rock";
        mesh.seed = std::uint32_t(k);
        mesh.clusterLod = true;
        setLook(mesh, Colour(0.42f, 0.39f, 0.36f, 1.0f), 0.9f, 0.0f);
    }
}

/// Returns "PointLight_Warm", which receives its script later.
entt::entity buildLightsAndCampfire(Scene& scene) {
    const entt::entity warm = placeActor(scene, "PointLight_Warm", Vec3(5.0f, 2.6f, 2.2f));
    scene.registry.emplace<PointLightComponent>(warm).sourceRadius = 0.12f;
    addPointLight(scene, placeActor(scene, "PointLight_Neon", Vec3(2.8f, 2.7f, -4.6f)), Vec3(0.25f, 0.6f, 1.0f), 18.0f,
                  7.0f, 0.35f);
    scene.registry
        .emplace<SkeletalMeshComponent>(
            placeActor(scene, "BrickWall", Vec3(9.5f, 0.0f, -6.5f), Vec3(1.0f), Vec3(0.0f, 160.0f, 0.0f)))
        .model = "BrickWall";

    for (int i = 0; i < 3; ++i) {
        const entt::entity log =
            addMeshActor(scene, "Log_" + std::to_string(i), "Cylinder", Vec3(3.2f, 0.12f, 4.6f),
                         Vec3(0.13f, 0.85f, 0.13f), Colour(0.075f, 0.05f, 0.035f, 1.0f), 0.9f, 0.0f);
        scene.registry.get<TransformComponent>(log).rotation = Vec3(80.0f, 120.0f * float(i), 0.0f);
    }
    for (int i = 0; i < 9; ++i) {
        const float angle = 6.2832f * float(i) / 9.0f;
        const entt::entity stone =
            placeActor(scene, "FireStone_" + std::to_string(i),
                       Vec3(3.2f + 0.62f * std::cos(angle), 0.05f, 4.6f + 0.62f * std::sin(angle)),
                       Vec3(0.16f + 0.03f * float(i % 3)), Vec3(37.0f * float(i), 71.0f * float(i), 0.0f));
        StaticMeshComponent& mesh = scene.registry.emplace<StaticMeshComponent>(stone);
        mesh.mesh = "Rock";
        mesh.seed = std::uint32_t(i);
        setLook(mesh, Colour(0.32f, 0.31f, 0.3f, 1.0f), 0.85f, 0.0f);
    }
    const entt::entity campfire = placeActor(scene, "Campfire", Vec3(3.2f, 0.05f, 4.6f));
    scene.registry.emplace<ParticleSystemComponent>(campfire).preset = "Campfire";
    AudioComponent& fire = scene.registry.emplace<AudioComponent>(campfire);
    fire.sound = "Campfire";
    fire.innerRadius = 1.5f;
    fire.falloffDistance = 18.0f;
    const entt::entity fountain = placeActor(scene, "Fountain", Vec3(-1.0f, 0.0f, -7.5f));
    scene.registry.emplace<ParticleSystemComponent>(fountain).preset = "Fountain";
    AudioComponent& water = scene.registry.emplace<AudioComponent>(fountain);
    water.sound = "Fountain";
    water.volume = 0.7f;
    water.innerRadius = 1.0f;
    water.falloffDistance = 16.0f;
    return warm;
}

void buildCoinGame(Scene& scene, entt::entity warmLight) {
    const Vec3 coins[7] = {{1.8f, 0.9f, -0.6f}, {-3.0f, 0.9f, 0.8f}, {6.0f, 1.95f, -2.8f}, {-6.0f, 1.75f, -1.2f},
                           {1.5f, 0.9f, 6.5f},  {-8.5f, 0.9f, 4.0f}, {-3.5f, 4.6f, 6.0f}};
    for (int n = 1; n <= 7; ++n) {
        const entt::entity coin = addMeshActor(scene, "Coin_" + std::to_string(n), "Cylinder", coins[n - 1],
                                               Vec3(0.5f, 0.06f, 0.5f), Colour(1.0f, 0.77f, 0.34f, 1.0f), 0.25f, 1.0f);
        scene.registry.get<TransformComponent>(coin).rotation = Vec3(90.0f, 40.0f * float(n), 0.0f);
        StaticMeshComponent& mesh = scene.registry.get<StaticMeshComponent>(coin);
        mesh.collision = false;
        mesh.material.emissive = Vec3(1.0f, 0.62f, 0.2f);
        mesh.material.emissiveStrength = 0.25f;
        addScript(scene, coin, "assets/scripts/Coin.lua");
    }
    addScript(scene,
              addMeshActor(scene, "JumpPad", "Cylinder", Vec3(-3.5f, 0.05f, 6.0f), Vec3(1.4f, 0.1f, 1.4f),
                           Colour(0.08f, 0.1f, 0.12f, 1.0f), 0.35f, 0.6f),
              "assets/scripts/JumpPad.lua");
    addScript(scene, placeActor(scene, "GameMode", Vec3(0.0f)), "assets/scripts/CoinGame.lua");
    addScript(scene, warmLight, "assets/scripts/LightSwitch.lua");
}

void buildTreesDecalsAndSound(Scene& scene) {
    FoliageComponent& trees = scene.registry.emplace<FoliageComponent>(placeActor(scene, "Foliage", Vec3(0.0f)));
    const FoliageInstance instances[] = {
        {0, {-12.0f, 0.0f, 8.0f}, 30.0f, 1.0f},   {2, {-18.5f, 0.0f, 3.5f}, 110.0f, 0.95f},
        {0, {14.5f, 0.0f, 6.0f}, 200.0f, 1.1f},   {1, {-20.0f, 0.0f, -12.0f}, 0.0f, 1.0f},
        {1, {17.0f, 0.0f, -13.0f}, 60.0f, 1.15f}, {2, {12.0f, 0.0f, 11.0f}, 300.0f, 0.9f},
        {0, {-8.0f, 0.0f, -16.0f}, 150.0f, 1.2f}, {1, {6.0f, 0.0f, -19.0f}, 20.0f, 1.05f},
    };
    trees.instances.assign(std::begin(instances), std::end(instances));

    struct Decal {
        const char* name;
        const char* type;
        Vec3 position, scale, rotation;
    };
    const Decal decals[] = {
        {"Decal_Puddle_1", "Puddle", {0.6f, 0.0f, -6.2f}, {3.2f, 1.0f, 2.4f}, {0.0f, 25.0f, 0.0f}},
        {"Decal_Puddle_2", "Puddle", {-2.8f, 0.0f, -8.6f}, {2.2f, 1.0f, 1.8f}, {0.0f, 70.0f, 0.0f}},
        {"Decal_Cracks", "Cracks", {6.6f, 1.2f, -2.4f}, {2.6f, 0.6f, 2.6f}, {0.0f, 15.0f, 0.0f}},
        {"Decal_Leaves", "Leaves", {-12.0f, 0.0f, 8.0f}, {4.5f, 1.0f, 4.5f}, {0.0f, 40.0f, 0.0f}},
        {"Decal_Dirt", "Dirt", {3.2f, 0.0f, 4.6f}, {3.0f, 1.0f, 3.0f}, {0.0f, 0.0f, 0.0f}},
        {"Decal_Graffiti", "Graffiti", {-14.0f, 2.0f, -5.33f}, {3.6f, 0.4f, 2.6f}, {-90.0f, 0.0f, 0.0f}},
        {"Decal_Arrow", "Arrow", {2.5f, 0.0f, 8.5f}, {1.6f, 1.0f, 2.6f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const Decal& decal : decals) {
        addDecalActor(scene, decal.name, decal.type, decal.position, decal.scale, decal.rotation);
    }

    AudioComponent& birds =
        scene.registry.emplace<AudioComponent>(placeActor(scene, "Ambience_Birds", Vec3(0.0f, 6.0f, 0.0f)));
    birds.sound = "Birds";
    birds.volume = 0.3f;
    birds.spatial = false;
    SpotLightComponent& stage = scene.registry.emplace<SpotLightComponent>(
        placeActor(scene, "SpotLight_Stage", Vec3(-2.6f, 4.2f, 2.8f), Vec3(1.0f), Vec3(65.0f, 0.0f, 0.0f)));
    stage.color = Vec3(1.0f, 0.55f, 0.75f);
    stage.sourceRadius = 0.25f;
}

void buildGalleryAndLamp(Scene& scene) {
    addBoxActor(scene, "Gallery_Wall", Vec3(1.0f, 2.0f, 13.2f), Vec3(8.0f, 4.0f, 0.3f),
                Colour(0.74f, 0.73f, 0.71f, 1.0f), 0.85f, 0.0f, false);
    addMeshActor(scene, "Gallery_GlossFloor", "Plane", Vec3(1.0f, 0.012f, 9.4f), Vec3(7.0f, 1.0f, 5.8f),
                 Colour(0.04f, 0.04f, 0.045f, 1.0f), 0.1f, 0.0f);
    addBoxActor(scene, "Gallery_Plinth", Vec3(1.0f, 0.45f, 11.6f), Vec3(0.7f, 0.9f, 0.7f),
                Colour(0.74f, 0.73f, 0.71f, 1.0f), 0.7f, 0.0f, false);
    addMeshActor(scene, "Gallery_Sculpture", "Sphere", Vec3(1.0f, 1.2f, 11.6f), Vec3(0.6f),
                 Colour(0.95f, 0.75f, 0.45f, 1.0f), 0.25f, 1.0f);

    struct Profiled {
        const char* name;
        float x, z;
        const char* profile;
    };
    const Profiled lights[] = {{"IES_Downlight", -1.8f, 12.3f, "Downlight"},
                               {"IES_AccentSpot", 1.0f, 11.6f, "Accent_Spot_12deg (.ies)"},
                               {"IES_WallSconce", 3.8f, 12.75f, "Wall Sconce"}};
    const Colour fitting(0.04f, 0.04f, 0.045f, 1.0f);
    for (const Profiled& row : lights) {
        addPointLight(scene, placeActor(scene, row.name, Vec3(row.x, 3.45f, row.z)), Vec3(1.0f, 0.86f, 0.68f), 6.0f,
                      9.0f, 0.03f)
            .iesProfile = row.profile;
        const entt::entity can =
            addMeshActor(scene, std::string(row.name) + "_Can", "Cylinder", Vec3(row.x, 3.56f, row.z),
                         Vec3(0.16f, 0.12f, 0.16f), fitting, 0.4f, 0.8f);
        scene.registry.get<StaticMeshComponent>(can).castShadows = false;
    }
    RectLightComponent& panel = scene.registry.emplace<RectLightComponent>(
        placeActor(scene, "RectLight_Panel", Vec3(1.0f, 3.1f, 10.0f), Vec3(1.0f), Vec3(90.0f, 0.0f, 0.0f)));
    panel.color = Vec3(0.92f, 0.95f, 1.0f);
    panel.intensity = 14.0f;
    panel.width = 2.6f;
    panel.height = 0.45f;

    addMeshActor(scene, "StreetLamp_Pole", "Cylinder", Vec3(-4.6f, 2.3f, 9.6f), Vec3(0.14f, 4.6f, 0.14f), fitting, 0.5f,
                 0.7f);
    const entt::entity head = addBoxActor(scene, "StreetLamp_Head", Vec3(-4.3f, 4.6f, 9.6f), Vec3(0.8f, 0.14f, 0.32f),
                                          fitting, 0.5f, 0.7f, false);
    scene.registry.get<StaticMeshComponent>(head).castShadows = false;
    PointLightComponent& lamp = addPointLight(scene, placeActor(scene, "StreetLamp_Light", Vec3(-4.1f, 4.45f, 9.6f)),
                                              Vec3(1.0f, 0.78f, 0.5f), 70.0f, 20.0f, 0.1f);
    lamp.nightOnly = true;
    lamp.iesProfile = "Street Lamp";
}

void buildFlythrough(Scene& scene) {
    const Vec3 plazaTarget(0.0f, 1.0f, -1.0f);
    const Vec3 galleryTarget(1.0f, 1.2f, 11.6f);
    const entt::entity plaza =
        addCineCamera(scene, "CineCamera_Plaza", Vec3(13.0f, 4.2f, 13.0f), plazaTarget, 24.0f, 5.6f);
    const entt::entity gallery =
        addCineCamera(scene, "CineCamera_Gallery", Vec3(2.8f, 0.8f, 7.2f), galleryTarget, 50.0f, 1.8f);
    SequenceComponent& sequence =
        scene.registry.emplace<SequenceComponent>(placeActor(scene, "Seq_Flythrough", Vec3(0.0f, 0.5f, 6.5f)));
    sequence.length = 10.0f;

    // Each track is made by `trackFor` and filled in time order by `setKey` (cubic keys).
    Sequence::Track& plazaTrack = Sequencer::trackFor(sequence, uidOf(scene, plaza));
    const float plazaTimes[3] = {0.0f, 2.5f, 5.0f};
    const Vec3 plazaPath[3] = {{13.0f, 4.2f, 13.0f}, {9.5f, 2.8f, 10.5f}, {5.5f, 1.8f, 7.5f}};
    for (int i = 0; i < 3; ++i) {
        Sequencer::setKey(plazaTrack.location, plazaTimes[i], plazaPath[i]);
        Sequencer::setKey(plazaTrack.rotation, plazaTimes[i], lookAt(plazaPath[i], plazaTarget));
    }
    Sequencer::setKey(plazaTrack.lens, 0.0f, Vec3(24.0f, 5.6f, 0.0f));
    Sequencer::setKey(plazaTrack.lens, 5.0f, Vec3(35.0f, 4.0f, 0.0f));

    Sequence::Track& galleryTrack = Sequencer::trackFor(sequence, uidOf(scene, gallery));
    const float galleryTimes[2] = {5.0f, 10.0f};
    const Vec3 galleryPath[2] = {{2.8f, 0.8f, 7.2f}, {-0.6f, 2.0f, 8.6f}};
    for (int i = 0; i < 2; ++i) {
        Sequencer::setKey(galleryTrack.location, galleryTimes[i], galleryPath[i]);
        Sequencer::setKey(galleryTrack.rotation, galleryTimes[i], lookAt(galleryPath[i], galleryTarget));
    }
    Sequencer::setKey(galleryTrack.lens, 5.0f, Vec3(50.0f, 1.8f, 0.0f));
    Sequencer::setKey(galleryTrack.lens, 10.0f, Vec3(70.0f, 2.8f, 0.0f));

    sequence.cuts = {Sequence::Cut{0.0f, uidOf(scene, plaza)}, Sequence::Cut{5.0f, uidOf(scene, gallery)}};

    if (const entt::entity sphere = scene.findByName("Sphere_Gold"); sphere != entt::null) {
        Sequence::Track& bob = Sequencer::trackFor(sequence, uidOf(scene, sphere));
        const Vec3 at = scene.registry.get<TransformComponent>(sphere).position;
        for (int i = 0; i < 5; ++i) {
            Sequencer::setKey(bob.location, 1.25f * float(i), at + Vec3(0.0f, i % 2 == 1 ? 0.7f : 0.0f, 0.0f));
        }
    }
    if (const entt::entity warm = scene.findByName("PointLight_Warm"); warm != entt::null) {
        Sequence::Track& light = Sequencer::trackFor(sequence, uidOf(scene, warm));
        for (int i = 0; i < 6; ++i) {
            Sequencer::setKey(light.light, 2.0f * float(i), Vec3(i % 2 == 0 ? 30.0f : 6.0f, 0.0f, 0.0f));
        }
    }
}

void buildCharacters(Scene& scene) {
    const entt::entity player =
        placeActor(scene, "Player_Mannequin", Vec3(0.0f, 0.0f, 2.5f), Vec3(1.0f), Vec3(0.0f, 200.0f, 0.0f));
    scene.registry.emplace<SkeletalMeshComponent>(player).model = "Mannequin";
    scene.registry.emplace<CharacterComponent>(player).emotes = {"Wave", "Dance", "Victory",  "Clap",    "Dab",
                                                                 "Yes",  "Angry", "Moonwalk", "Backflip"};

    const entt::entity robot =
        placeActor(scene, "Robot_Expressive", Vec3(-2.6f, 0.0f, 0.6f), Vec3(1.0f), Vec3(0.0f, 25.0f, 0.0f));
    SkeletalMeshComponent& robotMesh = scene.registry.emplace<SkeletalMeshComponent>(robot);
    robotMesh.model = "Robot";
    robotMesh.previewClip = "Dance";
    robotMesh.morphWeights = {0.0f, 0.65f, 0.0f};

    const entt::entity fox = placeActor(scene, "Fox_Wander", Vec3(-7.0f, 0.0f, 5.0f));
    scene.registry.emplace<SkeletalMeshComponent>(fox).model = "Fox";
    scene.registry.emplace<WanderAIComponent>(fox);
    addScript(scene, fox, "assets/scripts/Follower.lua");

    const entt::entity guard = placeActor(scene, "Guard_Mannequin", Vec3(-11.0f, 0.0f, 4.0f));
    scene.registry.emplace<SkeletalMeshComponent>(guard).model = "Mannequin";
    WanderAIComponent& patrol = scene.registry.emplace<WanderAIComponent>(guard);
    patrol.walkSpeed = 1.3f;
    patrol.runSpeed = 3.0f;
    patrol.idleClip = "Idle";
    patrol.walkClip = "Walk";
    patrol.runClip = "Run";
    patrol.animWalkSpeed = 1.31f;
    patrol.animRunSpeed = 3.08f;
    addScript(scene, guard, "assets/scripts/Patrol.lua");
    scene.registry.get<ScriptComponent>(guard).properties = nlohmann::json{{"waypoint_prefix", "GuardPoint"}};

    const Vec3 points[4] = {{-11.0f, 0.0f, 4.0f}, {-17.0f, 0.0f, 4.5f}, {-17.5f, 0.0f, 9.5f}, {-10.5f, 0.0f, 9.0f}};
    for (int i = 0; i < 4; ++i) {
        placeActor(scene, "GuardPoint_" + std::to_string(i + 1), points[i]);
    }
}

} // namespace

void Scene::setMeshSurface(entt::entity entity, const std::string& surface) {
    StaticMeshComponent* mesh = registry.try_get<StaticMeshComponent>(entity);
    if (!mesh) {
        return;
    }
    Material& material = mesh->material;
    material.surface = surface;
    material.baseColor = glm::vec4(1.0f);
    material.metallic = 1.0f;
    material.roughness = 1.0f;
    material.worldGrid = false;
    material.tiling = 1.0f;
    material.worldAligned = true;
}

void Scene::buildDemoLevel() {
    clear();
    name = "DemoLevel";
    demoVersion = 19;
    ensureEnvironment();
    buildPlaza(*this);
    buildBounceRoom(*this);
    buildPhysicsAndRocks(*this);
    const entt::entity warmLight = buildLightsAndCampfire(*this);
    buildCoinGame(*this, warmLight);
    buildTreesDecalsAndSound(*this);
    buildGalleryAndLamp(*this);
    buildFlythrough(*this);
    buildCharacters(*this);
    Log::print(0, "LogLevel", "Created default level");
}
