#pragma once
/// The mixer's runtime graph, built from the `AudioMix` settings: sound
/// classes (a volume, a pitch and a route for every voice) and submixes (a
/// buffer of one chunk, an effect chain, meters and a parent), walked by the
/// render loop once per chunk in the processing order, children first.
///
/// Every record here is part of the engine state and is read and written only
/// with the audio mutex held; the functions that take the mutex themselves say
/// so. Effects keep their processors across a rebuild when their submix keeps
/// its name and the effect keeps its position and type.

#include "audio/assets/AudioMix.h"
#include "audio/dsp/Dynamics.h"
#include "audio/dsp/Filters.h"
#include "audio/dsp/Reverb.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Audio {

struct ReverbZone;
struct State;
struct Voice;

/// One effect of a submix's chain as it runs: its entry, the processors its type needs and its meter.
struct SubmixEffect {
    AudioMixEffect entry;
    std::unique_ptr<ReverbProcessor> reverb; ///< "Reverb" only
    std::unique_ptr<DelayProcessor> echo; ///< "Delay" only
    std::unique_ptr<LimiterProcessor> limiter; ///< "Limiter" only
    CompressorProcessor compressor;
    Biquad biquads[4]; ///< EQ: low shelf, two peaks, high shelf; LowPass/HighPass: the first two in cascade
    std::vector<int32_t> keyIndices; ///< Ducker: the submixes it listens to
    float duckLevel = 0; ///< dB of attenuation applied now
    float meter = 0; ///< what the editor shows (gain reduction in dB for dynamics)

    /// The entry's value of a parameter, held to the catalogue's range, else the catalogue default.
    float param(const std::string& name) const { return entry.param(name); }
    /// Applies an effect entry: copies it and (re)configures the processors of its type.
    static void configure(SubmixEffect& instance, const AudioMixEffect& entry);
};

struct SoundClass {
    AudioMixClass entry;
    int32_t parentIndex = -1;
    int32_t submixIndex = -1;
    float effectiveVolume = 1;
    float effectivePitch = 1;
};

struct Submix {
    AudioMixSubmix entry;
    int32_t parentIndex = -1;
    int32_t depth = 0;
    std::vector<SubmixEffect> effects;
    std::vector<float> buffer; ///< 256 stereo frames
    float peak = 0, rms = 0;
    float peakDb = -120;
    float peakHold = 0; ///< linear, decaying 0.3 s
    float smoothedRms = 0;
    bool hasDucker = false;
};

/// The mixer's part of the engine state.
struct Mixer {
    AudioMix settings = AudioMix::defaults();
    std::vector<SoundClass> classes;
    std::vector<Submix> submixes;
    std::vector<int32_t> order; ///< submix indices, children first
    int32_t master = -1;
    int32_t reverb = -1;
    std::map<std::string, float> userVolumes; ///< 0..4 by class name
    std::string projectDir; ///< the project the settings were applied for
};

/// Recomputes every class's effective volume and pitch. The caller holds the mutex.
void updateClassGains(State& s);
/// Sets a voice's class and submix by its class name (the "SFX"/"UI" fallback, else the master). Mutex held.
void routeVoice(const State& s, Voice& voice);
/// Runs a submix's effect chain on its first n frames. Mutex held (the render loop).
void runEffectChain(State& s, Submix& submix, int n);

/// Takes the mutex, applies the settings and remembers the open project's folder.
void applyMixSettings(const AudioMix& settings);
/// Reads a mix settings file (defaults when it is missing or unreadable) and applies it; true when it exists.
/// Takes the mutex itself.
bool loadMixSettings(const std::string& path);
/// Sets a user class volume (clamped to 0..4) and, with `save`, writes all of them to the audio settings file.
void setClassVolume(const std::string& name, float volume, bool save);
/// Replaces the user class volumes with the audio settings file's; true when the file was read.
bool loadUserClassVolumes();

} // namespace Audio
