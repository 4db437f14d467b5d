#include "SoundFixture.h"

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace SoundFixture {

namespace {

struct Output {
    std::string bytes;
    sf_count_t position = 0;
};

sf_count_t length(void* user) {
    return sf_count_t(static_cast<Output*>(user)->bytes.size());
}
sf_count_t seek(sf_count_t offset, int whence, void* user) {
    Output& o = *static_cast<Output*>(user);
    sf_count_t base = whence == SEEK_CUR ? o.position : whence == SEEK_END ? sf_count_t(o.bytes.size()) : 0;
    o.position = base + offset;
    return o.position;
}
sf_count_t read(void* out, sf_count_t count, void* user) {
    Output& o = *static_cast<Output*>(user);
    sf_count_t n = std::max<sf_count_t>(0, std::min<sf_count_t>(count, sf_count_t(o.bytes.size()) - o.position));
    std::memcpy(out, o.bytes.data() + o.position, size_t(n));
    o.position += n;
    return n;
}
sf_count_t write(const void* in, sf_count_t count, void* user) {
    Output& o = *static_cast<Output*>(user);
    if (size_t(o.position + count) > o.bytes.size())
        o.bytes.resize(size_t(o.position + count));
    std::memcpy(o.bytes.data() + o.position, in, size_t(count));
    o.position += count;
    return count;
}
sf_count_t tell(void* user) {
    return static_cast<Output*>(user)->position;
}

} // namespace

std::string encode(Format format, int channels, int rate, int64_t frames) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    switch (format) {
    case Format::Wav:
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        break;
    case Format::Flac:
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        break;
    case Format::Vorbis:
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        break;
    case Format::Mp3:
        info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        break;
    }
    Output out;
    SF_VIRTUAL_IO io{length, seek, read, write, tell};
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &out);
    if (!file)
        return {};
    std::vector<float> samples(size_t(frames) * size_t(channels));
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples[size_t(f) * size_t(channels) + size_t(c)] =
                0.5f * std::sin(6.2831853f * 440.0f * float(f) / float(rate));
    sf_writef_float(file, samples.data(), frames);
    sf_close(file);
    return out.bytes;
}

} // namespace SoundFixture
