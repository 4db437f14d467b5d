// The built-in presets as data. Every emitter starts from the `ParticleState`
// defaults and changes only what its row sets; all use the Box shape. Colours
// are linear and may exceed 1 (bright values glow under additive blending).

#include "assets/particles/emitter/ParticlePresets.h"

namespace Particles {

namespace {

struct Look {
    float rate;
    float lifeMin, lifeMax;
    float sizeStart, sizeEnd;
    glm::vec4 colourStart, colourEnd;
    glm::vec3 velocity;
    float spread;
    glm::vec3 box;
    glm::vec3 acceleration;
    float drag;
    float noise;
};

ParticleState emitterOf(const Look& look) {
    ParticleState e;
    e.spawnRate = look.rate;
    e.lifetimeMin = look.lifeMin;
    e.lifetimeMax = look.lifeMax;
    e.sizeStart = look.sizeStart;
    e.sizeEnd = look.sizeEnd;
    e.colourStart = look.colourStart;
    e.colourEnd = look.colourEnd;
    e.velocity = look.velocity;
    e.velocitySpread = look.spread;
    e.boxExtents = look.box;
    e.acceleration = look.acceleration;
    e.drag = look.drag;
    e.noiseStrength = look.noise;
    return e;
}

const glm::vec4 kFlameStart{2.4f, 1.05f, 0.26f, 1.0f};
const glm::vec4 kFlameEnd{0.9f, 0.13f, 0.02f, 0.0f};
const glm::vec4 kSmokeStart{0.22f, 0.21f, 0.2f, 0.55f};
const glm::vec4 kSmokeEnd{0.45f, 0.45f, 0.45f, 0.0f};
const glm::vec4 kSparkStart{9.0f, 4.5f, 1.2f, 1.0f};
const glm::vec4 kSparkEnd{3.0f, 0.6f, 0.1f, 0.0f};

ParticleState additive(ParticleState e) {
    e.additive = true;
    return e;
}

ParticleState smoky(ParticleState e) {
    e.smokeTexture = true;
    return e;
}

/// One cycle of one second holding a single burst.
ParticleState oneShot(ParticleState e, float time, std::int32_t count) {
    e.loopDuration = 1.0f;
    e.loops = 1;
    e.bursts.push_back({time, count});
    return e;
}

ParticleState sparks(float rate) {
    return additive(emitterOf({rate,
                               0.5f,
                               1.2f,
                               0.05f,
                               0.02f,
                               kSparkStart,
                               kSparkEnd,
                               {0, 3, 0},
                               1.6f,
                               {0.2f, 0.05f, 0.2f},
                               {0, -4, 0},
                               0.4f,
                               2.0f}));
}

ParticleState smoke(float rate, float rise) {
    return smoky(emitterOf({rate,
                            3.5f,
                            5.0f,
                            0.45f,
                            2.6f,
                            kSmokeStart,
                            kSmokeEnd,
                            {0.25f, rise, 0.1f},
                            0.25f,
                            {0.2f, 0.1f, 0.2f},
                            {0.15f, 0.25f, 0},
                            0.3f,
                            0.6f}));
}

std::vector<ParticleState> campfire() {
    return {additive(emitterOf({60,
                                0.45f,
                                0.9f,
                                0.34f,
                                0.07f,
                                kFlameStart,
                                kFlameEnd,
                                {0, 1.5f, 0},
                                0.22f,
                                {0.22f, 0.04f, 0.22f},
                                {0, 0.8f, 0},
                                0.6f,
                                1.6f})),
            smoke(9, 1.5f), sparks(18)};
}

std::vector<ParticleState> fire() {
    return {additive(emitterOf({110,
                                0.45f,
                                0.9f,
                                0.7f,
                                0.07f,
                                kFlameStart,
                                kFlameEnd,
                                {0, 2.2f, 0},
                                0.22f,
                                {0.5f, 0.05f, 0.5f},
                                {0, 0.8f, 0},
                                0.6f,
                                1.6f})),
            smoke(12, 2.0f), sparks(10)};
}

std::vector<ParticleState> explosion() {
    return {oneShot(additive(emitterOf({0,
                                        0.35f,
                                        0.75f,
                                        1.1f,
                                        2.2f,
                                        {6, 2.6f, 0.6f, 1},
                                        {1.2f, 0.25f, 0.05f, 0},
                                        {0, 2, 0},
                                        5.5f,
                                        {0.6f, 0.3f, 0.6f},
                                        {0, 0.8f, 0},
                                        3.0f,
                                        1.6f})),
                    0.0f, 70),
            oneShot(additive(emitterOf({0,
                                        0.6f,
                                        1.6f,
                                        0.05f,
                                        0.02f,
                                        kSparkStart,
                                        kSparkEnd,
                                        {0, 6, 0},
                                        12.0f,
                                        {0.2f, 0.05f, 0.2f},
                                        {0, -9.81f, 0},
                                        0.4f,
                                        2.0f})),
                    0.0f, 90),
            oneShot(smoky(emitterOf({0,
                                     2.5f,
                                     4.0f,
                                     1.4f,
                                     5.5f,
                                     {0.12f, 0.11f, 0.1f, 0.75f},
                                     kSmokeEnd,
                                     {0, 2.2f, 0},
                                     2.5f,
                                     {0.8f, 0.4f, 0.8f},
                                     {0.15f, 0.25f, 0},
                                     0.3f,
                                     0.6f})),
                    0.05f, 26)};
}

ParticleState fountain() {
    return emitterOf({220,
                      1.4f,
                      1.8f,
                      0.09f,
                      0.05f,
                      {0.75f, 0.85f, 0.95f, 0.55f},
                      {0.8f, 0.9f, 1, 0},
                      {0, 6.5f, 0},
                      0.9f,
                      {0.05f, 0, 0.05f},
                      {0, -9.81f, 0},
                      0.05f,
                      0.0f});
}

ParticleState snow() {
    ParticleState e = emitterOf({300,
                                 6,
                                 8,
                                 0.05f,
                                 0.05f,
                                 {0.95f, 0.97f, 1, 0.9f},
                                 {0.95f, 0.97f, 1, 0},
                                 {0.3f, -1.4f, 0.1f},
                                 0.3f,
                                 {18, 0.5f, 18},
                                 {0, 0, 0},
                                 0.0f,
                                 0.8f});
    e.maxParticles = 4000;
    return e;
}

ParticleState rain() {
    ParticleState e = emitterOf({1400,
                                 1,
                                 1.3f,
                                 0.03f,
                                 0.03f,
                                 {0.72f, 0.78f, 0.9f, 0.5f},
                                 {0.72f, 0.78f, 0.9f, 0.4f},
                                 {1.2f, -15, 0.4f},
                                 0.5f,
                                 {16, 1, 16},
                                 {0, 0, 0},
                                 0.0f,
                                 0.0f});
    e.spawnOffset = {0, 9, 0};
    e.stretch = 0.05f;
    e.maxParticles = 2400;
    return e;
}

ParticleState sparksShower() {
    ParticleState e = additive(emitterOf({4000,
                                          1.2f,
                                          2.4f,
                                          0.035f,
                                          0.015f,
                                          kSparkStart,
                                          kSparkEnd,
                                          {0, 2.5f, 0},
                                          3.2f,
                                          {0.08f, 0.08f, 0.08f},
                                          {0, -9.81f, 0},
                                          0.15f,
                                          0.3f}));
    e.stretch = 0.025f;
    e.gpu = true;
    e.gpuSceneCollision = true;
    e.bounce = 0.45f;
    e.friction = 0.2f;
    return e;
}

ParticleState snowstorm() {
    ParticleState e = emitterOf({16000,
                                 5.5f,
                                 7,
                                 0.06f,
                                 0.05f,
                                 {0.95f, 0.97f, 1, 0.95f},
                                 {0.95f, 0.97f, 1, 0},
                                 {1, -2.4f, 0.3f},
                                 0.5f,
                                 {18, 0.5f, 18},
                                 {0, -1, 0},
                                 0.2f,
                                 1.2f});
    e.spawnOffset = {0, 10, 0};
    e.gpu = true;
    e.gpuSceneCollision = true;
    e.bounce = 0.0f;
    e.friction = 1.0f;
    return e;
}

ParticleState fireflies() {
    ParticleState e = additive(emitterOf({1500,
                                          6,
                                          10,
                                          0.07f,
                                          0.04f,
                                          {2.2f, 3.2f, 0.6f, 1},
                                          {1.4f, 2.6f, 0.3f, 0},
                                          {0, 0.15f, 0},
                                          0.4f,
                                          {12, 2, 12},
                                          {0, 0, 0},
                                          0.8f,
                                          2.5f}));
    e.gpu = true;
    return e;
}

ParticleState magic() {
    return additive(emitterOf({60,
                               1.5f,
                               2.5f,
                               0.12f,
                               0.0f,
                               {0.6f, 1.5f, 5, 1},
                               {2.5f, 0.4f, 4, 0},
                               {0, 0.6f, 0},
                               0.6f,
                               {0.6f, 0.1f, 0.6f},
                               {0, 0, 0},
                               0.0f,
                               1.2f}));
}

} // namespace

const std::vector<std::string>& presetNames() {
    static const std::vector<std::string> names = {"Campfire", "Fire",          "Explosion", "Smoke",
                                                   "Sparks",   "Fountain",      "Snow",      "Rain",
                                                   "Magic",    "Sparks Shower", "Snowstorm", "Fireflies"};
    return names;
}

std::vector<ParticleState> presetEmitters(const std::string& name) {
    if (name == "Campfire")
        return campfire();
    if (name == "Fire")
        return fire();
    if (name == "Explosion")
        return explosion();
    if (name == "Smoke")
        return {smoke(14, 1.1f)};
    if (name == "Sparks")
        return {sparks(90)};
    if (name == "Fountain")
        return {fountain()};
    if (name == "Snow")
        return {snow()};
    if (name == "Rain")
        return {rain()};
    if (name == "Sparks Shower")
        return {sparksShower()};
    if (name == "Snowstorm")
        return {snowstorm()};
    if (name == "Fireflies")
        return {fireflies()};
    return {magic()};
}

} // namespace Particles
