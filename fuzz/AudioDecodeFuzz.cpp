// Sound decoding on arbitrary bytes: the decoder opens them as whatever it
// recognises, converts to 48000 Hz and mixes surround down to stereo, with
// a cap on the decoded length. A result must be consistent (frames times
// channels samples, one or two channels, finite samples for finite input is
// not required); nothing may crash or reach undefined behaviour.

#include "audio/engine/SoundDecode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Audio::describeSoundProblem(data, size);
    const auto pcm = Audio::decodeMemory(data, size, 48000 * 4);
    if (!pcm)
        return 0;
    if (pcm->channels < 1 || pcm->channels > 2 || pcm->frames < 0 || pcm->frames > 48000 * 4 ||
        pcm->samples.size() != static_cast<size_t>(pcm->frames * pcm->channels))
        std::abort();
    WavePlayback playback;
    playback.pcm = pcm;
    float out[2 * 256] = {};
    for (float rate : {1.0f, 0.37f, 16.0f})
        playback.render(out, 256, rate, 1.0f);
    return 0;
}

// libvorbisfile keeps the stream information of some broken Ogg files that
// fail to open (allocated in vorbis_info_init, never freed by the library):
// a leak in the system library that the decoder cannot reach.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:vorbis_info_init\n";
}
