#pragma once
/// Filter designs of the audio effects and the synth: the stereo biquad
/// section (audio-EQ cookbook shapes, transposed direct form II) and the
/// coefficients of the trapezoidal state-variable filter.
///
/// Everything runs on interleaved stereo float frames at the rate the caller
/// names (the engine's is 48000 Hz), in place, without allocating. A design
/// writes coefficients only and never touches a filter's state, so a filter
/// can be redesigned while it rings. Not thread-safe: one owner (the audio
/// render) uses a filter at a time.

namespace Audio {

/// The shapes `designBiquad` knows; any other value designs a pass-through.
enum BiquadKind : int {
    LowPass = 0,
    HighPass = 1,
    BandPass = 2, ///< constant 0 dB peak gain
    Notch = 3,
    Peak = 4,
    LowShelf = 5,
    HighShelf = 6,
};

/// One stereo second-order section. Coefficients are already divided by a0.
struct Biquad {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float z1Left = 0, z1Right = 0, z2Left = 0, z2Right = 0;

    /// Filters `frameCount` interleaved stereo frames in place.
    void process(float* frames, int frameCount);
    /// Linear magnitude of the response at `frequency` Hz (for tests and editors; not used by the render).
    float magnitudeAt(float frequency, float sampleRate) const;
};

/// Computes the five coefficients of `filter` (the state stays). The frequency is held to 10 Hz .. 0.49 x rate,
/// a q below 0.05 counts as 0.05, and the gain in dB shapes Peak and the shelves only.
void designBiquad(Biquad& filter, BiquadKind kind, float frequency, float q, float gainDb, float sampleRate);

/// Coefficients of the trapezoidal state-variable filter; the two integrator states per channel belong to the
/// caller. Per sample: m = x - ic2; bp = a1 ic1 + a2 m; lp = ic2 + a2 ic1 + a3 m; ic1 = 2 bp - ic1;
/// ic2 = 2 lp - ic2; high pass = x - k bp - lp.
struct SvfCoefficients {
    float k = 1.4142f; ///< damping, 1/q
    float a1 = 1, a2 = 0, a3 = 0;
};

/// Designs the state-variable filter for `cutoff` Hz (held to 10 Hz .. 0.49 x rate); q below 0.05 gives k = 20.
void designSvf(SvfCoefficients& coefficients, float cutoff, float q, float sampleRate);

} // namespace Audio
