// The mixer is rebuilt only from settings (at init, when a project's mix file
// is read, when the editor applies changes) and walked every chunk. A rebuild
// resolves every name once: parents, ducker keys, class routes and the
// processing order become indices, so the chunk loop never looks a name up.
//
// Submixes run children first: sorted by depth, deeper first, and at equal
// depth the submixes with a ducker last, so a ducker reads its keys' meters
// of the same chunk when they sit at its own depth. Parent chains stop after
// 64 steps, so a cycle in the settings cannot hang the mixer; audio of a
// submix in a cycle lands in a parent that already ran and is lost.
//
// An effect keeps its whole state (a reverb's tail, a delay line, a duck
// level) across a rebuild when its submix keeps its name and the effect keeps
// its position and type. User class volumes live beside the settings, survive
// rebuilds and persist in the audio settings file.

#include "audio/engine/AudioMixer.h"

#include "audio/assets/AudioJson.h"
#include "audio/engine/AudioState.h"
#include "audio/engine/SoundLibrary.h"
#include "core/Log.h"
#include "files/project/Projects.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>

namespace Audio {

namespace {

constexpr int maxChain = 64;

} // namespace

namespace {

int32_t findSubmixIndex(const std::vector<Submix>& submixes, const std::string& name) {
    for (size_t i = 0; i < submixes.size(); ++i)
        if (submixes[i].entry.name == name)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t findClassIndex(const std::vector<SoundClass>& classes, const std::string& name) {
    for (size_t i = 0; i < classes.size(); ++i)
        if (classes[i].entry.name == name)
            return static_cast<int32_t>(i);
    return -1;
}

/// The old instance of the same submix name, position and type, or null.
SubmixEffect* reusableEffect(std::vector<Submix>& old, const std::string& submix, size_t position,
                             const std::string& type) {
    for (Submix& candidate : old)
        if (candidate.entry.name == submix && position < candidate.effects.size() &&
            candidate.effects[position].entry.type == type)
            return &candidate.effects[position];
    return nullptr;
}

Submix buildSubmix(const AudioMixSubmix& entry, std::vector<Submix>& old) {
    Submix submix;
    submix.entry = entry;
    submix.buffer.assign(blockFrames * 2, 0.0f);
    for (size_t i = 0; i < entry.effects.size(); ++i) {
        const AudioMixEffect& effectEntry = entry.effects[i];
        SubmixEffect effect;
        if (SubmixEffect* previous = reusableEffect(old, entry.name, i, effectEntry.type))
            effect = std::move(*previous);
        SubmixEffect::configure(effect, effectEntry);
        if (effectEntry.type == "Ducker" && !effectEntry.bypass)
            submix.hasDucker = true;
        submix.effects.push_back(std::move(effect));
    }
    return submix;
}

void resolveSubmixGraph(Mixer& m) {
    std::vector<Submix>& submixes = m.submixes;
    const int32_t count = static_cast<int32_t>(submixes.size());
    for (int32_t i = 0; i < count; ++i) {
        const int32_t parent = findSubmixIndex(submixes, submixes[i].entry.parent);
        submixes[i].parentIndex = parent == i ? -1 : parent;
    }
    m.master = findSubmixIndex(submixes, "Master");
    if (m.master < 0 && count > 0)
        m.master = 0;
    for (int32_t i = 0; i < count; ++i)
        if (i != m.master && submixes[i].parentIndex < 0)
            submixes[i].parentIndex = m.master;
    for (Submix& submix : submixes) {
        int32_t depth = 0;
        for (int32_t at = submix.parentIndex; at >= 0 && depth < maxChain; at = submixes[at].parentIndex)
            ++depth;
        submix.depth = depth;
    }
    for (int32_t i = 0; i < count; ++i)
        for (SubmixEffect& effect : submixes[i].effects) {
            effect.keyIndices.clear();
            for (const std::string& key : effect.entry.keys) {
                const int32_t index = findSubmixIndex(submixes, key);
                if (index >= 0 && index != i)
                    effect.keyIndices.push_back(index);
            }
        }
    m.reverb = findSubmixIndex(submixes, "Reverb");
    m.order.resize(static_cast<size_t>(count));
    std::iota(m.order.begin(), m.order.end(), 0);
    std::stable_sort(m.order.begin(), m.order.end(), [&submixes](int32_t a, int32_t b) {
        if (submixes[a].depth != submixes[b].depth)
            return submixes[a].depth > submixes[b].depth;
        return !submixes[a].hasDucker && submixes[b].hasDucker;
    });
}

void resolveClasses(Mixer& m) {
    m.classes.clear();
    for (const AudioMixClass& entry : m.settings.classes) {
        SoundClass soundClass;
        soundClass.entry = entry;
        m.classes.push_back(std::move(soundClass));
    }
    const int32_t count = static_cast<int32_t>(m.classes.size());
    for (int32_t i = 0; i < count; ++i) {
        const int32_t parent = findClassIndex(m.classes, m.classes[i].entry.parent);
        m.classes[i].parentIndex = parent == i ? -1 : parent;
    }
    for (SoundClass& soundClass : m.classes) {
        soundClass.submixIndex = m.master;
        int32_t at = static_cast<int32_t>(&soundClass - m.classes.data());
        for (int steps = 0; at >= 0 && steps < maxChain; ++steps, at = m.classes[at].parentIndex) {
            const std::string& name = m.classes[at].entry.submix;
            const int32_t submix = name.empty() ? -1 : findSubmixIndex(m.submixes, name);
            if (submix >= 0) {
                soundClass.submixIndex = submix;
                break;
            }
        }
    }
}

void runDucker(State& s, SubmixEffect& effect, float* buffer, int n) {
    float level = -120;
    if (!effect.keyIndices.empty()) {
        level = -std::numeric_limits<float>::infinity();
        for (int32_t key : effect.keyIndices)
            level = std::max(level, s.mixer.submixes[static_cast<size_t>(key)].peakDb);
    }
    const float target = level > effect.param("Threshold") ? effect.param("Amount") : 0.0f;
    const float time = std::max(0.1f, target > effect.duckLevel ? effect.param("Attack") : effect.param("Release"));
    const float coefficient = std::exp(-(1000.0f * static_cast<float>(n) / sampleRate) / time);
    const float old = effect.duckLevel;
    effect.duckLevel = target + (effect.duckLevel - target) * coefficient;
    const float oldGain = std::pow(10.0f, -old / 20.0f);
    const float newGain = std::pow(10.0f, -effect.duckLevel / 20.0f);
    for (int k = 0; k < n; ++k) {
        const float gain = oldGain + (newGain - oldGain) * static_cast<float>(k + 1) / static_cast<float>(n);
        buffer[2 * k] *= gain;
        buffer[2 * k + 1] *= gain;
    }
    effect.meter = effect.duckLevel;
}

void runReverb(State& s, SubmixEffect& effect, float* buffer, int n) {
    if (!effect.entry.followVolumes) {
        effect.reverb->process(buffer, n);
        return;
    }
    ReverbSettings zone = s.reverb.current;
    const float dry = effect.param("Dry");
    zone.dry = dry;
    effect.reverb->apply(zone);
    if (s.reverb.current.wet < 0.0001f && effect.reverb->silentFrames() > 96000) {
        bool silent = true;
        for (int i = 0; i < 2 * n && silent; ++i)
            silent = std::fabs(buffer[i]) < 1e-6f;
        if (silent) {
            for (int i = 0; i < 2 * n; ++i)
                buffer[i] *= dry;
            return;
        }
    }
    effect.reverb->process(buffer, n);
}

bool readUserVolumes(const std::string& path, std::map<std::string, float>& out) {
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(std::filesystem::path(path), error))
        return false;
    nlohmann::json document;
    if (!readJsonFile(path, document))
        return false;
    if (!document.is_object())
        return true;
    const auto volumes = document.find("classVolumes");
    if (volumes == document.end() || !volumes->is_object())
        return true;
    for (const auto& [name, value] : volumes->items()) {
        float number = 0;
        if (isNumber(value) && toFloat(value, number) && std::isfinite(number))
            out[name] = std::clamp(number, 0.0f, 4.0f);
    }
    return true;
}

} // namespace

void SubmixEffect::configure(SubmixEffect& instance, const AudioMixEffect& entry) {
    const bool same = instance.entry.type == entry.type;
    instance.entry = entry;
    const std::string& type = entry.type;
    const SubmixEffect& e = instance;
    if (type == "Reverb") {
        if (!instance.reverb || !same)
            instance.reverb = std::make_unique<ReverbProcessor>();
        instance.reverb->apply(ReverbSettings{e.param("Room Size"), e.param("Damping"), e.param("Width"),
                                              e.param("Pre-Delay"), e.param("Low Cut"), e.param("High Cut"),
                                              e.param("Wet"), e.param("Dry")});
    } else if (type == "EQ") {
        designBiquad(instance.biquads[0], LowShelf, e.param("Low Freq"), 0.7071f, e.param("Low Gain"), sampleRate);
        designBiquad(instance.biquads[1], Peak, e.param("Mid 1 Freq"), e.param("Mid 1 Q"), e.param("Mid 1 Gain"),
                     sampleRate);
        designBiquad(instance.biquads[2], Peak, e.param("Mid 2 Freq"), e.param("Mid 2 Q"), e.param("Mid 2 Gain"),
                     sampleRate);
        designBiquad(instance.biquads[3], HighShelf, e.param("High Freq"), 0.7071f, e.param("High Gain"), sampleRate);
    } else if (type == "Compressor") {
        CompressorProcessor& c = instance.compressor;
        c.thresholdDb = e.param("Threshold");
        c.ratio = e.param("Ratio");
        c.attackMs = e.param("Attack");
        c.releaseMs = e.param("Release");
        c.kneeDb = e.param("Knee");
        c.makeupDb = e.param("Makeup");
    } else if (type == "Limiter") {
        if (!instance.limiter || !same)
            instance.limiter = std::make_unique<LimiterProcessor>();
        instance.limiter->ceiling = std::pow(10.0f, e.param("Ceiling") / 20.0f);
        const float release = e.param("Release");
        instance.limiter->release = release > 0 ? std::exp(-1.0f / (release * 0.001f * sampleRate)) : 0.0f;
    } else if (type == "Delay") {
        if (!instance.echo || !same)
            instance.echo = std::make_unique<DelayProcessor>();
        DelayProcessor& d = *instance.echo;
        d.timeMs = e.param("Time");
        d.feedback = e.param("Feedback");
        d.wet = e.param("Wet");
        d.dry = e.param("Dry");
        d.dampingHz = e.param("Damping");
        d.pingPong = e.param("Ping Pong") > 0.5f;
    } else if (type == "LowPass" || type == "HighPass") {
        const BiquadKind kind = type == "LowPass" ? LowPass : HighPass;
        const float resonance = e.param("Resonance");
        designBiquad(instance.biquads[0], kind, e.param("Cutoff"), 0.5412f * resonance / 0.7071f, 0, sampleRate);
        designBiquad(instance.biquads[1], kind, e.param("Cutoff"), 1.3066f * resonance / 0.7071f, 0, sampleRate);
    }
    if (!same) {
        instance.duckLevel = 0;
        for (Biquad& section : instance.biquads)
            section.z1Left = section.z1Right = section.z2Left = section.z2Right = 0;
    }
}

void updateClassGains(State& s) {
    std::vector<SoundClass>& classes = s.mixer.classes;
    for (SoundClass& soundClass : classes) {
        float volume = 1, pitch = 1;
        int32_t at = static_cast<int32_t>(&soundClass - classes.data());
        for (int steps = 0; at >= 0 && steps < maxChain; ++steps, at = classes[at].parentIndex) {
            const SoundClass& link = classes[static_cast<size_t>(at)];
            float user = 1;
            const auto it = s.mixer.userVolumes.find(link.entry.name);
            if (it != s.mixer.userVolumes.end())
                user = it->second;
            volume *= link.entry.volume * user;
            pitch *= link.entry.pitch;
        }
        soundClass.effectiveVolume = volume;
        soundClass.effectivePitch = pitch;
    }
}

void routeVoice(const State& s, Voice& voice) {
    const Mixer& m = s.mixer;
    int32_t index = findClassIndex(m.classes, voice.className);
    if (index < 0)
        index = findClassIndex(m.classes, voice.positional ? "SFX" : "UI");
    voice.classIndex = index;
    voice.busIndex = index >= 0 ? m.classes[static_cast<size_t>(index)].submixIndex : m.master;
}

void runEffectChain(State& s, Submix& submix, int n) {
    float* buffer = submix.buffer.data();
    for (SubmixEffect& effect : submix.effects) {
        const std::string& type = effect.entry.type;
        if (effect.entry.bypass) {
            effect.meter = 0;
        } else if (type == "Reverb" && effect.reverb) {
            runReverb(s, effect, buffer, n);
        } else if (type == "EQ") {
            for (Biquad& section : effect.biquads)
                section.process(buffer, n);
        } else if (type == "Compressor") {
            effect.compressor.process(buffer, n);
            effect.meter = effect.compressor.reductionDb;
        } else if (type == "Limiter" && effect.limiter) {
            effect.limiter->process(buffer, n);
            effect.meter = -20.0f * std::log10(std::max(effect.limiter->smoothedGain, 1e-9f));
        } else if (type == "Delay" && effect.echo) {
            effect.echo->process(buffer, n);
        } else if (type == "LowPass" || type == "HighPass") {
            effect.biquads[0].process(buffer, n);
            effect.biquads[1].process(buffer, n);
        } else if (type == "Ducker") {
            runDucker(s, effect, buffer, n);
        }
    }
}

void applyMixSettings(const AudioMix& settings) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    settings.apply();
    s.mixer.projectDir = Projects::projectDir();
}

bool loadMixSettings(const std::string& path) {
    AudioMix settings = AudioMix::defaults();
    std::error_code error;
    const bool exists = !path.empty() && std::filesystem::exists(std::filesystem::path(path), error) && !error;
    if (exists) {
        nlohmann::json document;
        std::string message;
        if (readJsonFile(path, document, &message))
            settings = AudioMix::fromJson(document);
        else
            Log::print(1, "LogAudio", "Sound classes and submixes: %s", message.c_str());
    }
    State& s = state();
    std::lock_guard lock(s.mutex);
    settings.apply();
    return exists;
}

void setClassVolume(const std::string& name, float volume, bool save) {
    State& s = state();
    if (!std::isfinite(volume))
        volume = 0;
    std::map<std::string, float> volumes;
    {
        std::lock_guard lock(s.mutex);
        s.mixer.userVolumes[name] = std::clamp(volume, 0.0f, 4.0f);
        updateClassGains(s);
        volumes = s.mixer.userVolumes;
    }
    const std::string path = settingsPath();
    if (!save || path.empty())
        return;
    nlohmann::json document;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::path(path), error) || !readJsonFile(path, document) ||
        !document.is_object())
        document = nlohmann::json::object();
    nlohmann::json map = nlohmann::json::object();
    for (const auto& [className, value] : volumes)
        map[className] = value;
    document["classVolumes"] = std::move(map);
    writeJsonFile(path, document);
}

bool loadUserClassVolumes() {
    std::map<std::string, float> volumes;
    const bool read = readUserVolumes(settingsPath(), volumes);
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.mixer.userVolumes = std::move(volumes);
    updateClassGains(s);
    return read;
}

} // namespace Audio

void AudioMix::apply() const {
    Audio::State& s = Audio::state();
    Audio::Mixer& m = s.mixer;
    std::vector<Audio::Submix> old = std::move(m.submixes);
    m.submixes.clear();
    if (this != &m.settings)
        m.settings = *this;
    m.classes.clear();
    for (const AudioMixSubmix& entry : m.settings.submixes)
        m.submixes.push_back(Audio::buildSubmix(entry, old));
    Audio::resolveSubmixGraph(m);
    Audio::resolveClasses(m);
    Audio::updateClassGains(s);
    for (const auto& voice : s.voices)
        Audio::routeVoice(s, *voice);
    old.clear();
}
