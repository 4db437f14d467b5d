#pragma once
/// The playback device under the audio engine: one stereo 32-bit float
/// stream at 48000 Hz on the system's default output, with no format changes
/// allowed (the layer converts if the hardware differs) and any callback size.
/// Back end: SDL's audio subsystem; SDL_AUDIODRIVER picks its driver ("dummy"
/// in automated runs, "disk" to write the stream to a file).
///
/// Opened, started and closed on the main thread; the callback runs on the
/// device's own thread. Closing waits for a running callback to return.

#include <cstdint>

namespace Audio {

using DeviceCallback = void (*)(void* device, float* output, const float* input, uint32_t frameCount);

/// Opens the default playback device; 0 when there is none.
uint32_t openPlaybackDevice(DeviceCallback callback);
/// Starts the device's callbacks; false when it would not start.
bool startPlaybackDevice(uint32_t device);
/// Stops and closes the device, waiting for a running callback.
void closePlaybackDevice(uint32_t device);

} // namespace Audio
