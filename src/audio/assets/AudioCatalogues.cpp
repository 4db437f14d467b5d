// The three catalogues are tables written out once, in the order editors
// list them. Every lookup is a linear scan comparing the whole type text, the
// first match winning; the tables are short and read at load time only.

#include "audio/assets/AudioCatalogues.h"

#include <algorithm>
#include <cmath>

namespace Audio {

namespace {

ParamDesc floatParam(const char* name, float value, float min, float max, const char* hint) {
    return {name, Float, value, min, max, nullptr, hint};
}

SynthPinDesc valuePin(const char* name, float value, float min, float max, const char* hint = "") {
    return {name, Value, value, min, max, hint};
}

SynthPinDesc triggerPin(const char* name, const char* hint = "") {
    return {name, Trigger, 0, 0, 0, hint};
}

std::vector<CueNodeKind> buildCueNodeKinds() {
    std::vector<CueNodeKind> kinds;
    kinds.push_back({"Output", "Output", 1, 1, false, "", {}, "What the cue plays: its one input."});
    kinds.push_back(
        {"WavePlayer",
         "Wave Player",
         0,
         0,
         false,
         "",
         {
             {"Wave", Sound, 0, 0, 0, nullptr,
              "A sound of the library. \"Name\" plays one of Name_1, Name_2 ... at random."},
             {"Looping", Bool, 0, 0, 1, nullptr, "Plays the sound again and again until the cue is stopped."},
         },
         "Plays one sound file."});
    kinds.push_back({"Random",
                     "Random",
                     1,
                     32,
                     true,
                     "Weight",
                     {{"Without Replacement", Bool, 1, 0, 1, nullptr,
                       "Each input plays once before any plays again (no repeats in a row)."}},
                     "Plays one of its inputs, chosen at random by its weight."});
    kinds.push_back({"Sequence",
                     "Sequence",
                     1,
                     32,
                     true,
                     "Volume",
                     {},
                     "Plays its inputs one after another, each when the one before ends."});
    kinds.push_back(
        {"Mixer", "Mixer", 1, 32, true, "Volume", {}, "Plays all of its inputs at the same time, each at its volume."});
    kinds.push_back({"Modulator",
                     "Modulator",
                     1,
                     1,
                     false,
                     "",
                     {
                         floatParam("Volume Min", 0.9f, 0, 4, "The lowest volume it picks."),
                         floatParam("Volume Max", 1.0f, 0, 4, "The highest volume it picks."),
                         floatParam("Pitch Min", 0.95f, 0.1f, 4, "The lowest pitch it picks (1 = as recorded)."),
                         floatParam("Pitch Max", 1.05f, 0.1f, 4, "The highest pitch it picks."),
                     },
                     "A random volume and pitch each time it plays, so the same sound never sounds twice the same."});
    kinds.push_back(
        {"ContinuousModulator",
         "Continuous Modulator",
         1,
         1,
         false,
         "",
         {
             {"Parameter", Text, 0, 0, 0, nullptr, "The parameter it follows (Audio.set_param(handle, name, value))."},
             floatParam("Default", 0, -100000, 100000, "The parameter's value until it is set."),
             floatParam("In Min", 0, -100000, 100000, "The parameter's value that gives the Min volume and pitch."),
             floatParam("In Max", 1, -100000, 100000, "The parameter's value that gives the Max volume and pitch."),
             floatParam("Volume Min", 1, 0, 4, ""),
             floatParam("Volume Max", 1, 0, 4, ""),
             floatParam("Pitch Min", 1, 0.1f, 4, ""),
             floatParam("Pitch Max", 1, 0.1f, 4, ""),
         },
         "Volume and pitch follow a parameter while it plays (an engine's revs, the wind's strength)."});
    kinds.push_back(
        {"Looping",
         "Looping",
         1,
         1,
         false,
         "",
         {{"Loop Count", Int, 0, 0, 10000, nullptr, "How many times it plays (0 = until the cue is stopped)."}},
         "Plays its input again when it ends. A Random under it chooses again each time."});
    kinds.push_back({"Delay",
                     "Delay",
                     1,
                     1,
                     false,
                     "",
                     {
                         floatParam("Delay Min", 0, 0, 60, "The shortest wait (seconds)."),
                         floatParam("Delay Max", 0.5f, 0, 60, "The longest wait (seconds)."),
                     },
                     "Waits a random time before its input plays."});
    kinds.push_back(
        {"Attenuation",
         "Attenuation",
         1,
         1,
         false,
         "",
         {
             {"Asset", Asset, 0, 0, 0, ".kattn", "A Sound Attenuation asset (empty: the radii and curve here)."},
             floatParam("Inner Radius", 2, 0, 10000, "Full volume inside (m)."),
             floatParam("Falloff Distance", 30, 0.1f, 100000, "To silence over this distance (m)."),
             {"Function", Choice, 0, 0, 4, "Natural|Linear|Logarithmic|Inverse|Log Reverse",
              "The shape of the fall (a custom curve: use an asset)."},
         },
         "How the cue fades with distance, over what the cue itself says."});
    kinds.push_back({"Switch",
                     "Switch",
                     1,
                     32,
                     false,
                     "",
                     {
                         {"Parameter", Text, 0, 0, 0, nullptr,
                          "The parameter that chooses (Audio.set_param(handle, name, value))."},
                         {"Default", Int, 0, 0, 31, nullptr, "The input that plays while the parameter is not set."},
                     },
                     "Plays the input numbered by a parameter (0 = the first). A number with no input plays nothing."});
    return kinds;
}

std::vector<SynthNodeKind> buildSynthNodeKinds() {
    const std::vector<SynthPinDesc> out = {valuePin("Out", 0, 0, 0)};
    std::vector<SynthNodeKind> kinds;
    kinds.push_back({"Output",
                     "Output",
                     "Output",
                     {valuePin("Audio", 0, -1, 1, "The sound it plays."), valuePin("Volume", 1, 0, 4, "Its volume.")},
                     {},
                     nullptr,
                     false,
                     "What the SoundGraph plays."});
    kinds.push_back({"Oscillator",
                     "Oscillator",
                     "Generators",
                     {
                         valuePin("Frequency", 440, 1, 20000, "Hz"),
                         valuePin("Amplitude", 0.5f, 0, 1),
                         valuePin("Pulse Width", 0.5f, 0.02f, 0.98f, "Square: how long it is up (0.5 = even)."),
                         valuePin("FM", 0, -20000, 20000,
                                  "Hz added to the frequency every sample: wire another oscillator here for FM."),
                     },
                     out,
                     "Sine|Saw|Square|Triangle",
                     false,
                     "A tone. Saw and square are band-limited (no aliasing whistle)."});
    kinds.push_back({"Noise",
                     "Noise",
                     "Generators",
                     {valuePin("Amplitude", 0.3f, 0, 1)},
                     out,
                     "White|Pink",
                     false,
                     "Noise: white (hiss) or pink (rain, wind, the sea)."});
    kinds.push_back(
        {"ADSR",
         "ADSR Envelope",
         "Envelopes",
         {
             triggerPin("Trigger", "Starts the envelope."),
             triggerPin("Release", "Lets it go (to the release)."),
             valuePin("Attack", 0.01f, 0, 10, "Seconds up to full."),
             valuePin("Decay", 0.15f, 0, 10, "Seconds down to the sustain."),
             valuePin("Sustain", 0.6f, 0, 1, "The level it holds."),
             valuePin("Release Time", 0.3f, 0, 20, "Seconds down to nothing."),
             valuePin("Gate", 0, 0, 60, "Seconds after the trigger it lets go by itself (0 = when Release fires)."),
         },
         {valuePin("Envelope", 0, 0, 0, "0..1"), triggerPin("Done", "Fires when it has died away.")},
         nullptr,
         false,
         "Attack, decay, sustain, release: the shape of a note's volume (or of a filter's sweep)."});
    kinds.push_back({"Filter",
                     "Filter",
                     "Filters",
                     {
                         valuePin("In", 0, -1, 1),
                         valuePin("Cutoff", 1000, 20, 20000, "Hz"),
                         valuePin("Resonance", 0.707f, 0.3f, 12, "Q: how much it rings at the cutoff."),
                     },
                     out,
                     "Low Pass|High Pass|Band Pass",
                     false,
                     "A state-variable filter: its cutoff can move every sample."});
    kinds.push_back({"LFO",
                     "LFO",
                     "Modulation",
                     {
                         valuePin("Rate", 2, 0.01f, 100, "Hz"),
                         valuePin("Depth", 1, 0, 20000, "How far it swings."),
                         valuePin("Offset", 0, -20000, 20000, "Where it swings round."),
                     },
                     out,
                     "Sine|Triangle|Square|Saw",
                     false,
                     "A slow wave to move other values: vibrato, tremolo, a wah."});
    kinds.push_back({"Mix",
                     "Mix",
                     "Mixing",
                     {
                         valuePin("In 1", 0, -1, 1),
                         valuePin("Gain 1", 1, 0, 4),
                         valuePin("In 2", 0, -1, 1),
                         valuePin("Gain 2", 1, 0, 4),
                         valuePin("In 3", 0, -1, 1),
                         valuePin("Gain 3", 1, 0, 4),
                         valuePin("In 4", 0, -1, 1),
                         valuePin("Gain 4", 1, 0, 4),
                     },
                     out,
                     nullptr,
                     false,
                     "Adds up to four signals, each at its gain."});
    kinds.push_back({"Multiply",
                     "Multiply",
                     "Math",
                     {valuePin("A", 1, -20000, 20000), valuePin("B", 1, -20000, 20000)},
                     out,
                     nullptr,
                     false,
                     "A times B (a signal times an envelope = a note)."});
    kinds.push_back({"Add",
                     "Add",
                     "Math",
                     {valuePin("A", 0, -20000, 20000), valuePin("B", 0, -20000, 20000)},
                     out,
                     nullptr,
                     false,
                     "A plus B."});
    kinds.push_back({"MapRange",
                     "Map Range",
                     "Math",
                     {
                         valuePin("In", 0, -20000, 20000),
                         valuePin("In Min", 0, -20000, 20000),
                         valuePin("In Max", 1, -20000, 20000),
                         valuePin("Out Min", 0, -20000, 20000),
                         valuePin("Out Max", 1, -20000, 20000),
                     },
                     out,
                     nullptr,
                     false,
                     "Maps a value from one range to another (a 0..1 parameter to 200..2000 Hz)."});
    kinds.push_back({"Parameter",
                     "Parameter",
                     "Inputs",
                     {valuePin("Default", 0, -20000, 20000, "Its value until it is set.")},
                     {valuePin("Value", 0, 0, 0)},
                     nullptr,
                     true,
                     "A value the game sets while it plays: Audio.set_param(handle, name, value). It glides (10 ms), "
                     "it never clicks."});
    kinds.push_back({"OnPlay",
                     "On Play",
                     "Triggers",
                     {},
                     {triggerPin("Trigger")},
                     nullptr,
                     false,
                     "Fires once, when it starts to play."});
    kinds.push_back({"TriggerRepeat",
                     "Trigger Repeat",
                     "Triggers",
                     {valuePin("Interval", 0.5f, 0.005f, 60, "Seconds between the triggers.")},
                     {triggerPin("Trigger")},
                     nullptr,
                     false,
                     "Fires when it starts and then again every Interval."});
    kinds.push_back({"TriggerParameter",
                     "Trigger Parameter",
                     "Inputs",
                     {},
                     {triggerPin("Trigger")},
                     nullptr,
                     true,
                     "Fires when the game calls Audio.trigger(handle, name)."});
    kinds.push_back({"Delay",
                     "Delay",
                     "Effects",
                     {
                         valuePin("In", 0, -1, 1),
                         valuePin("Time", 0.25f, 0.001f, 2, "Seconds."),
                         valuePin("Feedback", 0.4f, 0, 0.95f),
                         valuePin("Mix", 0.5f, 0, 1, "0 dry .. 1 only the echo."),
                     },
                     out,
                     nullptr,
                     false,
                     "An echo."});
    return kinds;
}

std::vector<EffectDesc> buildEffectDescs() {
    std::vector<EffectDesc> effects;
    effects.push_back({"Reverb",
                       "Reverb",
                       {
                           floatParam("Wet", 0.35f, 0, 1, "How much of the reverb is heard."),
                           floatParam("Dry", 0, 0, 1, "How much of the sound itself goes on (0 on a send submix)."),
                           floatParam("Room Size", 0.5f, 0, 1, "The length of the tail."),
                           floatParam("Damping", 0.5f, 0, 1, "How fast its highs die."),
                           floatParam("Width", 1, 0, 1, "Stereo width."),
                           floatParam("Pre-Delay", 10, 0, 200, "ms before the reverb starts."),
                           floatParam("Low Cut", 120, 20, 2000, "Hz: no boom in the tail."),
                           floatParam("High Cut", 9000, 500, 20000, "Hz: a darker tail."),
                       },
                       "A room's reverberation (Freeverb, with pre-delay and cuts)."});
    effects.push_back({"EQ",
                       "Equalizer",
                       {
                           floatParam("Low Gain", 0, -24, 24, "dB (low shelf)"),
                           floatParam("Low Freq", 120, 20, 1000, "Hz"),
                           floatParam("Mid 1 Gain", 0, -24, 24, "dB"),
                           floatParam("Mid 1 Freq", 500, 40, 10000, "Hz"),
                           floatParam("Mid 1 Q", 1, 0.1f, 10, ""),
                           floatParam("Mid 2 Gain", 0, -24, 24, "dB"),
                           floatParam("Mid 2 Freq", 2500, 100, 16000, "Hz"),
                           floatParam("Mid 2 Q", 1, 0.1f, 10, ""),
                           floatParam("High Gain", 0, -24, 24, "dB (high shelf)"),
                           floatParam("High Freq", 8000, 1000, 20000, "Hz"),
                       },
                       "Four bands: a low shelf, two peaks, a high shelf."});
    effects.push_back({"Compressor",
                       "Compressor",
                       {
                           floatParam("Threshold", -18, -60, 0, "dB: above this it is turned down."),
                           floatParam("Ratio", 4, 1, 20, "4 = 4 dB in, 1 dB out above the threshold."),
                           floatParam("Attack", 5, 0.1f, 200, "ms"),
                           floatParam("Release", 120, 5, 3000, "ms"),
                           floatParam("Knee", 6, 0, 24, "dB: a soft start"),
                           floatParam("Makeup", 0, 0, 24, "dB added after"),
                       },
                       "Evens out the level: loud parts are turned down."});
    effects.push_back({"Limiter",
                       "Limiter",
                       {
                           floatParam("Ceiling", -0.3f, -24, 0, "dBFS: nothing goes above it."),
                           floatParam("Release", 80, 5, 1000, "ms"),
                       },
                       "Keeps the peaks under the ceiling (looks 2 ms ahead): no clipping however much plays."});
    effects.push_back({"Delay",
                       "Delay",
                       {
                           floatParam("Time", 350, 1, 2000, "ms"),
                           floatParam("Feedback", 0.35f, 0, 0.95f, ""),
                           floatParam("Wet", 0.35f, 0, 1, ""),
                           floatParam("Dry", 1, 0, 1, ""),
                           floatParam("Damping", 6000, 200, 20000, "Hz: each echo darker"),
                           {"Ping Pong", Bool, 0, 0, 1, nullptr, "Echoes from side to side."},
                       },
                       "An echo."});
    effects.push_back({"LowPass",
                       "Low Pass",
                       {floatParam("Cutoff", 2000, 20, 20000, "Hz"), floatParam("Resonance", 0.707f, 0.3f, 10, "Q")},
                       "Takes the highs away (muffled)."});
    effects.push_back({"HighPass",
                       "High Pass",
                       {floatParam("Cutoff", 200, 20, 20000, "Hz"), floatParam("Resonance", 0.707f, 0.3f, 10, "Q")},
                       "Takes the lows away (a radio, a phone)."});
    effects.push_back(
        {"Ducker",
         "Ducker (Sidechain)",
         {
             floatParam("Threshold", -40, -80, 0, "dB: the key submixes louder than this push it down."),
             floatParam("Amount", 9, 0, 40, "dB: how far down at most."),
             floatParam("Attack", 30, 1, 1000, "ms"),
             floatParam("Release", 600, 10, 5000, "ms: how slowly it comes back."),
         },
         "Turns this submix down while its key submixes play (the music under a voice or an explosion)."});
    return effects;
}

template <class Entry> const Entry* findByType(const std::vector<Entry>& entries, const std::string& type) {
    for (const auto& entry : entries) {
        if (type == entry.type) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

const std::vector<CueNodeKind>& cueNodeKinds() {
    static const std::vector<CueNodeKind> kinds = buildCueNodeKinds();
    return kinds;
}

const CueNodeKind* findCueNodeKind(const std::string& type) {
    return findByType(cueNodeKinds(), type);
}

const std::vector<SynthNodeKind>& synthNodeKinds() {
    static const std::vector<SynthNodeKind> kinds = buildSynthNodeKinds();
    return kinds;
}

const SynthNodeKind* findSynthNodeKind(const std::string& type) {
    return findByType(synthNodeKinds(), type);
}

const std::vector<EffectDesc>& effectDescs() {
    static const std::vector<EffectDesc> effects = buildEffectDescs();
    return effects;
}

const EffectDesc* findEffectDesc(const std::string& type) {
    return findByType(effectDescs(), type);
}

const ParamDesc* findParam(const std::vector<ParamDesc>& params, const std::string& name) {
    for (const auto& param : params) {
        if (name == param.name) {
            return &param;
        }
    }
    return nullptr;
}

const SynthPinDesc* findPin(const std::vector<SynthPinDesc>& pins, const std::string& name) {
    for (const auto& pin : pins) {
        if (name == pin.name) {
            return &pin;
        }
    }
    return nullptr;
}

const char* attenuationFunctionName(int index) {
    static const char* const names[] = {"Natural", "Linear", "Logarithmic", "Inverse", "LogReverse", "Custom"};
    return names[std::clamp(index, 0, 5)];
}

float attenuationCurve(int function, float t, const std::vector<std::pair<float, float>>& curve) {
    t = t > 0 ? std::min(t, 1.0f) : 0.0f; // a NaN counts as 0
    switch (function) {
    case 0:
        return t >= 1 ? 0.0f : (1 - t * t) * std::pow(10.0f, -3 * t);
    case 1:
        return 1 - t;
    case 2:
        return std::clamp(1 - std::log10(9 * t + 1), 0.0f, 1.0f);
    case 3:
        return std::max((1 / (20 * t + 1) - 0.04761905f) / 0.95238096f, 0.0f);
    case 4:
        return std::clamp(std::log10(9 * (1 - t) + 1), 0.0f, 1.0f);
    case 5: {
        if (curve.empty()) {
            return 1 - t;
        }
        float result;
        if (t <= curve.front().first) {
            result = curve.front().second;
        } else if (t > curve.back().first) {
            result = curve.back().second;
        } else {
            size_t i = 1;
            while (i < curve.size() && curve[i].first < t) {
                ++i;
            }
            const auto [x0, y0] = curve[i - 1];
            const auto [x1, y1] = curve[i];
            result = x1 == x0 ? y1 : y0 + (y1 - y0) * (t - x0) / (x1 - x0);
        }
        return std::clamp(result, 0.0f, 1.0f);
    }
    default:
        return 1 - t;
    }
}

std::vector<std::string> splitOptions(const char* text) {
    std::vector<std::string> pieces;
    if (text == nullptr) {
        return pieces;
    }
    std::string piece;
    for (const char* c = text; *c != 0; ++c) {
        if (*c == '|') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += *c;
        }
    }
    pieces.push_back(piece);
    return pieces;
}

} // namespace Audio
