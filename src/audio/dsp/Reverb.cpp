// The reverb is the classic Freeverb network: the input, mixed to mono and
// scaled by 0.015, feeds eight parallel comb filters per channel whose
// feedback path runs through a one-pole low-pass (the damping); their sum
// passes four all-passes in series. The right channel's delays are 23 samples
// (at 44.1 kHz) longer than the left's, which decorrelates the channels. The
// tunings below are already scaled to 48 kHz.
//
// Around the network sit a pre-delay ring (up to 200 ms, read before the
// network), a high-pass "low cut" on the delayed input and a low-pass "high
// cut" on each channel's output. The dry signal is taken before the
// pre-delay. Settings change between blocks without clearing anything, so a
// room can blend into another while the tail rings.

#include "audio/dsp/Reverb.h"

#include <algorithm>
#include <cmath>

namespace Audio {

namespace {

constexpr int combLengths[2][ReverbProcessor::combCount] = {
    {1215, 1293, 1390, 1476, 1548, 1623, 1695, 1760},
    {1240, 1318, 1415, 1501, 1573, 1648, 1720, 1785},
};
constexpr int allPassLengths[2][ReverbProcessor::allPassCount] = {
    {605, 480, 371, 245},
    {630, 505, 396, 270},
};

constexpr float sampleRate = 48000.0f;

} // namespace

const std::vector<ReverbPreset>& reverbPresets() {
    static const std::vector<ReverbPreset> presets = {
        {"Room", {0.45f, 0.5f, 1.0f, 8, 150, 8000, 0.3f, 1.0f}},
        {"Small Room", {0.3f, 0.6f, 0.9f, 4, 200, 7000, 0.25f, 1.0f}},
        {"Hall", {0.78f, 0.35f, 1.0f, 25, 120, 9000, 0.35f, 1.0f}},
        {"Cathedral", {0.93f, 0.3f, 1.0f, 40, 100, 7500, 0.4f, 1.0f}},
        {"Cave", {0.88f, 0.55f, 1.0f, 30, 80, 5000, 0.45f, 1.0f}},
        {"Bathroom", {0.55f, 0.1f, 0.8f, 2, 250, 12000, 0.35f, 1.0f}},
        {"Arena", {0.85f, 0.45f, 1.0f, 45, 120, 8000, 0.35f, 1.0f}},
        {"Hangar", {0.9f, 0.4f, 1.0f, 35, 100, 7000, 0.4f, 1.0f}},
        {"Tunnel", {0.82f, 0.6f, 0.7f, 15, 150, 6000, 0.4f, 1.0f}},
        {"Forest", {0.35f, 0.7f, 1.0f, 20, 300, 6000, 0.18f, 1.0f}},
        {"Underwater", {0.6f, 0.9f, 1.0f, 10, 100, 1200, 0.5f, 1.0f}},
    };
    return presets;
}

ReverbSettings reverbPreset(const std::string& name) {
    const auto& presets = reverbPresets();
    for (const auto& preset : presets) {
        if (name == preset.name) {
            return preset.settings;
        }
    }
    return presets.front().settings;
}

std::vector<std::string> reverbPresetNames() {
    std::vector<std::string> names;
    for (const auto& preset : reverbPresets()) {
        names.emplace_back(preset.name);
    }
    return names;
}

ReverbSettings blendReverb(const ReverbSettings& from, const ReverbSettings& to, float t) {
    auto linear = [t](float a, float b) { return a + (b - a) * t; };
    auto logarithmic = [t](float a, float b) { return std::exp(std::log(a) + (std::log(b) - std::log(a)) * t); };
    ReverbSettings result;
    result.roomSize = linear(from.roomSize, to.roomSize);
    result.damping = linear(from.damping, to.damping);
    result.width = linear(from.width, to.width);
    result.preDelayMs = linear(from.preDelayMs, to.preDelayMs);
    result.lowCutHz = logarithmic(from.lowCutHz, to.lowCutHz);
    result.highCutHz = logarithmic(from.highCutHz, to.highCutHz);
    result.wet = linear(from.wet, to.wet);
    result.dry = linear(from.dry, to.dry);
    return result;
}

ReverbProcessor::ReverbProcessor() {
    for (int channel = 0; channel < 2; ++channel) {
        for (int i = 0; i < combCount; ++i) {
            combs_[channel][i].buffer.assign(size_t(combLengths[channel][i]), 0.0f);
        }
        for (int i = 0; i < allPassCount; ++i) {
            allPasses_[channel][i].buffer.assign(size_t(allPassLengths[channel][i]), 0.0f);
        }
    }
    preDelay_.assign(size_t(preDelayFrames) * 2, 0.0f);
    apply(ReverbSettings{});
}

void ReverbProcessor::apply(const ReverbSettings& settings) {
    settings_ = settings;
    if (settings.roomSize < 0) {
        feedback_ = 0.7f;
    } else if (settings.roomSize > 1) {
        feedback_ = 0.98f;
    } else {
        feedback_ = 0.7f + 0.28f * settings.roomSize;
    }
    if (settings.damping < 0) {
        damp_ = 0;
    } else if (settings.damping > 1) {
        damp_ = 0.4f;
    } else {
        damp_ = 0.4f * settings.damping;
    }
    designBiquad(lowCut_, HighPass, std::max(settings.lowCutHz, 10.0f), 0.7071f, 0, sampleRate);
    designBiquad(highCut_, LowPass, std::clamp(settings.highCutHz, 10.0f, 20000.0f), 0.7071f, 0, sampleRate);
}

void ReverbProcessor::clear() {
    for (auto& channel : combs_) {
        for (auto& comb : channel) {
            std::fill(comb.buffer.begin(), comb.buffer.end(), 0.0f);
            comb.filterStore = 0;
        }
    }
    for (auto& channel : allPasses_) {
        for (auto& allPass : channel) {
            std::fill(allPass.buffer.begin(), allPass.buffer.end(), 0.0f);
        }
    }
    std::fill(preDelay_.begin(), preDelay_.end(), 0.0f);
    lowCut_.z1Left = lowCut_.z1Right = lowCut_.z2Left = lowCut_.z2Right = 0;
    highCut_.z1Left = highCut_.z1Right = highCut_.z2Left = highCut_.z2Right = 0;
    silentFrames_ = 192000;
}

void ReverbProcessor::process(float* frames, int frameCount) {
    const float width = settings_.width, wet = settings_.wet, dry = settings_.dry;
    float wet1, wet2;
    if (width < 0) {
        wet1 = wet2 = 1.5f * wet;
    } else if (width > 1) {
        wet1 = 3 * wet, wet2 = 0;
    } else {
        wet1 = 3 * wet * (width / 2 + 0.5f);
        wet2 = 3 * wet * (1 - width) / 2;
    }
    // Saturating: a NaN or huge pre-delay ends inside 0..9600.
    const double wantedDelay = std::round(0.001 * double(settings_.preDelayMs) * 48000.0);
    const uint64_t delay = wantedDelay > 0 ? uint64_t(std::min(wantedDelay, 9600.0)) : 0;

    const float feedback = feedback_, damp = damp_, undamp = 1 - damp_;
    float inputPeak = 0, wetPeak = 0;
    for (int i = 0; i < frameCount; ++i) {
        const float inL = frames[2 * i], inR = frames[2 * i + 1];
        inputPeak = std::max(inputPeak, std::max(std::fabs(inL), std::fabs(inR)));

        const uint64_t write = preDelayWrite_;
        preDelay_[2 * write] = inL;
        preDelay_[2 * write + 1] = inR;
        const uint64_t read = (write + preDelayFrames - delay) % preDelayFrames;
        preDelayWrite_ = (write + 1) % preDelayFrames;
        float delayed[2] = {preDelay_[2 * read], preDelay_[2 * read + 1]};
        lowCut_.process(delayed, 1);

        const float input = (delayed[0] + delayed[1]) * 0.015f;
        float wetOut[2];
        for (int channel = 0; channel < 2; ++channel) {
            float sum = 0;
            for (auto& comb : combs_[channel]) {
                float* buffer = comb.buffer.data();
                const float out = buffer[comb.index];
                comb.filterStore = out * undamp + comb.filterStore * damp;
                buffer[comb.index] = input + comb.filterStore * feedback;
                if (++comb.index == comb.buffer.size()) {
                    comb.index = 0;
                }
                sum += out;
            }
            for (auto& allPass : allPasses_[channel]) {
                float* buffer = allPass.buffer.data();
                const float b = buffer[allPass.index];
                buffer[allPass.index] = sum + 0.5f * b;
                sum = b - sum;
                if (++allPass.index == allPass.buffer.size()) {
                    allPass.index = 0;
                }
            }
            wetOut[channel] = sum;
        }
        highCut_.process(wetOut, 1);
        const float wetL = wetOut[0], wetR = wetOut[1];
        wetPeak = std::max(wetPeak, std::max(std::fabs(wetL), std::fabs(wetR)));
        frames[2 * i] = wetL * wet1 + wetR * wet2 + inL * dry;
        frames[2 * i + 1] = wetR * wet1 + wetL * wet2 + inR * dry;
    }
    if (inputPeak < 1e-6f && wetPeak < 1e-5f) {
        silentFrames_ = int32_t(std::min<int64_t>(int64_t(silentFrames_) + frameCount, INT32_MAX));
    } else {
        silentFrames_ = 0;
    }
}

} // namespace Audio
