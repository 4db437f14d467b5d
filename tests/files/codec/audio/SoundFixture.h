#pragma once
/// Encoded sounds for the tests, made with libsndfile: a sine tone in the
/// container and codec asked for, as the file's bytes.

#include <cstdint>
#include <string>

namespace SoundFixture {

enum class Format { Wav, Flac, Vorbis, Mp3 };

/// `frames` frames of a 440 Hz tone at `rate` Hz with `channels` channels.
std::string encode(Format format, int channels, int rate, int64_t frames);

} // namespace SoundFixture
