#pragma once
/// Read-only views of the running audio engine for editor panels and the
/// on-screen statistics: a three-line text, the submix tree with meters, the
/// live voices and a one-line summary of the ambient sounds. Each takes the
/// audio mutex only to copy what it shows; any thread (the main thread in the
/// program). The results belong to the caller.

#include <string>
#include <vector>

namespace Audio {

struct SubmixRow {
    std::string name;
    std::string parent; ///< empty for none
    std::string effects; ///< display names in chain order, " (off)" after bypassed ones
    int depth = 0;
    float peakHoldDb = -180;
    float rmsDb = -180;
    float meter = 0; ///< the largest effect meter, not below 0
};

struct VoiceRow {
    int id = 0;
    std::string name;
    std::string kind;
    std::string soundClass;
    std::string submix;
    std::string attenuation; ///< "2D" for a voice without position
    std::string source;
    bool positional = false;
    bool isVirtual = false;
    bool occluded = false;
    float x = 0, y = 0, z = 0;
    float distance = 0; ///< metres from the listener, 0 without position
    float levelDb = -180;
    float occlusion = 0;
    float send = 0;
    float cutoff = 20000; ///< Hz
    float innerRadius = 0;
    float range = 0; ///< inner radius plus falloff when the voice attenuates, else 0
    float priority = 0;
    float secondsPlayed = 0;
};

std::string statsText();
/// The submix tree, master first, each submix followed by its children (depth first).
std::vector<SubmixRow> submixList();
/// The voices that are not finished, in start order.
std::vector<VoiceRow> voiceList();
std::string ambientSummary();

} // namespace Audio
