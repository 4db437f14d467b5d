// The CPU halves of the renderer's effect passes.

#include "render/renderer/EffectsMath.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace EffectsMath {

float skyFogAmount(const glm::vec4& fogAtCamera, float slope) {
    const float density = fogAtCamera.x;
    if (!(density > 0.0f)) {
        return 0.0f;
    }
    constexpr float kLength = 30000.0f;
    const float kyl = std::max(fogAtCamera.y, 0.001f) * slope * kLength;
    const float opacity = 1.0f - std::exp(-density * kLength * (1.0f - std::exp(-kyl)) / kyl);
    return std::max(std::min(opacity, fogAtCamera.z) * fogAtCamera.w, 0.0f);
}

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kWaveDirections[8][2] = {{0.8f, 0.6f},   {-0.45f, 0.89f}, {0.97f, -0.24f}, {-0.7f, -0.71f},
                                         {0.31f, 0.95f}, {0.99f, 0.12f},  {-0.86f, 0.5f},  {0.6f, -0.8f}};
constexpr float kWaveLengths[8] = {1.0f, 0.61f, 0.37f, 0.23f, 0.79f, 0.47f, 0.29f, 0.17f};
constexpr float kWaveAmplitudes[8] = {0.42f, 0.22f, 0.12f, 0.06f, 0.3f, 0.16f, 0.09f, 0.045f};

float smoothstepOf(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

} // namespace

WaterPlacement placeWater(const glm::vec3& position, float size, bool infinite, float scaleX, float scaleZ, float yaw,
                          const glm::vec3& camera, float farPlane) {
    WaterPlacement placement;
    const float base = infinite ? 400000.0f : size;
    placement.extent = glm::vec2(std::max(base * scaleX, 0.01f), std::max(base * scaleZ, 0.01f));
    placement.model = glm::translate(glm::mat4(1.0f), position) *
                      glm::rotate(glm::mat4(1.0f), glm::radians(yaw), glm::vec3(0.0f, 1.0f, 0.0f)) *
                      glm::scale(glm::mat4(1.0f), glm::vec3(placement.extent.x, 1.0f, placement.extent.y));
    glm::vec3 local = glm::vec3(glm::inverse(placement.model) * glm::vec4(camera, 1.0f));
    local = glm::vec3(std::clamp(local.x, -0.5f, 0.5f), 0.0f, std::clamp(local.z, -0.5f, 0.5f));
    placement.centre = glm::vec3(placement.model * glm::vec4(local, 1.0f));
    float reach = 0.0f;
    for (const glm::vec2 corner :
         {glm::vec2(-0.5f, -0.5f), glm::vec2(0.5f, -0.5f), glm::vec2(-0.5f, 0.5f), glm::vec2(0.5f, 0.5f)}) {
        const glm::vec3 world(placement.model * glm::vec4(corner.x, 0.0f, corner.y, 1.0f));
        reach = std::max(reach, glm::length(glm::vec2(world.x - placement.centre.x, world.z - placement.centre.z)));
    }
    const float limit = std::max(50.0f, farPlane);
    placement.reach = reach > limit ? limit : std::max(1.0f, reach);
    placement.firstRing = std::min(std::abs(camera.y - position.y) * 0.04f + 0.35f, 40.0f);
    return placement;
}

glm::vec3 waterCentreDisplacement(const glm::vec2& centre, float firstRing, float reach, float waveHeight,
                                  float waveLength, float waveSpeed, const glm::vec2& flow, float time) {
    // Ring 0 lies at the centre (r = 0): the spacing there is the gap to the next ring.
    const float spacing = firstRing * (std::log(reach / firstRing + 1.0f) / 160.0f);
    const glm::vec2 drift = centre - flow * time;
    const float length = std::max(waveLength, 0.5f);
    glm::vec3 shift(0.0f);
    for (int n = 0; n < 8; ++n) {
        const float L = length * kWaveLengths[n];
        const float A = waveHeight * kWaveAmplitudes[n] * smoothstepOf(2.0f * spacing, 5.0f * spacing, L);
        if (A <= 0.0f) {
            continue;
        }
        const float k = kTwoPi / L;
        const float omega = std::sqrt(9.81f * k) * waveSpeed;
        const float q = 0.55f / (k * waveHeight * kWaveAmplitudes[n] * 8.0f + 1e-4f);
        const glm::vec2 direction(kWaveDirections[n][0], kWaveDirections[n][1]);
        const float phase = k * glm::dot(direction, drift) - omega * time;
        shift.x += q * A * direction.x * std::cos(phase);
        shift.z += q * A * direction.y * std::cos(phase);
        shift.y += A * std::sin(phase);
    }
    return shift;
}

int gpuParticleSide(int capacity) {
    return static_cast<int>(std::lround(std::sqrt(static_cast<double>(std::max(capacity, 0)))));
}

} // namespace EffectsMath
