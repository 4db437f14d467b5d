// A cue file is read leniently, node by node: a node keeps whatever of its
// members could be read, and is dropped only when it has no positive id. The
// reader keeps the one invariant the cue program builder relies on, one input
// value per input; whether the graph makes sense is for `validateCue` and the
// engine's cue loader to say.

#include "audio/assets/SoundCue.h"

#include "audio/assets/AudioCatalogues.h"
#include "audio/assets/AudioJson.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

float SoundCueNode::value(const std::string& name) const {
    auto stored = numbers.find(name);
    if (stored != numbers.end()) {
        return stored->second;
    }
    if (const Audio::CueNodeKind* kind = Audio::findCueNodeKind(type)) {
        if (const Audio::ParamDesc* param = Audio::findParam(kind->params, name)) {
            return param->defaultValue;
        }
    }
    return 0;
}

std::string SoundCueNode::text(const std::string& name) const {
    auto stored = texts.find(name);
    return stored != texts.end() ? stored->second : std::string();
}

namespace Audio {

namespace {

/// The whole member as a list of 32-bit integers, or false (and `out` untouched).
bool readIntList(const json& object, const char* key, std::vector<int32_t>& out) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_array()) {
        return false;
    }
    std::vector<int32_t> list;
    list.reserve(found->size());
    for (const json& element : *found) {
        int32_t value = 0;
        if (!toInt32(element, value)) {
            return false;
        }
        list.push_back(value);
    }
    out = std::move(list);
    return true;
}

bool readFloatList(const json& object, const char* key, std::vector<float>& out) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_array()) {
        return false;
    }
    std::vector<float> list;
    list.reserve(found->size());
    for (const json& element : *found) {
        float value = 0;
        if (!toFloat(element, value)) {
            return false;
        }
        list.push_back(value);
    }
    out = std::move(list);
    return true;
}

void readTexts(const json& object, const char* key, std::map<std::string, std::string>& out) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_object()) {
        return;
    }
    std::map<std::string, std::string> texts;
    for (auto it = found->begin(); it != found->end(); ++it) {
        if (!it.value().is_string()) {
            return;
        }
        texts.emplace(it.key(), it.value().get<std::string>());
    }
    out = std::move(texts);
}

json floatArray(const std::vector<float>& values) {
    json array = json::array();
    for (float value : values) {
        array.push_back(double(value));
    }
    return array;
}

} // namespace

SoundCueAsset readSoundCue(const json& document) {
    SoundCueAsset cue;
    readFloat(document, "volume", cue.volume);
    readFloat(document, "pitch", cue.pitch);
    readFloat(document, "priority", cue.priority);
    readInt(document, "maxCount", cue.maxCount);
    readString(document, "soundClass", cue.soundClass);
    readString(document, "attenuation", cue.attenuation);
    readString(document, "rule", cue.rule);
    if (!document.is_object()) {
        return cue;
    }
    auto nodes = document.find("nodes");
    if (nodes == document.end() || !nodes->is_array()) {
        return cue;
    }
    for (const json& element : *nodes) {
        SoundCueNode node;
        readInt(element, "id", node.id);
        readString(element, "type", node.type);
        readPos(element, node.x, node.y);
        if (element.is_object()) {
            readIntList(element, "inputs", node.inputs);
            readFloatList(element, "inputValues", node.inputValues);
            readTexts(element, "text", node.texts);
        }
        readParams(element, "num", node.numbers);
        node.inputValues.resize(node.inputs.size(), 1.0f);
        if (node.id > 0) {
            cue.nodes.push_back(std::move(node));
        }
    }
    return cue;
}

json writeSoundCue(const SoundCueAsset& cue) {
    json nodes = json::array();
    for (const auto& node : cue.nodes) {
        json object = {{"id", node.id},
                       {"type", node.type},
                       {"pos", json::array({double(node.x), double(node.y)})},
                       {"inputs", node.inputs}};
        if (!node.inputValues.empty()) {
            object["inputValues"] = floatArray(node.inputValues);
        }
        if (!node.numbers.empty()) {
            json numbers = json::object();
            for (const auto& [name, value] : node.numbers) {
                numbers[name] = double(value);
            }
            object["num"] = std::move(numbers);
        }
        if (!node.texts.empty()) {
            object["text"] = node.texts;
        }
        nodes.push_back(std::move(object));
    }
    return json{{"type", "SoundCue"},
                {"version", 1},
                {"volume", double(cue.volume)},
                {"pitch", double(cue.pitch)},
                {"soundClass", cue.soundClass},
                {"attenuation", cue.attenuation},
                {"priority", double(cue.priority)},
                {"maxCount", cue.maxCount},
                {"rule", cue.rule},
                {"nodes", std::move(nodes)}};
}

SoundCueAsset newSoundCue(const std::string& wave) {
    SoundCueAsset cue;
    const int32_t output = cue.addNode("Output", 420, 120)->id;
    SoundCueNode* player = cue.addNode("WavePlayer", 120, 120);
    if (!wave.empty()) {
        player->texts["Wave"] = wave;
    }
    const int32_t playerId = player->id;
    SoundCueNode* outputNode = cue.findNode(output);
    if (!outputNode->inputs.empty()) {
        outputNode->inputs[0] = playerId;
    }
    return cue;
}

} // namespace Audio
