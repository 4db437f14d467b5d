#pragma once
/// Camera shakes: the asset record of a ".kshake" file (smooth noise, sine waves or keyed values, with a length and
/// blend times), its reading, writing and path resolution, the process-wide cache through which every user finds
/// a shake by its path, and the functions that evaluate a shake at a time.
///
/// Main thread only: the cache is a process-wide map without a lock. A cached record never changes after its load
/// and stays valid until `clearShakeCache`; players copy it.

#include <nlohmann/json_fwd.hpp>

#include "ecs/Entity.h"
#include "sequencer/camera/CameraView.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace CameraSystem {

/// The shake's kind of motion. Stored as a 32-bit signed value.
enum class ShakePattern : std::int32_t { Perlin = 0, Wave = 1, Sequence = 2 };

/// The value's name, "?" outside the enumeration.
const char* shakePatternName(ShakePattern pattern);
/// Exact, case-sensitive match of the three names; false leaves `out` as it was.
bool parseShakePattern(const std::string& text, ShakePattern& out);

/// One keyed value of a `Sequence` shake.
struct CameraShakeKey {
    float time = 0.0f; ///< seconds
    glm::vec3 location{0.0f}; ///< metres: right, up, forward
    glm::vec3 rotation{0.0f}; ///< degrees: pitch, yaw, roll
    float fov = 0.0f; ///< degrees
};

struct CameraShake {
    std::string name; ///< the asset's file name without its extension; set by `load`
    std::string path; ///< the path text the asset was loaded from; set by `load`
    ShakePattern pattern = ShakePattern::Perlin;
    float duration = 0.5f; ///< seconds; 0 or less: see `shakeLength`
    float blendIn = 0.05f; ///< seconds
    float blendOut = 0.2f; ///< seconds
    float amplitude = 1.0f; ///< overall factor
    float frequency = 1.0f; ///< overall frequency factor
    glm::vec3 locationAmplitude{0.0f}; ///< metres per axis
    glm::vec3 locationFrequency{6.0f};
    glm::vec3 rotationAmplitude{1.0f}; ///< degrees: pitch, yaw, roll
    glm::vec3 rotationFrequency{8.0f};
    float fovAmplitude = 0.0f; ///< degrees
    float fovFrequency = 4.0f;
    bool randomStart = true; ///< a `Wave` shake starts at a random phase
    std::vector<CameraShakeKey> keys; ///< `Sequence` keys in ascending time

    /// Reads a ".kshake" file (resolved with `resolveShakePath`, opened directly on disk). False with "cannot
    /// read <path>", "<path> is not valid JSON" or "not a Camera Shake". A value of a type the reader cannot
    /// convert raises the JSON library's type error.
    bool load(const std::string& path, std::string* error = nullptr);
    /// False with "not a Camera Shake" (record unchanged) unless `value` is an object typed "KelmorCameraShake";
    /// otherwise resets the record to its defaults and reads every present key.
    bool fromJson(const nlohmann::json& value, std::string* error = nullptr);
    /// The keys that the pattern uses ("keys" for `Sequence`, the channels otherwise).
    nlohmann::json toJson() const;
    /// Writes the JSON (two-space indent, sorted keys, one final newline) safely; a relative path is resolved.
    bool save(const std::string& path, std::string* error = nullptr) const;
};

/// A number sets all three components; an array of three or more replaces each component whose element is a
/// number; anything else gives `fallback`.
glm::vec3 readVec3(const nlohmann::json& value, const glm::vec3& fallback);
nlohmann::json writeVec3(const glm::vec3& value);

/// An absolute or empty path unchanged; else where `Projects::resolvePath` finds something, else under the open
/// project's folder, else unchanged.
std::string resolveShakePath(const std::string& path);
/// The cached shake of the path, loading it on first use; null for an empty path or a failed load (logged once
/// per path as a warning, "Camera shake: <error>"). Valid until `clearShakeCache`.
const CameraShake* findShakeAsset(const std::string& path);
/// Empties the cache, loaded records and remembered failures alike.
void clearShakeCache();

/// The playing length: `duration` when positive, else the last key's time of a keyed shake when positive, else 0
/// (the shake plays until it is stopped).
float shakeLength(const CameraShake& shake);
/// The weight at `elapsed` seconds of a shake whose stop was asked at `stopTime` (negative: not stopped).
float shakeEnvelope(const CameraShake& shake, float elapsed, float stopTime);
/// One channel's value: a sine wave for `Wave`, gradient noise otherwise.
float shakeChannel(std::uint32_t seed, const CameraShake& shake, float time, std::int32_t channel, float amplitude,
                   float channelFrequency);
/// The shake's offset at `time`, times its `amplitude`.
ViewOffset evaluateShake(const CameraShake& shake, float time, std::uint32_t seed);
/// 1 up to `inner`, 0 from `outer` on (or when inner >= outer), else (1 - (d - inner) / (outer - inner))^exponent.
float distanceFalloff(float distance, float inner, float outer, float exponent);

/// One playing shake of a camera manager.
struct ShakeInstance {
    std::int32_t id = 0; ///< unique for the manager's life; 0 never names a shake
    CameraShake asset; ///< a copy taken at the start
    float elapsed = 0.0f; ///< seconds since the start
    float scale = 1.0f; ///< weight factor
    float stopTime = -1.0f; ///< -1 while playing; the `elapsed` of the first stop request
    std::uint32_t seed = 0; ///< of the shake's noise
    bool hasSource = false; ///< fades with the camera's distance from a source
    glm::vec3 sourcePosition{0.0f};
    entt::entity sourceEntity = entt::null; ///< the source follows this entity's position
    float innerRadius = 0.0f; ///< metres: full weight up to here
    float outerRadius = 0.0f; ///< metres: no weight from here on; never below `innerRadius`
    float falloff = 1.0f; ///< exponent of the fade between the radii

    /// The shake has run its length, or its blend-out after a stop.
    bool finished() const;
};

/// Plays a camera shake around its actor (a scene component stored in level files).
struct CameraShakeSourceComponent {
    std::string shake; ///< path of the ".kshake" asset
    float innerRadius = 5.0f; ///< metres: full strength up to here
    float outerRadius = 40.0f; ///< metres: no strength from here on
    float falloff = 1.0f; ///< exponent of the fade between the radii
    float scale = 1.0f; ///< strength factor
    bool autoPlay = false; ///< starts when play begins
    std::int32_t shakeId = 0; ///< the shake this source started, 0 when none; play state, never stored
};

} // namespace CameraSystem
