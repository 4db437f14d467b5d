#pragma once
/// The sound cue asset (".kcue"): a small graph of sound nodes (wave
/// players, random choices, mixers, sequences, modulators, loops, delays,
/// switches, an attenuation override) ending in one Output node, with its
/// JSON reader and writer, the template of a new cue, the editing operations
/// and the checks that turn a broken cue into readable messages.
///
/// A plain value owned by its holder; node pointers from the add and find
/// operations stay valid until the node list next changes.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct SoundCueNode {
    int32_t id = 0; ///< above 0 in a loaded cue
    std::string type; ///< a cue node kind ("Output", "WavePlayer", ...)
    float x = 0, y = 0; ///< editor canvas position
    std::vector<int32_t> inputs; ///< the id feeding each input; 0 for none
    std::vector<float> inputValues; ///< one per input (volume or weight)
    std::map<std::string, float> numbers; ///< numeric properties by name ("num" in the file)
    std::map<std::string, std::string> texts; ///< text properties by name ("text" in the file)

    /// The stored number, else the kind's default for that parameter, else 0.
    float value(const std::string& name) const;
    /// The stored text, else the empty text.
    std::string text(const std::string& name) const;

    bool operator==(const SoundCueNode&) const = default;
};

struct SoundCueAsset {
    using Node = SoundCueNode;

    float volume = 1;
    float pitch = 1;
    std::string soundClass = "SFX";
    std::string attenuation; ///< a ".kattn" asset name; empty for none
    float priority = 1;
    int32_t maxCount = 0; ///< most voices of this cue at once; 0 or less: no limit
    std::string rule = "StopOldest";
    std::vector<SoundCueNode> nodes;

    /// Appends a node of that type with the next id and the kind's starting input slots.
    Node* addNode(const std::string& type, float x, float y);
    /// Removes every node with that id and clears every input slot that pointed to it.
    void removeNode(int32_t id);
    int32_t nextNodeId() const;
    /// The first "Output" node's id, else 0 (the engine plays only a cue that has one).
    int32_t outputNodeId() const;
    Node* findNode(int32_t id);
    const Node* findNode(int32_t id) const;
    /// The distinct non-empty "Wave" texts of the Wave Players, sorted.
    std::vector<std::string> waveNames() const;

    bool operator==(const SoundCueAsset&) const = default;
};

namespace Audio {

/// Never fails: what cannot be read keeps its default, a node without a positive id is dropped.
SoundCueAsset readSoundCue(const nlohmann::json& document);
nlohmann::json writeSoundCue(const SoundCueAsset& cue);
/// A new cue: an Output (id 1) fed by a Wave Player (id 2) playing `wave`.
SoundCueAsset newSoundCue(const std::string& wave);
/// The problems of a cue as messages; empty when none.
std::vector<std::string> validateCue(const SoundCueAsset& cue);

} // namespace Audio
