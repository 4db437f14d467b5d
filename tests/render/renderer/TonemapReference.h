#pragma once
/// A CPU evaluation of the tonemap composite's two tonemappers for one
/// colour (exposure 1 and no vignette unless given), written from the
/// formulas the pass implements, for comparing against its pixels.

#include <glm/vec3.hpp>

namespace TonemapReference {

struct Grading {
    glm::vec3 whiteBalance{1.0f};
    float saturation = 1.0f;
    float contrast = 1.0f;
    float gain = 1.0f;
    float gamma = 1.0f;
    glm::vec3 shadowsGain{1.0f};
    glm::vec3 highlightsGain{1.0f};
    glm::vec3 sceneTint{1.0f};
    float slope = 0.88f, toe = 0.55f, shoulder = 0.26f, whiteClip = 0.04f;
    float blueCorrection = 0.6f;
    float expandGamut = 1.0f;
};

/// The filmic tonemapper, sRGB-encoded, 0..1.
glm::vec3 filmic(const glm::vec3& colour, float exposure, const Grading& grading);
/// The fitted ACES tonemapper with its grading and gamma, 0..1.
glm::vec3 aces(const glm::vec3& colour, float exposure, const Grading& grading);

} // namespace TonemapReference
