#include "audio/dsp/Generators.h"
#include "audio/dsp/DspConstants.h"

#include <algorithm>
#include <cmath>

namespace Audio {

namespace {

/// The polynomial band-limited step correction around a discontinuity at phase 0.
float blep(float t, float dt) {
    if (t < dt) {
        const float x = t / dt;
        return 2 * x - x * x - 1;
    }
    if (t > 1 - dt) {
        const float x = (t - 1) / dt;
        return x * x + 2 * x + 1;
    }
    return 0;
}

} // namespace

float BlepOscillator::next(int waveform, float frequency, float pulseWidth, float sampleRate) {
    float dt = std::fabs(frequency) / sampleRate;
    if (!(dt <= 0.49f)) {
        dt = std::isnan(dt) ? 0.0f : 0.49f;
    }
    const float pw = pulseWidth >= 0.02f ? std::min(pulseWidth, 0.98f) : 0.02f;
    const float t = phase;
    float value = 0;
    switch (waveform) {
    case 0:
        value = std::sin(kTwoPiFloat * t);
        break;
    case 1:
        value = 2 * t - 1;
        if (dt > 0) {
            value -= blep(t, dt);
        }
        break;
    case 2: {
        value = t < pw ? 1.0f : -1.0f;
        if (dt > 0) {
            float u = t + 1 - pw;
            u -= std::floor(u);
            value += blep(t, dt) - blep(u, dt);
        }
        break;
    }
    case 3:
        value = 1 - 4 * std::fabs(t - 0.5f);
        break;
    default:
        break;
    }
    phase += dt;
    if (phase >= 1) {
        phase -= std::floor(phase);
    }
    return value;
}

float whiteNoise(uint32_t& state) {
    uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return float(x >> 8) * (1.0f / 8388608.0f) - 1.0f;
}

float PinkNoise::next() {
    const float white = whiteNoise(state);
    pink1 = 0.99765f * pink1 + 0.099046f * white;
    pink2 = 0.963f * pink2 + 0.2965164f * white;
    pink3 = 0.57f * pink3 + 1.0526913f * white;
    return (pink1 + pink2 + pink3 + 0.1848f * white) * 0.2f;
}

float AdsrEnvelope::next(float attack, float decay, float sustain, float release, float dt) {
    const float s = sustain >= 0 ? std::min(sustain, 1.0f) : 0.0f;
    switch (stage) {
    case Idle:
        level = 0;
        return 0;
    case Attack:
        if (attack > 0) {
            level += dt / attack;
            if (level < 1) {
                return level;
            }
        }
        stage = Decay;
        stageTime = 0;
        level = 1;
        return 1;
    case Decay:
        stageTime += dt;
        level = decay <= 0 ? s : 1 - std::min(stageTime / decay, 1.0f) * (1 - s);
        if (stageTime >= decay) {
            stage = Sustain;
            level = s;
        }
        return level;
    case Sustain:
        level = s;
        return level;
    case Release:
        stageTime += dt;
        level = release <= 0 ? 0 : releaseLevel * std::max(0.0f, 1 - stageTime / release);
        if (stageTime >= release) {
            stage = Idle;
            level = 0;
        }
        return level;
    default:
        return level;
    }
}

} // namespace Audio
