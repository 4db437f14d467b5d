// The audio engine is one state behind one mutex. The device thread takes the
// mutex for a whole render; every other entry point takes it briefly. A
// render is split into chunks of at most 256 frames so that every scratch
// buffer (the source buffer, the submix buffers, the mix records) has a
// fixed small size and stays in cache.
//
// One chunk runs in three passes. The first computes every live voice's gains
// from its volume, class, fade, distance, panning, occlusion and zone, and
// scores it; only the best-scoring voices, up to the channel limit, become
// real. The second renders real voices into their submix buffers (gains
// ramped across the chunk from the last chunk's values, so nothing clicks)
// and advances the virtual ones without output; fades, stop timers and the
// end of the source are handled here. The third runs the submixes children
// first, each through its effect chain and meters, into its parent and
// finally the output. There is no clipping stage: the default master chain
// ends in a limiter.
//
// Voices are never destroyed under the mutex: shutdown and the offline pump
// move them out first, so freeing a large source cannot stall the device.
// Flush-to-zero is switched on only for the duration of a render.

#include "audio/engine/AudioEngine.h"

#include "audio/engine/AudioDevice.h"
#include "audio/engine/AudioState.h"
#include "audio/engine/SoundLibrary.h"
#include "core/Files.h"
#include "core/Log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace Audio {

namespace {

/// Switches flush-to-zero and denormals-are-zero on for its lifetime and restores the caller's modes.
class FlushDenormals {
public:
    FlushDenormals() {
#if defined(__SSE__)
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | 0x8040u);
#endif
    }
    ~FlushDenormals() {
#if defined(__SSE__)
        _mm_setcsr(saved_);
#endif
    }
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

private:
    unsigned saved_ = 0;
};

struct Basis {
    float right[3];
};

float length3(const float v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void normalizeOr(const float in[3], const float fallback[3], float out[3]) {
    const float len = length3(in);
    for (int i = 0; i < 3; ++i)
        out[i] = len > 1e-6f ? in[i] / len : fallback[i];
}

Basis listenerBasis(const State& s) {
    static const float defaultForward[3] = {0, 0, -1}, defaultUp[3] = {0, 1, 0}, defaultRight[3] = {1, 0, 0};
    float forward[3], up[3], cross[3];
    normalizeOr(s.listenerForward, defaultForward, forward);
    normalizeOr(s.listenerUp, defaultUp, up);
    cross[0] = forward[1] * up[2] - forward[2] * up[1];
    cross[1] = forward[2] * up[0] - forward[0] * up[2];
    cross[2] = forward[0] * up[1] - forward[1] * up[0];
    Basis basis;
    normalizeOr(cross, defaultRight, basis.right);
    return basis;
}

void crossfadeReverb(State& s, int n) {
    ReverbZone& zone = s.reverb;
    if (zone.progress >= 1)
        return;
    const float seconds = std::max(zone.fadeSeconds, 0.001f);
    zone.progress = std::min(1.0f, zone.progress + static_cast<float>(n) / (seconds * sampleRate));
    const float p = zone.progress;
    const float weight = p < 0 ? 0.0f : p * p * (3 - 2 * p);
    zone.current = blendReverb(zone.from, zone.to, weight);
}

float classVolume(const State& s, const Voice& v) {
    return v.classIndex >= 0 && v.classIndex < static_cast<int32_t>(s.mixer.classes.size())
               ? s.mixer.classes[static_cast<size_t>(v.classIndex)].effectiveVolume
               : 1.0f;
}

float classPitch(const State& s, const Voice& v) {
    return v.classIndex >= 0 && v.classIndex < static_cast<int32_t>(s.mixer.classes.size())
               ? s.mixer.classes[static_cast<size_t>(v.classIndex)].effectivePitch
               : 1.0f;
}

/// First pass for one voice: its gains, send and cutoff for this chunk, its loudness and distance.
VoiceMix computeMix(const State& s, Voice& v, const Basis& basis, int n) {
    const SoundAttenuation& att = v.attenuation;
    const float step = static_cast<float>(n) / (std::max(att.occlusionInterpolation, 0.001f) * sampleRate);
    if (v.occlusion < v.occlusionTarget)
        v.occlusion = std::min(v.occlusionTarget, v.occlusion + step);
    else if (v.occlusion > v.occlusionTarget)
        v.occlusion = std::max(v.occlusionTarget, v.occlusion - step);

    const float voiceGain = v.volume * v.baseVolume * classVolume(s, v);
    float fade = v.fadeLevel;
    if (fade <= 0)
        fade = 0;
    else if (fade >= 1)
        fade = 1;
    else if (v.equalPowerFade)
        fade = std::sin(std::numbers::pi_v<float> / 2 * fade);
    const float gain = voiceGain * fade;

    VoiceMix mix{gain, gain, 0, 20000};
    v.distance = 0;
    if (v.positional) {
        float delta[3];
        for (int i = 0; i < 3; ++i)
            delta[i] = v.position[i] - s.listenerPosition[i];
        const float d = length3(delta);
        v.distance = d;
        const float a = att.gainAt(d);
        const float o = 1 - v.occlusion * (1 - std::clamp(att.occlusionVolume, 0.0f, 1.0f));
        const float g = a * o * v.zoneVolume * gain;
        if (att.spatialize && d > 1e-4f) {
            float pan = (delta[0] * basis.right[0] + delta[1] * basis.right[1] + delta[2] * basis.right[2]) / d;
            const float radius = std::max(att.nonSpatializedRadius, 0.01f);
            if (d < radius)
                pan *= d / radius;
            pan *= 0.85f;
            mix.left = g * std::sqrt(std::clamp(1 - pan, 0.0f, 2.0f));
            mix.right = g * std::sqrt(std::clamp(1 + pan, 0.0f, 2.0f));
        } else {
            mix.left = mix.right = g;
        }
        float cutoff = att.lowPassAt(d);
        if (v.occlusion > 0) {
            const float c = std::clamp(att.occlusionLowPass, 20.0f, 20000.0f);
            const float ln20k = std::log(20000.0f);
            cutoff = std::min(cutoff, std::exp(ln20k + (std::log(c) - ln20k) * v.occlusion));
        }
        mix.lowPass = std::min(cutoff, v.zoneLowPass);
        mix.send = v.zoneVolume * att.reverbSendAt(d) * voiceGain * fade * o * std::sqrt(a);
    }
    v.loudness = std::max(mix.left, mix.right);
    return mix;
}

/// The voice's low-pass for this chunk: switches it on or off and redesigns it. True while it filters.
bool updateLowPass(Voice& v, float cutoff) {
    if (!v.lowPassOn && cutoff < 19500) {
        v.lowPassOn = true;
        v.lowPassCutoff = cutoff;
        v.ic1[0] = v.ic1[1] = v.ic2[0] = v.ic2[1] = 0;
    }
    if (!v.lowPassOn)
        return false;
    const float target = std::max(20.0f, cutoff);
    const float from = std::max(v.lowPassCutoff, 1.0f);
    v.lowPassCutoff = std::exp(std::log(from) + (std::log(target) - std::log(from)) * 0.35f);
    designSvf(v.lowPass, v.lowPassCutoff, 0.7071f, sampleRate);
    const bool filtering = true;
    v.lowPassOn = v.lowPassCutoff < 19000 || cutoff < 19500;
    return filtering;
}

float lowPassSample(const SvfCoefficients& c, float x, float& ic1, float& ic2) {
    const float m = x - ic2;
    const float bp = c.a1 * ic1 + c.a2 * m;
    const float lp = ic2 + c.a2 * ic1 + c.a3 * m;
    ic1 = 2 * bp - ic1;
    ic2 = 2 * lp - ic2;
    return lp;
}

/// Second pass for a real voice: renders m frames and adds them, gained, at `out` (and the send at `send`).
void renderReal(State& s, Voice& v, const VoiceMix& mix, int m, float* out, float* send) {
    float* src = s.sourceBuffer.data();
    std::fill(src, src + 2 * m, 0.0f);
    const float rate = v.pitch * v.basePitch * classPitch(s, v);
    if (v.source)
        v.source->render(src, m, rate, 1.0f);
    if (v.framesPlayed == 0) {
        v.lastLeft = mix.left;
        v.lastRight = mix.right;
        v.lastSend = mix.send;
    }
    const bool filtering = updateLowPass(v, mix.lowPass);
    const float invM = 1.0f / static_cast<float>(m);
    for (int k = 0; k < m; ++k) {
        float l = src[2 * k], r = src[2 * k + 1];
        if (v.positional)
            l = r = (l + r) * 0.5f;
        if (filtering) {
            if (v.positional) {
                l = r = lowPassSample(v.lowPass, l, v.ic1[0], v.ic2[0]);
            } else {
                l = lowPassSample(v.lowPass, l, v.ic1[0], v.ic2[0]);
                r = lowPassSample(v.lowPass, r, v.ic1[1], v.ic2[1]);
            }
        }
        const float t = static_cast<float>(k + 1) * invM;
        out[2 * k] += l * (v.lastLeft + (mix.left - v.lastLeft) * t);
        out[2 * k + 1] += r * (v.lastRight + (mix.right - v.lastRight) * t);
        if (send) {
            const float g = v.lastSend + (mix.send - v.lastSend) * t;
            if (g > 0) {
                send[2 * k] += l * g;
                send[2 * k + 1] += r * g;
            }
        }
    }
    v.lastLeft = mix.left;
    v.lastRight = mix.right;
    v.lastSend = mix.send;
}

void advanceVoice(Voice& v, int m) {
    v.framesPlayed += m;
    v.secondsPlayed += static_cast<double>(m) / sampleRate;
    if (v.fadeStep != 0) {
        v.fadeLevel += static_cast<float>(m) * v.fadeStep;
        if (v.fadeStep > 0 && v.fadeLevel >= 1) {
            v.fadeStep = 0;
        } else if (v.fadeStep < 0 && v.fadeLevel <= 0) {
            v.fadeStep = 0;
            if (v.stopWhenFaded)
                v.finished = true;
        }
        v.fadeLevel = std::clamp(v.fadeLevel, 0.0f, 1.0f);
    }
    if (v.maxSeconds > 0 && v.secondsPlayed >= v.maxSeconds && !v.stopping) {
        v.stopping = true;
        v.stopWhenFaded = true;
        v.fadeStep = -1.0f / 480.0f;
    }
    if (v.source && v.source->finished())
        v.finished = true;
}

void chooseRealVoices(State& s) {
    auto& candidates = s.candidates;
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::fill(s.real.begin(), s.real.end(), 0);
    const size_t count = std::min(static_cast<size_t>(std::max(s.mixer.settings.maxChannels, 1)), candidates.size());
    for (size_t i = 0; i < count; ++i)
        s.real[static_cast<size_t>(candidates[i].second)] = 1;
}

void meterSubmix(Submix& submix, int n) {
    float peak = 0;
    double sum = 0;
    for (int i = 0; i < 2 * n; ++i) {
        submix.buffer[i] *= submix.entry.volume;
        peak = std::max(peak, std::fabs(submix.buffer[i]));
        sum += static_cast<double>(submix.buffer[i]) * submix.buffer[i];
    }
    submix.peak = peak;
    submix.rms = static_cast<float>(std::sqrt(sum / (2.0 * n)));
    submix.peakDb = 20 * std::log10(std::max(peak, 1e-9f));
    submix.peakHold = std::max(peak, submix.peakHold * std::exp(-static_cast<float>(n) / 14400.001f));
    submix.smoothedRms += (submix.rms - submix.smoothedRms) * std::min(1.0f, static_cast<float>(n) / 4800);
}

void runSubmixes(State& s, float* output, int n) {
    Mixer& m = s.mixer;
    for (int32_t index : m.order) {
        Submix& submix = m.submixes[static_cast<size_t>(index)];
        if (index == m.master)
            for (int i = 0; i < 2 * n; ++i)
                submix.buffer[i] *= 1.5f * s.masterVolume;
        runEffectChain(s, submix, n);
        meterSubmix(submix, n);
        float* target = submix.parentIndex >= 0 ? m.submixes[static_cast<size_t>(submix.parentIndex)].buffer.data()
                                                : (index == m.master ? output : nullptr);
        if (target)
            for (int i = 0; i < 2 * n; ++i)
                target[i] += submix.buffer[i];
    }
}

void scanSoundFolder(State& s, const std::string& folder) {
    s.soundPaths.clear();
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(std::filesystem::path(folder), error);
         !error && it != std::filesystem::end(it); it.increment(error)) {
        std::error_code e;
        if (it->is_regular_file(e))
            addLibraryFile(it->path().string());
    }
    s.soundNames.clear();
    for (const auto& entry : s.soundPaths)
        s.soundNames.push_back(entry.first);
}

void putU16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}

void putU32(std::string& out, uint32_t v) {
    putU16(out, v & 0xffff);
    putU16(out, v >> 16);
}

int16_t toPcm16(float x) {
    if (!(x >= -1))
        return x < -1 ? -32767 : 0; // NaN writes silence
    if (x > 1)
        return 32767;
    return static_cast<int16_t>(std::lround(static_cast<double>(x) * 32767.0));
}

} // namespace

bool init(const std::string& folder, int mode) {
    State& s = state();
    if (s.active.load())
        shutdown();
    s.mode = mode;
    if (mode == 0) {
        s.device = openPlaybackDevice(&deviceCallback);
        if (s.device == 0) {
            Log::print(1, "LogAudio", "No audio device available - sound is disabled");
            return false;
        }
        s.deviceOpen = true;
    }
    std::vector<std::unique_ptr<Voice>> old;
    {
        std::lock_guard lock(s.mutex);
        old = std::move(s.voices);
        s.voices.clear();
        s.voiceById.clear();
        s.stats = Stats{};
        s.stats.peakDb = -120;
        s.capture.clear();
        s.framesRendered = 0;
        s.sceneClock = 0;
        s.reverb = ReverbZone{};
        ReverbSettings room = reverbPreset("Room");
        room.wet = 0;
        s.reverb.from = s.reverb.to = s.reverb.current = room;
        s.mixer.submixes.clear();
        s.mixer.settings.apply();
    }
    old.clear();
    s.active = true;
    scanSoundFolder(s, folder);
    if (s.deviceOpen && !startPlaybackDevice(s.device))
        Log::print(1, "LogAudio", "The audio device would not start");
    Log::print(0, "LogAudio", "Audio ready (%s, %d Hz): %zu sounds", mode == 1 ? "offline mix" : "device", sampleRate,
               s.soundNames.size());
    return true;
}

void shutdown() {
    State& s = state();
    if (!s.active.load())
        return;
    if (s.deviceOpen) {
        closePlaybackDevice(s.device);
        s.device = 0;
        s.deviceOpen = false;
    }
    std::vector<std::unique_ptr<Voice>> old;
    {
        std::lock_guard lock(s.mutex);
        old = std::move(s.voices);
        s.voices.clear();
        s.voiceById.clear();
        s.emitterVoices.clear();
        s.emitterStates.clear();
        s.emitterParams.clear();
        s.musicTrack.clear();
        s.musicVoice = 0;
    }
    s.active = false;
    old.clear();
}

bool isActive() {
    return state().active.load();
}

void deviceCallback(void*, float* output, const float*, uint32_t frameCount) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    render(output, frameCount);
}

void render(float* output, int64_t frames) {
    if (frames <= 0)
        return;
    FlushDenormals flush;
    State& s = state();
    const int64_t start = nowNs();
    std::fill(output, output + 2 * frames, 0.0f);
    for (int64_t done = 0; done < frames;) {
        const int chunk = static_cast<int>(std::min<int64_t>(frames - done, blockFrames));
        mixChunk(output + 2 * done, chunk);
        done += chunk;
    }
    const double load = (static_cast<double>(nowNs() - start) / 1e9 * 100) / (static_cast<double>(frames) / sampleRate);
    s.stats.cpuPercent += static_cast<float>((load - s.stats.cpuPercent) * 0.05);
}

void mixChunk(float* output, int n) {
    State& s = state();
    for (Submix& submix : s.mixer.submixes)
        std::fill(submix.buffer.begin(), submix.buffer.begin() + 2 * n, 0.0f);
    updateClassGains(s);
    crossfadeReverb(s, n);
    const Basis basis = listenerBasis(s);
    const size_t count = s.voices.size();
    if (s.mix.size() < count)
        s.mix.resize(count);
    if (s.real.size() < count)
        s.real.resize(count);
    s.candidates.clear();

    for (size_t i = 0; i < count; ++i) {
        Voice& v = *s.voices[i];
        if (v.finished || v.paused)
            continue;
        s.mix[i] = computeMix(s, v, basis, n);
        if (v.startDelay < static_cast<uint64_t>(n) && (v.loudness >= 0.0005f || v.fadeStep > 0)) {
            float score = v.priority * v.loudness;
            if (v.attenuation.priorityByDistance && v.positional)
                score *= 1 - 0.9f * v.attenuation.distanceFraction(v.distance);
            s.candidates.emplace_back(score, static_cast<int32_t>(i));
        }
    }
    chooseRealVoices(s);

    Mixer& m = s.mixer;
    int32_t realCount = 0, virtualCount = 0;
    for (size_t i = 0; i < count; ++i) {
        Voice& v = *s.voices[i];
        if (v.finished || v.paused)
            continue;
        if (v.startDelay >= static_cast<uint64_t>(n)) {
            v.startDelay -= static_cast<uint64_t>(n);
            continue;
        }
        const int offset = static_cast<int>(v.startDelay);
        v.startDelay = 0;
        const int frames = n - offset;
        if (v.startClock < 0)
            v.startClock = s.framesRendered + offset;
        if (s.real[i]) {
            ++realCount;
            float* target = nullptr;
            const bool ownSubmix = v.busIndex >= 0 && v.busIndex < static_cast<int32_t>(m.submixes.size());
            if (ownSubmix) {
                target = m.submixes[static_cast<size_t>(v.busIndex)].buffer.data() + 2 * offset;
            } else {
                std::fill(s.chunkScratch.begin(), s.chunkScratch.end(), 0.0f);
                target = s.chunkScratch.data();
            }
            float* send = nullptr;
            if (m.reverb >= 0 && m.reverb != v.busIndex)
                send = m.submixes[static_cast<size_t>(m.reverb)].buffer.data() + 2 * offset;
            renderReal(s, v, s.mix[i], frames, target, send);
            if (!ownSubmix)
                for (int k = 0; k < 2 * frames; ++k)
                    output[2 * offset + k] += s.chunkScratch[static_cast<size_t>(k)];
            v.wasVirtual = false;
        } else {
            ++virtualCount;
            if (v.source)
                v.source->render(nullptr, frames, v.pitch * v.basePitch * classPitch(s, v), 1.0f);
            v.lastLeft = v.lastRight = v.lastSend = 0;
            v.wasVirtual = true;
        }
        advanceVoice(v, frames);
    }

    if (m.submixes.empty()) {
        for (int i = 0; i < 2 * n; ++i)
            output[i] *= 1.5f * s.masterVolume;
    } else {
        runSubmixes(s, output, n);
    }

    float peak = 0;
    for (int k = 0; k < n; ++k) {
        s.history[static_cast<size_t>(2 * s.historyWrite)] = output[2 * k];
        s.history[static_cast<size_t>(2 * s.historyWrite + 1)] = output[2 * k + 1];
        s.historyWrite = (s.historyWrite + 1) % historyFrames;
        peak = std::max({peak, std::fabs(output[2 * k]), std::fabs(output[2 * k + 1])});
    }
    s.stats.realVoices = realCount;
    s.stats.virtualVoices = virtualCount;
    s.stats.channelLimit = m.settings.maxChannels;
    s.framesRendered += n;
    s.stats.peakDb =
        std::max(s.stats.peakDb - 60.0f * static_cast<float>(n) / sampleRate, 20 * std::log10(std::max(peak, 1e-9f)));
}

void mixOffline(int64_t frames, std::vector<float>& buffer) {
    State& s = state();
    buffer.assign(frames > 0 ? static_cast<size_t>(2 * frames) : 0, 0.0f);
    if (!s.active.load() || s.mode != 1 || frames <= 0)
        return;
    std::vector<std::unique_ptr<Voice>> finished;
    {
        std::lock_guard lock(s.mutex);
        render(buffer.data(), frames);
        removeFinishedVoices(s, finished);
    }
    finished.clear();
    const int64_t held = static_cast<int64_t>(s.capture.size() / 2);
    if (held <= captureFrameLimit - frames)
        s.capture.insert(s.capture.end(), buffer.begin(), buffer.end());
}

float mixOfflineLevel(int64_t frames) {
    std::vector<float> buffer;
    mixOffline(frames, buffer);
    const State& s = state();
    if (!s.active.load() || s.mode != 1 || frames <= 0 || buffer.empty())
        return 0;
    double sum = 0;
    for (float x : buffer)
        sum += static_cast<double>(x) * x;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(buffer.size())));
}

std::string captureFileBytes(const std::vector<float>& samples) {
    const uint32_t dataBytes = static_cast<uint32_t>(std::min<size_t>(samples.size() * 2, UINT32_MAX - 36));
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    putU32(out, dataBytes + 36);
    out += "WAVEfmt ";
    putU32(out, 16);
    putU16(out, 1);
    putU16(out, 2);
    putU32(out, 48000);
    putU32(out, 192000);
    putU16(out, 4);
    putU16(out, 16);
    out += "data";
    putU32(out, dataBytes);
    for (size_t i = 0; i < dataBytes / 2; ++i)
        putU16(out, static_cast<uint16_t>(toPcm16(samples[i])));
    return out;
}

bool saveCapture(const std::string& path) {
    const State& s = state();
    if (s.capture.empty())
        return false;
    std::string message;
    const bool written = Files::writeSafely(path, captureFileBytes(s.capture), &message);
    if (!written)
        Log::print(1, "LogAudio", "Audio capture: %s", message.c_str());
    return written;
}

std::string pathToUtf8(const std::string& path) {
    // Paths are byte strings on this system and the engine keeps them in UTF-8 throughout.
    return path.empty() ? std::string() : std::filesystem::path(path).string();
}

ReverbZoneInfo reverbZoneState() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return ReverbZoneInfo{s.reverb.preset, s.reverb.zoneKey, s.reverb.current.wet, s.reverb.to.wet};
}

} // namespace Audio
