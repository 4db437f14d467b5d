// The game world's frame: the one order of play.
//
// Per frame, in this order: the timed presses' clock; the pause check (a paused world runs only the paused script
// update); the network client's work; the variable-rate systems (scripts and engine events, breakable pieces,
// behaviour trees, game AI, triggers, openables, interaction); sequences; the effective input (neutral while a
// sequence drives the view); click-to-move and the gameplay runtime; the XR pawn; fixed 60 Hz steps of character
// movement, 2D bodies and physics (at most six a frame, a latched jump seen by one step); the rigid bodies read
// back; animation of characters, wanderers and other skeletal meshes (through their animation graphs, root motion
// moving meshes that are not characters); animation events to scripts; faces, socket attachments and deformers;
// effects; cameras; streaming; the runtime's late work; view models; the network server's work.
//
// The frame time is capped at 0.1 s, so a stall costs at most six physics steps and never builds a backlog; a
// frame time that is not a finite number or below 0 counts as 0.

#include "gameplay/GameWorld.h"

#include "anim/Animator.h"
#include "anim/runtime/ActorAnimation.h"
#include "anim/runtime/AnimComponents.h"
#include "anim/runtime/Sockets.h"
#include "core/input/Gamepad.h"
#include "core/input/InputMap.h"
#include "gameplay/GameFramework.h"
#include "physics/Physics.h"
#include "render/particles/Particles.h"
#include "render/weather/Weather.h"
#include "scene/CameraComponents.h"
#include "scene/GameplayComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "sequencer/CameraRigs.h"
#include "world/landscape/chunks/LandscapeUpkeep.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace {

constexpr float kFixedStep = 1.0f / 60.0f;
constexpr int kMostSteps = 6;
constexpr float kLongestFrame = 0.1f;

/// The display text of the "interact" action: its keyboard and mouse control, or its gamepad button (in the pad
/// family's own name) after gamepad use.
std::string interactLabel() {
    return Gamepad::actionLabel("interact");
}

} // namespace

GameInput GameWorld::mergeInputMap(GameInput input) {
    if (!InputMap::isSimulating()) {
        return input;
    }
    float x = InputMap::value("move_right") + input.moveX;
    float y = InputMap::value("move_forward") + input.moveY;
    const float length = std::sqrt(x * x + y * y);
    if (length > 1.0f) {
        x /= length;
        y /= length;
    }
    input.moveX = x;
    input.moveY = y;
    input.sprint = input.sprint || InputMap::isDown("sprint");
    input.walk = input.walk || InputMap::isDown("walk");
    input.jump = input.jump || InputMap::isPressed("jump");
    input.interact = input.interact || InputMap::isPressed("interact");
    input.interactHeld = input.interactHeld || InputMap::isDown("interact");
    input.ragdoll = input.ragdoll || InputMap::isPressed("ragdoll");
    return input;
}

void GameWorld::tick(Scene& playScene, const GameInput& input, float dt) {
    if (!physics) {
        return;
    }
    if (!std::isfinite(dt) || dt < 0.0f) {
        dt = 0.0f;
    }
    dt = std::min(dt, kLongestFrame);
    InputMap::tickSimulation(dt);
    if (gamepads) {
        Gamepad::tick(dt); // real time: a rumble runs out during a pause too
    }
    if (paused) {
        if (dt > 0.0f) {
            if (playHooks().systemsFrame) {
                playHooks().systemsFrame(scripts);
            }
            scripts.pausedUpdate(dt);
        }
        return;
    }
    dt *= std::isfinite(timeScale) && timeScale > 0.0f ? timeScale : 0.0f;
    if (sequenceActor != entt::null && !playScene.registry.valid(sequenceActor)) {
        restoreGameplayCamera(playScene);
    }
    GameNet::receiveTick(net, playScene, *this);
    if (dt > 0.0f) {
        runVariableSystems(playScene, input, dt);
    }
    if (sequenceActor != entt::null) {
        interactHold = Interactables::HoldProgress{};
    }
    tickSequences(playScene, input, dt);
    const GameInput effective = sequenceActor != entt::null ? GameInput::neutral() : input;
    if (dt > 0.0f) {
        if (viewMode() == 2) {
            clickToMove(playScene, input, dt);
        }
        runtime->tick(effective, dt);
    }
    if (playHooks().tickXrPawn) {
        playHooks().tickXrPawn(playScene, *this, dt);
    }
    runFixedSteps(playScene, effective, dt);

    entt::registry& registry = playScene.registry;
    std::vector<entt::entity> actors;
    for (const entt::entity entity : registry.view<CharacterComponent, SkeletalMeshComponent>()) {
        actors.push_back(entity);
    }
    for (const entt::entity entity : actors) {
        animateCharacter(playScene, entity, effective, dt);
    }
    actors.clear();
    for (const entt::entity entity : registry.view<WanderAIComponent, SkeletalMeshComponent>()) {
        actors.push_back(entity);
    }
    for (const entt::entity entity : actors) {
        tickWander(playScene, entity, dt);
    }
    animateOtherMeshes(playScene, dt);
    Anim::dispatchEvents(playScene, [this](entt::entity entity, const Anim::Event& event) {
        scripts.animNotify(entity, event.name, Anim::eventTypeName(std::uint32_t(event.type)), event.source);
    });
    if (playHooks().tickFaces) {
        playHooks().tickFaces(playScene, dt);
    }
    Anim::updateSocketAttachments(playScene, true);
    if (playHooks().updateAttachments) {
        for (const entt::entity moved : playHooks().updateAttachments(playScene)) {
            teleport(playScene, moved);
        }
    }
    if (playHooks().applyDeformers) {
        playHooks().applyDeformers(playScene);
    }
    Weather::updateEffects(playScene, camera.position);
    Particles::tick(playScene, dt);
    if (playHooks().tickEffects) {
        playHooks().tickEffects(*this, dt, camera);
    }
    if (GameModules::hooks().tickAll) {
        GameModules::hooks().tickAll(*this, effective, dt);
    }
    Sequencer::updateCameraRigs(playScene);
    tickCamera(playScene, effective, dt);
    if (streamer.isActive()) {
        streamer.tick(playScene, focusPoint(), false);
    }
    Landscape::applyEditLayers(playScene);
    if (runtime->scene() != nullptr) {
        runtime->lateTick(effective, dt);
        if (sequenceActor == entt::null) {
            runtime->applyCameraEffects(camera);
        }
    }
    tickViewModels(playScene, dt);
    GameNet::tickGameplay(net, playScene, *this, dt);
    GameNet::sendTick(net, playScene, *this, dt);
}

void GameWorld::runVariableSystems(Scene& playScene, const GameInput& input, float dt) {
    if (playHooks().systemsFrame) {
        playHooks().systemsFrame(scripts);
    }
    scripts.update(dt);
    if (playHooks().engineEventsTick) {
        playHooks().engineEventsTick(playScene, scripts, dt);
    }
    breakables.tick(playScene, dt);
    const bool clientSide = GameNet::isClientSide(*this);
    if (!clientSide) {
        tickBehaviorTrees(playScene, dt);
    }
    AI::GameAI::tickWorld(*this, playScene, dt, !clientSide);

    entt::registry& registry = playScene.registry;
    for (const Triggers::Event& event : Triggers::tick(playScene)) {
        if (!registry.valid(event.trigger)) {
            continue;
        }
        const entt::entity other = registry.valid(event.other) ? event.other : entt::entity{entt::null};
        scripts.callInstanceWithActor(event.trigger, event.entered ? "on_enter" : "on_exit", other);
        if (other != entt::null && registry.valid(other)) {
            scripts.callInstanceWithActor(other, event.entered ? "on_trigger_enter" : "on_trigger_exit", event.trigger);
        }
        if (registry.valid(event.trigger)) {
            ScriptSystem::EventValue value;
            value.kind = registry.valid(other) ? 4 : 0;
            value.actor = value.kind == 4 ? other : entt::entity{entt::null};
            scripts.dispatchEvent(event.trigger, "", event.entered ? "entered" : "exited", {value}, false);
        }
    }
    Interactables::tickOpenables(openables, playScene, dt);
    tickInteraction(playScene, input, dt);
}

void GameWorld::tickInteraction(Scene& playScene, const GameInput& input, float dt) {
    entt::registry& registry = playScene.registry;
    focus = Interactables::Focus{};
    if (player == entt::null || !registry.valid(player) || !registry.all_of<TransformComponent>(player)) {
        return;
    }
    if (sequenceActor != entt::null) {
        interactHold = Interactables::HoldProgress{};
        return;
    }
    if (runtime->carrierOf(player) != entt::null) {
        scripts.addPrompt("[Space]  Jump", 0.0f);
        if (input.jump) {
            runtime->leaveCarrier(player, true);
        }
        return;
    }
    if (runtime->vehicleOf(player) != entt::null) {
        scripts.addPrompt("[" + interactLabel() + "]  Get Out", 0.0f);
        if (input.interact) {
            runtime->exitVehicle(player);
        }
        return;
    }
    const glm::vec3 origin = registry.get<TransformComponent>(player).position + glm::vec3(0.0f, 0.9f, 0.0f);
    focus = Interactables::tick(playScene, interactHold, origin, input.interact, input.interactHeld, dt);
    if (focus.entity == entt::null) {
        return;
    }
    scripts.addPrompt((focus.holdSeconds > 0.0f ? "[Hold " : "[") + interactLabel() + "]  " + focus.prompt,
                      focus.progress);
    if (focus.fired) {
        const entt::entity target = focus.entity;
        runtime->interact(player, target);
        if (registry.valid(target)) {
            scripts.callInstance(target, "on_interact");
        }
    }
}

void GameWorld::runFixedSteps(Scene& playScene, const GameInput& effective, float dt) {
    stepAccumulator += dt;
    jumpLatch = jumpLatch || effective.jump;
    GameInput stepInput = effective;
    stepInput.jump = jumpLatch;
    if (stepAccumulator < kFixedStep) {
        stepsThisFrame = 0;
        return;
    }
    entt::registry& registry = playScene.registry;
    int steps = 0;
    std::vector<entt::entity> characters;
    while (stepAccumulator >= kFixedStep && steps < kMostSteps) {
        characters.clear();
        for (const entt::entity entity : registry.view<CharacterComponent>()) {
            if (runtime->vehicleOf(entity) == entt::null && runtime->carrierOf(entity) == entt::null) {
                characters.push_back(entity);
            }
        }
        for (const entt::entity entity : characters) {
            tickMovement(playScene, entity, stepInput, kFixedStep);
        }
        if (playHooks().tickBodies2D) {
            playHooks().tickBodies2D(playScene, *physics, kFixedStep);
        }
        physics->step(kFixedStep);
        jumpLatch = false;
        stepInput.jump = false;
        stepAccumulator -= kFixedStep;
        ++steps;
    }
    if (steps == kMostSteps) {
        stepAccumulator = 0.0f; // the rest is dropped, not carried
    }
    stepsThisFrame = steps;
    for (auto [entity, transform, rigid] : registry.view<TransformComponent, RigidBodyComponent>().each()) {
        glm::vec3 position;
        glm::quat rotation;
        if (!rigid.simulatePhysics || rigid.bodyId == -1 ||
            !physics->bodyTransform(static_cast<std::uint32_t>(rigid.bodyId), position, rotation)) {
            continue;
        }
        transform.position = position;
        transform.rotation = glm::degrees(glm::eulerAngles(rotation));
    }
    if (playHooks().tickJoints2D) {
        playHooks().tickJoints2D(playScene, *physics);
    }
}

void GameWorld::animateOtherMeshes(Scene& playScene, float dt) {
    entt::registry& registry = playScene.registry;
    for (auto [entity, mesh] : registry.view<SkeletalMeshComponent>().each()) {
        if (registry.any_of<CharacterComponent, WanderAIComponent>(entity) || mesh.externallyAnimated) {
            continue;
        }
        // The animation graph animates the mesh when it has one; else the animator plays its preview clip.
        Anim::tickActor(playScene, entity, dt * mesh.playRate, nullptr, [&mesh, dt] {
            Scene::ensureAnimator(mesh);
            if (!mesh.animator || !mesh.animator->model) {
                return;
            }
            Animator& animator = *mesh.animator;
            const std::int32_t clip = animator.model->findClip(mesh.previewClip);
            if (clip != animator.clip) {
                animator.play(clip, 0.2f, true, 1.0f);
            }
            animator.update(dt * mesh.playRate, 0.0f);
        });
        // Root motion moves and turns the actor, unless it hangs on a socket.
        glm::vec3 moved(0.0f);
        float turned = 0.0f, step = 0.0f;
        if (!registry.all_of<SocketAttachComponent>(entity) && Anim::rootMotionOf(playScene, entity, moved, turned, step)) {
            auto& transform = registry.get<TransformComponent>(entity);
            transform.position += moved;
            transform.rotation.y += turned;
        }
    }
}
