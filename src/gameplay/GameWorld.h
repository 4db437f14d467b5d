#pragma once
/// The runtime of one level in play. A `GameWorld` owns everything that exists only while a level plays (the
/// physics world, the script system, the navigation grid, the per-actor physics bodies, the gameplay runtime, the
/// camera manager, the view state, the network driver) and runs play over a `Scene` in three calls: `begin`,
/// `tick` once per frame, `stop`. One object serves many plays in turn. The game client's application, the
/// dedicated server, the game-module check and the instance-placement tool each run one.
///
/// Ownership and threads: the host owns the world and the scene; the world keeps a pointer to the scene between
/// `begin` and `stop` and refers to actors by entity only. Everything here runs on the thread of the host's frame
/// (the main thread), without locks; the physics world's job threads run only inside a physics step.
///
/// Entity values are 32 bits (a 20-bit index, a 12-bit version); "alive" means the scene's registry still holds
/// the entity. Units are metres, seconds and degrees.

#include "gameplay/GameInput.h"
#include "gameplay/ai/BehaviorTree.h"
#include "gameplay/GameNet.h"
#include "gameplay/PlayServices.h"
#include "physics/NavGrid.h"
#include "render/renderer/Camera.h"
#include "scene/EnvironmentComponents.h"
#include "script/ScriptSystem.h"
#include "world/Streamer.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class Animator;
class ModelAsset;
class Physics;
class Scene;
struct CharacterComponent;
struct CharacterMovementComponent;
struct TransformComponent;
struct WanderAIComponent;

namespace CameraSystem {
class CameraManager;
} // namespace CameraSystem

namespace GameFramework {
class Runtime;
} // namespace GameFramework

namespace Anim {
class Instance;
} // namespace Anim

namespace Sequencer {
struct PlaybackHooks;
} // namespace Sequencer

/// Hashing of entities for the world's body maps.
struct EntityHash {
    std::size_t operator()(entt::entity entity) const noexcept { return entt::to_integral(entity); }
};

class GameWorld {
public:
    /// The bodies of an instanced-mesh actor: one trunk per instance, or one triangle mesh per occupied 64 m cell.
    struct InstanceBodies {
        std::vector<std::int32_t> trunkBodies; ///< trunk mode: one per instance, in instance order
        std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> cellBodies; ///< cell mode
        std::set<std::int32_t> hiddenInstances; ///< instances that have no collision now
        float trunkHeight = 0.0f; ///< of the model, before instance scale
        float trunkRadius = 0.0f;
        float trunkBase = 0.0f; ///< lowest height of the model
    };

    /// The per-actor state of a behaviour tree, kept until play stops.
    struct BehaviorTreeState {
        AI::Blackboard blackboard;             ///< read and written by the tree, its hooks and the scripts
        AI::BehaviorTree::AgentState nodes;    ///< the tree's per-node run state for this actor
        float countdown = 0.0f;                ///< seconds until the next run
        std::string trace;                     ///< the running leaves of the last run, joined with ", "
        std::string moveKey;                   ///< the last move order the action hook gave; empty when none
        std::string refusedTree;               ///< a tree path outside the game's places, logged once
    };

    GameWorld();
    ~GameWorld(); ///< does not stop play: hosts stop first
    GameWorld(const GameWorld&) = delete;
    GameWorld& operator=(const GameWorld&) = delete;

    // --- lifecycle -------------------------------------------------------------------------------------------------

    void begin(Scene& scene);
    void tick(Scene& scene, const GameInput& input, float dt);
    void stop();
    /// A new physics world with the scene's bodies and 2D physics only (the instance-placement tool).
    void beginPhysicsOnly(Scene& scene);

    // --- frame input -------------------------------------------------------------------------------------------------

    /// Folds the input map's actions into the record while timed presses are pending; unchanged otherwise.
    static GameInput mergeInputMap(GameInput input);

    // --- actors entering and leaving play ----------------------------------------------------------------------------

    void setupCharacter(Scene& scene, entt::entity entity);
    void beginActors(Scene& scene, const std::vector<entt::entity>& actors);
    void addBodies(Scene& scene, const std::vector<entt::entity>& actors);
    void removeBodies(Scene& scene, const std::vector<entt::entity>& actors);
    void destroyActor(Scene& scene, entt::entity entity);

    // --- level physics bodies ------------------------------------------------------------------------------------------

    void createBodies(Scene& scene);
    void addStaticMeshBody(Scene& scene, entt::entity entity);
    void addModelBody(Scene& scene, entt::entity entity);
    void addInstanceBodies(Scene& scene, entt::entity entity);
    void addFoliageBodies(Scene& scene, entt::entity entity);
    std::int32_t buildInstanceCell(Scene& scene, entt::entity entity, std::pair<std::int32_t, std::int32_t> cell);
    void removeInstanceBody(Scene& scene, entt::entity entity, std::int32_t index);
    void restoreInstanceBody(Scene& scene, entt::entity entity, std::int32_t index);
    void rebuildInstanceCells(Scene& scene, entt::entity entity);
    void refreshBody(Scene& scene, entt::entity entity);
    /// The 64 m cell of a point of the ground plane (saturated: no overflow for far or non-finite points).
    static std::pair<std::int32_t, std::int32_t> cellOf(const glm::vec3& point);

    // --- motion commands -------------------------------------------------------------------------------------------------

    void teleport(Scene& scene, entt::entity actor);
    void setCharacterYaw(Scene& scene, entt::entity actor, float yaw);
    void launch(Scene& scene, entt::entity actor, const glm::vec3& velocity);
    void addImpulse(Scene& scene, entt::entity actor, const glm::vec3& impulse);
    /// An angle in degrees wrapped into [-180, 180).
    static float wrap180(float degrees);
    /// The rotation of a transform's Euler angles (degrees), by the transform's rule.
    static glm::quat eulerRotation(const glm::vec3& degrees);
    /// The world matrix of a character's visible model (see `characterModelMatrix` beside `CharacterComponent`).
    static glm::mat4 characterModelMatrix(const TransformComponent& transform, const CharacterComponent& character);

    // --- the player's systems (movement, animation, camera, sequences) ------------------------------------------------

    void tickMovement(Scene& scene, entt::entity actor, const GameInput& input, float dt);
    void animateCharacter(Scene& scene, entt::entity actor, const GameInput& input, float dt);
    void initWander(Scene& scene, entt::entity actor);
    void tickWander(Scene& scene, entt::entity actor, float dt);
    void tickCamera(Scene& scene, const GameInput& input, float dt);
    void tickViewModels(Scene& scene, float dt);
    void tickBehaviorTrees(Scene& scene, float dt);
    /// The action hook of an actor's behaviour tree: "move_to", "stop", then the game AI's tasks and the actor's
    /// script. True when some handler knew the name. Throws the JSON library's type error
    /// for "move_to" parameters of the wrong form.
    bool treeAction(Scene& scene, entt::entity actor, BehaviorTreeState& state, const std::string& name,
                    const nlohmann::json& params, float step, AI::Status& status);
    /// Orders a wanderer to walk (or run) to the target along the navigation grid, straight when it has none; true
    /// when the grid found a path.
    bool moveTo(Scene& scene, entt::entity actor, const glm::vec3& target, bool run);
    /// Ends a wanderer's ordered move; a character that is not the player drops its path too.
    void stopMoving(Scene& scene, entt::entity actor);
    /// Gives a character a path to the target (the navigation grid's, or straight without one); true when it has
    /// one to follow.
    bool moveCharacterTo(Scene& scene, entt::entity actor, const glm::vec3& target, bool run);
    /// A ray straight down from `origin` over `distance` metres; the hit point and normal, false without a hit.
    bool probeGround(const glm::vec3& origin, float distance, glm::vec3& point, glm::vec3& normal) const;
    /// Turns a character into a ragdoll pushed by `push` (m/s); false when it has no posed model, already is one,
    /// or the ragdoll cannot be built.
    bool ragdoll(Scene& scene, entt::entity actor, const glm::vec3& push);
    /// Copies the ragdoll's bodies onto the skeleton, and with `toPelvis` stands the actor where the pelvis lies.
    bool syncRagdollPose(Scene& scene, entt::entity actor, bool toPelvis);
    /// One frame of a ragdolled character: its pose, and getting up after 4 s.
    void tickRagdoll(Scene& scene, entt::entity actor, float dt);
    /// Ends a ragdoll: the character stands up where the pelvis lies, facing along the way it lay.
    void getUp(Scene& scene, entt::entity actor);
    /// The pelvis, spine, left and right leg bodies of a ragdoll whose bodies sit on `bodyBones`, found through the
    /// model's rig; 0, 1, 3, 5 when the rig does not tell them apart (or there is no model).
    static std::array<int, 4> ragdollKeyBodies(const std::shared_ptr<ModelAsset>& model,
                                               const std::vector<std::uint32_t>& bodyBones);
    void tickSequences(Scene& scene, const GameInput& input, float dt);
    /// Top-down walking by pointer: a short click walks a grid path to the point, a longer hold follows the cursor.
    void clickToMove(Scene& scene, const GameInput& input, float dt);
    /// Gives the player a path to the target (the grid's, else straight); true when the grid found it.
    bool pathTo(Scene& scene, const glm::vec3& target);
    /// The world point under the pointer, by a ray of at most 500 m through the frame's camera.
    bool cursorHit(const GameInput& input, glm::vec3& point) const;
    /// The damage of a landing after a fall of `height` metres (0 for none).
    static float fallDamage(const CharacterComponent& character, float height);
    /// A character's move along its path (length <= 1) into `move`; false when it has none to walk (emptied when
    /// it arrived).
    static bool followCharacterPath(CharacterComponent& character, const glm::vec3& position, glm::vec3& move);
    /// The fixed noise (0..1) of a footstep at a place by a foot: its pitch and volume depend on nothing else.
    static float footstepNoise(const glm::vec3& at, int foot);
    /// The third-person eye's offset from the pivot: 0.3 m right and the arm behind, pulled in by a wall.
    glm::vec3 shoulderOffset(const glm::vec3& pivot, float yaw, float pitch, float armLength) const;
    /// Starts (or restarts) the actor's sequence at time 0; one with camera cuts takes the view.
    void playSequence(Scene& scene, entt::entity actor);
    /// Calls the function events and dispatches the named events of the sequence actor in (from, to].
    void onSequenceEvent(Scene& scene, entt::entity actor, float from, float to);
    /// The data-layer host of sequence playback, bound to this world, its streamer and the scene.
    Sequencer::PlaybackHooks sequenceVisibilityHost(Scene& scene);
    void stopSequence(Scene& scene, entt::entity actor);
    void restoreGameplayCamera(Scene& scene);
    /// The frame's view before blends and shakes: a sequence's cine camera, the view target or active camera, the
    /// free camera, or the player's view.
    void placeCamera(Scene& scene, const GameInput& input, float dt);
    /// One frame of the free camera: look, then fly at 6 m/s (2 walking, 18 sprinting) without collision.
    void tickFreeCamera(const GameInput& input, float dt);
    /// The level's active camera actor: the highest priority among the active ones, walked last to first; none.
    static entt::entity activeCamera(Scene& scene);
    /// The trace of the actor's behaviour tree from its last run; empty without one.
    std::string behaviorState(entt::entity actor) const;
    /// 3 with the free camera, else 0 third person, 1 first person, 2 top-down (0 without a player).
    int viewMode() const;
    /// The point the world streams around: the player's position, else the camera's.
    glm::vec3 focusPoint() const;

    // --- queries -----------------------------------------------------------------------------------------------------------

    /// The single physics body of an actor, -1 when it has none.
    std::int32_t bodyOf(entt::entity entity) const;
    /// Asks for a level change after the frame (the script system keeps the request).
    void requestLevel(const std::string& path);
    static void setSessionName(const char* name); ///< null: "Play In Editor"
    static const std::string& sessionName();
    /// A hash of the play state (physics bodies and characters, transforms, script time), for determinism checks.
    std::uint64_t stateHash() const;

    // --- state -------------------------------------------------------------------------------------------------------------

    /// The picture the world is shown in, as the host last reported it (scripts ask the pointer and screen rays).
    struct Picture {
        float width = 1920.0f; ///< pixels
        float height = 1080.0f; ///< pixels
        float pointerX = -1.0f; ///< fraction of the width from the left; negative when there is no pointer
        float pointerY = -1.0f; ///< fraction of the height from the top
        bool clicked = false; ///< the pointer was clicked in this frame
    };

    bool paused = false;
    /// The world reads and drives the player's gamepads (rescans, rumble timing, effects stopped at the end of
    /// play). The client sets it; a dedicated server leaves it off and never scans for pads.
    bool gamepads = false;
    float timeScale = 1.0f;
    Picture picture;
    std::unique_ptr<Physics> physics;
    World::Streamer streamer;
    std::unordered_map<entt::entity, std::vector<std::int32_t>, EntityHash> foliageBodies;
    std::unique_ptr<GameFramework::Runtime> runtime;
    std::unique_ptr<CameraSystem::CameraManager> cameras;
    GameNet::Driver* net = nullptr; ///< owned; made and destroyed through the network's hooks
    ScriptSystem scripts;
    NavGrid navGrid;
    NavGrid::BuildSettings navSettings{0.5f, 0.7f, 0.45f, 1.7f, 4};
    std::unordered_map<entt::entity, std::int32_t, EntityHash> actorBodies;
    std::unordered_map<entt::entity, InstanceBodies, EntityHash> instanceBodies;
    Breakables::State breakables;
    Interactables::OpenableList openables; ///< the opened box instances
    std::map<entt::entity, BehaviorTreeState> treeStates;
    Interactables::HoldProgress interactHold; ///< the player's hold timer
    Interactables::Focus focus; ///< the interaction point of this frame
    entt::entity player = entt::null;
    entt::entity localPawn = entt::null; ///< the local player's pawn (set by the network; null standalone)
    Scene* scene = nullptr;
    Camera camera = defaultCamera();
    entt::entity sequenceActor = entt::null;
    entt::entity viewTarget = entt::null;
    bool cameraCut = false;
    glm::vec3 lastEye{0.0f};
    glm::vec3 lastForward{0.0f, 0.0f, -1.0f};
    bool hasLastView = false;
    PostProcessComponent savedPostProcess;
    float viewYaw = 0.0f;
    float viewPitch = -12.0f;
    glm::vec3 viewPivot{0.0f};
    float viewArmLength = 3.6f;
    bool freeCamera = false;
    bool keepFreeCameraPlace = false;
    glm::vec3 freeCameraPosition{0.0f, 2.0f, 8.0f};
    float freeCameraYaw = 0.0f;
    float freeCameraPitch = -10.0f;
    float clickHoldTime = 0.0f;
    glm::vec3 clickTarget{0.0f};
    bool followCursor = false;
    float stepAccumulator = 0.0f; ///< seconds not yet consumed by fixed steps
    bool jumpLatch = false; ///< a jump press kept for the next fixed step
    int stepsThisFrame = 0; ///< fixed steps of the last frame (0..6)

private:
    static Camera defaultCamera();
    /// The first wait of a wanderer from its own generator: 1 + 2 x (rng >> 8) / 2^24 seconds, in [1, 3).
    static void drawFirstWait(WanderAIComponent& wander);
    /// A wanderer's next random target in the disc around its home, and the path there.
    void pickWanderTarget(WanderAIComponent& wander, const glm::vec3& position);
    void fillScriptHooks();
    void faceCharacter(CharacterComponent& character, bool rootMotion, bool isPlayer, float speed, float dt);
    void chooseCharacterClip(Scene& scene, entt::entity actor, CharacterComponent& character, Animator& animator);
    void animateEmote(CharacterComponent& character, Animator& animator, Anim::Instance* instance, int pressed,
                      float speed);
    void playFootstep(Scene& scene, entt::entity actor, const CharacterComponent& character, Animator& animator,
                      const glm::mat4& world, float speed);
    void placeCameraComponent(Scene& scene, entt::entity source, float dt);
    void placePlayerView(Scene& scene, const GameInput& input, float dt);
    /// The move turned along a ledge the character would walk off, or zero when both ways drop.
    glm::vec3 avoidLedge(const CharacterComponent& character, const glm::vec3& position, const glm::vec3& move) const;
    /// The fall height's record after a movement step, and the landing's damage.
    void trackFall(Scene& scene, entt::entity actor, CharacterComponent& character,
                   const CharacterMovementComponent* movement);
    void startView(Scene& scene);
    void buildNavigation(Scene& scene);
    void runVariableSystems(Scene& scene, const GameInput& input, float dt);
    /// The interaction step: the player's carrier or vehicle prompt, or the nearest interaction point's prompt,
    /// hold and interaction.
    void tickInteraction(Scene& scene, const GameInput& input, float dt);
    void runFixedSteps(Scene& scene, const GameInput& effective, float dt);
    void animateOtherMeshes(Scene& scene, float dt);
    bool partOfVehicle(Scene& scene, entt::entity entity) const;
    void addLandscapeBody(Scene& scene, entt::entity entity, bool record);
    std::int32_t addTrunk(const InstanceBodies& record, const glm::vec3& position, const glm::vec3& scale,
                          entt::entity entity);
};
