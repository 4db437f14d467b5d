#pragma once
/// The renderer's sun, sky and environment records that live between frames:
/// the sun shadow cascades, the per-frame values the sun and sky update
/// derives beside the sky state (night lights, fog daylight, the cloud copy),
/// and the bookkeeping of the environment captures. Also the CPU half of the
/// atmosphere model, the same single-scattering integral the GLSL sky library
/// evaluates, used by the sky update for the sun colour and the sky colours.
///
/// One `SunSkyState` per renderer, made on first use by `SunSky::state` and
/// held by the renderer through a shared pointer; it holds no GL object.
/// Main thread only. The atmosphere functions are pure and may run anywhere.

#include "scene/EnvironmentComponents.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <memory>

class Renderer;
struct Camera;

/// One sun shadow cascade: an orthographic view from the sun round the
/// bounding sphere of one slice of the camera frustum.
struct SunCascade {
    glm::mat4 viewProj{1.0f}; ///< light projection times the texel-snapped light view
    float split = 0.0f; ///< metres along the view axis where the cascade ends
    float size = 0.0f; ///< width (and height) of the orthographic box, metres
    float depthRange = 0.0f; ///< far minus near of the box, metres
    glm::vec3 centre{0.0f}; ///< world centre of the slice's bounding sphere
    float radius = 0.0f; ///< bounding sphere radius after rounding up to 1/16 m
};

/// What the cascades are fitted to: the camera and the frame's sun.
struct CascadeInput {
    glm::vec3 cameraPosition{0.0f};
    float yaw = 0.0f; ///< degrees
    float pitch = 0.0f; ///< degrees
    float fov = 60.0f; ///< vertical, degrees
    float nearPlane = 0.1f;
    float farPlane = 5000.0f;
    float aspect = 1.0f; ///< width / height
    bool orthographic = false;
    float orthoHalfHeight = 10.0f;
    float focusDistance = 0.0f; ///< orthographic views: shadows centred here when above 0
    bool offCenter = false;
    float tanLeft = -1.0f, tanRight = 1.0f, tanUp = 1.0f, tanDown = -1.0f;
    glm::vec3 sunDirection{0.0f, 1.0f, 0.0f}; ///< unit vector towards the sun
    float shadowDistance = 90.0f; ///< metres
    int shadowQuality = 3; ///< below 3: two cascades
    int cascadeSize = 2048; ///< texels per side of a layer
};

/// The four cascade records and how many of them were fitted (2 or 4); with
/// two, records 2 and 3 copy record 1.
struct CascadeFit {
    std::array<SunCascade, 4> cascades{};
    int count = 4;
};

/// The bookkeeping of the environment captures (the cubes are the renderer's).
struct EnvironmentCaptureState {
    float blendProgress = 1.0f; ///< 0..1 from set A to set B; 1 when no blend runs
    float secondsSinceCapture = 1.0f;
    bool captured = false; ///< set B holds a capture
    glm::vec4 signature{-1.0f}; ///< of the sky last captured
    int captureCount = 0; ///< captures since start, for statistics and tests
    int blendCount = 0; ///< blends since start
};

struct SunSkyState {
    // Sun shadow cascades.
    CascadeFit cascades;
    bool cascadesCleared = false; ///< the layers hold only a clear
    bool virtualShadowsTakeSun = false; ///< virtual shadow maps draw the sun this frame
    int shadowDraws = 0; ///< shadow draws of the last cascade pass

    // The cube-map pass of local lights on `localShadowArray` (the frame does not call it).
    struct LocalShadowSlot {
        glm::vec3 position{0.0f};
        float radius = -1.0f; ///< metres; negative: nothing drawn yet
        glm::vec3 axis{0.0f, -1.0f, 0.0f};
        float cone = -2.0f; ///< spot: cos outer; point lights -2
    };
    std::array<LocalShadowSlot, 8> localShadowSlots{};
    uint32_t localShadowCounter = 0; ///< round-robin counter of the clean lights' refreshed face
    int localShadowFaces = 0; ///< faces drawn by the last pass

    // Values of the frame's sun and sky update besides the sky state.
    float nightLights = 0.0f; ///< level of lights and materials that shine at night
    float fogDaylight = 1.0f; ///< 0.35..1
    float shadowDistance = 90.0f; ///< metres
    SkyAtmosphereComponent clouds; ///< copy of the sky component's settings
    float cloudFloor = 0.0f; ///< the weather's least cloud coverage
    glm::vec3 smoothedGroundAlbedo{0.3f}; ///< follows the landscape under the camera
    bool groundAlbedoValid = false;

    // Environment captures.
    EnvironmentCaptureState environment;
};

namespace SunSky {

/// The renderer's record, made on first use.
SunSkyState& state(Renderer& renderer);

/// The cascade records for a camera and sun (pure; the shadow pass draws them).
CascadeFit fitCascades(const CascadeInput& input);

/// The ten-value environment signature of a sky state; see `Renderer::updateEnvironment`.
glm::vec4 environmentSignature(const Renderer& renderer);

} // namespace SunSky

/// RGB transmittance of the atmosphere from a point 2 m above the ground
/// along unit direction `d`; 0 when the ray meets the ground. `mieScale`
/// multiplies the Mie coefficient. Double precision.
glm::vec3 atmosphereTransmittance(const glm::vec3& d, float mieScale);

/// RGB sky radiance in unit view direction `view` for a sun of radiance 1 in
/// unit direction `sun`: single scattering plus the ambient multiple-scattering
/// term. Double precision.
glm::vec3 atmosphereSkyColor(const glm::vec3& view, const glm::vec3& sun, float mieScale);
