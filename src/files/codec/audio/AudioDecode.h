#pragma once
/// Decoding of sound files to 32-bit float frames: WAV, FLAC, Ogg Vorbis,
/// Ogg Opus and MP3, told by their content, never by a name. The decoder
/// converts to the wanted channel count and resamples to the wanted rate.
/// A damaged file decodes as far as it goes: reads simply return fewer
/// frames, then none.
///
/// One `AudioDecoder` belongs to one thread at a time; separate decoders are
/// independent. The encoded bytes handed to `openMemory` must outlive the
/// decoder (they are read in place).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class AudioDecoder {
public:
    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    /// Opens encoded bytes for reading as `channels` interleaved channels at
    /// `sampleRate` Hz (0 for either keeps the file's own). False, with a
    /// sentence in error(), when the bytes are no sound this decoder knows.
    bool openMemory(const void* bytes, size_t size, uint32_t channels, uint32_t sampleRate);
    /// Decodes up to `frames` frames into `out` (frames x channels() floats);
    /// returns the frames written, 0 at the end or after damage.
    uint64_t read(float* out, uint64_t frames);
    /// Releases the decoder; open again to reuse the object.
    void close();

    bool isOpen() const;
    uint32_t channels() const; ///< of the output
    uint32_t sampleRate() const; ///< Hz, of the output
    uint32_t fileChannels() const;
    uint32_t fileSampleRate() const; ///< Hz
    const std::string& error() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    std::string error_;
};
