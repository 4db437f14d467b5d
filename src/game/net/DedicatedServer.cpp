// The dedicated server's run. Start-up builds a headless engine in a fixed order (a window-less OpenGL context,
// the content roots, offline audio, the catalogue, the island scene and the game world) and opens the port; any
// failure frees what was made and ends the run with 1. The loop then steps the match server at a fixed 1/30 s:
// events, phase step, flush, and an absolute sleep to the next step on the steady clock. A server more than a
// second behind drops the backlog instead of running steps back to back; shorter stalls are caught up. Each
// iteration advances the match by exactly one step, however long it took.

#include "game/net/DedicatedServer.h"

#include "game/data/Catalog.h"
#include "game/match/Match.h"
#include "game/net/GameMessages.h"
#include "game/net/MatchServer.h"

#include "audio/engine/AudioEngine.h"
#include "assets/Assets.h"
#include "core/Log.h"
#include "gameplay/GameWorld.h"
#include "gpu/gl/GLContext.h"
#include "net/NetDriver.h"
#include "scene/Components.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "script/ScriptSystem.h"

#include <filesystem>
#include <memory>
#include <random>
#include <vector>

namespace tavrok {

namespace {

constexpr const char* kEngineVersion = "0.95";
constexpr int kMaxPeers = 64;
constexpr double kStep = 1.0 / 30.0;
constexpr double kMaxBehind = 1.0; // seconds behind after which the backlog is dropped

std::string joinPath(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
}

/// The level's placed characters go; the island's cars stop colliding as static meshes (the match makes them).
void prepareIsland(Scene& scene) {
    std::vector<entt::entity> characters;
    for (auto [entity, character] : scene.registry.view<CharacterComponent>().each()) {
        (void)character;
        characters.push_back(entity);
    }
    for (entt::entity entity : characters)
        scene.destroyEntity(entity);
    for (auto [entity, mesh] : scene.registry.view<InstancedMeshComponent>().each()) {
        const NameComponent* name = scene.registry.try_get<NameComponent>(entity);
        if (name && name->name.rfind("KTCar_", 0) == 0)
            mesh.collision = 0;
    }
}

/// Everything the run owns, freed in reverse order whatever the outcome.
struct ServerRun {
    GLContext::HeadlessContext context;
    bool audioStarted = false;
    std::unique_ptr<Catalog> catalog;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<GameWorld> world;
    std::unique_ptr<NetDriver> driver;
    std::unique_ptr<MatchServer> server;
    bool worldBegun = false;

    ~ServerRun() {
        if (server)
            server->clearMatch();
        server.reset();
        if (driver)
            driver->close();
        driver.reset();
        if (world && worldBegun)
            world->stop();
        world.reset();
        if (scene) {
            scene->clear();
            Scene::releaseCaches();
        }
        scene.reset();
        catalog.reset();
        if (audioStarted)
            Audio::shutdown();
        context.destroy();
    }
};

bool startEngine(ServerRun& run, const ServerOptions& options) {
    GLContext::HeadlessDesc desc;
    std::string error;
    if (!run.context.create(desc, error)) {
        Log::print(2, "LogInit", "No OpenGL context for the server (install Mesa's EGL: libegl1 libgl1-mesa-dri)");
        return false;
    }
    if (!GLContext::loadFunctions(&GLContext::HeadlessContext::procAddress)) {
        Log::print(2, "LogInit", "OpenGL could not be loaded");
        return false;
    }
    ScriptSystem::setContentRoot(options.gameFolder);
    Assets::setContentRoot(options.gameFolder);
    Scene::setAssetRoot(joinPath(options.gameFolder, "assets"));
    run.audioStarted = Audio::init(joinPath(options.gameFolder, "assets/sounds"), 1);
    run.catalog = std::make_unique<Catalog>();
    run.catalog->load(Scene::assetRoot());
    run.scene = std::make_unique<Scene>();
    run.world = std::make_unique<GameWorld>();
    const std::string island = joinPath(options.gameFolder, "Levels/KelmorTavrok_Art.klevel");
    if (!run.scene->loadLevel(island, 2)) {
        Log::print(2, "LogGame", "Could not load the island %s", island.c_str());
        return false;
    }
    prepareIsland(*run.scene);
    scanIslandProps(*run.scene);
    run.world->begin(*run.scene);
    run.worldBegun = true;
    return true;
}

bool openPort(ServerRun& run, const ServerOptions& options) {
    run.driver = std::make_unique<NetDriver>();
    if (!Net::initialize() || !run.driver->listen(options.port, kMaxPeers, options.localOnly)) {
        Log::print(2, "LogNet", "Port %u could not be opened", static_cast<unsigned>(options.port));
        return false;
    }
    Log::print(0, "LogNet", "Listening on UDP %u", static_cast<unsigned>(options.port));
    return true;
}

void runLoop(ServerRun& run, const ServerOptions& options, const ServerClock& clock) {
    MatchServer& server = *run.server;
    const double start = clock.now();
    double next = start;
    std::vector<NetDriver::Event> events;
    for (;;) {
        const double now = clock.now();
        if (options.runSeconds > 0.0f && now - start > options.runSeconds)
            break;
        events.clear();
        run.driver->poll(events);
        for (const NetDriver::Event& event : events)
            server.handleNetEvent(event, now);
        server.stepPhase(now);
        run.driver->flush();
        next += kStep;
        const double wait = next - clock.now();
        if (wait > 0.0)
            clock.sleepUntil(next);
        else if (wait < -kMaxBehind)
            next = clock.now();
    }
}

} // namespace

int dedicatedServerMain(const ServerOptions& options) {
    return dedicatedServerMain(options, ServerClock::system());
}

int dedicatedServerMain(const ServerOptions& options, const ServerClock& clock) {
    Log::print(0, "LogInit", "Kelmor Tavrok dedicated server (Kelmor Engine %s, protocol %u) - port %u, %d a match, mode %s",
               kEngineVersion, static_cast<unsigned>(PROTOCOL_VERSION), static_cast<unsigned>(options.port),
               options.playersPerMatch, options.mode.c_str());
    ServerRun run;
    if (!startEngine(run, options) || !openPort(run, options))
        return 1;
    run.server = std::make_unique<MatchServer>(options, run.scene.get(), run.world.get(), run.catalog.get(),
                                               run.driver.get());
    run.server->seed(std::random_device{}());
    runLoop(run, options, clock);
    const int matches = run.server->matchesStarted;
    run.server->clearMatch();
    run.driver->close();
    Log::print(0, "LogInit", "Server stopped after %d matches", matches);
    return 0;
}

} // namespace tavrok
