#pragma once
/// The audio engine's one process-wide state and the records it is made of:
/// voice kinds, the play request a voice is started from, the resolved sound
/// a played name turns into, the voice itself and the statistics. Everything
/// in `Audio::State` is guarded by its one mutex, which the device callback
/// holds for a whole render and every `Audio` function takes; `active` is
/// also read without it and is therefore atomic.
///
/// Voices are owned by the state's voice list; finished ones are moved out
/// under the mutex and destroyed after it is released.

#include "audio/assets/SoundAttenuation.h"
#include "audio/dsp/Filters.h"
#include "audio/dsp/Reverb.h"
#include "audio/engine/AudioMixer.h"
#include "audio/engine/AudioSource.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

struct CueProgram;

/// What started a voice (the kinds are plain 32-bit numbers in the voice record).
namespace VoiceKind {
enum : int32_t {
    AmbientSound = 0,
    OneShot = 1,
    Loop = 2,
    Sound = 3,
    Music = 4,
    Stinger = 5,
    Preview = 6,
};
} // namespace VoiceKind

namespace Audio {

constexpr int sampleRate = 48000;
constexpr int blockFrames = 256; ///< the largest block a source is asked for
constexpr int historyFrames = 4096;
constexpr int64_t captureFrameLimit = 4320000; ///< 90 s of offline capture

/// The editor's name of a voice kind ("One-shot"); "Unknown" outside the table.
const char* voiceKindName(int32_t kind);

struct PlayRequest {
    float volume = 1;
    float pitch = 1;
    bool positional = false;
    float position[3] = {0, 0, 0};
    std::string soundClass;
    std::string attenuationAsset;
    const SoundAttenuation* attenuationSettings = nullptr; ///< not owned
    float priority = -1;
    float fadeIn = 0;
    double delay = 0;
    bool loop = false;
    bool randomStart = false;
    float maxSeconds = 0;
    float startTime = 0;
    std::map<std::string, float> parameters;
    std::string tag;
    int32_t followEntity = -1;
};

struct ResolvedSound {
    std::unique_ptr<Source> source;
    std::string name;
    std::string key;
    std::string className;
    std::string attenuationName;
    float baseVolume = 1;
    float basePitch = 1;
    float priority = 1;
    SoundAttenuation attenuation;
    bool hasAttenuation = false;
    int32_t maxCount = 0;
    std::string limitRule = "StopOldest";
    std::shared_ptr<CueProgram> cueProgram;
    bool loop = false;
    bool hasOverride = false;
    SoundAttenuation overrideAttenuation;
};

struct Voice {
    int32_t id = 0;
    int32_t kind = VoiceKind::OneShot;
    std::string name;
    std::string key;
    std::string tag;
    std::string className;
    std::string attenuationName;
    std::unique_ptr<Source> source;
    bool positional = false;
    bool paused = false;
    float position[3] = {0, 0, 0};
    SoundAttenuation attenuation;
    float volume = 1;
    float pitch = 1;
    float baseVolume = 1;
    float basePitch = 1;
    float priority = 1;
    int32_t classIndex = -1;
    int32_t busIndex = -1;
    uint64_t sequence = 0;
    float fadeLevel = 1;
    float fadeStep = 0;
    bool stopWhenFaded = false;
    bool equalPowerFade = false;
    bool stopping = false;
    uint64_t startDelay = 0;
    double secondsPlayed = 0;
    double maxSeconds = 0;
    int64_t startClock = -1;
    int64_t framesPlayed = 0;
    int32_t followEntity = -1;
    // Render state, owned by the render loop.
    float lastLeft = 0, lastRight = 0, lastSend = 0;
    float lowPassCutoff = 20000;
    bool lowPassOn = false;
    SvfCoefficients lowPass;
    float ic1[2] = {0, 0}, ic2[2] = {0, 0};
    float occlusion = 0, occlusionTarget = 0;
    float occlusionTimer = 0;
    bool occlusionTested = false;
    float zoneVolume = 1;
    float zoneLowPass = 20000;
    float loudness = 0;
    float distance = 0;
    bool wasVirtual = false;
    bool finished = false;
};

struct Stats {
    int32_t realVoices = 0;
    int32_t virtualVoices = 0;
    int32_t channelLimit = 0;
    float cpuPercent = 0;
    float peakDb = -120;
    int32_t voicesStolen = 0;
    int32_t voicesRefused = 0;
    int32_t emitterUpdates = 0;
};

struct ReverbZone {
    ReverbSettings from, to, current;
    float progress = 1;
    float fadeSeconds = 0.5f;
    std::string preset = "Room";
    std::string zoneKey;
    bool initialised = false;
};

/// The per-voice figures one mix block computes.
struct VoiceMix {
    float left = 0, right = 0, send = 0, lowPass = 20000;
};

/// What a scene emitter's voice was started with (a change of any of these restarts it).
struct EmitterState {
    std::string sound;
    std::string attenuation;
    bool loop = true;
    bool spatial = true;
};

/// The values last sent to a scene emitter's voice.
struct EmitterParams {
    float position[3] = {0, 0, 0};
    float volume = 1;
    float pitch = 1;
};

struct State {
    std::atomic<bool> active{false};
    bool deviceOpen = false;
    uint32_t device = 0; ///< the open playback device, 0 when none
    int32_t mode = 0; ///< 0 device, 1 offline mix
    std::mutex mutex;

    std::vector<std::unique_ptr<Voice>> voices;
    std::map<int32_t, Voice*> voiceById;
    int32_t nextVoiceId = 1;
    uint64_t nextSequence = 0;

    float listenerPosition[3] = {0, 0, 0};
    float listenerForward[3] = {0, 0, -1};
    float listenerUp[3] = {0, 1, 0};
    float masterVolume = 1;
    ReverbZone reverb;
    Stats stats;
    int64_t framesRendered = 0;
    Mixer mixer;
    std::vector<float> chunkScratch = std::vector<float>(blockFrames * 2, 0.0f); ///< a voice without submix
    std::vector<float> capture; ///< offline mode: what was mixed, touched only by the pumping thread

    std::vector<float> history = std::vector<float>(historyFrames * 2, 0.0f);
    int32_t historyWrite = 0;

    std::vector<VoiceMix> mix;
    std::vector<std::pair<float, int32_t>> candidates;
    std::vector<uint8_t> real;
    std::vector<float> sourceBuffer = std::vector<float>(blockFrames * 2, 0.0f);

    std::mt19937 random{24301u};

    std::map<std::string, std::string> soundPaths;
    std::vector<std::string> soundNames;
    std::string musicTrack;
    int32_t musicVoice = 0;
    bool sceneSoundsPaused = false;
    float tempoBpm = 120;
    int32_t beatsPerBar = 4;

    // Scene emitters by entity (the scene update's thread; cleared under the mutex by shutdown and reset).
    std::unordered_map<int32_t, int32_t> emitterVoices;
    std::unordered_map<int32_t, EmitterState> emitterStates;
    std::unordered_map<int32_t, EmitterParams> emitterParams;
    uint32_t sceneFrame = 0;
    int64_t sceneClock = 0;
    bool scenePlaying = true;
};

/// Makes a play request from a script or a level safe to mix: a non-finite volume counts 0, a non-finite pitch
/// 1, a non-finite position, fade-in, start time or play limit is ignored (its default), and a non-finite delay
/// is none. Negative values keep their meaning (no fade, no delay, the sound's own priority).
void sanitizeRequest(PlayRequest& request);
/// A delay in seconds as frames at 48000 Hz: 0 when not positive or not a number, saturated at the top.
uint64_t delayFrames(double seconds);

/// The engine's one state (static lifetime).
State& state();

/// The steady clock's reading in nanoseconds (load and reload timing).
int64_t nowNs();

/// The voice with that id, or null. The caller holds the mutex.
Voice* findVoice(State& s, int32_t id);
/// Moves every finished voice (the others keep their order) into `out` and forgets its id. The caller holds the
/// mutex and destroys `out` after releasing it.
void removeFinishedVoices(State& s, std::vector<std::unique_ptr<Voice>>& out);

} // namespace Audio
