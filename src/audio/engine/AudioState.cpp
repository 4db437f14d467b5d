#include "audio/engine/AudioState.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Audio {

const char* voiceKindName(int32_t kind) {
    static const char* const names[] = {"Ambient Sound", "One-shot", "Loop", "Sound", "Music", "Stinger", "Preview"};
    return kind >= 0 && kind < 7 ? names[kind] : "Unknown";
}

void sanitizeRequest(PlayRequest& request) {
    if (!std::isfinite(request.volume))
        request.volume = 0;
    if (!std::isfinite(request.pitch))
        request.pitch = 1;
    if (!std::isfinite(request.position[0]) || !std::isfinite(request.position[1]) ||
        !std::isfinite(request.position[2]))
        request.position[0] = request.position[1] = request.position[2] = 0;
    if (!std::isfinite(request.priority))
        request.priority = -1;
    if (!std::isfinite(request.fadeIn))
        request.fadeIn = 0;
    if (!std::isfinite(request.delay) && !(request.delay > 0))
        request.delay = 0;
    if (!std::isfinite(request.maxSeconds))
        request.maxSeconds = 0;
    if (!std::isfinite(request.startTime))
        request.startTime = 0;
    for (auto& [name, value] : request.parameters)
        if (!std::isfinite(value))
            value = 0;
}

uint64_t delayFrames(double seconds) {
    if (!(seconds > 0))
        return 0;
    const double frames = seconds * sampleRate;
    if (frames >= 18446744073709549568.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(frames);
}

State& state() {
    static State instance;
    return instance;
}

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Voice* findVoice(State& s, int32_t id) {
    const auto it = s.voiceById.find(id);
    return it == s.voiceById.end() ? nullptr : it->second;
}

void removeFinishedVoices(State& s, std::vector<std::unique_ptr<Voice>>& out) {
    auto keep = s.voices.begin();
    for (auto it = s.voices.begin(); it != s.voices.end(); ++it) {
        if ((*it)->finished) {
            s.voiceById.erase((*it)->id);
            out.push_back(std::move(*it));
        } else {
            if (keep != it)
                *keep = std::move(*it);
            ++keep;
        }
    }
    s.voices.erase(keep, s.voices.end());
}

} // namespace Audio
