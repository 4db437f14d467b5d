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
    /// File sample rates the decoder takes, in Hz: what decoders and devices
    /// serve. A file stating another rate is refused (a rate of 1 Hz would
    /// make every stored frame 48000 frames at the engine's rate).
    static constexpr uint32_t kMinSampleRate = 1000;
    static constexpr uint32_t kMaxSampleRate = 768000;

    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    /// Opens encoded bytes for reading as `channels` interleaved channels at
    /// `sampleRate` Hz (0 for either keeps the file's own). False, with a
    /// sentence in error(), when the bytes are no sound this decoder knows or
    /// the file's rate lies outside kMinSampleRate..kMaxSampleRate.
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
    /// The most frames `read` can give in all: the file's frames as its header
    /// states them, times the rate ratio, plus the resampler's tail; the
    /// largest uint64_t when the file does not state its length.
    uint64_t outputFrameBound() const;
    const std::string& error() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    std::string error_;
};
