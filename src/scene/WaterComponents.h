#pragma once
/// The water body, storm mist wall and scene capture components: plain value records in the scene's registry; the
/// actor's transform places them. Stored settings first, then the play state that the renderers and the script
/// API keep (never stored). Used by the thread that owns the scene.

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

/// A water surface at the actor's height: a square (or the ellipse inside it), or one without bounds.
struct WaterComponent {
    float size = 60.0f; ///< side (or diameter) at scale 1; the actor's x and z scale stretch it, its yaw turns it
    glm::vec3 shallowColor{0.1f, 0.42f, 0.42f};
    glm::vec3 deepColor{0.01f, 0.06f, 0.11f};
    float waveHeight = 0.25f;
    float waveLength = 9.0f;
    float waveSpeed = 1.0f;
    float clarity = 0.35f;
    float foam = 1.0f;
    bool round = false; ///< the ellipse inside the square
    bool infinite = false; ///< reaches 200000 m from its centre at scale 1
};

/// The storm wall: an animated cylinder of mist around the actor's position.
struct MistWallComponent {
    float radius = 100.0f;
    float bottom = -60.0f;
    float top = 520.0f;
    glm::vec3 colorA{0.3f, 0.09f, 0.6f}; ///< thin parts of the large masses
    glm::vec3 colorB{0.66f, 0.32f, 0.98f}; ///< dense parts
    glm::vec3 colorC{0.95f, 0.66f, 1.0f}; ///< wisps streaming upward
    float opacity = 1.0f;
    float scale = 70.0f; ///< size of the mist masses in metres (drawn with at least 1)
    float flash = 0.0f; ///< lightning, 0..1, set by scripts; not stored
    bool visible = true;
};

/// A camera rendering the scene from the actor into a named render target at a set rate.
struct SceneCaptureComponent {
    std::string target = "Capture";
    std::int32_t width = 256; ///< pixels (the capture uses 8..2048)
    std::int32_t height = 256;
    float fov = 60.0f; ///< vertical, degrees
    float orthoSize = 0.0f; ///< above 0: orthographic, half the picture's height in metres
    float rate = 10.0f; ///< captures per second; 0 or less: every frame
    float maxDistance = 400.0f;
    bool enabled = true;
    bool sky = true;
    float exposure = 1.0f;

    // Play state of the capture pass (never stored).
    float secondsSinceCapture = 1e9f; ///< large, so the first frame captures
    bool captureRequested = false; ///< one-shot request, cleared when served
    std::int32_t captureCount = 0;
};
