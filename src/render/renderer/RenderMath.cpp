// The renderer's shared math. Everything is a pure function; the colour
// temperature follows the well-known piecewise fit of black-body colours with
// every channel kept above zero so that a light never loses a channel
// entirely.

#include "render/renderer/RenderMath.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

float maxAxisScale(const glm::mat4& transform) {
    const float x = glm::length(glm::vec3(transform[0]));
    const float y = glm::length(glm::vec3(transform[1]));
    const float z = glm::length(glm::vec3(transform[2]));
    return std::max(x, std::max(y, z));
}

std::array<glm::vec4, 6> frustumPlanes(const glm::mat4& m) {
    const glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
    const glm::vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
    const glm::vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
    const glm::vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
    std::array<glm::vec4, 6> planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (glm::vec4& plane : planes) {
        const float length = glm::length(glm::vec3(plane));
        if (length > 0.0f) {
            plane /= length;
        }
    }
    return planes;
}

bool sphereInFrustum(const std::array<glm::vec4, 6>& planes, const glm::vec3& c, float radius) {
    for (const glm::vec4& p : planes) {
        if (p.x * c.x + p.y * c.y + p.z * c.z + p.w < -radius) {
            return false;
        }
    }
    return true;
}

bool spheresOverlap(const glm::vec3& centreA, float radiusA, const glm::vec3& centreB, float radiusB) {
    return glm::length(centreA - centreB) < radiusA + radiusB;
}

glm::vec3 toLinear(const glm::vec3& colour) {
    return {std::pow(std::max(0.0f, colour.x), 2.2f), std::pow(std::max(0.0f, colour.y), 2.2f),
            std::pow(std::max(0.0f, colour.z), 2.2f)};
}

glm::vec3 colorTemperature(float kelvin) {
    if (kelvin < 1000.0f) {
        return {1.0f, 0.2663546f, 0.001f};
    }
    if (kelvin > 40000.0f) {
        return {0.5948015f, 0.7275658f, 1.0f};
    }
    const float t = kelvin / 100.0f;
    float r;
    float g;
    float b;
    if (t <= 66.0f) {
        r = 1.0f;
        g = (99.4708f * std::log(t) - 161.1196f) / 255.0f;
        if (t == 66.0f) {
            b = 1.0f;
        } else if (t <= 19.0f) {
            b = 0.001f;
        } else {
            b = (138.5177f * std::log(t - 10.0f) - 305.0448f) / 255.0f;
        }
    } else {
        r = 329.6987f * std::pow(t - 60.0f, -0.1332048f) / 255.0f;
        g = 288.1222f * std::pow(t - 60.0f, -0.07551485f) / 255.0f;
        b = 1.0f;
    }
    return glm::clamp(glm::vec3(r, g, b), glm::vec3(0.001f), glm::vec3(1.0f));
}

bool containsWord(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

uint64_t hashCombine(uint64_t a, uint64_t b, uint64_t c) {
    return c ^ (b << 6) ^ (a * 1000003ull);
}
