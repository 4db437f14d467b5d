#pragma once
/// Level and pitch measurements of interleaved stereo float blocks, for
/// tests, tools and the editor's meters (never used by the render). Channel
/// 0 is left, 1 right, a negative channel both; any other channel and an
/// empty block give 0.

#include <cstddef>

namespace Audio {

float measureRms(const float* frames, size_t frameCount, int channel);
float measurePeak(const float* frames, size_t frameCount, int channel);
/// Amplitude of one frequency (Goertzel over a Hann window); a negative channel measures the mean of both.
float measureTone(const float* frames, size_t frameCount, float frequency, int channel, float sampleRate);
/// The loudest frequency of a scan from `from` to `to` Hz in steps of `step` Hz (both channels averaged).
float findDominantFrequency(const float* frames, size_t frameCount, float from, float to, float step, float sampleRate);

} // namespace Audio
