#pragma once
/// How a positional sound changes with its distance from the listener: the
/// settings of a ".kattn" asset, copied by value into play requests and
/// voices, with the JSON reader and writer and the per-distance gain,
/// low-pass and reverb send the mixer evaluates for every voice.
///
/// A plain value: no locks, any thread.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <utility>
#include <vector>

/// The shape of the fall over the normalised distance. Files carry the identifier ("LogReverse"); the reader
/// also takes the display name ("Log Reverse").
enum AttenuationFunction : int32_t {
    Natural = 0,
    Linear = 1,
    Logarithmic = 2,
    Inverse = 3,
    LogReverse = 4,
    Custom = 5
};

struct SoundAttenuation {
    bool attenuate = true; ///< the volume falls with distance
    bool spatialize = true; ///< panned by direction
    int32_t function = Natural;
    float innerRadius = 2; ///< metres of full volume; not negative after reading
    float falloffDistance = 30; ///< metres beyond the inner radius to silence; at least 0.01 after reading
    /// The Custom fall: (normalised distance, volume factor), sorted by x.
    std::vector<std::pair<float, float>> curve = {{0.0f, 1.0f}, {0.25f, 0.45f}, {1.0f, 0.0f}};
    float nonSpatializedRadius = 0.5f; ///< metres within which the panning narrows toward the centre
    bool lowPassByDistance = false;
    float lowPassNear = 20000; ///< Hz at the inner radius
    float lowPassFar = 2500; ///< Hz at the end of the falloff
    bool occlusion = false;
    float occlusionVolume = 0.35f;
    float occlusionLowPass = 1200; ///< Hz
    float occlusionInterpolation = 0.2f; ///< seconds
    bool reverbSend = true;
    float reverbSendNear = 0.15f;
    float reverbSendFar = 0.6f;
    bool priorityByDistance = false;

    /// Never fails: whatever cannot be read keeps its default.
    static SoundAttenuation fromJson(const nlohmann::json& document);
    /// All twenty members of the file.
    static nlohmann::json toJson(const SoundAttenuation& settings);

    /// The normalised distance t: 0 inside the inner radius, 1 at its end plus the falloff distance.
    float distanceFraction(float distance) const;
    float gainAt(float distance) const; ///< the volume factor
    float lowPassAt(float distance) const; ///< the cutoff in Hz, moving evenly in pitch
    float reverbSendAt(float distance) const; ///< the reverb send level

    bool operator==(const SoundAttenuation&) const = default;
};
