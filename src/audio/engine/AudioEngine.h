#pragma once
/// The audio engine's life and its render loop: `init` opens the playback
/// device (48000 Hz float stereo, through the device layer) or starts the
/// offline mix, builds the mixer and scans the sound folder; the device's
/// thread then calls `deviceCallback`, which renders under the audio mutex.
/// In offline mode the main loop pumps the mix itself (`mixOfflineLevel`)
/// and what was mixed is kept (at most 90 s) for `saveCapture`.
///
/// `init` and `shutdown` run on the main thread; `render` and `mixChunk`
/// expect the audio mutex held; everything else takes it itself.

#include <cstdint>
#include <string>
#include <vector>

namespace Audio {

/// Starts the engine on a sound folder; mode 0 opens the playback device, 1 mixes offline. False only when a
/// device was wanted and none could be opened.
bool init(const std::string& folder, int mode);
/// Stops the device and drops every voice (destroyed after the mutex is released).
void shutdown();
bool isActive();

/// The device's data callback: renders `frameCount` interleaved stereo float frames under the audio mutex.
void deviceCallback(void* device, float* output, const float* input, uint32_t frameCount);
/// Fills `frames` stereo frames (chunks of at most 256). The caller holds the audio mutex.
void render(float* output, int64_t frames);
/// Mixes one chunk of 1..256 frames into `output` (already zero). The caller holds the audio mutex.
void mixChunk(float* output, int n);

/// Resizes `buffer` to 2 x frames zeros and, when the engine runs offline, mixes into it and keeps it for the
/// capture (while the capture holds at most 90 s). The pumping thread only.
void mixOffline(int64_t frames, std::vector<float>& buffer);
/// The RMS of one offline mix of `frames` frames; 0 when not mixing offline.
float mixOfflineLevel(int64_t frames);
/// Writes the capture as 16-bit stereo 48000 Hz PCM WAV; false when nothing was mixed or the write failed.
bool saveCapture(const std::string& path);
/// The capture file's bytes for `samples` interleaved floats (exposed for tests).
std::string captureFileBytes(const std::vector<float>& samples);

/// The UTF-8 text of a file-system path (empty for an empty path).
std::string pathToUtf8(const std::string& path);

struct ReverbZoneInfo {
    std::string preset;
    std::string zoneKey;
    float currentWet = 0;
    float targetWet = 0;
};
/// A copy of the reverb zone's names and wet levels, taken under the mutex.
ReverbZoneInfo reverbZoneState();

} // namespace Audio
