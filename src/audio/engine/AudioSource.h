#pragma once
/// What a voice plays: sources that add stereo float frames at 48000 Hz into
/// the mixer's buffer. `WaveSource` plays one decoded sound with resampling
/// for pitch and optional looping (through `WavePlayback`, which the cue
/// runtime's wave node shares), `SynthSource` runs a compiled synth program
/// with its own resampling for pitch. The cue source lives in CueRuntime.h.
///
/// A source belongs to one voice; every operation runs with the audio
/// engine's mutex held (render from the device callback or the offline mix,
/// parameters and triggers from the play functions). Sources take no locks.

#include "audio/assets/SoundAttenuation.h"
#include "audio/dsp/SynthProgram.h"
#include "audio/dsp/SynthRuntime.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// A decoded sound: interleaved floats at 48000 Hz, 1 or 2 channels. Read-only once loaded.
struct Pcm {
    std::vector<float> samples;
    int32_t channels = 1;
    int64_t frames = 0;
};

/// A compiled synth asset as the sources play it.
struct SynthProgram {
    std::string name;
    float volume = 1;
    float duration = 0;
    std::string soundClass = "SFX";
    std::string attenuationName;
    std::shared_ptr<const AudioSynth::Program> compiled; ///< the only part playback reads
    SoundAttenuation attenuation;
    bool hasAttenuation = false;
    int64_t stamp = 0;
    int64_t checkTime = 0;
};

/// The sound player shared by wave sources and the cue runtime's wave nodes.
struct WavePlayback {
    std::shared_ptr<const Pcm> pcm;
    double position = 0; ///< read position in frames
    bool loop = false;
    bool finished = false;

    /// Adds `frames` frames times `gain` into `out` (null: advance only) at `rate`; returns the frames produced.
    int render(float* out, int frames, float rate, float gain);
    /// The sample at `frame` of `channel`: wrapped when looping, 0 outside the sound otherwise.
    float sample(int64_t frame, int channel) const;
};

class Source {
public:
    virtual ~Source() = default;
    /// Adds up to `frames` frames into `out` (null: advance only); returns the frames produced.
    virtual int render(float* out, int frames, float rate, float gain) = 0;
    virtual bool finished() const = 0;
    virtual void setParameter(const std::string& name, float value);
    virtual void trigger(const std::string& name);
    /// What is playing, for the editor's voice list.
    virtual std::string describe() const = 0;
};

class WaveSource : public Source {
public:
    WavePlayback playback;
    std::string name; ///< the stem of the sound's file name

    int render(float* out, int frames, float rate, float gain) override;
    bool finished() const override;
    std::string describe() const override;
};

class SynthSource : public Source {
public:
    std::shared_ptr<const SynthProgram> program;
    std::unique_ptr<AudioSynth::Runtime> instance;
    std::map<std::string, float> parameters;
    bool loop = false;
    bool done = false;
    int32_t seed = 1;
    std::vector<float> scratch;
    std::vector<float> fifo;
    double readPosition = 0;

    int render(float* out, int frames, float rate, float gain) override;
    bool finished() const override;
    void setParameter(const std::string& name, float value) override;
    void trigger(const std::string& name) override;
    std::string describe() const override;
    /// A fresh instance with the current seed (then seed + 1), every stored parameter applied.
    void restart();

private:
    /// Renders up to `n` samples into `dest` in pieces (instance ends, loop restarts); returns the samples written.
    int produce(float* dest, int n);
};
