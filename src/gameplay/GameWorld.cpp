// The game world: play of a level from begin to stop.
//
// The model. A world is made once and plays many levels in turn. `begin` takes a scene into play in a fixed order:
// the network's replication state, the material overrides, a fresh physics world with the project's gravity, the
// foot-IK ground probe, streaming, breakable props, the level's bodies and 2D physics, the movement environment,
// the characters (the one with the smallest entity value is the player), the wanderers, the starting view, the
// navigation grid when the level needs one, the gameplay runtime, physics effects, the game AI, enhanced input,
// the camera manager, the scripts, the auto-play sequence and the game modules. `stop` undoes it in reverse.
// Between two plays the world holds no physics world and no scene, and `tick` returns at once.
//
// The scripts reach the world back through the hooks the world hands its script system before each begin
// (the player, teleport, destruction, the physics world); the network play session sits above the world and joins
// it through GameNet's hooks.

#include "gameplay/GameWorld.h"

#include "anim/GroundProbe.h"
#include "assets/material/MaterialSystem.h"
#include "audio/engine/AudioVoices.h"
#include "core/Log.h"
#include "core/input/Gamepad.h"
#include "files/project/PhysicsSettings.h"
#include "gameplay/GameFramework.h"
#include "physics/CharacterMovement.h"
#include "physics/Physics.h"
#include "scene/CameraComponents.h"
#include "scene/GameplayComponents.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/ScriptComponent.h"
#include "scene/gameplay/MovementComponents.h"
#include "sequencer/SequenceApply.h"
#include "sequencer/SequencePlayback.h"
#include "sequencer/camera/CameraManager.h"
#include "world/landscape/chunks/LandscapeUpkeep.h"

#include <glm/geometric.hpp>

#include <algorithm>

namespace {

std::string& sessionNameText() {
    static std::string name = "Play In Editor";
    return name;
}

} // namespace

void GameWorld::drawFirstWait(WanderAIComponent& wander) {
    wander.randomState = wander.randomState * 1664525u + 1013904223u;
    wander.nextWanderTimer = 1.0f + 2.0f * static_cast<float>(wander.randomState >> 8) / 16777216.0f;
}

GameWorld::GameWorld()
    : runtime(std::make_unique<GameFramework::Runtime>()), cameras(std::make_unique<CameraSystem::CameraManager>()),
      net(GameNet::createDriver()) {}

GameWorld::~GameWorld() {
    if (playHooks().forgetEffects) {
        playHooks().forgetEffects(*this);
    }
    GameNet::destroyDriver(net);
    net = nullptr;
}

Camera GameWorld::defaultCamera() {
    Camera view;
    view.position = {6.0f, 3.5f, 10.0f};
    view.yaw = 30.0f;
    view.pitch = -14.0f;
    view.fov = 60.0f;
    view.nearPlane = 0.05f;
    view.farPlane = 1500.0f;
    view.orthoHalfHeight = 10.0f;
    return view;
}

void GameWorld::setSessionName(const char* name) {
    sessionNameText() = name != nullptr ? name : "Play In Editor";
}

const std::string& GameWorld::sessionName() {
    return sessionNameText();
}

void GameWorld::fillScriptHooks() {
    ScriptSystem::WorldHooks& hooks = scripts.worldHooks;
    hooks.player = [this] { return player; };
    hooks.teleport = [this](entt::entity actor) {
        if (scene != nullptr) {
            teleport(*scene, actor);
        }
    };
    hooks.destroyActor = [this](entt::entity actor) {
        if (scene != nullptr) {
            destroyActor(*scene, actor);
        }
    };
    hooks.physics = [this] { return physics.get(); };
    hooks.fadeScriptSounds = [] { Audio::stopMusic(0.5f); };
}

void GameWorld::begin(Scene& playScene) {
    scene = &playScene;
    paused = false;
    timeScale = 1.0f;
    GameNet::beginReplication(net, playScene);
    MaterialSystem::resetGlobals();
    if (physics) {
        physics->clear();
    }
    physics = std::make_unique<Physics>();
    physics->setGravity(glm::vec3(0.0f, PhysicsSettings::gravity(), 0.0f));
    stepAccumulator = 0.0f;
    Anim::setGroundProbe([this](const glm::vec3& origin, float distance, glm::vec3& point, glm::vec3& normal) {
        return probeGround(origin, distance, point, normal);
    });
    streamer.begin(playScene, {[this](Scene& s, const std::vector<entt::entity>& made) { addBodies(s, made); },
                               [this](Scene& s, const std::vector<entt::entity>& gone) { removeBodies(s, gone); }});
    breakables.begin(playScene);
    createBodies(playScene);
    CharacterMovement::setEnvironment(*physics, CharacterMovement::buildEnvironment(playScene));

    player = entt::null;
    std::vector<entt::entity> characters;
    for (const entt::entity entity :
         playScene.registry.view<TransformComponent, CharacterComponent, SkeletalMeshComponent>()) {
        characters.push_back(entity);
    }
    for (const entt::entity entity : characters) {
        setupCharacter(playScene, entity);
        if (player == entt::null || entt::to_integral(entity) < entt::to_integral(player)) {
            player = entity;
        }
    }
    for (const entt::entity entity :
         playScene.registry.view<TransformComponent, WanderAIComponent, SkeletalMeshComponent>()) {
        initWander(playScene, entity);
        drawFirstWait(playScene.registry.get<WanderAIComponent>(entity));
    }
    followCursor = false;
    clickHoldTime = 0.0f;
    freeCamera = player == entt::null;
    startView(playScene);
    if (streamer.isActive()) {
        streamer.tick(playScene, player != entt::null ? focusPoint() : viewPivot, true);
    }
    Landscape::applyEditLayers(playScene);
    Log::print(0, "LogGame", "%s started: %d physics bodies", sessionName().c_str(), physics->bodyCount());
    buildNavigation(playScene);
    runtime->begin(*this, playScene);
    if (playHooks().beginEffects) {
        playHooks().beginEffects(*this, playScene);
    }
    AI::GameAI::create(*this, playScene);
    if (playHooks().startInput) {
        playHooks().startInput();
    }
    cameras->begin(playScene);
    fillScriptHooks();
    scripts.begin(playScene, *this);
    sequenceActor = entt::null;
    for (auto [entity, sequence] : playScene.registry.view<SequenceComponent>().each()) {
        sequence.time = 0.0f;
        sequence.eventTime = -1.0f;
        sequence.playing = false;
        sequence.stopped = false;
        sequence.sounds.clear();
    }
    const entt::entity autoPlay = Sequencer::autoPlaySequence(playScene);
    if (autoPlay != entt::null) {
        playSequence(playScene, autoPlay);
    }
    if (GameModules::hooks().beginAll) {
        GameModules::hooks().beginAll(*this, playScene);
    }
}

void GameWorld::startView(Scene& playScene) {
    entt::registry& registry = playScene.registry;
    if (player != entt::null) {
        auto& character = registry.get<CharacterComponent>(player);
        const glm::vec3 position = registry.get<TransformComponent>(player).position;
        character.pathPoints.clear();
        character.pathIndex = 0;
        viewYaw = 180.0f + character.yaw;
        if (character.view == CharacterComponent::ViewTopDown) {
            viewYaw = character.topDownYaw;
            viewPitch = character.topDownPitch;
            viewPivot = position + glm::vec3(0.0f, 1.0f, 0.0f);
        } else {
            const bool firstPerson = character.view == CharacterComponent::ViewFirstPerson;
            viewPitch = firstPerson ? 0.0f : -12.0f;
            viewPivot = position + glm::vec3(0.0f, firstPerson ? character.eyeHeight : 1.55f, 0.0f);
        }
        return;
    }
    viewPivot = freeCameraPosition;
    viewYaw = freeCameraYaw;
    viewPitch = freeCameraPitch;
    if (!keepFreeCameraPlace) {
        auto starts = registry.view<TransformComponent, PlayerStartComponent>();
        if (auto first = starts.begin(); first != starts.end()) {
            const TransformComponent& start = registry.get<TransformComponent>(*first);
            viewPivot = start.position + glm::vec3(0.0f, 1.7f, 0.0f);
            viewYaw = 180.0f + start.rotation.y;
            viewPitch = 0.0f;
        }
    }
    Log::print(0, "LogGame", "No character in the level: a free camera (WASD, mouse) at (%.1f, %.1f, %.1f)",
               static_cast<double>(viewPivot.x), static_cast<double>(viewPivot.y), static_cast<double>(viewPivot.z));
}

void GameWorld::buildNavigation(Scene& playScene) {
    navGrid = NavGrid{};
    entt::registry& registry = playScene.registry;
    bool needed = !registry.view<WanderAIComponent>().empty() || !registry.view<ScriptComponent>().empty() ||
                  !registry.view<BehaviorTreeComponent>().empty() || !registry.view<NavLinkComponent>().empty();
    if (player != entt::null) {
        const auto& character = registry.get<CharacterComponent>(player);
        needed = needed || (character.view == CharacterComponent::ViewTopDown && character.clickToMove);
    }
    if (!needed) {
        return;
    }
    const bool landscape = !registry.view<LandscapeComponent>().empty();
    glm::vec3 centre = player != entt::null ? registry.get<TransformComponent>(player).position : glm::vec3(0.0f);
    glm::vec3 low = centre;
    glm::vec3 high = centre;
    const auto grow = [&](const glm::vec3& p) {
        low = glm::min(low, p);
        high = glm::max(high, p);
    };
    for (auto [entity, transform, wander] : registry.view<TransformComponent, WanderAIComponent>().each()) {
        grow(transform.position);
    }
    for (auto [entity, transform, link] : registry.view<TransformComponent, NavLinkComponent>().each()) {
        grow(transform.position);
        TransformComponent turn;
        turn.rotation = transform.rotation; // the offset turns with the actor, without its scale
        grow(transform.position + glm::vec3(turn.matrix() * glm::vec4(link.end, 0.0f)));
    }
    const float fallback = landscape ? 64.0f : 40.0f;
    float half = fallback;
    const glm::vec3 extent = high - low;
    if (extent.x > 0.0f || extent.y > 0.0f || extent.z > 0.0f) {
        centre.x = (low.x + high.x) * 0.5f;
        centre.z = (low.z + high.z) * 0.5f;
        half = std::min(std::max(extent.x, extent.z) * 0.5f + 20.0f, landscape ? 160.0f : 100.0f);
        half = std::max(half, fallback);
    }
    navGrid.build(*physics, centre, half, navSettings);
}

void GameWorld::stop() {
    if (GameModules::hooks().endAll) {
        GameModules::hooks().endAll(*this);
    }
    Anim::setGroundProbe({});
    if (gamepads) {
        Gamepad::stopEffects(); // no rumble, light or trigger effect outlives the play
    }
    if (scene != nullptr) {
        streamer.stop(*scene);
    }
    foliageBodies.clear();
    GameNet::endPlay(net);
    sequenceActor = entt::null;
    if (scene != nullptr) {
        for (auto [entity, sequence] : scene->registry.view<SequenceComponent>().each()) {
            Sequencer::Playback::stopSounds(sequence);
            Sequencer::Playback::restore(*scene, sequence, Sequencer::PlaybackHooks{});
        }
    }
    cameras->reset();
    if (playHooks().resetInput) {
        playHooks().resetInput();
    }
    scripts.stop();
    runtime->stop();
    if (playHooks().stopEffects) {
        playHooks().stopEffects(*this);
    }
    if (scene != nullptr) {
        AI::GameAI::destroy(*this, *scene);
    }
    navGrid = NavGrid{};
    actorBodies.clear();
    instanceBodies.clear();
    breakables.clear();
    if (scene != nullptr) {
        Interactables::resetOpenables(openables, *scene);
    }
    openables.clear();
    treeStates.clear();
    interactHold = Interactables::HoldProgress{};
    focus = Interactables::Focus{};
    if (physics) {
        CharacterMovement::clearEnvironment(*physics);
    }
    if (scene != nullptr && playHooks().stop2D) {
        playHooks().stop2D(*scene);
    }
    physics.reset();
    player = entt::null;
    scene = nullptr;
    freeCamera = false;
    Log::print(0, "LogGame", "%s stopped", sessionName().c_str());
}

void GameWorld::beginPhysicsOnly(Scene& playScene) {
    physics = std::make_unique<Physics>();
    stepAccumulator = 0.0f;
    createBodies(playScene);
}

void GameWorld::requestLevel(const std::string& path) {
    scripts.requestLevel(path);
}

std::int32_t GameWorld::bodyOf(entt::entity entity) const {
    const auto found = actorBodies.find(entity);
    return found != actorBodies.end() ? found->second : -1;
}
