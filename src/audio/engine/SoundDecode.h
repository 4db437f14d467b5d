/// Decoding of whole sound files into `Pcm` records at the engine rate of
/// 48000 Hz, one or two channels. Files with more than two channels are
/// mixed down to stereo: front left and right as they are, the centre and
/// the surrounds at -3 dB into their sides (a centre or a single rear
/// channel into both), the low-frequency channel left out.
///
/// Plain functions without shared state: any thread.
#pragma once

#include "audio/engine/AudioSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Audio {

/// The most frames one decode keeps (30 minutes); a longer stream is cut there.
constexpr int64_t maxDecodedFrames = int64_t{48000} * 60 * 30;

/// Decodes encoded bytes; empty when they are no sound the decoder knows. `maxFrames` caps the result.
std::shared_ptr<const Pcm> decodeMemory(const void* bytes, size_t size, int64_t maxFrames = maxDecodedFrames);
/// Reads and decodes one file (no cache); empty when it cannot be read or decoded.
std::shared_ptr<const Pcm> decodeFile(const std::string& path);
/// Reads a whole file of at most 1 GiB; false when it cannot be read.
bool readSoundBytes(const std::string& path, std::vector<char>& bytes);
/// What is wrong with the bytes of a sound that decoded anyway, as a phrase ("the data ends 800 bytes early");
/// empty when nothing is known to be wrong. Only RIFF WAV files are checked.
std::string describeSoundProblem(const void* bytes, size_t size);
/// Mixes `frames` frames of `channels` interleaved channels (3 and more) into `stereo` (2 floats per frame).
void mixDownToStereo(const float* in, int64_t frames, int channels, float* stereo);

} // namespace Audio
