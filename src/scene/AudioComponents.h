#pragma once
/// The components that make an actor a source of sound (`AudioComponent`, key "audio") or a region that changes
/// how sound is heard inside it (`AudioVolumeComponent`, key "audioVolume"). Plain values in the scene's registry,
/// used by the thread that owns the scene; the audio engine plays and applies them.

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

struct AudioComponent {
    std::string sound = "Campfire"; ///< empty: nothing plays
    float volume = 1.0f;
    float pitch = 1.0f; ///< played clamped to 0.1..4
    bool loop = true;
    bool autoplay = true;
    bool spatial = true; ///< placed at the actor in 3D
    float innerRadius = 2.0f; ///< metres of full volume
    float falloffDistance = 25.0f; ///< metres beyond the inner radius over which it fades out
    std::string attenuation; ///< attenuation setting replacing the two distances; empty: none
    std::string soundClass; ///< empty: "Ambient"
    bool occlusion = false;
    float priority = 1.0f;
};

struct AudioVolumeComponent {
    enum : std::int32_t { ShapeBox = 0, ShapeSphere = 1 };

    bool enabled = true;
    std::int32_t shape = ShapeBox;
    glm::vec3 size{5.0f, 3.0f, 5.0f}; ///< box: half-size; sphere: x is the radius (metres, times the scale)
    std::string reverb = "Room";
    float wet = 0.5f;
    float fadeTime = 0.5f; ///< seconds
    std::int32_t priority = 0; ///< the highest acts
    float exteriorVolume = 1.0f;
    float exteriorLowPass = 20000.0f; ///< hertz
};
