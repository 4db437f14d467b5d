#include "audio/engine/SoundDecode.h"

#include "files/codec/audio/AudioDecode.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>
#include <vector>

namespace Audio {

namespace {

constexpr float minus3dB = 0.70710678f;
constexpr uint64_t maxFileBytes = uint64_t{1} << 30;

/// Where channel c of an n-channel file goes: gains into the left and the right output.
void channelGains(int channels, int c, float& left, float& right) {
    // The usual interleaving orders: 3 = L R C, 4 = L R BL BR, 5 = L R C BL BR, 6 = L R C LFE BL BR,
    // 7 = L R C LFE BC SL SR, 8 = L R C LFE BL BR SL SR. Channels past the eighth are left out.
    enum Role { Left, Right, Centre, Lfe, None };
    static const Role roles[9][8] = {
        {},
        {},
        {},
        {Left, Right, Centre},
        {Left, Right, Left, Right},
        {Left, Right, Centre, Left, Right},
        {Left, Right, Centre, Lfe, Left, Right},
        {Left, Right, Centre, Lfe, Centre, Left, Right},
        {Left, Right, Centre, Lfe, Left, Right, Left, Right},
    };
    const int table = std::min(channels, 8);
    const Role role = c < 8 ? roles[table][c] : None;
    const bool front = c < 2;
    const float side = front ? 1.0f : minus3dB;
    left = role == Left ? side : role == Centre ? minus3dB : 0.0f;
    right = role == Right ? side : role == Centre ? minus3dB : 0.0f;
}

} // namespace

void mixDownToStereo(const float* in, int64_t frames, int channels, float* stereo) {
    float gl[8], gr[8];
    const int used = std::min(channels, 8);
    for (int c = 0; c < used; ++c)
        channelGains(channels, c, gl[c], gr[c]);
    for (int64_t f = 0; f < frames; ++f) {
        const float* frame = in + f * channels;
        float l = 0, r = 0;
        for (int c = 0; c < used; ++c) {
            l += frame[c] * gl[c];
            r += frame[c] * gr[c];
        }
        stereo[2 * f] = l;
        stereo[2 * f + 1] = r;
    }
}

std::shared_ptr<const Pcm> decodeMemory(const void* bytes, size_t size, int64_t maxFrames) {
    AudioDecoder decoder;
    if (!decoder.openMemory(bytes, size, 0, 48000))
        return nullptr;
    const uint32_t fileChannels = decoder.channels();
    if (fileChannels == 0 || decoder.sampleRate() != 48000)
        return nullptr;
    // A file yields no more than its stated frames at the engine rate: a header that states few frames cannot
    // make the loop run on to the cap.
    maxFrames = int64_t(std::min<uint64_t>(uint64_t(std::max<int64_t>(maxFrames, 0)), decoder.outputFrameBound()));
    const int outChannels = fileChannels >= 2 ? 2 : 1;
    const uint64_t block = std::max<uint64_t>(1, std::min<uint64_t>(4096, 65536 / fileChannels));
    try {
        auto pcm = std::make_shared<Pcm>();
        pcm->channels = outChannels;
        std::vector<float> buffer(static_cast<size_t>(block * fileChannels));
        std::vector<float> stereo(fileChannels > 2 ? static_cast<size_t>(block * 2) : 0);
        int64_t frames = 0;
        while (frames < maxFrames) {
            const uint64_t want = std::min<uint64_t>(block, static_cast<uint64_t>(maxFrames - frames));
            const uint64_t got = decoder.read(buffer.data(), want);
            if (got == 0)
                break;
            const float* from = buffer.data();
            if (fileChannels > 2) {
                mixDownToStereo(buffer.data(), static_cast<int64_t>(got), static_cast<int>(fileChannels),
                                stereo.data());
                from = stereo.data();
            }
            pcm->samples.insert(pcm->samples.end(), from, from + got * static_cast<uint64_t>(outChannels));
            frames += static_cast<int64_t>(got);
        }
        pcm->frames = frames;
        return pcm;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool readSoundBytes(const std::string& path, std::vector<char>& bytes) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return false;
    const std::streamoff end = file.tellg();
    if (end < 0 || static_cast<uint64_t>(end) > maxFileBytes)
        return false;
    try {
        bytes.assign(static_cast<size_t>(end), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    file.seekg(0);
    return bytes.empty() || static_cast<bool>(file.read(bytes.data(), static_cast<std::streamsize>(bytes.size())));
}

std::shared_ptr<const Pcm> decodeFile(const std::string& path) {
    std::vector<char> bytes;
    if (!readSoundBytes(path, bytes))
        return nullptr;
    return decodeMemory(bytes.data(), bytes.size());
}

std::string describeSoundProblem(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    const auto le32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return {};
    size_t at = 12;
    while (size - at >= 8) {
        const uint64_t length = le32(at + 4);
        const uint64_t left = size - at - 8;
        if (std::memcmp(bytes + at, "data", 4) == 0) {
            if (length > left)
                return "the data ends " + std::to_string(length - left) + " bytes early";
            return {};
        }
        if (length + (length & 1) > left)
            break;
        at += 8 + static_cast<size_t>(length + (length & 1));
    }
    return "there is no complete data chunk";
}

} // namespace Audio
