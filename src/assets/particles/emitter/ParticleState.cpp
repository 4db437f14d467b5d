// The emitter step on the processor.
//
// An emitter is a flat record: its settings (filled by a preset or by the
// emitter build), its clock and its particles. Each frame the particle runtime
// first asks the emitter how many particles are due (`spawnCount`: the clock,
// the cycles with their bursts, and the rate with its carried fraction), then
// either hands that number to the graphics card or runs `simulate` here.
//
// `simulate` works in a fixed order, and the order is part of the behaviour:
// every live particle is aged, accelerated (constant acceleration, the noise
// field while the system is seen, the attraction point), damped, moved and
// turned, then collides with the floor and meets the kill volume; the dead are
// compacted out in one pass keeping birth order; the flock and relax stages
// run; and last the new particles are appended, each drawing its random
// numbers from the component's one generator in a fixed sequence. Two systems
// fed the same inputs therefore hold bit-identical particles, in any process.
//
// Counts coming from settings are floats that may be huge or NaN (a rate times
// a script's rate scale, a burst list summed): they are clamped in floating
// point and added with saturation before they become integers, and births
// stop at the particle budget whatever was asked.

#include "assets/particles/emitter/ParticleState.h"

#include "assets/particles/emitter/ParticleRandom.h"

#include <glm/geometric.hpp>
#include <glm/gtc/noise.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ParticleMath {

std::int32_t addSaturating(std::int32_t a, std::int32_t b) {
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

std::int32_t truncateSaturating(double value, std::int32_t low) {
    if (std::isnan(value) || value <= static_cast<double>(low))
        return low;
    if (value >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<std::int32_t>(value);
}

} // namespace ParticleMath

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegrees = kPi / 180.0f;

/// Above this many cycles in one step the bursts are counted in closed form
/// instead of visited one by one (only a degenerate, tiny cycle gets there).
constexpr double kMaxVisitedCycles = 4096.0;

bool burstFiresAt(float m, float t0, float t1, float end) {
    if (!(m < end) || !(m <= t1))
        return false;
    return t0 > 0.0f ? m > t0 : m >= 0.0f;
}

/// How many of the moments k * D + offset, k = first .. last, fire: the
/// closed form of the cycle walk, for windows spanning very many cycles.
double countMoments(double first, double last, double d, double offset, double t0, double t1, double end) {
    const double lowExclusive = t0 > 0.0 ? t0 : -std::numeric_limits<double>::min();
    const double high = std::min(t1, std::nextafter(end, -1e300));
    double kLow = std::max(first, std::floor((lowExclusive - offset) / d) + 1.0);
    double kHigh = std::min(last, std::floor((high - offset) / d));
    return kHigh >= kLow ? kHigh - kLow + 1.0 : 0.0;
}

} // namespace

std::int32_t ParticleState::spawnCount(float dt, float rateScale) {
    const float t0 = elapsed - delay;
    elapsed += dt;
    const float t1 = elapsed - delay;
    if (!(t1 > 0.0f))
        return 0;

    const float w = std::max(t0, 0.0f);
    float active = t1 - w;
    std::int32_t burstTotal = 0;
    const float d = loopDuration;
    if (d > 0.0f) {
        const float end = loops > 0 ? static_cast<float>(loops) * d : 1e30f;
        if (w > end) {
            active = 0.0f;
        } else {
            active = std::max(0.0f, std::min(t1, end) - w);
            if (w < end && !bursts.empty()) {
                const double first = std::max(0.0, std::floor(static_cast<double>(w / d)) - 1.0);
                const double last = std::floor(static_cast<double>(t1 / d));
                const bool visit = last - first < kMaxVisitedCycles;
                for (const ParticleCycleBurst& burst : bursts) {
                    const float offset = std::clamp(burst.time, 0.0f, 0.9999f * d);
                    const std::int32_t count = std::max(burst.count, 0);
                    if (visit) {
                        for (double k = first; k <= last; k += 1.0) {
                            const float m = static_cast<float>(k) * d + offset;
                            if (burstFiresAt(m, t0, t1, end))
                                burstTotal = ParticleMath::addSaturating(burstTotal, count);
                        }
                    } else {
                        const double times = countMoments(first, last, d, offset, t0, t1, end);
                        const double added = times * static_cast<double>(count);
                        burstTotal =
                            ParticleMath::addSaturating(burstTotal, ParticleMath::truncateSaturating(added, 0));
                    }
                }
            }
        }
    } else {
        for (const ParticleCycleBurst& burst : bursts) {
            const bool fires = t0 <= 0.0f ? (burst.time < 0.0f || t1 >= burst.time)
                                          : (burst.time >= 0.0f && t1 >= burst.time && t0 < burst.time);
            if (fires)
                burstTotal = ParticleMath::addSaturating(burstTotal, std::max(burst.count, 0));
        }
    }

    // A negative or NaN rate gives no births (and never a negative carry).
    const float rate = spawnRate > 0.0f ? spawnRate : 0.0f;
    const float scaleOfRate = rateScale > 0.0f ? rateScale : 0.0f;
    const float due = rate * scaleOfRate * active + spawnCarry;
    const std::int32_t whole = ParticleMath::truncateSaturating(due, 0);
    if (std::isfinite(due) && whole < INT32_MAX)
        spawnCarry = due - static_cast<float>(whole);
    else
        spawnCarry = 0.0f;
    return ParticleMath::addSaturating(burstTotal, whole);
}

namespace {

glm::vec3 drawSphereOffset(const ParticleState& e, std::uint32_t& rng) {
    glm::vec3 r = Particles::randomCube(rng);
    for (int extra = 0; extra < 8; ++extra) {
        const float lengthSquared = glm::dot(r, r);
        if (!(lengthSquared > 1.0f || lengthSquared < 0.0001f))
            break;
        r = Particles::randomCube(rng);
    }
    if (e.shapeSurface) {
        const float length = glm::length(r);
        if (length > 0.0f)
            r /= length;
    }
    return r * e.shapeRadius;
}

glm::vec3 drawConeVelocity(const ParticleState& e, std::uint32_t& rng) {
    const float speed = glm::length(e.velocity);
    const glm::vec3 axis = speed > 0.00001f ? e.velocity / speed : glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::vec3 side = std::fabs(axis.y) < 0.99f ? glm::normalize(glm::cross(axis, glm::vec3(0.0f, 1.0f, 0.0f)))
                                                     : glm::normalize(glm::cross(axis, glm::vec3(1.0f, 0.0f, 0.0f)));
    const glm::vec3 up = glm::cross(axis, side);
    const float phi = 2.0f * kPi * Particles::randomUnit(rng);
    float cosMax = 1.0f;
    if (e.coneAngle > 89.0f)
        cosMax = 0.0174524f;
    else if (e.coneAngle >= 0.0f)
        cosMax = std::cos(e.coneAngle * kDegrees);
    const float u = Particles::randomUnit(rng);
    const float cosBeta = u * cosMax + (1.0f - u);
    const float sinSquared = 1.0f - cosBeta * cosBeta;
    const float sinBeta = sinSquared > 0.0f ? std::sqrt(sinSquared) : 0.0f;
    return ((side * std::cos(phi) + up * std::sin(phi)) * sinBeta + axis * cosBeta) * speed;
}

Particle makeParticle(const ParticleState& e, const glm::vec3& origin, float scale, std::uint32_t& rng) {
    glm::vec3 offset(0.0f);
    glm::vec3 base = e.velocity;
    switch (e.shape) {
    case ParticleState::Box: {
        const glm::vec3 r = Particles::randomCube(rng);
        offset = r * e.boxExtents;
        break;
    }
    case ParticleState::Sphere:
        offset = drawSphereOffset(e, rng);
        break;
    case ParticleState::Ring: {
        const float theta = 2.0f * kPi * Particles::randomUnit(rng);
        offset = glm::vec3(std::cos(theta) * e.shapeRadius, 0.0f, std::sin(theta) * e.shapeRadius);
        break;
    }
    case ParticleState::Cone:
        base = drawConeVelocity(e, rng);
        break;
    default: // Point, and any unknown shape
        break;
    }
    glm::vec3 v = base + e.velocitySpread * Particles::randomCube(rng);
    if (e.radialSpeed != 0.0f) {
        glm::vec3 direction;
        if (glm::dot(offset, offset) < 1e-8f) {
            direction = Particles::randomCube(rng);
            direction =
                glm::dot(direction, direction) < 1e-8f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::normalize(direction);
        } else {
            direction = offset / glm::length(offset);
        }
        v += e.radialSpeed * direction;
    }

    Particle p;
    p.position = origin + (offset + e.spawnOffset) * scale;
    p.velocity = v * scale;
    p.age = 0.0f;
    const float u1 = Particles::randomUnit(rng);
    const float u2 = Particles::randomUnit(rng);
    const float u3 = Particles::randomUnit(rng);
    const float u4 = Particles::randomUnit(rng);
    p.lifetime = e.lifetimeMin + u1 * (e.lifetimeMax - e.lifetimeMin);
    p.rotation = (e.rotationMin + u2 * (e.rotationMax - e.rotationMin)) * kDegrees;
    p.spin = (e.spinMin + u3 * (e.spinMax - e.spinMin)) * kDegrees;
    p.seed = u4;
    p.sizeScale = 1.0f;
    if (e.sizeRandom > 0.0f) {
        const float u = Particles::randomUnit(rng);
        p.sizeScale = std::max(0.0f, 1.0f + (2.0f * u - 1.0f) * e.sizeRandom);
    }
    return p;
}

} // namespace

void ParticleState::simulate(const glm::vec3& origin, float scale, float dt, float time, std::int32_t count,
                             std::uint32_t& rng, bool seen) {
    const glm::vec3 attractPoint = origin + attractPosition * scale;
    const glm::vec3 killPoint = origin + killCenter * scale;
    const float floor = floorHeight * scale + origin.y;
    const float damping = std::max(0.0f, 1.0f - drag * dt);
    const float keepHorizontal = std::clamp(1.0f - friction, 0.0f, 1.0f);
    const bool noise = seen && noiseStrength > 0.0f;

    for (Particle& p : particles) {
        p.age += dt;
        glm::vec3 a = acceleration * scale;
        if (noise) {
            const glm::vec3 q(noiseFrequency * p.position.x, noiseFrequency * p.position.y + 1.5f * time,
                              noiseFrequency * p.position.z + 10.0f * p.seed);
            const glm::vec3 field(glm::simplex(q), glm::simplex(q + 31.7f), glm::simplex(q + 71.3f));
            a += noiseStrength * scale * field;
        }
        if (attractStrength != 0.0f) {
            const glm::vec3 d = attractPoint - p.position;
            const float length = glm::length(d);
            if (length > 0.0001f && (attractRadius <= 0.0f || length < attractRadius * scale))
                a += attractStrength * scale * d / length;
        }
        p.velocity += a * dt;
        p.velocity *= damping;
        p.position += p.velocity * dt;
        p.rotation += p.spin * dt;
        if (collideFloor && p.position.y < floor) {
            p.position.y = floor;
            if (p.velocity.y < 0.0f) {
                p.velocity.y = -p.velocity.y * bounce;
                p.velocity.x *= keepHorizontal;
                p.velocity.z *= keepHorizontal;
            }
        }
        if (killShape != KillNone) {
            const glm::vec3 r = p.position - killPoint;
            bool inside = false;
            if (killShape == KillBox)
                inside = std::fabs(r.x) <= killExtents.x * scale && std::fabs(r.y) <= killExtents.y * scale &&
                         std::fabs(r.z) <= killExtents.z * scale;
            else if (killShape == KillSphere)
                inside = glm::length(r) <= killExtents.x * scale;
            if (inside == killInside)
                p.age = p.lifetime;
        }
    }

    particles.erase(
        std::remove_if(particles.begin(), particles.end(), [](const Particle& p) { return !(p.age < p.lifetime); }),
        particles.end());

    if (!stages.empty())
        runSimStages(scale, dt);

    const std::int32_t cap = gpu ? std::min(maxParticles, 3000) : maxParticles;
    for (std::int32_t i = 0; i < count; ++i) {
        if (static_cast<std::int64_t>(particles.size()) >= cap)
            break;
        particles.push_back(makeParticle(*this, origin, scale, rng));
    }
}
