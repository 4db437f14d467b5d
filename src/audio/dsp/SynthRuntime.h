#pragma once
/// One playing instance of a compiled synth program: the per-instruction
/// state (oscillator phases, noise generators, envelopes, filter memories,
/// parameter glides, trigger counters, delay lines) and the signal slots. It
/// produces mono samples at 48000 Hz, evaluating the program in blocks of 64.
///
/// A runtime belongs to one synth voice and is used only under the audio
/// engine's audio lock (render from the device callback or the offline mix,
/// parameters and triggers from the game thread); it takes no lock itself.
/// All memory it renders with is allocated by the constructor.

#include "audio/dsp/Filters.h"
#include "audio/dsp/Generators.h"
#include "audio/dsp/SynthProgram.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace AudioSynth {

constexpr int sampleRate = 48000;
constexpr int blockLength = 64;
constexpr int delayLineLength = 96004; ///< 2 s plus 4 samples
constexpr float timeStep = 2.0833333e-5f; ///< 1/48000 as the float the runtime steps by

/// The state of one instruction; each kind uses its own fields.
struct OpState {
    Audio::BlepOscillator oscillator;
    Audio::PinkNoise noise; ///< `state` is the generator of white and pink noise alike
    Audio::AdsrEnvelope envelope;
    float gateTime = 0; ///< seconds in attack, decay or sustain since the last trigger
    Audio::SvfCoefficients filter;
    float ic1 = 0, ic2 = 0;
    float lastCutoff = -1, lastResonance = -1;
    float lfoPhase = 0;
    float value = 0, target = 0; ///< Parameter
    bool hasTarget = false;
    bool started = false; ///< Parameter: first sample done; OnPlay: fired
    double countdown = 0; ///< TriggerRepeat: seconds to the next pulse
    int32_t pending = 0; ///< TriggerParameter: triggers not yet emitted
    std::vector<float> line; ///< Delay
    uint64_t writePos = 0;
};

class Runtime {
public:
    /// Shares `program` (which may be empty) and builds every state and buffer. `seed` varies the noise.
    Runtime(std::shared_ptr<const Program> program, int32_t seed);

    /// Writes `n` mono samples. Without a program: zeros, and nothing else changes.
    void render(float* out, int n);
    /// Evaluates every instruction for `n` <= 64 samples into the block.
    void processBlock(int n);

    /// The program's duration in seconds; 0 without a program.
    float duration() const;
    /// True without a program, or once a program with a duration has played it all.
    bool finished() const;
    double elapsed() const { return elapsed_; }

    /// Every Parameter node of that name moves to `value` (gliding over 10 ms, except into its first value).
    void setParameter(const std::string& name, float value);
    /// Every TriggerParameter node of that name fires once more.
    void trigger(const std::string& name);

private:
    float input(const Op& op, size_t k, int m) const;
    float* output(const Op& op, size_t j);
    void runOp(const Op& op, OpState& state, int n);

    std::shared_ptr<const Program> program_;
    std::vector<OpState> states_;
    std::vector<uint8_t> usable_; ///< per instruction: its slots and counts fit the program (else it does nothing)
    std::vector<float> slots_; ///< one 64-sample buffer per slot
    float block_[blockLength] = {};
    int32_t blockPos_ = blockLength;
    int32_t blockLen_ = 0;
    double elapsed_ = 0;
    int64_t blockClock_ = 0;
};

} // namespace AudioSynth
