#include "audio/engine/AudioState.h"

#include <algorithm>

namespace Audio {

const char* voiceKindName(int32_t kind) {
    static const char* const names[] = {"Ambient Sound", "One-shot", "Loop", "Sound", "Music", "Stinger", "Preview"};
    return kind >= 0 && kind < 7 ? names[kind] : "Unknown";
}

State& state() {
    static State instance;
    return instance;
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
