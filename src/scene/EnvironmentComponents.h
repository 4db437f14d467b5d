#pragma once
/// The atmosphere and picture components: sky, height fog, post-process settings and weather. Plain values in the
/// scene's registry. Every level has one actor each for the sky, the fog and the post-process settings
/// (`Scene::sky`, `Scene::fog`, `Scene::postProcess`); weather is optional and may sit on any actor.
/// Thread: the one that owns the scene. Distances and heights in metres, colours linear RGB.

#include <glm/vec3.hpp>

#include <cstdint>

struct SkyAtmosphereComponent {
    float intensity = 1.0f; ///< multiplier of the scattered sky light
    float turbidity = 0.15f; ///< haze of the atmosphere
    bool clouds = true;
    float cloudCoverage = 0.45f; ///< share of the sky, 0 to 1
    float cloudDensity = 1.0f;
    float cloudBottom = 1500.0f; ///< metres
    float cloudTop = 3800.0f; ///< metres
    float windSpeed = 12.0f; ///< metres per second
    float skyLight = 1.0f; ///< strength of the ambient sky light
    bool groundBounce = true;
    float groundBounceScale = 1.0f;
    glm::vec3 skyLightTint{1.0f};
    std::int32_t style = 0; ///< 1: the stylised night sky of the menus; any other value: the physical sky
    float styleBrightness = 1.0f;
};

struct HeightFogComponent {
    float density = 0.004f; ///< at the base height
    float heightFalloff = 0.2f;
    float height = 0.0f; ///< metres: base height
    glm::vec3 color{0.55f, 0.66f, 0.82f};
    float maxOpacity = 0.85f;
    float startDistance = 0.0f; ///< metres from the camera without fog
    float skyFog = 1.0f; ///< share of the fog that covers the sky
    float sunScattering = 1.0f;
    bool volumetric = true;
    float scatteringDistribution = 0.6f; ///< anisotropy (forward bias)
    glm::vec3 albedo{1.0f};
    float extinctionScale = 1.0f;
    float viewDistance = 60.0f; ///< metres covered by the volumetric fog
    float localLightScattering = 1.5f;
};

struct PostProcessComponent {
    float exposure = 1.0f;
    float autoExposureMin = 0.08f;
    float bloomIntensity = 0.5f;
    float bloomThreshold = 1.1f;
    bool ssao = true;
    float ssaoRadius = 0.55f; ///< metres
    float ssaoIntensity = 1.3f;
    float giIntensity = 1.0f;
    float reflectionIntensity = 1.0f;
    bool dynamicGI = true;
    bool screenSpaceGI = true;
    bool capsuleShadows = true;
    float ssgiIntensity = 1.0f;
    float vignette = 0.22f;
    float lodBias = 1.0f; ///< level-of-detail factor (the renderer uses at least 0.1)
    bool autoExposure = true;
    bool ssr = true;
    bool taa = true;
    float lightShafts = 0.6f;
    float motionBlur = 0.5f;
    bool depthOfField = false;
    float focalDistance = 0.0f; ///< metres
    float aperture = 2.0f; ///< f-number
    float focalLength = 50.0f; ///< millimetres
    float maxBokeh = 14.0f;
    float temperature = 6500.0f; ///< kelvin
    float tint = 0.0f;
    float saturation = 1.0f;
    float contrast = 1.0f;
    float gamma = 1.0f;
    float gain = 1.0f;
    glm::vec3 shadowsGain{1.0f};
    glm::vec3 highlightsGain{1.0f};
    glm::vec3 sceneColorTint{1.0f};
    std::int32_t tonemapper = 0; ///< 0: the filmic curve; 1: the fitted ACES curve
    float filmSlope = 0.88f;
    float filmToe = 0.55f;
    float filmShoulder = 0.26f;
    float filmWhiteClip = 0.04f;
    float blueCorrection = 0.6f;
    float expandGamut = 1.0f;
    float chromaticAberration = 0.0f;
    float filmGrain = 0.0f;
};

struct WeatherComponent {
    float rain = 0.0f; ///< 0 to 1
    float snow = 0.0f; ///< 0 to 1
    float wetness = -1.0f; ///< 0 to 1; negative: follows the rain
    float snowCover = -1.0f; ///< 0 to 1; negative: 0.85 times the snow
    float puddles = 0.6f; ///< share of a wet surface that forms puddles, 0 to 1
    bool particles = true; ///< falling rain or snow is shown while either is above 0.01
};
