#include "audio/dsp/Measure.h"
#include "audio/dsp/DspConstants.h"

#include <algorithm>
#include <cmath>

namespace Audio {

namespace {

bool usableChannel(int channel) {
    return channel < 2;
}

} // namespace

float measureRms(const float* frames, size_t frameCount, int channel) {
    if (frameCount == 0 || !usableChannel(channel)) {
        return 0;
    }
    double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < frameCount; ++i) {
        for (int c = 0; c < 2; ++c) {
            if (channel < 0 || channel == c) {
                const double x = frames[2 * i + size_t(c)];
                sum += x * x;
                ++count;
            }
        }
    }
    return float(std::sqrt(sum / double(count)));
}

float measurePeak(const float* frames, size_t frameCount, int channel) {
    if (frameCount == 0 || !usableChannel(channel)) {
        return 0;
    }
    float peak = 0;
    for (size_t i = 0; i < frameCount; ++i) {
        for (int c = 0; c < 2; ++c) {
            if (channel < 0 || channel == c) {
                peak = std::max(peak, std::fabs(frames[2 * i + size_t(c)]));
            }
        }
    }
    return peak;
}

float measureTone(const float* frames, size_t frameCount, float frequency, int channel, float sampleRate) {
    if (frameCount < 2 || !usableChannel(channel)) {
        return 0;
    }
    const double n = double(frameCount);
    const double c = 2 * std::cos(kTwoPi * double(frequency) / double(sampleRate));
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < frameCount; ++i) {
        const double w = 0.5 - 0.5 * std::cos(kTwoPi * double(i) / (n - 1));
        const double x = channel < 0 ? 0.5 * (double(frames[2 * i]) + double(frames[2 * i + 1]))
                                     : double(frames[2 * i + size_t(channel)]);
        const double s = w * x + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = std::max(s1 * s1 + s2 * s2 - c * s1 * s2, 0.0);
    return float(2 * std::sqrt(power) / (n / 2));
}

float findDominantFrequency(const float* frames, size_t frameCount, float from, float to, float step,
                            float sampleRate) {
    float best = from;
    if (!(to >= from) || !(step > 0)) {
        return best;
    }
    float bestLevel = -1;
    for (int i = 0; i < 1000000; ++i) {
        const float frequency = from + step * float(i);
        if (!(frequency <= to)) {
            break;
        }
        const float level = measureTone(frames, frameCount, frequency, -1, sampleRate);
        if (level > bestLevel) {
            bestLevel = level;
            best = frequency;
        }
    }
    return best;
}

} // namespace Audio
