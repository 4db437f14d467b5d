// A voice is added in two steps: `Audio::resolve` turns the name into a fresh
// source without the audio mutex, then `addVoice` builds the voice under it:
// class and route, attenuation (an override asset, the sound's own, the
// request's, else the default), the start range check of positional
// one-shots, and the three limits in order (the sound's own, its class's, the
// one-shot cap of 64). A limit either refuses the new voice or steals one
// counted voice, which fades out over 10 ms; a voice already stopping counts
// for no limit. Ids grow by one per accepted voice.
//
// Music is one voice at a time: a new track cross-fades with the old one at
// constant power (both fades use the sine curve), and stingers wait for the
// music's next beat or bar, counted from the frame the music began to sound.

#include "audio/engine/AudioVoices.h"

#include "audio/engine/AudioEngine.h"
#include "audio/engine/CueRuntime.h"
#include "audio/engine/SoundLibrary.h"
#include "core/Log.h"

#include <algorithm>
#include <cmath>

namespace Audio {

namespace {

bool finite3(const float v[3]) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

float distanceTo(const float a[3], const float b[3]) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void beginStop(Voice& v, float step) {
    if (v.finished || v.stopping)
        return;
    v.stopping = true;
    v.stopWhenFaded = true;
    v.fadeStep = step;
}

float musicFadeStep(float seconds) {
    if (!std::isfinite(seconds))
        seconds = 0;
    return -1.0f / (std::max(seconds, 0.005f) * static_cast<float>(sampleRate));
}

/// Runs `work` on the voice with that id under the mutex; nothing when there is none.
template <typename Work> void withVoice(int id, Work work) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (Voice* v = findVoice(s, id))
        work(*v);
}

std::vector<Voice*> countedVoices(State& s, bool (*match)(const Voice&, const Voice&), const Voice& added) {
    std::vector<Voice*> counted;
    for (const auto& v : s.voices)
        if (!v->finished && !v->stopping && match(*v, added))
            counted.push_back(v.get());
    return counted;
}

int64_t saturateFrames(double frames) {
    if (!(frames > 0))
        return 0;
    if (frames >= 9.2e18)
        return INT64_MAX;
    return static_cast<int64_t>(frames);
}

} // namespace

bool hasExtension(const std::string& name) {
    return !extensionOf(name).empty();
}

float distanceGain(float d, float inner, float falloff) {
    if (d <= inner)
        return 1;
    const float x = (d - inner) / std::max(falloff, 0.01f);
    if (!(x < 1))
        return 0;
    return (1 - x * x) * std::pow(10.0f, -3 * x);
}

bool applyLimit(State& s, const std::vector<Voice*>& counted, int32_t limit, const std::string& rule, float newPriority,
                float newDistance) {
    if (limit <= 0 || static_cast<int64_t>(counted.size()) < limit)
        return true;
    if (rule == "PreventNew") {
        ++s.stats.voicesRefused;
        return false;
    }
    Voice* victim = counted.front();
    for (Voice* v : counted) {
        if (rule == "StopQuietest") {
            if (v->loudness < victim->loudness)
                victim = v;
        } else if (rule == "StopFarthest") {
            if (v->distance > victim->distance)
                victim = v;
        } else if (rule == "StopLowestPriority") {
            if (v->priority < victim->priority || (v->priority == victim->priority && v->sequence < victim->sequence))
                victim = v;
        } else if (v->sequence < victim->sequence) {
            victim = v;
        }
    }
    if ((rule == "StopLowestPriority" && victim->priority > newPriority) ||
        (rule == "StopFarthest" && newDistance > victim->distance)) {
        ++s.stats.voicesRefused;
        return false;
    }
    beginStop(*victim, -1.0f / 480.0f);
    ++s.stats.voicesStolen;
    return true;
}

int addVoice(ResolvedSound& resolved, const PlayRequest& request, int32_t kind) {
    State& s = state();
    auto voice = std::make_unique<Voice>();
    Voice& v = *voice;
    v.kind = kind;
    v.name = resolved.name;
    v.key = resolved.key;
    v.tag = request.tag;
    v.volume = request.volume;
    v.positional = request.positional;
    std::copy(request.position, request.position + 3, v.position);
    v.pitch = std::clamp(request.pitch, 0.01f, 16.0f);
    v.baseVolume = resolved.baseVolume;
    v.basePitch = resolved.basePitch;
    v.priority = request.priority >= 0 ? request.priority : resolved.priority;
    if (!request.soundClass.empty())
        v.className = request.soundClass;
    else if (!resolved.className.empty())
        v.className = resolved.className;
    else
        v.className = request.positional ? "SFX" : "UI";

    if (resolved.hasOverride) {
        v.attenuation = resolved.overrideAttenuation;
        v.attenuationName = request.attenuationAsset;
    } else if (resolved.hasAttenuation) {
        v.attenuation = resolved.attenuation;
        v.attenuationName = resolved.attenuationName;
    } else if (request.attenuationSettings) {
        v.attenuation = *request.attenuationSettings;
        v.attenuationName = "(settings)";
    } else {
        v.attenuation = SoundAttenuation{};
        v.attenuation.falloffDistance = 30;
        v.attenuationName = "(default)";
    }
    v.positional = v.positional && (v.attenuation.spatialize || v.attenuation.attenuate);
    if (request.fadeIn > 0) {
        v.fadeLevel = 0;
        v.fadeStep = 1.0f / (request.fadeIn * static_cast<float>(sampleRate));
    }
    v.startDelay = delayFrames(request.delay);
    v.maxSeconds = request.maxSeconds;
    v.followEntity = request.followEntity;
    routeVoice(s, v);

    v.distance = v.positional ? distanceTo(v.position, s.listenerPosition) : 0.0f;
    if (v.positional && v.attenuation.attenuate && !resolved.loop && kind != VoiceKind::AmbientSound &&
        v.distance > v.attenuation.innerRadius + v.attenuation.falloffDistance)
        return 0;

    if (resolved.maxCount > 0) {
        const auto sameKey = [](const Voice& a, const Voice& b) { return a.key == b.key; };
        if (!applyLimit(s, countedVoices(s, sameKey, v), resolved.maxCount, resolved.limitRule, v.priority, v.distance))
            return 0;
    }
    if (v.classIndex >= 0) {
        const AudioMixClass& entry = s.mixer.classes[static_cast<size_t>(v.classIndex)].entry;
        const auto sameClass = [](const Voice& a, const Voice& b) { return a.classIndex == b.classIndex; };
        if (entry.maxVoices > 0 &&
            !applyLimit(s, countedVoices(s, sameClass, v), entry.maxVoices, entry.rule, v.priority, v.distance))
            return 0;
    }
    if (kind == VoiceKind::OneShot) {
        const auto oneShot = [](const Voice& a, const Voice&) { return a.kind == VoiceKind::OneShot; };
        if (!applyLimit(s, countedVoices(s, oneShot, v), 64, "StopOldest", v.priority, v.distance))
            return 0;
    }

    v.source = std::move(resolved.source);
    if (auto* cue = dynamic_cast<CueSource*>(v.source.get()))
        cue->seed(static_cast<uint32_t>(s.random()));
    else if (auto* synth = dynamic_cast<SynthSource*>(v.source.get()))
        synth->seed = static_cast<int32_t>(static_cast<uint32_t>(s.random()));
    v.id = s.nextVoiceId++;
    v.sequence = ++s.nextSequence;
    s.voiceById[v.id] = &v;
    s.voices.push_back(std::move(voice));
    return v.id;
}

int start(const std::string& name, const PlayRequest& request, int32_t kind) {
    if (!isActive())
        return 0;
    PlayRequest safe = request;
    sanitizeRequest(safe);
    ResolvedSound resolved;
    if (!resolve(name, safe, resolved))
        return 0;
    State& s = state();
    std::lock_guard lock(s.mutex);
    return addVoice(resolved, safe, kind);
}

int play(const std::string& name, const PlayRequest& request) {
    return start(name, request, VoiceKind::Sound);
}

void playSound(const std::string& name, float volume, float pitch) {
    PlayRequest request;
    request.volume = volume;
    request.pitch = pitch;
    start(name, request, VoiceKind::OneShot);
}

void playSoundAtRange(const std::string& name, const float position[3], float volume, float pitch, float innerRadius,
                      float falloffDistance) {
    if (!isActive() || !finite3(position))
        return;
    if (!std::isfinite(volume))
        volume = 0;
    if (!hasExtension(name)) {
        const std::array<float, 3> listener = listenerPosition();
        if (volume * distanceGain(distanceTo(position, listener.data()), innerRadius, falloffDistance) <= 0.001f)
            return;
    }
    SoundAttenuation attenuation;
    attenuation.innerRadius = innerRadius;
    attenuation.falloffDistance = falloffDistance;
    PlayRequest request;
    request.volume = volume;
    request.pitch = pitch;
    request.positional = true;
    std::copy(position, position + 3, request.position);
    request.attenuationSettings = &attenuation;
    start(name, request, VoiceKind::OneShot);
}

void playSoundAt(const std::string& name, const float position[3], float volume, float pitch) {
    playSoundAtRange(name, position, volume, pitch, 2, 30);
}

int playLoop(const std::string& name, float volume, bool positional, const float position[3], float innerRadius,
             float falloffDistance) {
    SoundAttenuation attenuation;
    attenuation.innerRadius = innerRadius;
    attenuation.falloffDistance = falloffDistance;
    PlayRequest request;
    request.volume = volume;
    request.positional = positional;
    std::copy(position, position + 3, request.position);
    request.soundClass = positional ? "SFX" : "Ambient";
    request.loop = true;
    request.attenuationSettings = &attenuation;
    return start(name, request, VoiceKind::Loop);
}

void preview(const std::string& name, float volume) {
    PlayRequest request;
    request.volume = volume;
    request.maxSeconds = 4;
    request.tag = "editor";
    start(name, request, VoiceKind::Preview);
}

void playMusic(const std::string& name, float fadeSeconds, float volume, bool loop) {
    if (!isActive())
        return;
    State& s = state();
    if (!std::isfinite(volume))
        volume = 0;
    if (!std::isfinite(fadeSeconds))
        fadeSeconds = 0;
    {
        std::lock_guard lock(s.mutex);
        Voice* current = findVoice(s, s.musicVoice);
        if (current && !current->stopping && s.musicTrack == name) {
            current->volume = volume;
            return;
        }
    }
    PlayRequest request;
    request.volume = volume;
    request.soundClass = "Music";
    request.fadeIn = std::max(fadeSeconds, 0.0f);
    request.loop = loop;
    request.tag = "music";
    ResolvedSound resolved;
    if (!resolve(name, request, resolved)) {
        Log::print(1, "LogAudio", "Music: there is no sound called %s", name.c_str());
        return;
    }
    std::lock_guard lock(s.mutex);
    if (Voice* old = findVoice(s, s.musicVoice)) {
        old->equalPowerFade = true;
        beginStop(*old, musicFadeStep(fadeSeconds));
    }
    const int id = addVoice(resolved, request, VoiceKind::Music);
    if (Voice* added = findVoice(s, id))
        added->equalPowerFade = true;
    s.musicVoice = id;
    s.musicTrack = name;
}

void stopMusic(float fadeSeconds) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (Voice* music = findVoice(s, s.musicVoice)) {
        music->equalPowerFade = true;
        beginStop(*music, musicFadeStep(fadeSeconds));
    }
    s.musicVoice = 0;
    s.musicTrack.clear();
}

int playStinger(const std::string& name, int quantize, float volume) {
    if (!isActive())
        return 0;
    PlayRequest request;
    request.volume = std::isfinite(volume) ? volume : 0.0f;
    request.soundClass = "Music";
    request.tag = "music";
    ResolvedSound resolved;
    if (!resolve(name, request, resolved))
        return 0;
    State& s = state();
    std::lock_guard lock(s.mutex);
    int64_t delay = 0;
    const Voice* music = findVoice(s, s.musicVoice);
    if (quantize > 0 && music && !music->finished) {
        const double framesPerBeat = 2880000.0 / s.tempoBpm;
        const double period = quantize == 1 ? framesPerBeat : framesPerBeat * s.beatsPerBar;
        const int64_t begin =
            music->startClock >= 0
                ? music->startClock
                : static_cast<int64_t>(std::min<uint64_t>(music->startDelay, INT64_MAX / 2)) + s.framesRendered;
        const double elapsed = static_cast<double>(s.framesRendered - begin);
        delay = saturateFrames(std::ceil(elapsed / period - 0.000000001) * period - elapsed);
    }
    const int id = addVoice(resolved, request, VoiceKind::Stinger);
    if (Voice* added = findVoice(s, id))
        added->startDelay = static_cast<uint64_t>(delay);
    return id;
}

void stop(int id) {
    withVoice(id, [](Voice& v) { beginStop(v, -1.0f / 240.0f); });
}

void fadeOut(int id, float seconds) {
    const float step = std::isfinite(seconds) && seconds >= 0.005f ? -1.0f / (seconds * static_cast<float>(sampleRate))
                                                                   : -1.0f / 240.0f;
    withVoice(id, [step](Voice& v) { beginStop(v, step); });
}

void stopTag(const std::string& tag) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (const auto& v : s.voices)
        if (v->tag == tag)
            beginStop(*v, -1.0f / 2400.0f);
}

bool isPlaying(int id) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const Voice* v = findVoice(s, id);
    return v && !v->finished && !v->stopping;
}

void setVolume(int id, float volume) {
    const float value = std::isfinite(volume) ? std::max(volume, 0.0f) : 0.0f;
    withVoice(id, [value](Voice& v) { v.volume = value; });
}

void setPitch(int id, float pitch) {
    const float value = std::isfinite(pitch) ? std::clamp(pitch, 0.01f, 16.0f) : 1.0f;
    withVoice(id, [value](Voice& v) { v.pitch = value; });
}

void setPosition(int id, const float position[3]) {
    if (!finite3(position))
        return;
    withVoice(id, [position](Voice& v) { std::copy(position, position + 3, v.position); });
}

void setVoiceParams(int id, float volume, float pitch, const float* position) {
    const float safeVolume = std::isfinite(volume) ? volume : 0.0f;
    const float safePitch = std::isfinite(pitch) ? std::clamp(pitch, 0.1f, 4.0f) : 1.0f;
    const bool move = position && finite3(position);
    withVoice(id, [&](Voice& v) {
        v.volume = safeVolume;
        v.pitch = safePitch;
        if (move)
            std::copy(position, position + 3, v.position);
    });
}

void setParameter(int id, const std::string& name, float value) {
    if (!std::isfinite(value))
        return;
    withVoice(id, [&](Voice& v) {
        if (v.source)
            v.source->setParameter(name, value);
    });
}

void trigger(int id, const std::string& name) {
    withVoice(id, [&](Voice& v) {
        if (v.source)
            v.source->trigger(name);
    });
}

void setListener(const float position[3], const float forward[3], const float up[3]) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (finite3(position))
        std::copy(position, position + 3, s.listenerPosition);
    if (finite3(forward))
        std::copy(forward, forward + 3, s.listenerForward);
    if (finite3(up))
        std::copy(up, up + 3, s.listenerUp);
}

std::array<float, 3> listenerPosition() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return {s.listenerPosition[0], s.listenerPosition[1], s.listenerPosition[2]};
}

void setMasterVolume(float volume) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.masterVolume = std::isfinite(volume) ? std::max(volume, 0.0f) : 0.0f;
}

void pauseSceneSounds(bool paused) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.sceneSoundsPaused = paused;
    for (const auto& v : s.voices)
        if (v->kind == VoiceKind::AmbientSound)
            v->paused = paused;
}

int activeVoiceCount() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return static_cast<int>(
        std::count_if(s.voices.begin(), s.voices.end(), [](const auto& v) { return !v->finished; }));
}

float classVolume(const std::string& name) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const auto it = s.mixer.userVolumes.find(name);
    return it == s.mixer.userVolumes.end() ? 1.0f : it->second;
}

float effectiveClassVolume(const std::string& name) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    updateClassGains(s);
    for (const SoundClass& soundClass : s.mixer.classes)
        if (soundClass.entry.name == name)
            return soundClass.effectiveVolume;
    return 1;
}

std::string currentMusic() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.musicTrack;
}

void setTempo(float beatsPerMinute, int beatsPerBar) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (std::isfinite(beatsPerMinute))
        s.tempoBpm = std::clamp(beatsPerMinute, 20.0f, 400.0f);
    s.beatsPerBar = std::clamp(beatsPerBar, 1, 32);
}

double musicBeat() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const Voice* music = findVoice(s, s.musicVoice);
    if (!music || music->startClock < 0)
        return 0;
    return static_cast<double>(s.framesRendered - music->startClock) / (2880000.0 / s.tempoBpm);
}

Stats voiceCounts() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.stats;
}

int64_t sampleClock() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.framesRendered;
}

void recentOutput(std::vector<std::pair<float, float>>& out, int frames) {
    frames = std::clamp(frames, 1, historyFrames);
    out.resize(static_cast<size_t>(frames));
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (int i = 0; i < frames; ++i) {
        const int at = (s.historyWrite - frames + i + historyFrames) % historyFrames;
        out[static_cast<size_t>(i)] = {s.history[static_cast<size_t>(2 * at)],
                                       s.history[static_cast<size_t>(2 * at + 1)]};
    }
}

void seedRandom(uint32_t seed) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.random.seed(seed);
}

AudioMix& mixConfig() {
    return state().mixer.settings;
}

} // namespace Audio
