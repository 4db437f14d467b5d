#pragma once
/// Gameplay camera modes: the settings of one way of placing the player's camera (over the shoulder, aiming, first
/// person, in a vehicle, ...), the actor component that lists them, the built-in list and the rule that picks the
/// active mode from a requested name or the actor's tags.
///
/// Plain values in the scene's registry, used by the thread that owns the scene. A mode's field names are the keys
/// of its JSON object in level files.

#include <nlohmann/json_fwd.hpp>

#include "sequencer/camera/CameraView.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace CameraSystem {

struct CameraMode {
    std::string name = "ThirdPerson"; ///< a requested mode is found by it; the first of equal names wins
    CameraModeKind kind = CameraModeKind::ThirdPerson;
    std::string tag; ///< the tag that activates the mode; empty: a fallback mode tags never select
    std::int32_t priority = 0; ///< among modes whose tags are active, the highest wins
    float armLength = 3.2f; ///< metres behind the pivot; below 0.05 a first-person view
    glm::vec3 offset{0.45f, 0.1f, 0.0f}; ///< metres: x to the camera's right, y up, z along the view
    float pivotHeight = 1.55f; ///< metres above the followed position
    float fov = 70.0f; ///< degrees, vertical
    float pitchMin = -70.0f; ///< degrees
    float pitchMax = 45.0f; ///< degrees
    bool collision = true; ///< the spring arm probes the physics world
    float probeRadius = 0.2f; ///< metres (at least 0.01 is used)
    float lag = 0.0f; ///< 1/s; 0.001 or less: the pivot does not lag
    float rotationLag = 0.0f; ///< 1/s; 0.001 or less: the angles do not lag
    float maxLag = 1.5f; ///< metres the pivot may trail; 0 or less: no limit
    float blendTime = 0.3f; ///< seconds of the blend into this mode
    BlendCurve blendCurve = BlendCurve::EaseInOut;

    /// Every key of the mode.
    nlohmann::json toJson() const;
    /// Each key when present, the default otherwise; a value that is not an object gives a mode with every
    /// default. A key of a type that cannot be converted raises the JSON library's type error.
    static CameraMode fromJson(const nlohmann::json& value);
};

/// Makes an actor's camera come from a list of camera modes.
struct GameplayCameraComponent {
    bool enabled = true; ///< the game world uses the gameplay camera for the actor only while true
    std::vector<CameraMode> modes; ///< empty: the built-in list
    std::string requestedMode; ///< a mode forced by name; empty: chosen by tags. Play state, never stored
};

/// The four built-in modes: "ThirdPerson", "Aim", "FirstPerson", "Vehicle".
std::vector<CameraMode> defaultCameraModes();
/// The process-wide built-in list, built on first use and never changed (main thread).
const std::vector<CameraMode>& builtInCameraModes();

/// The index of the mode to use: the first one named `requested`, else the highest-priority mode whose non-empty
/// tag is among `tags` (the earliest of equal priorities), else the first untagged mode, else 0; -1 for an empty
/// list.
int selectModeRule(const std::vector<CameraMode>& modes, const std::vector<std::string>& tags,
                   const std::string& requested);

} // namespace CameraSystem
