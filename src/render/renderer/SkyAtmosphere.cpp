// The sky model: one single-scattering atmosphere shared by every program.
//
// The atmosphere is a shell between 6360 km and 6420 km from the planet's
// centre holding three media: Rayleigh scattering (scale height 7994 m),
// Mie scattering (1200 m, its coefficient scaled by the haze) and ozone
// absorption (a tent peaking at 25 km). The eye sits 2 m above the ground.
// The in-scattered light is integrated with 16 samples along the view ray
// and 6 towards the light, plus a small ambient term standing in for
// multiple scattering. The GLSL sky library and the two CPU functions here
// follow the same integral, so the sun colour and the simple sky colours the
// sky update computes on the CPU match what the captured sky shows.
//
// The sky state is a block of renderer members filled once per frame by the
// sun and sky update; `setSkyUniforms` hands it to any program that shades
// with sky light, dividing the raw radiances by the white balance.

#include "render/renderer/SunSky.h"

#include "render/renderer/Renderer.h"
#include "scene/EnvironmentComponents.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>

namespace AtmosphereModel {

constexpr double kPlanetRadius = 6360e3;
constexpr double kAtmosphereRadius = 6420e3;
constexpr double kEyeHeight = 2.0;
constexpr double kRayleighHeight = 7994.0;
constexpr double kMieHeight = 1200.0;
constexpr double kMieCoefficient = 21e-6;
constexpr double kMieExtinction = 1.1;
constexpr double kMieG = 0.76;
constexpr double kPi = 3.14159265358979323846;
constexpr double kRayleigh[3] = {5.8e-6, 13.5e-6, 33.1e-6};
constexpr double kOzone[3] = {0.650e-6, 1.881e-6, 0.085e-6};
constexpr double kAmbient[3] = {0.065 * 0.55, 0.065 * 0.65, 0.065 * 0.85};

struct Vec {
    double x, y, z;
};

Vec toVec(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}

double dot(const Vec& a, const Vec& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec along(const Vec& origin, const Vec& d, double t) {
    return {origin.x + d.x * t, origin.y + d.y * t, origin.z + d.z * t};
}

double heightOf(const Vec& p) {
    return std::sqrt(dot(p, p)) - kPlanetRadius;
}

/// Distance from `origin` (inside the shell) along unit `d` to the top of the atmosphere.
double distanceToTop(const Vec& origin, const Vec& d) {
    const double b = dot(origin, d);
    const double r = std::sqrt(dot(origin, origin));
    const double c = (r - kAtmosphereRadius) * (r + kAtmosphereRadius);
    return -b + std::sqrt(std::max(b * b - c, 0.0));
}

/// True when the ray from `origin` along unit `d` meets the ground ahead.
bool hitsGround(const Vec& origin, const Vec& d) {
    const double b = dot(origin, d);
    if (b >= 0.0) {
        return false;
    }
    const double r = std::sqrt(dot(origin, origin));
    const double c = (r - kPlanetRadius) * (r + kPlanetRadius);
    return b * b - c >= 0.0;
}

struct Densities {
    double rayleigh, mie, ozone;
};

Densities densitiesAt(double h) {
    return {std::exp(-h / kRayleighHeight), std::exp(-h / kMieHeight),
            std::max(0.0, 1.0 - std::abs(h - 25000.0) / 15000.0)};
}

double rayleighPhase(double mu) {
    return 3.0 / (16.0 * kPi) * (1.0 + mu * mu);
}

double miePhase(double mu) {
    const double g2 = kMieG * kMieG;
    const double k = 1.0 + g2 - 2.0 * kMieG * mu;
    return 3.0 / (8.0 * kPi) * ((1.0 - g2) * (1.0 + mu * mu)) / ((2.0 + g2) * k * std::sqrt(k));
}

const Vec kEye = {0.0, kPlanetRadius + kEyeHeight, 0.0};

void setSkyVec3(Shader& p, const char* name, const glm::vec3& v) {
    glUniform3f(p.uniform(name), v.x, v.y, v.z);
}

void setSkyVec4(Shader& p, const char* name, const glm::vec4& v) {
    glUniform4f(p.uniform(name), v.x, v.y, v.z, v.w);
}

glm::vec3 transmittance(const glm::vec3& direction, float mieScale) {
    const Vec d = toVec(direction);
    if (hitsGround(kEye, d)) {
        return glm::vec3(0.0f);
    }
    const double length = distanceToTop(kEye, d);
    const double ds = length / 32.0;
    Densities depth{0.0, 0.0, 0.0};
    for (int i = 0; i < 32; ++i) {
        const Densities rho = densitiesAt(heightOf(along(kEye, d, (i + 0.5) * ds)));
        depth.rayleigh += rho.rayleigh * ds;
        depth.mie += rho.mie * ds;
        depth.ozone += rho.ozone * ds;
    }
    glm::vec3 result;
    for (int c = 0; c < 3; ++c) {
        const double tau = kRayleigh[c] * depth.rayleigh + kMieCoefficient * mieScale * kMieExtinction * depth.mie +
                           kOzone[c] * depth.ozone;
        result[c] = static_cast<float>(std::exp(-tau));
    }
    return result;
}

glm::vec3 skyColor(const glm::vec3& view, const glm::vec3& sun, float mieScale) {
    const Vec v = toVec(view);
    const Vec s = toVec(sun);
    const double betaMie = kMieCoefficient * mieScale;
    const double ds = distanceToTop(kEye, v) / 16.0;
    Densities viewDepth{0.0, 0.0, 0.0};
    double rayleighSum[3] = {0.0, 0.0, 0.0};
    double mieSum[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 16; ++i) {
        const Vec p = along(kEye, v, (i + 0.5) * ds);
        const Densities rho = densitiesAt(heightOf(p));
        viewDepth.rayleigh += rho.rayleigh * ds;
        viewDepth.mie += rho.mie * ds;
        viewDepth.ozone += rho.ozone * ds;
        const double dl = distanceToTop(p, s) / 6.0;
        Densities lightDepth{0.0, 0.0, 0.0};
        bool lit = true;
        for (int j = 0; j < 6 && lit; ++j) {
            const double h = heightOf(along(p, s, (j + 0.5) * dl));
            lit = h >= 0.0;
            const Densities q = densitiesAt(h);
            lightDepth.rayleigh += q.rayleigh * dl;
            lightDepth.mie += q.mie * dl;
            lightDepth.ozone += q.ozone * dl;
        }
        if (!lit) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            const double tau = kRayleigh[c] * (viewDepth.rayleigh + lightDepth.rayleigh) +
                               kMieExtinction * betaMie * (viewDepth.mie + lightDepth.mie) +
                               kOzone[c] * (viewDepth.ozone + lightDepth.ozone);
            const double t = std::exp(-tau);
            rayleighSum[c] += t * rho.rayleigh * ds;
            mieSum[c] += t * rho.mie * ds;
        }
    }
    const double mu = dot(v, s);
    const double lift = std::clamp(s.y + 0.15, 0.0, 1.0);
    glm::vec3 result;
    for (int c = 0; c < 3; ++c) {
        const double single = rayleighSum[c] * kRayleigh[c] * rayleighPhase(mu) + mieSum[c] * betaMie * miePhase(mu);
        const double ambient =
            (1.0 - std::exp(-(kRayleigh[c] * viewDepth.rayleigh + betaMie * viewDepth.mie))) * kAmbient[c] * lift;
        result[c] = static_cast<float>(single + ambient);
    }
    return result;
}

} // namespace AtmosphereModel

glm::vec3 atmosphereTransmittance(const glm::vec3& direction, float mieScale) {
    return AtmosphereModel::transmittance(direction, mieScale);
}

glm::vec3 atmosphereSkyColor(const glm::vec3& view, const glm::vec3& sun, float mieScale) {
    return AtmosphereModel::skyColor(view, sun, mieScale);
}

SunSkyState& SunSky::state(Renderer& renderer) {
    if (!renderer.sunSky) {
        renderer.sunSky = std::make_shared<SunSkyState>();
    }
    return *renderer.sunSky;
}

void Renderer::setSkyUniforms(Shader& p) {
    const glm::vec3 balance = glm::max(sky.whiteBalance, glm::vec3(1e-6f));
    AtmosphereModel::setSkyVec3(p, "uSunDir", sky.sunDirection);
    AtmosphereModel::setSkyVec3(p, "uSunColor", sky.sunColor);
    AtmosphereModel::setSkyVec3(p, "uSunRaw", sky.sunRaw / balance);
    AtmosphereModel::setSkyVec3(p, "uSkyZenith", sky.skyZenith);
    AtmosphereModel::setSkyVec3(p, "uSkyHorizon", sky.skyHorizon);
    AtmosphereModel::setSkyVec3(p, "uGroundColor", sky.groundColor);
    AtmosphereModel::setSkyVec3(p, "uSkyFogColor", sky.skyFogColor);
    AtmosphereModel::setSkyVec4(p, "uSkyFog", sky.skyFog);
    AtmosphereModel::setSkyVec3(p, "uGroundSun", sky.groundSun);
    glUniform1f(p.uniform("uSkyScale"), sky.skyScale);
    glUniform1f(p.uniform("uMieScale"), sky.mieScale);
    glUniform1i(p.uniform("uSkyStyle"), sky.skyStyle);
    glUniform1f(p.uniform("uSkyStyleBrightness"), sky.skyStyleBrightness);
    AtmosphereModel::setSkyVec3(p, "uAtmoSunDir", sky.atmosphereSunDirection);
    AtmosphereModel::setSkyVec3(p, "uAtmoSunRaw", sky.atmosphereSunRaw / balance);
    AtmosphereModel::setSkyVec3(p, "uAtmoMoonDir", sky.atmosphereMoonDirection);
    AtmosphereModel::setSkyVec3(p, "uAtmoMoonRaw", sky.atmosphereMoonRaw / balance);
    AtmosphereModel::setSkyVec3(p, "uSunDiskColor", sky.sunDiskColor);
    AtmosphereModel::setSkyVec4(p, "uSunDiskDir", sky.sunDiskDirection);
    AtmosphereModel::setSkyVec4(p, "uMoonDiskDir", sky.moonDiskDirection);
    glUniform1f(p.uniform("uNight"), sky.night);
    glUniform1f(p.uniform("uExposureRef"), 1.0f);
    glUniform1i(p.uniform("uSkyFogInCapture"), 0);
    const float a = sky.sunDiskAngle * 3.14159265358979f / 180.0f;
    glUniform2f(p.uniform("uSunDisk"), std::cos(0.86f * a), std::cos(0.64f * a));
    glUniform1f(p.uniform("uSkyTime"), sceneTime);
}

void Renderer::setCloudUniforms(Shader& p, const SkyAtmosphereComponent& component, int unit) {
    const SunSkyState& s = SunSky::state(*this);
    glUniform1i(p.uniform("uClouds"), cloudsEnabled ? 1 : 0);
    glUniform1f(p.uniform("uCloudCoverage"), std::max(s.cloudFloor, component.cloudCoverage));
    glUniform1f(p.uniform("uCloudDensity"), component.cloudDensity);
    glUniform1f(p.uniform("uCloudBottom"), component.cloudBottom);
    glUniform1f(p.uniform("uCloudTop"), component.cloudTop);
    const float wind = static_cast<float>(component.windSpeed * cloudClock);
    glUniform2f(p.uniform("uCloudWind"), wind * 0.8f, wind * 0.6f);
    glUniform1i(p.uniform("uCloudNoise"), unit);
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_3D, cloudNoise);
    glActiveTexture(GL_TEXTURE0);
}
