// Sound decoding: libsndfile reads the container and codec from memory
// through its virtual I/O (it recognises the format from the bytes), the
// channels are mapped, and libsoxr resamples when the file's rate is not the
// wanted one. Ogg Vorbis goes through libvorbisfile as a stream that cannot
// seek: libsndfile needs the last page of an Ogg file to open it, so a cut
// file would not play at all, while the stream decodes up to the damage.
//
// Channel mapping: a mono file feeds every output channel; a mono output
// takes the mean of the file's channels; otherwise output channel c is file
// channel c, and channels the file lacks are silent.
//
// Reads pull blocks of file frames, map them, and push them through the
// resampler; at the end of the file the resampler is flushed once, so the
// tail of its filter comes out too. A read error from a damaged file ends the
// stream like the end of the file.

#include "files/codec/audio/AudioDecode.h"

#include <sndfile.h>
#include <soxr.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct MemoryFile {
    const uint8_t* bytes = nullptr;
    sf_count_t size = 0;
    sf_count_t position = 0;
};

sf_count_t memoryLength(void* user) {
    return static_cast<MemoryFile*>(user)->size;
}

sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    MemoryFile& file = *static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_CUR ? file.position : whence == SEEK_END ? file.size : 0;
    sf_count_t target = base + offset;
    if (target < 0 || target > file.size)
        return -1;
    file.position = target;
    return target;
}

sf_count_t memoryRead(void* out, sf_count_t count, void* user) {
    MemoryFile& file = *static_cast<MemoryFile*>(user);
    sf_count_t n = std::max<sf_count_t>(0, std::min(count, file.size - file.position));
    std::memcpy(out, file.bytes + file.position, size_t(n));
    file.position += n;
    return n;
}

sf_count_t memoryWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t memoryTell(void* user) {
    return static_cast<MemoryFile*>(user)->position;
}

size_t streamRead(void* out, size_t size, size_t count, void* user) {
    if (size == 0)
        return 0;
    return size_t(memoryRead(out, sf_count_t(size * count), user)) / size;
}

constexpr sf_count_t BlockFrames = 4096;

} // namespace

struct AudioDecoder::State {
    MemoryFile memory;
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    SNDFILE* file = nullptr;
    OggVorbis_File vorbis{};
    bool isVorbis = false;
    SF_INFO info{}; ///< channels and rate of the file (also for Vorbis)
    uint32_t channels = 0;
    uint32_t rate = 0;
    soxr_t resampler = nullptr;
    std::vector<float> fileBlock; ///< one block of file frames
    std::vector<float> mapped; ///< the block in output channels
    size_t mappedFrames = 0; ///< frames of `mapped` not yet consumed
    size_t mappedOffset = 0;
    bool fileEnded = false;
    bool flushed = false;

    ~State() {
        if (resampler)
            soxr_delete(resampler);
        if (file)
            sf_close(file);
        if (isVorbis)
            ov_clear(&vorbis);
    }

    // Frames of the file into fileBlock (interleaved); 0 at the end or on damage.
    sf_count_t readFileFrames() {
        if (!isVorbis)
            return sf_readf_float(file, fileBlock.data(), BlockFrames);
        float** planes = nullptr;
        int section = 0;
        long got = ov_read_float(&vorbis, &planes, int(BlockFrames), &section);
        if (got <= 0)
            return 0;
        const size_t fileChannels = size_t(info.channels);
        for (long f = 0; f < got; ++f)
            for (size_t c = 0; c < fileChannels; ++c)
                fileBlock[size_t(f) * fileChannels + c] = planes[c][f];
        return got;
    }

    // Opens an Ogg Vorbis stream; false when the bytes are not one.
    bool openVorbis() {
        if (memory.size < 4 || std::memcmp(memory.bytes, "OggS", 4) != 0)
            return false;
        ov_callbacks callbacks{streamRead, nullptr, nullptr, nullptr};
        if (ov_open_callbacks(&memory, &vorbis, nullptr, 0, callbacks) != 0) {
            memory.position = 0;
            return false;
        }
        isVorbis = true;
        const vorbis_info* vi = ov_info(&vorbis, -1);
        info.channels = vi ? vi->channels : 0;
        info.samplerate = vi ? int(vi->rate) : 0;
        return true;
    }

    // Reads and maps the next block; false at the end of the file.
    bool fillBlock() {
        if (fileEnded)
            return false;
        const size_t fileChannels = size_t(info.channels);
        fileBlock.resize(size_t(BlockFrames) * fileChannels);
        sf_count_t got = readFileFrames();
        if (got <= 0) {
            fileEnded = true;
            return false;
        }
        mapped.resize(size_t(got) * channels);
        for (sf_count_t f = 0; f < got; ++f) {
            const float* in = &fileBlock[size_t(f) * fileChannels];
            float* out = &mapped[size_t(f) * channels];
            if (fileChannels == 1) {
                std::fill(out, out + channels, in[0]);
            } else if (channels == 1) {
                float sum = 0.0f;
                for (size_t c = 0; c < fileChannels; ++c)
                    sum += in[c];
                out[0] = sum / float(fileChannels);
            } else {
                for (size_t c = 0; c < channels; ++c)
                    out[c] = c < fileChannels ? in[c] : 0.0f;
            }
        }
        mappedFrames = size_t(got);
        mappedOffset = 0;
        return true;
    }
};

AudioDecoder::AudioDecoder() = default;
AudioDecoder::~AudioDecoder() = default;

bool AudioDecoder::openMemory(const void* bytes, size_t size, uint32_t channels, uint32_t sampleRate) {
    close();
    error_.clear();
    if (!bytes || size == 0) {
        error_ = "no bytes";
        return false;
    }
    auto state = std::make_unique<State>();
    state->memory.bytes = static_cast<const uint8_t*>(bytes);
    state->memory.size = sf_count_t(size);
    if (!state->openVorbis())
        state->file = sf_open_virtual(&state->io, SFM_READ, &state->info, &state->memory);
    if (!state->isVorbis && !state->file) {
        error_ = sf_strerror(nullptr);
        return false;
    }
    if (state->info.channels < 1 || state->info.samplerate < 1) {
        error_ = "a sound with no channels or no rate";
        return false;
    }
    if (uint32_t(state->info.samplerate) < kMinSampleRate || uint32_t(state->info.samplerate) > kMaxSampleRate) {
        error_ = "a sample rate of " + std::to_string(state->info.samplerate) + " Hz (the decoder takes " +
                 std::to_string(kMinSampleRate) + " to " + std::to_string(kMaxSampleRate) + " Hz)";
        return false;
    }
    state->channels = channels ? channels : uint32_t(state->info.channels);
    state->rate = sampleRate ? sampleRate : uint32_t(state->info.samplerate);
    if (state->rate != uint32_t(state->info.samplerate)) {
        soxr_error_t failure = nullptr;
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        state->resampler = soxr_create(double(state->info.samplerate), double(state->rate), state->channels, &failure,
                                       &io, &quality, nullptr);
        if (!state->resampler) {
            error_ = failure ? failure : "the resampler cannot start";
            return false;
        }
    }
    state_ = std::move(state);
    return true;
}

uint64_t AudioDecoder::read(float* out, uint64_t frames) {
    if (!state_ || !out)
        return 0;
    State& s = *state_;
    uint64_t written = 0;
    while (written < frames) {
        if (s.mappedFrames == 0 && !s.fillBlock() && !s.resampler)
            break;
        if (!s.resampler) {
            size_t n = size_t(std::min<uint64_t>(frames - written, s.mappedFrames));
            std::memcpy(out + written * s.channels, &s.mapped[s.mappedOffset * s.channels],
                        n * s.channels * sizeof(float));
            s.mappedOffset += n;
            s.mappedFrames -= n;
            written += n;
            continue;
        }
        size_t used = 0, made = 0;
        if (s.mappedFrames > 0) {
            soxr_process(s.resampler, &s.mapped[s.mappedOffset * s.channels], s.mappedFrames, &used,
                         out + written * s.channels, size_t(frames - written), &made);
            s.mappedOffset += used;
            s.mappedFrames -= used;
            if (used == 0 && made == 0)
                break;
        } else {
            if (s.flushed)
                break;
            soxr_process(s.resampler, nullptr, 0, nullptr, out + written * s.channels, size_t(frames - written), &made);
            if (made == 0)
                s.flushed = true;
        }
        written += made;
    }
    return written;
}

void AudioDecoder::close() {
    state_.reset();
}

bool AudioDecoder::isOpen() const {
    return state_ != nullptr;
}

uint32_t AudioDecoder::channels() const {
    return state_ ? state_->channels : 0;
}

uint32_t AudioDecoder::sampleRate() const {
    return state_ ? state_->rate : 0;
}

uint32_t AudioDecoder::fileChannels() const {
    return state_ ? uint32_t(state_->info.channels) : 0;
}

uint32_t AudioDecoder::fileSampleRate() const {
    return state_ ? uint32_t(state_->info.samplerate) : 0;
}

uint64_t AudioDecoder::outputFrameBound() const {
    if (!state_)
        return 0;
    const State& s = *state_;
    const int64_t stated = s.isVorbis ? 0 : int64_t(s.info.frames);
    if (stated <= 0 || stated == SF_COUNT_MAX)
        return UINT64_MAX;
    // Both rates lie within 1 kHz..768 kHz and the stated frames below 2^63, so the product fits in a double's
    // range; the resampler may add up to its filter's length, well below a tenth of a second.
    const double scaled = std::ceil(double(stated) * double(s.rate) / double(s.info.samplerate));
    const double bound = scaled + double(s.rate) / 10.0 + 1.0;
    return bound >= 1.8e19 ? UINT64_MAX : uint64_t(bound);
}

const std::string& AudioDecoder::error() const {
    return error_;
}
