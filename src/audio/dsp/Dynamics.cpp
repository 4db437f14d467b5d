#include "audio/dsp/Dynamics.h"
#include "audio/dsp/DspConstants.h"

#include <algorithm>
#include <cmath>

namespace Audio {

namespace {} // namespace

DelayProcessor::DelayProcessor() : ring(size_t(ringFrames) * 2, 0.0f) {}

void DelayProcessor::clear() {
    std::fill(ring.begin(), ring.end(), 0.0f);
    stateLeft = stateRight = 0;
}

void DelayProcessor::process(float* frames, int frameCount) {
    float target;
    if (timeMs < 1) {
        target = 48.000004f;
    } else if (timeMs > 2000) {
        target = 96000;
    } else if (timeMs >= 1) {
        target = float(double(timeMs) * 0.001 * 48000.0);
    } else {
        target = 48.000004f; // NaN: the shortest delay
    }
    if (smoothedDelay < 0) {
        smoothedDelay = target;
    }
    const float fb = feedbackGain(feedback, 0.95f);
    const float dampingFrequency = dampingHz >= 200 ? std::min(dampingHz, 20000.0f) : 200.0f;
    const float p = float(std::exp(-kTwoPi * double(dampingFrequency) / 48000.0));
    const float factor = 1 - p;
    const float n = ringFrames;
    float* data = ring.data();
    for (int i = 0; i < frameCount; ++i) {
        const float inL = frames[2 * i], inR = frames[2 * i + 1];
        smoothedDelay += (target - smoothedDelay) * 0.0005f;
        const float r = float(writeIndex) - smoothedDelay + n;
        const float whole = std::floor(r);
        const uint64_t i0 = uint64_t(whole) % uint64_t(ringFrames);
        const uint64_t i1 = (i0 + 1) % uint64_t(ringFrames);
        const float frac = float(r - whole);
        const float dL = data[2 * i0] * (1 - frac) + data[2 * i1] * frac;
        const float dR = data[2 * i0 + 1] * (1 - frac) + data[2 * i1 + 1] * frac;
        stateLeft += (dL - stateLeft) * factor;
        stateRight += (dR - stateRight) * factor;
        if (pingPong) {
            data[2 * writeIndex] = (inL + inR) * 0.5f + fb * stateRight;
            data[2 * writeIndex + 1] = fb * stateLeft;
        } else {
            data[2 * writeIndex] = inL + fb * stateLeft;
            data[2 * writeIndex + 1] = inR + fb * stateRight;
        }
        frames[2 * i] = inL * dry + dL * wet;
        frames[2 * i + 1] = inR * dry + dR * wet;
        writeIndex = (writeIndex + 1) % uint64_t(ringFrames);
    }
}

float compressorCurve(float levelDb, const CompressorProcessor& compressor) {
    const float T = compressor.thresholdDb, W = compressor.kneeDb;
    const float R = std::max(compressor.ratio, 1.0f);
    const float d = levelDb - T;
    if (W < 0) {
        return 2 * d < 0 ? levelDb : T + d / R;
    }
    if (2 * d < -W) {
        return levelDb;
    }
    if (W > 0 && W >= 2 * std::fabs(d)) {
        const float x = d + W / 2;
        return levelDb + (1 / R - 1) * x * x / (2 * W);
    }
    return T + d / R;
}

void CompressorProcessor::process(float* frames, int frameCount) {
    const float a = attackMs > 0 ? float(std::exp(-1.0 / (double(attackMs) * 0.001 * 48000.0))) : 0.0f;
    const float r = releaseMs > 0 ? float(std::exp(-1.0 / (double(releaseMs) * 0.001 * 48000.0))) : 0.0f;
    for (int i = 0; i < frameCount; ++i) {
        const float peak = std::max(std::fabs(frames[2 * i]), std::fabs(frames[2 * i + 1]));
        const float level = peak > 1e-6f ? 20 * std::log10(peak) : -120.0f;
        const float wanted = level - compressorCurve(level, *this);
        if (wanted > reductionDb) {
            reductionDb = wanted * (1 - a) + reductionDb * a;
        } else {
            reductionDb = wanted * (1 - r) + reductionDb * r;
        }
        const float gain = std::pow(10.0f, (makeupDb - reductionDb) / 20);
        frames[2 * i] *= gain;
        frames[2 * i + 1] *= gain;
    }
}

LimiterProcessor::LimiterProcessor() {
    std::fill(std::begin(delayLine), std::end(delayLine), 0.0f);
    std::fill(std::begin(history), std::end(history), 1.0f);
    std::fill(std::begin(window), std::end(window), WindowEntry{0, 1.0f});
}

void LimiterProcessor::process(float* frames, int frameCount) {
    for (int i = 0; i < frameCount; ++i) {
        const float inL = frames[2 * i], inR = frames[2 * i + 1];
        const float peak = std::max(std::fabs(inL), std::fabs(inR));
        const float needed = peak > ceiling ? ceiling / peak : 1.0f;
        window[windowPosition] = {windowPosition, needed};
        windowPosition = (windowPosition + 1) % windowSize;
        float target = 1;
        for (const auto& entry : window) {
            target = std::min(target, entry.needed);
        }
        if (gain > target) {
            gain = target;
        } else {
            gain = target + (gain - target) * release;
        }
        gainSum += gain - history[position];
        history[position] = gain;
        smoothedGain = std::min(gainSum / lookAhead, 1.0f);
        const float outL = delayLine[2 * position] * smoothedGain;
        const float outR = delayLine[2 * position + 1] * smoothedGain;
        frames[2 * i] = std::clamp(outL, -ceiling, ceiling);
        frames[2 * i + 1] = std::clamp(outR, -ceiling, ceiling);
        delayLine[2 * position] = inL;
        delayLine[2 * position + 1] = inR;
        position = (position + 1) % lookAhead;
    }
    float sum = 0;
    for (float value : history) {
        sum += value;
    }
    gainSum = sum;
}

} // namespace Audio
