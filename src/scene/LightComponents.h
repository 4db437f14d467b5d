#pragma once
/// The light components: point, spot and rect lights, reflection captures and the sun. Plain values in the scene's
/// registry; a light stands where its actor's transform puts it (spot cones and rect panels turn with the actor),
/// the sun's direction is its own elevation and azimuth. Thread: the one that owns the scene.
///
/// Distances and sizes are metres, angles degrees, colours linear RGB, intensities plain multipliers of the colour.
/// The fields after "lighting settings" belong to the lighting subsystem and travel in the actor's "lighting"
/// object, not under the light's own key.

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

/// How a light takes part in built lighting.
enum LightMobility : std::uint8_t { MobilityStatic = 0, MobilityStationary = 1, MobilityMovable = 2 };

struct PointLightComponent {
    glm::vec3 color{1.0f, 0.78f, 0.55f};
    float intensity = 30.0f;
    float radius = 10.0f; ///< metres: attenuation radius, the light reaches no further
    float sourceRadius = 0.0f; ///< metres: radius of the emitting sphere
    bool castShadows = true;
    bool nightOnly = false; ///< shines only at night, scaled by the scene's night factor
    std::string iesProfile; ///< light profile name; empty is none
    // lighting settings
    std::uint8_t mobility = MobilityMovable;
    float contactShadowLength = 0.0f; ///< metres
    std::string lightFunction; ///< projected picture; empty is none
    float lightFunctionScale = 1.0f;
    glm::vec2 lightFunctionPan{0.0f};
};

struct SpotLightComponent {
    glm::vec3 color{1.0f, 0.95f, 0.85f};
    float intensity = 120.0f;
    float radius = 16.0f; ///< metres
    float innerAngle = 18.0f; ///< degrees: half-angle of the full-strength core
    float outerAngle = 32.0f; ///< degrees: half-angle of the cone's edge
    float sourceRadius = 0.0f; ///< metres
    bool castShadows = true;
    bool nightOnly = false;
    std::string iesProfile;
    // lighting settings
    std::uint8_t mobility = MobilityMovable;
    float contactShadowLength = 0.0f;
    std::string lightFunction;
    float lightFunctionScale = 1.0f;
    glm::vec2 lightFunctionPan{0.0f};
};

struct RectLightComponent {
    glm::vec3 color{1.0f, 0.96f, 0.9f};
    float intensity = 60.0f;
    float width = 1.2f; ///< metres, multiplied by the actor's x scale
    float height = 0.6f; ///< metres, multiplied by the actor's y scale
    float radius = 12.0f; ///< metres: attenuation radius
    bool castShadows = true;
    bool nightOnly = false;
    bool showSource = true; ///< the panel is drawn as a glowing rectangle
    std::string iesProfile;
    // lighting settings
    std::uint8_t mobility = MobilityMovable;
    float contactShadowLength = 0.0f;
    std::string lightFunction;
    float lightFunctionScale = 1.0f;
    glm::vec2 lightFunctionPan{0.0f};
};

/// The bounds and density of a baked probe grid, centred on the actor ("giVolume" in level files).
struct GIVolumeComponent {
    glm::vec3 extent{8.0f, 3.0f, 8.0f}; ///< metres: half-size before the actor's scale
    float spacing = 1.5f; ///< metres between probes (the bake uses at least 0.25)
    float intensity = 1.0f; ///< multiplier of the GI light the probes give
    bool enabled = true; ///< a disabled volume is ignored
};

struct ReflectionCaptureComponent {
    glm::vec3 extent{4.0f, 2.5f, 4.0f}; ///< metres: half-size of the box centred on the actor
    float blendDistance = 1.0f; ///< metres over which the capture fades in from the faces
    float brightness = 1.0f;
};

/// The sun, with the clock of the time of day.
struct DirectionalLightComponent {
    float elevation = 34.0f; ///< degrees above the horizon
    float azimuth = 125.0f; ///< degrees
    glm::vec3 color{1.0f};
    float intensity = 9.0f;
    float shadowDistance = 90.0f; ///< metres
    float sourceAngle = 1.4f; ///< degrees: angular size of the sun
    bool contactShadows = true;
    bool useTimeOfDay = false; ///< the clock drives the sun
    float timeOfDay = 15.0f; ///< clock hour, 0 up to 24
    float dayLength = 0.0f; ///< minutes of running time for a whole day; 0 or less stops the clock
    float latitude = 35.0f; ///< degrees
    float northOffset = 0.0f; ///< degrees added to the computed azimuth
    float moonIntensity = 1.0f;
    std::int32_t timeStyle = 0; ///< 1: the stylised day; any other value: the sun's path for the latitude
    // lighting settings
    std::uint8_t mobility = MobilityMovable;
    float farShadowDistance = 1500.0f; ///< metres: reach of the far shadows
};
