#include "assets/particles/emitter/ParticleAppearance.h"

#include <algorithm>

namespace Particles {

namespace {

/// Table index and blend factor of age t: i = floor(31 t), at most 30.
void curvePlace(float t, int& index, float& fraction) {
    const float at = 31.0f * t;
    index = std::min(static_cast<int>(at), 30);
    fraction = at - static_cast<float>(index);
}

float clampAge(float t) {
    return t > 0.0f ? std::min(t, 1.0f) : 0.0f; // NaN reads as age 0
}

} // namespace

float sizeAtAge(const ParticleState& e, float t) {
    t = clampAge(t);
    if (!e.useCurves)
        return (1.0f - t) * e.sizeStart + t * e.sizeEnd;
    int i = 0;
    float f = 0.0f;
    curvePlace(t, i, f);
    return ((1.0f - f) * e.sizeCurve[i] + f * e.sizeCurve[i + 1]) * e.sizeStart;
}

glm::vec4 colourAtAge(const ParticleState& e, float t) {
    t = clampAge(t);
    if (!e.useCurves)
        return (1.0f - t) * e.colourStart + t * e.colourEnd;
    int i = 0;
    float f = 0.0f;
    curvePlace(t, i, f);
    return ((1.0f - f) * e.colourCurve[i] + f * e.colourCurve[i + 1]) * e.colourStart;
}

} // namespace Particles
