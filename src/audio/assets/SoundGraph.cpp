// A synth file stores only what the designer changed: each node's kind, mode,
// name, the input constants set by hand and the wires. Everything else comes
// from the synth node catalogue when the graph is compiled. Links are read
// entry by entry, so one malformed wire costs only itself; a link may name a
// node or output that does not exist, which the compiler treats as no wire.

#include "audio/assets/SoundGraph.h"

#include "audio/assets/AudioCatalogues.h"
#include "audio/assets/AudioJson.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

float SoundGraphNode::inputValue(const std::string& pin) const {
    auto stored = values.find(pin);
    if (stored != values.end()) {
        return stored->second;
    }
    if (const Audio::SynthNodeKind* kind = Audio::findSynthNodeKind(type)) {
        if (const Audio::SynthPinDesc* desc = Audio::findPin(kind->inputs, pin)) {
            return desc->defaultValue;
        }
    }
    return 0;
}

namespace Audio {

SoundGraphAsset readSoundGraph(const json& document) {
    SoundGraphAsset graph;
    readFloat(document, "volume", graph.volume);
    readFloat(document, "duration", graph.duration);
    readString(document, "soundClass", graph.soundClass);
    readString(document, "attenuation", graph.attenuation);
    if (!document.is_object()) {
        return graph;
    }
    auto nodes = document.find("nodes");
    if (nodes == document.end() || !nodes->is_array()) {
        return graph;
    }
    for (const json& element : *nodes) {
        SoundGraphNode node;
        readInt(element, "id", node.id);
        readInt(element, "mode", node.mode);
        readString(element, "type", node.type);
        readString(element, "name", node.name);
        readParams(element, "values", node.values);
        readPos(element, node.x, node.y);
        if (element.is_object()) {
            auto links = element.find("links");
            if (links != element.end() && links->is_object()) {
                for (auto it = links->begin(); it != links->end(); ++it) {
                    const json& link = it.value();
                    if (link.is_array() && link.size() == 2 && link[0].is_number_integer() &&
                        link[1].is_number_integer()) {
                        SoundGraphLink wire;
                        toInt32(link[0], wire.node);
                        toInt32(link[1], wire.output);
                        node.links[it.key()] = wire;
                    }
                }
            }
        }
        if (node.id > 0) {
            graph.nodes.push_back(std::move(node));
        }
    }
    return graph;
}

json writeSoundGraph(const SoundGraphAsset& graph) {
    json nodes = json::array();
    for (const auto& node : graph.nodes) {
        json values = json::object();
        for (const auto& [name, value] : node.values) {
            values[name] = double(value);
        }
        json links = json::object();
        for (const auto& [name, link] : node.links) {
            links[name] = json::array({link.node, link.output});
        }
        json object = {
            {"id", node.id},     {"type", node.type},           {"pos", json::array({double(node.x), double(node.y)})},
            {"mode", node.mode}, {"values", std::move(values)}, {"links", std::move(links)}};
        if (!node.name.empty()) {
            object["name"] = node.name;
        }
        nodes.push_back(std::move(object));
    }
    return json{{"type", "SoundGraphSource"},     {"version", 1},
                {"volume", double(graph.volume)}, {"duration", double(graph.duration)},
                {"soundClass", graph.soundClass}, {"attenuation", graph.attenuation},
                {"nodes", std::move(nodes)}};
}

SoundGraphAsset newSoundGraph() {
    SoundGraphAsset graph;
    graph.duration = 1.0f;
    graph.addNode("OnPlay", 40, 60);
    SoundGraphNode* adsr = graph.addNode("ADSR", 240, 40);
    adsr->values["Gate"] = 0.4f;
    adsr->links["Trigger"] = {1, 0};
    SoundGraphNode* oscillator = graph.addNode("Oscillator", 480, 40);
    oscillator->mode = 1;
    oscillator->values["Frequency"] = 220;
    oscillator->links["Amplitude"] = {2, 0};
    SoundGraphNode* filter = graph.addNode("Filter", 700, 40);
    filter->values["Cutoff"] = 1800;
    filter->links["In"] = {3, 0};
    SoundGraphNode* output = graph.addNode("Output", 920, 60);
    output->links["Audio"] = {4, 0};
    return graph;
}

} // namespace Audio
