// The synth runtime evaluates a compiled program instruction by instruction
// over blocks of 64 samples: each instruction computes its whole block
// before the next one starts, reading its inputs from the slots written by
// instructions earlier in the order (or from its constants) and writing its
// outputs to its own slots. Every slot is a contiguous 64-float buffer, so
// the simple kinds are straight loops over arrays.
//
// Triggers are single samples of 1.0 in a stream of 0.0; a trigger input
// fires on every sample above 0.5. Time inside the runtime steps by the float
// 2.0833333e-5 (a hair under 1/48000), which is why a half-second repeat
// fires at 0 and then at 24001. The output stage fades the last 5 ms of a
// program with a duration and replaces NaN and infinite samples by 0; inner
// signals pass between instructions as they are.

#include "audio/dsp/SynthRuntime.h"
#include "audio/dsp/DspConstants.h"

#include <algorithm>
#include <cmath>

namespace AudioSynth {

namespace {

size_t outputCount(int32_t kind) {
    switch (kind) {
    case OpOutput:
    case OpOther:
        return 0;
    case OpAdsr:
        return 2;
    default:
        return 1;
    }
}

/// A program from the compiler always passes; a hand-made one with slots out of range must not index past them.
bool fitsProgram(const Op& op, int32_t slotCount) {
    if (op.outputs.size() < outputCount(op.kind)) {
        return false;
    }
    for (int32_t slot : op.outputs) {
        if (slot < 0 || slot >= slotCount) {
            return false;
        }
    }
    for (int32_t slot : op.inputs) {
        if (slot >= slotCount) {
            return false;
        }
    }
    return op.kind != OpOutput || (op.inputs.size() >= 2 || op.values.size() >= 2);
}

} // namespace

Runtime::Runtime(std::shared_ptr<const Program> program, int32_t seed) : program_(std::move(program)) {
    const int32_t slotCount = program_ ? std::max(program_->slotCount, 1) : 1;
    if (program_ && !program_->ops.empty()) {
        states_.resize(program_->ops.size());
        usable_.resize(program_->ops.size());
        for (size_t i = 0; i < states_.size(); ++i) {
            states_[i].noise.state = 1u + uint32_t(seed) * 2654435761u + uint32_t(i) * 40503u;
            states_[i].filter = Audio::SvfCoefficients{1.4142f, 1, 0, 0};
            usable_[i] = fitsProgram(program_->ops[i], program_->slotCount) ? 1 : 0;
            if (program_->ops[i].kind == OpDelay) {
                states_[i].line.assign(delayLineLength, 0.0f);
            }
        }
    }
    slots_.assign(size_t(slotCount) * blockLength, 0.0f);
}

float Runtime::duration() const {
    return program_ ? program_->duration : 0.0f;
}

bool Runtime::finished() const {
    if (!program_) {
        return true;
    }
    const double length = program_->duration;
    return length > 0 && elapsed_ >= length - 0.000001;
}

void Runtime::setParameter(const std::string& name, float value) {
    if (!program_) {
        return;
    }
    for (size_t i = 0; i < states_.size(); ++i) {
        const Op& op = program_->ops[i];
        if (op.kind == OpParameter && op.name == name) {
            OpState& state = states_[i];
            state.target = value;
            if (!state.hasTarget && !state.started) {
                state.value = value;
            }
            state.hasTarget = true;
        }
    }
}

void Runtime::trigger(const std::string& name) {
    if (!program_) {
        return;
    }
    for (size_t i = 0; i < states_.size(); ++i) {
        const Op& op = program_->ops[i];
        if (op.kind == OpTriggerParameter && op.name == name && states_[i].pending < INT32_MAX) {
            ++states_[i].pending;
        }
    }
}

void Runtime::render(float* out, int n) {
    if (!program_) {
        std::fill(out, out + std::max(n, 0), 0.0f);
        return;
    }
    int written = 0;
    while (written < n) {
        if (blockPos_ < blockLen_) {
            const int count = std::min(blockLen_ - blockPos_, n - written);
            std::copy(block_ + blockPos_, block_ + blockPos_ + count, out + written);
            blockPos_ += count;
            written += count;
        } else {
            processBlock(blockLength);
            blockPos_ = 0;
            blockLen_ = blockLength;
        }
    }
    elapsed_ += double(std::max(n, 0)) / sampleRate;
}

float Runtime::input(const Op& op, size_t k, int m) const {
    const int32_t slot = k < op.inputs.size() ? op.inputs[k] : -1;
    if (slot >= 0) {
        return slots_[size_t(slot) * blockLength + size_t(m)];
    }
    return k < op.values.size() ? op.values[k] : 0.0f;
}

float* Runtime::output(const Op& op, size_t j) {
    return slots_.data() + size_t(op.outputs[j]) * blockLength;
}

void Runtime::processBlock(int n) {
    n = std::clamp(n, 0, blockLength);
    if (!program_) {
        return;
    }
    const Program& program = *program_;
    for (size_t i = 0; i < program.ops.size(); ++i) {
        if (usable_[i]) {
            runOp(program.ops[i], states_[i], n);
        }
    }
    const Op* outputOp = nullptr;
    if (program.outputOp >= 0 && size_t(program.outputOp) < program.ops.size() && usable_[size_t(program.outputOp)]) {
        outputOp = &program.ops[size_t(program.outputOp)];
    }
    for (int m = 0; m < n; ++m) {
        float v = 0;
        if (outputOp) {
            v = (input(*outputOp, 1, m) * input(*outputOp, 0, m)) * program.volume;
            if (program.duration > 0) {
                const double rest = double(program.duration) - double(blockClock_ + m) / sampleRate;
                if (rest <= 0) {
                    v = 0;
                } else if (rest < double(0.005f)) {
                    v = float(double(v) * (rest / double(0.005f)));
                }
            }
        }
        block_[m] = std::isfinite(v) ? v : 0.0f;
    }
    blockClock_ += blockLength;
}

void Runtime::runOp(const Op& op, OpState& state, int n) {
    switch (op.kind) {
    case OpOscillator: {
        float* out = output(op, 0);
        const int shape = std::clamp(op.mode, 0, 3);
        for (int m = 0; m < n; ++m) {
            const float frequency = input(op, 0, m) + input(op, 3, m);
            out[m] = state.oscillator.next(shape, frequency, input(op, 2, m), float(sampleRate)) * input(op, 1, m);
        }
        break;
    }
    case OpNoise: {
        float* out = output(op, 0);
        for (int m = 0; m < n; ++m) {
            const float w = op.mode == 1 ? state.noise.next() : Audio::whiteNoise(state.noise.state);
            out[m] = w * input(op, 0, m);
        }
        break;
    }
    case OpAdsr: {
        float* envelope = output(op, 0);
        float* done = output(op, 1);
        Audio::AdsrEnvelope& adsr = state.envelope;
        for (int m = 0; m < n; ++m) {
            const int32_t before = adsr.stage;
            if (input(op, 0, m) > 0.5f) {
                adsr.trigger();
                state.gateTime = 0;
            }
            if (input(op, 1, m) > 0.5f && adsr.stage != Audio::AdsrEnvelope::Idle) {
                adsr.releaseNow();
            }
            const float gate = input(op, 6, m);
            if (gate > 0 && adsr.stage >= Audio::AdsrEnvelope::Attack && adsr.stage <= Audio::AdsrEnvelope::Sustain) {
                state.gateTime += timeStep;
                if (gate <= state.gateTime) {
                    adsr.releaseNow();
                }
            }
            envelope[m] = adsr.next(input(op, 2, m), input(op, 3, m), input(op, 4, m), input(op, 5, m), timeStep);
            done[m] = before != Audio::AdsrEnvelope::Idle && adsr.stage == Audio::AdsrEnvelope::Idle ? 1.0f : 0.0f;
        }
        break;
    }
    case OpFilter: {
        float* out = output(op, 0);
        for (int m = 0; m < n; ++m) {
            const float cutoff = input(op, 1, m), resonance = input(op, 2, m);
            if (std::fabs(cutoff - state.lastCutoff) > state.lastCutoff * 0.002f + 0.01f ||
                !(resonance == state.lastResonance)) {
                Audio::designSvf(state.filter, cutoff, resonance, float(sampleRate));
                state.lastCutoff = cutoff;
                state.lastResonance = resonance;
            }
            const Audio::SvfCoefficients& c = state.filter;
            const float x = input(op, 0, m);
            const float band = c.a1 * state.ic1 + c.a2 * (x - state.ic2);
            const float low = state.ic2 + c.a2 * state.ic1 + c.a3 * (x - state.ic2);
            state.ic1 = 2 * band - state.ic1;
            state.ic2 = 2 * low - state.ic2;
            out[m] = op.mode == 1 ? x - c.k * band - low : op.mode == 2 ? band : low;
        }
        break;
    }
    case OpLfo: {
        float* out = output(op, 0);
        for (int m = 0; m < n; ++m) {
            const float p = state.lfoPhase;
            float wave;
            switch (op.mode) {
            case 0:
                wave = std::sin(Audio::kTwoPiFloat * p);
                break;
            case 1:
                wave = 1 - std::fabs(p - 0.5f) * 4;
                break;
            case 2:
                wave = p < 0.5f ? 1.0f : -1.0f;
                break;
            default:
                wave = 2 * p - 1;
                break;
            }
            out[m] = wave * input(op, 1, m) + input(op, 2, m);
            const float next = p + std::max(input(op, 0, m), 0.0f) * timeStep;
            const float wrapped = next - std::floor(next);
            state.lfoPhase = std::isfinite(wrapped) ? wrapped : 0.0f;
        }
        break;
    }
    case OpMix: {
        float* out = output(op, 0);
        for (int m = 0; m < n; ++m) {
            out[m] = input(op, 0, m) * input(op, 1, m) + input(op, 2, m) * input(op, 3, m) +
                     input(op, 4, m) * input(op, 5, m) + input(op, 6, m) * input(op, 7, m);
        }
        break;
    }
    case OpMultiply: {
        float* out = output(op, 0);
        for (int m = 0; m < n; ++m) {
            out[m] = input(op, 0, m) * input(op, 1, m);
        }
        break;
    }
    case OpAdd: {
        float* out = output(op, 0);
        for (int m = 0; m < n; ++m) {
            out[m] = input(op, 0, m) + input(op, 1, m);
        }
        break;
    }
    case OpMapRange: {
        float* out = output(op, 0);
        for (int m = 0; m < n; ++m) {
            const float in = input(op, 0, m), inMin = input(op, 1, m), inMax = input(op, 2, m);
            float t = inMin != inMax ? (in - inMin) / (inMax - inMin) : 0.0f;
            t = t < 0 ? 0.0f : t > 1 ? 1.0f : t;
            const float outMin = input(op, 3, m), outMax = input(op, 4, m);
            out[m] = outMin + (outMax - outMin) * t;
        }
        break;
    }
    case OpParameter: {
        float* out = output(op, 0);
        for (int m = 0; m < n; ++m) {
            const float goal = state.hasTarget ? state.target : input(op, 0, m);
            if (!state.started) {
                state.value = goal;
                state.started = true;
            } else {
                state.value += (goal - state.value) * 0.0020811558f;
            }
            out[m] = state.value;
        }
        break;
    }
    case OpOnPlay: {
        float* out = output(op, 0);
        std::fill(out, out + blockLength, 0.0f);
        if (!state.started && n > 0) {
            out[0] = 1.0f;
            state.started = true;
        }
        break;
    }
    case OpTriggerRepeat: {
        float* out = output(op, 0);
        const double step = double(timeStep);
        for (int m = 0; m < n; ++m) {
            if (state.countdown <= 0) {
                out[m] = 1.0f;
                const float interval = input(op, 0, m);
                state.countdown += double(interval >= 0.005f ? interval : 0.005f) - step;
            } else {
                out[m] = 0.0f;
                state.countdown -= step;
            }
        }
        break;
    }
    case OpTriggerParameter: {
        float* out = output(op, 0);
        std::fill(out, out + blockLength, 0.0f);
        for (int m = 0; m < n && state.pending > 0; m += 2) {
            out[m] = 1.0f;
            --state.pending;
        }
        break;
    }
    case OpDelay: {
        float* out = output(op, 0);
        float* line = state.line.data();
        for (int m = 0; m < n; ++m) {
            const float x = input(op, 0, m), time = input(op, 1, m);
            float d;
            if (time > 2) {
                d = 96000;
            } else if (time >= 0.001f) {
                d = time * 48000;
            } else {
                d = 48.000004f; // below 1 ms, and a NaN: the shortest delay
            }
            const float r = float(state.writePos) - d + float(delayLineLength);
            const uint64_t i = uint64_t(r); // r lies in 4..96004: the cut is defined
            const float f = r - std::floor(r);
            const uint64_t i0 = i % delayLineLength;
            const float y = line[(i0 + 1) % delayLineLength] * f + line[i0] * (1 - f);
            const float g = Audio::feedbackGain(input(op, 2, m), 0.95f);
            line[state.writePos] = g * y + x;
            state.writePos = (state.writePos + 1) % delayLineLength;
            const float mix = input(op, 3, m);
            out[m] = mix < 0 ? x : mix > 1 ? y : y * mix + x * (1 - mix);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace AudioSynth
