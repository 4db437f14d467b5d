// Match start and teardown.
//
// `start` sets up one match on the island that the owner's scene already holds: the storm's wall and rain, the
// effects actor, the island's centre and size measured by rays, the chests, ziplines and doors found among the
// island's instanced meshes, the floor loot (not on a client), the fighters, the bus route, the cars, the storm's
// phases, day and night and the sound loops. The random steps run in one fixed order on the match's generator, so
// a seed gives the same match every time. `clear` removes everything `start` and the ticks put into the scene and
// the physics world; it is safe on a match that never started.

#include "game/match/Match.h"

#include "audio/engine/AudioVoices.h"
#include "core/Log.h"
#include "game/data/Catalog.h"
#include "game/data/GameRandom.h"
#include "game/data/GameAssets.h"
#include "gameplay/GameWorld.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "scene/WaterComponents.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <random>

namespace tavrok {

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kStormStartRadius = 1523.4375f;

const StormPhase kStormPhases[8] = {
    {80.0f, 60.0f, 820.0f, 1.0f}, {60.0f, 50.0f, 480.0f, 1.0f}, {50.0f, 45.0f, 270.0f, 2.0f},
    {45.0f, 35.0f, 150.0f, 5.0f}, {35.0f, 30.0f, 80.0f, 8.0f},  {25.0f, 25.0f, 38.0f, 10.0f},
    {20.0f, 25.0f, 14.0f, 10.0f}, {15.0f, 30.0f, 0.0f, 10.0f},
};

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(buffer, sizeof(buffer), pattern, args);
    va_end(args);
    return buffer;
}

} // namespace

void Match::start(const MatchSetup& newSetup)
{
    setup = newSetup;
    const std::uint32_t seed = setup.seed != 0 ? setup.seed : std::random_device("default")();
    rng.seed(seed);

    feed.clear();
    matchTime = 0.0f;
    matchOver = 0;
    winnerName.clear();
    damageTexts.clear();
    spectateTime = 0.0f;
    spectateIndex = -1;
    nextItemId = 1;
    eventLog.clear();
    goneItemIds.clear();
    remoteInputs.clear();
    lastInputs.clear();

    makeStormEntities();
    landscapeEntity = kNoEntity;
    if (scene != nullptr) {
        for (entt::entity entity : scene->registry.view<LandscapeComponent>()) {
            landscapeEntity = entity;
            break;
        }
    }
    measureIsland();
    animLibrary = scene != nullptr ? Scene::loadModel(Scene::assetRoot() + "/" + assets::kAnimationLibrary) : nullptr;

    buildChests();
    buildZiplines();
    buildDoors();
    if (!isClient())
        spawnFloorLoot();
    setupFighters();
    chooseBusRoute();

    busEntity = spawnBusProp(assets::kBusFile);
    balloonEntity = spawnBusProp(assets::kBalloonFile);
    const float busAt[3] = {busStart.x, busStart.y, busStart.z};
    busEngineSound = Audio::playLoop("bus_engine", 0.0f, true, busAt, 10.0f, 300.0f);

    if (scene != nullptr) {
        for (auto [entity, water] : scene->registry.view<WaterComponent>().each()) {
            if (water.size >= 1000.0f)
                water.clarity = std::max(water.clarity, 3.0f);
        }
    }
    setUpBuildGrid();
    setupCars();

    if (setup.respawn != 0 || isArenaOrBuilder()) {
        busDone = 1;
        busTime = busSpeed >= 1.0f ? busRouteLength / busSpeed : busRouteLength;
        for (entt::entity e : {busEntity, balloonEntity}) {
            if (scene != nullptr && scene->registry.valid(e))
                if (auto* mesh = scene->registry.try_get<SkeletalMeshComponent>(e))
                    mesh->visible = false;
        }
        Audio::stop(busEngineSound);
        busEngineSound = 0;
        platformSpot = randomLandPoint(islandCentre, islandRadius * 0.3f);
        if (isArenaOrBuilder())
            buildArenaPlatform();
        if (!isClient()) {
            for (std::size_t i = 0; i < fighters.size(); ++i) {
                glm::vec3 at;
                if (isArenaOrBuilder())
                    at = platformSpot + glm::vec3(i % 2 == 0 ? -25.0f : 25.0f, 1.0f, 0.0f);
                else
                    at = randomLandPoint(islandCentre, islandRadius * 0.7f);
                placeOnFoot(fighters[i], at);
                giveStartingKit(fighters[i]);
            }
        }
    }

    stormPhases.assign(std::begin(kStormPhases), std::end(kStormPhases));
    stormScale = 0.78125f;
    stormPhase = -1;
    stormPhaseTime = 0.0f;
    stormShrinking = 0;
    stormCentre = stormTargetCentre = stormFromCentre = islandCentre;
    stormRadius = stormTargetRadius = stormFromRadius = kStormStartRadius;

    startDayNight();
    startLoops();
    logGame(format("Match started: %zu fighters, %zu chests / ammo boxes, %zu floor items", fighters.size(),
                   chests.size(), floorItems.size()));
}

void Match::makeStormEntities()
{
    flashTimer = 0.0f;
    flashInterval = 3.0f;
    if (scene == nullptr)
        return;
    stormWallEntity = scene->createEntity("StormWall");
    MistWallComponent& wall = scene->registry.emplace<MistWallComponent>(stormWallEntity);
    wall.visible = false;
    wall.bottom = -80.0f;
    wall.top = 520.0f;

    stormRainEntity = scene->createEntity("StormRain");
    ParticleSystemComponent& rain = scene->registry.emplace<ParticleSystemComponent>(stormRainEntity);
    rain.preset = "Rain";
    rain.tint = {1.18f, 0.83f, 1.11f};
    rain.rateScale = 0.25f;
    rain.playing = false;

    // The match's own effects: nine emitters that make no particles by themselves; the match puts particles into
    // them (sparks, glints, flames, smoke).
    fxEntity = scene->createEntity("TavrokFX");
    ParticleSystemComponent& fx = scene->registry.emplace<ParticleSystemComponent>(fxEntity);
    fx.preset = "Custom";
    fx.builtPreset = "Custom";
    fx.emitters.resize(9);
    for (ParticleState& emitter : fx.emitters)
        emitter.spawnRate = 0.0f;
}

void Match::measureIsland()
{
    islandCentre = {0.0f, 0.0f};
    islandRadius = 300.0f;
    std::vector<glm::vec2> land;
    if (const Physics* p = physics()) {
        for (int ix = 0; ix < 49; ++ix) {
            for (int iz = 0; iz < 49; ++iz) {
                const float x = -960.0f + 40.0f * static_cast<float>(ix);
                const float z = -960.0f + 40.0f * static_cast<float>(iz);
                RayHit hit;
                if (p->rayCast({x, 600.0f, z}, {0.0f, -1.0f, 0.0f}, 700.0f, hit) && hit.point.y > 1.0f)
                    land.push_back({x, z});
            }
        }
    }
    if (!land.empty()) {
        glm::vec2 sum{0.0f};
        for (const glm::vec2& point : land)
            sum += point;
        islandCentre = sum / static_cast<float>(land.size());
        for (const glm::vec2& point : land)
            islandRadius = std::max(islandRadius, glm::length(point - islandCentre));
    }
    logGame(format("Island: centre (%.0f, %.0f), radius %.0f m", islandCentre.x, islandCentre.y, islandRadius));
}

void Match::chooseBusRoute()
{
    const float a = randomRange(rng, 0.0f, kTwoPi);
    const float f = randomRange(rng, -0.25f, 0.25f);
    const float r = islandRadius;
    const float reach = r + 250.0f;
    const glm::vec2 mid{islandCentre.x - f * r * std::sin(a), islandCentre.y + f * r * std::cos(a)};
    const glm::vec2 along{std::cos(a), std::sin(a)};
    const glm::vec2 from = mid - reach * along;
    const glm::vec2 to = mid + reach * along;
    busStart = {from.x, busAltitude, from.y};
    busEnd = {to.x, busAltitude, to.y};
    busRouteLength = glm::length(busEnd - busStart);
    busTime = 0.0f;
    busDone = 0;
}

void Match::startLoops()
{
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    stormInsideSound = Audio::playLoop("storm_inside", 0.0f, false, origin, 4.0f, 60.0f);
    chestHumSound = Audio::playLoop("chest_hum", 0.0f, false, origin, 4.0f, 60.0f);
    skydiveSound = Audio::playLoop("skydive_loop", 0.0f, false, origin, 4.0f, 60.0f);
}

entt::entity Match::spawnBusProp(const std::string& fileName)
{
    if (scene == nullptr)
        return kNoEntity;
    const entt::entity entity = scene->createEntity("BattleBus");
    SkeletalMeshComponent& mesh = scene->registry.emplace<SkeletalMeshComponent>(entity);
    mesh.model = Scene::assetRoot() + "/" + assets::kProps + fileName;
    mesh.visible = true;
    Scene::ensureAnimator(mesh);
    matchEntities.push_back(entity);
    return entity;
}

void Match::placeOnFoot(Fighter& fighter, const glm::vec3& position)
{
    if (fighter.car >= 0)
        exitCar(fighter);
    fighter.state = StateOnFoot;
    fighter.position = position;
    fighter.velocity = glm::vec3(0.0f);
    fighter.health = 100.0f;
    fighter.shield = isArenaOrBuilder() ? 100.0f : 50.0f;
    fighter.airTime = 0.0f;
    fighter.fallTop = -1e9f;
    fighter.jumped = 0;
    if (Physics* p = physics(); p != nullptr && fighter.character >= 0)
        p->teleportCharacter(fighter.character, position);
    if (scene != nullptr) {
        if (scene->registry.valid(fighter.modelEntity))
            if (auto* mesh = scene->registry.try_get<SkeletalMeshComponent>(fighter.modelEntity))
                mesh->visible = true;
        if (scene->registry.valid(fighter.gliderEntity))
            if (auto* mesh = scene->registry.try_get<SkeletalMeshComponent>(fighter.gliderEntity))
                mesh->visible = false;
    }
}

void Match::clear()
{
    for (Fighter& fighter : fighters)
        if (fighter.car >= 0)
            exitCar(fighter);
    clearCars();
    restoreSky();
    for (const std::shared_ptr<ModelAsset>& model : daylightMeshes)
        setModelGlow(*model, 0.0f);
    daylightMeshes.clear();

    for (Fighter& fighter : fighters) {
        destroyEntity(fighter.modelEntity);
        destroyEntity(fighter.heldEntity);
        destroyEntity(fighter.gliderEntity);
        if (scene != nullptr)
            hidePet(fighter.petState, *scene);
        destroyEntity(fighter.petState.actor);
        if (Physics* p = physics(); p != nullptr && fighter.character >= 0)
            p->removeCharacter(fighter.character);
    }
    for (FloorItem& item : floorItems)
        destroyEntity(item.modelEntity);

    if (Physics* p = physics()) {
        for (BuildPiece& piece : pieces)
            for (std::int32_t body : piece.bodies)
                if (body >= 0)
                    p->removeBody(static_cast<std::uint32_t>(body));
        if (platformBody > 0)
            p->removeBody(static_cast<std::uint32_t>(platformBody));
    }
    platformBody = 0;
    pieces.clear();
    gridCells.clear();
    gridNodes.clear();
    gridPending.clear();
    gridChanged = 0;

    if (world != nullptr && scene != nullptr)
        Interactables::resetOpenables(world->openables, *scene);

    for (Projectile& grenade : grenades)
        destroyEntity(grenade.entity);
    for (entt::entity entity : matchEntities)
        destroyEntity(entity);
    for (Projectile& projectile : projectiles)
        destroyEntity(projectile.entity);
    destroyEntity(fxEntity);
    destroyEntity(stormWallEntity);
    destroyEntity(stormRainEntity);
    fxEntity = stormWallEntity = stormRainEntity = kNoEntity;
    busEntity = balloonEntity = kNoEntity;

    clearDoors();

    for (Chest& chest : chests) {
        destroyEntity(chest.glowLight);
        chest.glowLight = kNoEntity;
        if (!chest.opened || scene == nullptr || !scene->registry.valid(chest.meshEntity))
            continue;
        if (auto* mesh = scene->registry.try_get<InstancedMeshComponent>(chest.meshEntity)) {
            if (chest.instance >= 0 && chest.instance < static_cast<int>(mesh->instances.size())) {
                MeshInstance& instance = mesh->instances[static_cast<std::size_t>(chest.instance)];
                instance.scale = chest.scale;
                instance.color = glm::vec4(1.0f, 1.0f, 1.0f, instance.color.w);
                ++mesh->revision;
            }
        }
    }

    fighters.clear();
    floorItems.clear();
    grenades.clear();
    matchEntities.clear();
    projectiles.clear();
    chests.clear();

    for (int* loop : {&stormInsideSound, &busEngineSound, &skydiveSound, &chestHumSound}) {
        if (*loop != 0)
            Audio::stop(*loop);
        *loop = 0;
    }
}

} // namespace tavrok
