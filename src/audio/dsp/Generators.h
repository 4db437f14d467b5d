#pragma once
/// The per-sample generators of the synth: a band-limited oscillator
/// (polyBLEP saw and square), pink noise from a xorshift generator, and the
/// ADSR envelope. Each is a small plain record advanced one sample per call;
/// the synth runtime owns one per node and calls them on the audio thread.

#include <cstdint>

namespace Audio {

/// One oscillator's phase in [0, 1).
struct BlepOscillator {
    float phase = 0;

    /// The sample at the current phase, then the phase advances by |frequency| / rate (at most 0.49).
    /// Waveforms: 0 sine, 1 saw, 2 square (pulse width held to 0.02..0.98), 3 triangle, others silence.
    float next(int waveform, float frequency, float pulseWidth, float sampleRate);
};

/// The synth's white-noise step: advances the xorshift32 state and gives a value uniform in [-1, 1).
float whiteNoise(uint32_t& state);

struct PinkNoise {
    uint32_t state = 1; ///< never 0
    float pink1 = 0, pink2 = 0, pink3 = 0;

    float next();
};

struct AdsrEnvelope {
    enum Stage : int32_t { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

    int32_t stage = Idle;
    float level = 0;
    float releaseLevel = 0; ///< the level when the release began
    float stageTime = 0; ///< seconds in the current stage

    /// Starts the attack from the current level.
    void trigger() {
        stage = Attack;
        stageTime = 0;
    }
    /// Starts the release from the current level.
    void releaseNow() {
        stage = Release;
        stageTime = 0;
        releaseLevel = level;
    }
    /// One step of `dt` seconds; returns the new level. Times in seconds, sustain held to 0..1.
    float next(float attack, float decay, float sustain, float release, float dt);
};

} // namespace Audio
