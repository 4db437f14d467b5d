#pragma once
/// The synth source asset (".ksynth", shown as "SoundGraph Source"): a
/// graph of generator, envelope, filter, modulation, math, input, trigger
/// and effect nodes wired pin to pin into one Output node, with its JSON
/// reader and writer, the default patch, the editing operations and the
/// evaluation order the synth compiler runs on.
///
/// A plain value owned by its holder; node pointers from the add and find
/// operations stay valid until the node list next changes.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/// A wire into an input: the source node and which of its outputs (0 = its kind's first).
struct SoundGraphLink {
    int32_t node = 0;
    int32_t output = 0;

    bool operator==(const SoundGraphLink&) const = default;
};

struct SoundGraphNode {
    int32_t id = 0;
    std::string type; ///< a synth node kind ("Oscillator", "ADSR", ...)
    float x = 0, y = 0;
    int32_t mode = 0; ///< index into the kind's modes
    std::string name; ///< what a Parameter or TriggerParameter node answers to
    std::map<std::string, float> values; ///< constants the designer set, by input name
    std::map<std::string, SoundGraphLink> links; ///< wires, by input name

    /// The stored value of that input, else the kind's default for it, else 0.
    float inputValue(const std::string& pin) const;

    bool operator==(const SoundGraphNode&) const = default;
};

struct SoundGraphAsset {
    using Node = SoundGraphNode;

    float volume = 1;
    float duration = 0; ///< seconds until it ends by itself; 0 or less plays until stopped
    std::string soundClass = "SFX";
    std::string attenuation;
    std::vector<SoundGraphNode> nodes;

    /// Every node id, each after all of its (existing) sources. False with a message when a node is wired to
    /// itself (the order stays empty) or the wires go round in a circle.
    bool topologicalOrder(std::vector<int32_t>& order, std::string* error = nullptr) const;
    /// Appends a node with the next id; Parameter and TriggerParameter nodes get a free name (Param, Param2...,
    /// Hit, Hit2...).
    Node* addNode(const std::string& type, float x, float y);
    /// Removes every node with that id and every link from it.
    void removeNode(int32_t id);
    int32_t nextNodeId() const;
    int32_t outputNodeId() const;
    Node* findNode(int32_t id);
    const Node* findNode(int32_t id) const;
    std::vector<std::string> parameterNames() const;
    std::vector<std::string> triggerNames() const;

    bool operator==(const SoundGraphAsset&) const = default;
};

namespace Audio {

SoundGraphAsset readSoundGraph(const nlohmann::json& document);
nlohmann::json writeSoundGraph(const SoundGraphAsset& graph);
/// The default patch: a 220 Hz saw note through a low pass, let go after 0.4 s, one second long.
SoundGraphAsset newSoundGraph();

} // namespace Audio
