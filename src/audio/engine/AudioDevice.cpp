#include "audio/engine/AudioDevice.h"

#include <SDL.h>

#include <mutex>

namespace Audio {

namespace {

std::mutex deviceMutex; // the subsystem's start and stop

void trampoline(void* userdata, Uint8* stream, int length) {
    const auto callback = reinterpret_cast<DeviceCallback>(userdata);
    const uint32_t frames = length > 0 ? static_cast<uint32_t>(length) / (2 * sizeof(float)) : 0;
    callback(nullptr, reinterpret_cast<float*>(stream), nullptr, frames);
}

} // namespace

uint32_t openPlaybackDevice(DeviceCallback callback) {
    std::lock_guard lock(deviceMutex);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return 0;
    SDL_AudioSpec wanted{};
    wanted.freq = 48000;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = 480; // 10 ms; the device may call back with other counts
    wanted.callback = trampoline;
    wanted.userdata = reinterpret_cast<void*>(callback);
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    return device;
}

bool startPlaybackDevice(uint32_t device) {
    if (device == 0)
        return false;
    SDL_PauseAudioDevice(device, 0);
    return SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_PLAYING;
}

void closePlaybackDevice(uint32_t device) {
    if (device == 0)
        return;
    std::lock_guard lock(deviceMutex);
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace Audio
