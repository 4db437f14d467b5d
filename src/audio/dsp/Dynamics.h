#pragma once
/// The echo, the compressor and the look-ahead limiter of the submix effect
/// chains. Each works in place on interleaved stereo float frames at
/// 48000 Hz; the owner writes the public settings between blocks and the
/// processors hold their state across blocks. Buffers are sized when a
/// processor is constructed; processing allocates nothing and takes no lock
/// (the audio render runs them under the engine's audio lock).

#include <cstdint>
#include <vector>

namespace Audio {

/// A stereo echo with a damped feedback path and an optional ping-pong.
struct DelayProcessor {
    static constexpr int ringFrames = 96004; ///< 2 s plus 4 frames

    float timeMs = 350; ///< 1..2000
    float feedback = 0.35f; ///< 0..0.95
    float wet = 0.35f;
    float dry = 1.0f;
    float dampingHz = 6000; ///< 200..20000: the fed-back signal's low-pass
    bool pingPong = false; ///< echoes alternate sides

    DelayProcessor();
    void clear();
    void process(float* frames, int frameCount);

    std::vector<float> ring; ///< ringFrames stereo frames
    uint64_t writeIndex = 0;
    float stateLeft = 0, stateRight = 0;
    float smoothedDelay = -1; ///< samples; negative until the first block
};

/// A feed-forward stereo-peak compressor with a soft knee.
struct CompressorProcessor {
    float thresholdDb = -18;
    float ratio = 4; ///< below 1 counts as 1
    float attackMs = 5; ///< 0 or less: instant
    float releaseMs = 120;
    float kneeDb = 6;
    float makeupDb = 0;
    float reductionDb = 0; ///< the smoothed gain reduction (the effect's meter)

    void process(float* frames, int frameCount);
};

/// The compressor's static curve: the output level in dB for an input level in dB.
float compressorCurve(float levelDb, const CompressorProcessor& compressor);

/// A brick-wall limiter that looks 96 frames (2 ms) ahead: the output is the input 96 frames late, turned down
/// in time for every peak and never above the ceiling.
struct LimiterProcessor {
    static constexpr int lookAhead = 96;
    static constexpr int windowSize = lookAhead + 1;

    float ceiling = 0.9660509f; ///< linear amplitude (-0.3 dBFS)
    float release = 0.9997396f; ///< per-sample recovery coefficient (80 ms)
    float gain = 1;
    float smoothedGain = 1; ///< the gain applied; -20 log10 of it is the meter
    float gainSum = lookAhead;

    LimiterProcessor();
    void process(float* frames, int frameCount);

    float delayLine[2 * lookAhead];
    float history[lookAhead];
    struct WindowEntry {
        int32_t slot;
        float needed;
    };
    WindowEntry window[windowSize];
    int32_t position = 0;
    int32_t windowPosition = 0;
};

} // namespace Audio
