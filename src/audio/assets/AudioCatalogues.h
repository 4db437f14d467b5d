#pragma once
/// The engine's built-in vocabularies of the audio assets: the cue node
/// kinds, the synth node kinds and the submix effect types, each with every
/// parameter's or pin's name, kind, default, range and help text. They are
/// the single source of defaults: a value an asset does not store is the
/// catalogue's default. Also the fall-off shapes of a sound attenuation.
///
/// Each catalogue is built once on first use (thread-safe) and never changes
/// afterwards, so it may be read from any thread and pointers into it stay
/// valid for the whole run.

#include <string>
#include <utility>
#include <vector>

namespace Audio {

enum ParamKind : int { Float = 0, Int = 1, Bool = 2, Text = 3, Sound = 4, Asset = 5, Choice = 6 };

/// A parameter of a cue node or an effect.
struct ParamDesc {
    const char* name;
    ParamKind kind;
    float defaultValue;
    float minValue; ///< 0 and 0 where no range applies
    float maxValue;
    const char* options; ///< Choice: the choices separated by "|"; Asset: the file extension; else null
    const char* hint;
};

struct CueNodeKind {
    const char* type; ///< the key stored in the cue file
    const char* displayName;
    int minInputs;
    int maxInputs;
    bool hasInputValues; ///< each input carries a number
    const char* inputValueLabel; ///< what that number is called; empty when none
    std::vector<ParamDesc> params;
    const char* description;
};

enum SynthPinKind : int { Value = 0, Trigger = 1 };

struct SynthPinDesc {
    const char* name;
    SynthPinKind kind;
    float defaultValue;
    float minValue;
    float maxValue;
    const char* hint;
};

struct SynthNodeKind {
    const char* type;
    const char* displayName;
    const char* category;
    std::vector<SynthPinDesc> inputs;
    std::vector<SynthPinDesc> outputs;
    const char* modes; ///< the modes separated by "|", or null
    bool named; ///< the node carries a name by which the game addresses it
    const char* description;
};

struct EffectDesc {
    const char* type;
    const char* displayName;
    std::vector<ParamDesc> params;
    const char* description;
};

const std::vector<CueNodeKind>& cueNodeKinds();
/// Exact, case-sensitive match on the type; null when none.
const CueNodeKind* findCueNodeKind(const std::string& type);
const std::vector<SynthNodeKind>& synthNodeKinds();
const SynthNodeKind* findSynthNodeKind(const std::string& type);
const std::vector<EffectDesc>& effectDescs();
const EffectDesc* findEffectDesc(const std::string& type);

/// The parameter or pin of that exact name, or null.
const ParamDesc* findParam(const std::vector<ParamDesc>& params, const std::string& name);
const SynthPinDesc* findPin(const std::vector<SynthPinDesc>& pins, const std::string& name);

/// "Natural", "Linear", "Logarithmic", "Inverse", "LogReverse", "Custom" (index held to 0..5).
const char* attenuationFunctionName(int index);

/// The gain of a fall-off function at the normalised distance t (held to 0..1); `curve` serves Custom
/// (points in rising x). A function number outside 0..5 acts as Linear.
float attenuationCurve(int function, float t, const std::vector<std::pair<float, float>>& curve);

/// Splits an options or modes text at every "|", empty pieces included; null gives an empty list.
std::vector<std::string> splitOptions(const char* text);

} // namespace Audio
