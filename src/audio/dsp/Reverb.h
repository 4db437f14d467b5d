#pragma once
/// The reverb of the submix effects and the audio volumes: a Freeverb network
/// (8 damped combs and 4 all-passes per channel, tuned for 48000 Hz) behind a
/// pre-delay and a low cut, followed by a high cut; and the table of named
/// room presets with the blend between two settings.
///
/// A processor is owned by one effect chain and used only by the audio render
/// (under the engine's audio lock); it allocates its buffers when it is
/// constructed and nothing while processing. The preset table is built once,
/// thread-safely, and lives for the process.

#include "audio/dsp/Filters.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Audio {

struct ReverbSettings {
    float roomSize = 0.5f; ///< 0..1, the tail's length
    float damping = 0.5f; ///< 0..1, how fast the highs die
    float width = 1.0f; ///< 0..1, stereo width
    float preDelayMs = 10; ///< milliseconds before the tail starts
    float lowCutHz = 120;
    float highCutHz = 9000;
    float wet = 0.35f;
    float dry = 1.0f; ///< level of the unprocessed input
};

struct ReverbPreset {
    const char* name;
    ReverbSettings settings;
};

/// The eleven named presets, "Room" first.
const std::vector<ReverbPreset>& reverbPresets();
/// The preset with exactly that name (case counts), else "Room".
ReverbSettings reverbPreset(const std::string& name);
std::vector<std::string> reverbPresetNames();
/// Linear between the settings, except the two cut frequencies, which move evenly in pitch; t is not clamped.
ReverbSettings blendReverb(const ReverbSettings& from, const ReverbSettings& to, float t);

class ReverbProcessor {
public:
    static constexpr int combCount = 8;
    static constexpr int allPassCount = 4;
    static constexpr int preDelayFrames = 9601; ///< ring length; the longest pre-delay is 9600 frames (200 ms)

    /// Builds the network and applies the default settings.
    ReverbProcessor();
    /// Stores `settings` and derives the coefficients; the state rings on.
    void apply(const ReverbSettings& settings);
    /// Silences every buffer and filter, and counts as long silent.
    void clear();
    /// Processes `frameCount` interleaved stereo frames in place.
    void process(float* frames, int frameCount);

    const ReverbSettings& settings() const { return settings_; }
    float feedback() const { return feedback_; }
    float damp() const { return damp_; }
    /// Frames in a row in which input and tail were silent (the mixer skips an idle reverb by it).
    int32_t silentFrames() const { return silentFrames_; }

private:
    struct Comb {
        std::vector<float> buffer;
        uint64_t index = 0;
        float filterStore = 0;
    };
    struct AllPass {
        std::vector<float> buffer;
        uint64_t index = 0;
    };

    Comb combs_[2][combCount];
    AllPass allPasses_[2][allPassCount];
    std::vector<float> preDelay_; ///< stereo ring of preDelayFrames frames
    uint64_t preDelayWrite_ = 0;
    Biquad lowCut_;
    Biquad highCut_;
    ReverbSettings settings_;
    float feedback_ = 0.84f;
    float damp_ = 0.2f;
    int32_t silentFrames_ = 0;
};

} // namespace Audio
