#pragma once
/// The camera runtime of one game world: the view target scripts choose, the blend from one view to the next when
/// the viewed entity changes, camera shakes, post-process and view modifiers, and the gameplay camera that follows
/// the player actor through its camera modes on a spring arm.
///
/// The game world creates one manager and keeps it across any number of plays (`begin` ... `reset`). Every frame
/// it places the renderer's `Camera` for the viewed entity and hands it to `update`, which blends and offsets it in
/// place. Main thread only (the game world's frame and the script calls made during it); no locks. The manager
/// refers to the scene by pointer and to entities by id; it never creates or destroys entities.

#include "ecs/Entity.h"
#include "sequencer/camera/CameraModes.h"
#include "sequencer/camera/CameraModifier.h"
#include "sequencer/camera/CameraShake.h"
#include "sequencer/camera/CameraView.h"
#include "sequencer/camera/SpringArm.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Physics;
class Scene;
struct Camera;

namespace CameraSystem {

/// The gameplay-camera part of the manager.
struct GameplayCameraState {
    bool hasMode = false; ///< a mode was applied since `actor` was last set
    bool hasPose = false; ///< `pivot`, `yaw` and `pitch` hold a pose
    std::int32_t activeIndex = -1; ///< of the active mode in the list in use
    std::string activeName; ///< of the active mode (read by scripts)
    CameraMode fromMode; ///< the blended settings when the active mode took over
    CameraMode blendedMode; ///< the settings in force this frame
    float blendElapsed = 0.0f; ///< seconds since the active mode took over
    glm::vec3 pivot{0.0f}; ///< the lagging pivot, metres
    float yaw = 0.0f; ///< the lagging view angles, degrees
    float pitch = 0.0f;
    entt::entity actor = entt::null; ///< the actor the state belongs to
    SpringArm arm{0.2f, 0.35f, 6.0f, 2.75f, 70.0f};
};

class CameraManager {
public:
    Scene* scene = nullptr; ///< the scene in play; null outside play
    entt::entity targetEntity = entt::null; ///< the view scripts asked for
    bool hasLastView = false; ///< `lastViewEntity` is set
    entt::entity lastViewEntity = entt::null; ///< the view entity of the previous update
    float pendingBlendTime = 0.0f; ///< seconds, never negative: blend for the next change of view entity
    BlendCurve pendingBlendCurve = BlendCurve::EaseInOut;
    bool blending = false; ///< a view blend runs
    ViewPose blendFrom; ///< where the running blend starts
    float blendElapsed = 0.0f; ///< seconds into the running blend
    float blendDuration = 0.0f; ///< seconds
    BlendCurve blendCurve = BlendCurve::EaseInOut;
    ViewPose lastView; ///< the camera after the previous update's blend, before any offset
    bool hasLastViewPose = false; ///< `lastView` is valid
    std::vector<ShakeInstance> shakes; ///< playing shakes in start order
    std::int32_t nextShakeId = 1; ///< never reset: ids keep rising from play to play
    std::uint32_t shakeRandom = 2654435769u; ///< the shake seed generator; never reset
    std::vector<CameraModifier> modifiers; ///< stably sorted by priority
    std::map<std::string, glm::vec3> savedSettings; ///< what the driven settings held before modifiers
    GameplayCameraState gameplay;

    // --- view target and blends -------------------------------------------------------------------------------

    /// Targets the entity; the same entity again changes nothing (its blend time and curve are dropped too).
    void setViewTarget(entt::entity entity, float blendTime, BlendCurve curve);
    /// `targetEntity` while the scene is set and it is alive there; otherwise null.
    entt::entity viewTarget() const;
    /// Arms a blend for the next change of the view entity.
    void blendNext(float blendTime, BlendCurve curve);
    /// The frame's update: view change, blend, modifiers, shakes, offsets. `cut` is cleared while a blend runs.
    void update(Scene& scene, Camera& camera, entt::entity viewEntity, bool& cut, float dt);
    /// Start of play: `reset`, then the scene, then the auto-play shake sources.
    void begin(Scene& scene);
    /// End of play: saved post-process values go back, shakes and modifiers are dropped, the view state clears.
    void reset();

    // --- gameplay camera --------------------------------------------------------------------------------------

    /// Places `camera` for the actor's gameplay camera; an actor without a `GameplayCameraComponent` leaves it
    /// alone. `viewYaw`/`viewPitch` take the look input in place.
    void updateGameplayCamera(Scene& scene, entt::entity actor, const glm::vec2& look, float dt, float& viewYaw,
                              float& viewPitch, const Physics* world, const std::vector<std::string>& tags,
                              entt::entity vehicle, Camera& camera);

    // --- shakes -----------------------------------------------------------------------------------------------

    std::int32_t playShake(const CameraShake& shake, float scale);
    std::int32_t playShakeAt(const CameraShake& shake, const glm::vec3& position, float innerRadius, float outerRadius,
                             float falloff, float scale, entt::entity source);
    /// 0 when `findShakeAsset` finds no such asset.
    std::int32_t playShakeByPath(const std::string& path, float scale);
    /// False when no shake has the id; immediate (or no blend-out) removes it at once, else it blends out.
    bool stopShake(std::int32_t id, bool immediate);
    void stopAllShakes(bool immediate);

    // --- modifiers ----------------------------------------------------------------------------------------------

    /// Adds the modifier, or takes over the one of the same name (keeping its weight, cancelling its removal).
    void addModifier(const CameraModifier& modifier);
    /// False when no modifier has the name; otherwise it fades out (at once when immediate or no blend-out).
    bool removeModifier(const std::string& name, bool immediate);
    /// The first modifier of the name that is not fading out.
    const CameraModifier* findModifier(const std::string& name) const;

private:
    ViewOffset stepModifiers(Scene& scene, float dt);
    ViewOffset stepShakes(Scene& scene, const Camera& camera, float dt);
    void startShakeSources(Scene& scene);
};

/// Takes the view of an actor that has no gameplay camera: a cine camera actor's lens, or the actor's own rotation
/// (plus the character's eye height). False, with the camera unchanged, for a missing actor or one without a
/// transform.
bool cameraFromActor(Scene& scene, entt::entity actor, Camera& camera);

} // namespace CameraSystem
