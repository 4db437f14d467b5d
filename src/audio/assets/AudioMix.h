#pragma once
/// The audio mix configuration: the sound classes (volume, pitch, parent,
/// voice limit, submix), the submix tree under "Master" with each submix's
/// effect chain, and how many voices are mixed at once. The engine starts
/// with the built-in mix and replaces it with the project's
/// "Config/AudioMix.json" when a project opens; `validate` lists a
/// configuration's problems as sentences for the editor.
///
/// Plain values owned by their holder; no locking of their own.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct AudioMixClass {
    std::string name; ///< a class without a name is not kept
    std::string parent;
    float volume = 1;
    float pitch = 1;
    std::string submix;
    int32_t maxVoices = 0; ///< 0 or less: no limit
    /// "PreventNew", "StopQuietest", "StopFarthest", "StopLowestPriority" or "StopOldest".
    std::string rule = "StopOldest";
    bool userSetting = true;

    bool operator==(const AudioMixClass&) const = default;
};

struct AudioMixEffect {
    std::string type; ///< an effect catalogue type ("Reverb", "EQ", ...); an effect without one is not kept
    bool bypass = false;
    std::map<std::string, float> params; ///< by the catalogue's parameter names
    std::string preset;
    bool followVolumes = false; ///< Reverb: follows the audio volumes around the listener
    std::vector<std::string> keys; ///< Ducker: the submixes whose level pushes this one down

    /// The parameter's value: the stored one held to the catalogue's range (Float and Int kinds with a range),
    /// else the catalogue's default, else 0.
    float param(const std::string& name) const;

    bool operator==(const AudioMixEffect&) const = default;
};

struct AudioMixSubmix {
    std::string name; ///< a submix without a name is not kept
    std::string parent;
    float volume = 1;
    std::vector<AudioMixEffect> effects; ///< run in list order

    bool operator==(const AudioMixSubmix&) const = default;
};

struct AudioMix {
    std::vector<AudioMixClass> classes;
    std::vector<AudioMixSubmix> submixes;
    int32_t maxChannels = 48; ///< voices mixed at once, 1..512 after reading

    /// The built-in mix: six classes, six submixes (Master with a limiter, Music ducked by Voice, a Reverb send).
    static AudioMix defaults();
    /// Never fails; a document with neither classes nor submixes gives the built-in mix.
    static AudioMix fromJson(const nlohmann::json& document);
    static nlohmann::json toJson(const AudioMix& mix);
    /// The problems of a configuration as sentences, in the order found; empty when none.
    static std::vector<std::string> validate(const AudioMix& mix);

    /// The first class, resp. submix, with exactly that name, else null.
    AudioMixClass* findClass(const std::string& name);
    const AudioMixClass* findClass(const std::string& name) const;
    AudioMixSubmix* findSubmix(const std::string& name);
    const AudioMixSubmix* findSubmix(const std::string& name) const;

    /// Builds the engine's mixer from these settings (the caller holds the audio mutex); the audio engine
    /// defines it.
    void apply() const;

    bool operator==(const AudioMix&) const = default;
};
