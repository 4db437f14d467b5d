// Editing and checking a cue. Ids are chosen as one more than the largest id,
// so graphs made here have unique ids; every lookup still takes the first
// node with an id, so a hand-edited file with duplicates behaves the same
// everywhere.

#include "audio/assets/AudioCatalogues.h"
#include "audio/assets/SoundCue.h"

#include <algorithm>
#include <set>

SoundCueAsset::Node* SoundCueAsset::addNode(const std::string& type, float x, float y) {
    SoundCueNode node;
    node.id = nextNodeId();
    node.type = type;
    node.x = x;
    node.y = y;
    if (const Audio::CueNodeKind* kind = Audio::findCueNodeKind(type)) {
        int count = kind->minInputs;
        if (kind->maxInputs >= 2) {
            count = std::max(count, 2);
        }
        node.inputs.assign(size_t(count), 0);
        node.inputValues.assign(size_t(count), 1.0f);
    }
    nodes.push_back(std::move(node));
    return &nodes.back();
}

void SoundCueAsset::removeNode(int32_t id) {
    std::erase_if(nodes, [id](const SoundCueNode& node) { return node.id == id; });
    for (auto& node : nodes) {
        std::replace(node.inputs.begin(), node.inputs.end(), id, 0);
    }
}

int32_t SoundCueAsset::nextNodeId() const {
    int32_t largest = 0;
    for (const auto& node : nodes) {
        largest = std::max(largest, node.id);
    }
    // A hand-written id at the top of the range leaves no next one: the add then reuses the largest.
    return largest == INT32_MAX ? largest : largest + 1;
}

int32_t SoundCueAsset::outputNodeId() const {
    for (const auto& node : nodes) {
        if (node.type == "Output") {
            return node.id;
        }
    }
    return 0;
}

SoundCueAsset::Node* SoundCueAsset::findNode(int32_t id) {
    for (auto& node : nodes) {
        if (node.id == id) {
            return &node;
        }
    }
    return nullptr;
}

const SoundCueAsset::Node* SoundCueAsset::findNode(int32_t id) const {
    return const_cast<SoundCueAsset*>(this)->findNode(id);
}

std::vector<std::string> SoundCueAsset::waveNames() const {
    std::set<std::string> names;
    for (const auto& node : nodes) {
        if (node.type == "WavePlayer") {
            std::string wave = node.text("Wave");
            if (!wave.empty()) {
                names.insert(std::move(wave));
            }
        }
    }
    return {names.begin(), names.end()};
}

namespace Audio {

std::vector<std::string> validateCue(const SoundCueAsset& cue) {
    std::vector<std::string> messages;
    const int32_t outputId = cue.outputNodeId();
    if (outputId == 0) {
        messages.emplace_back("There is no Output node.");
    } else {
        const SoundCueNode* output = cue.findNode(outputId);
        if (output->inputs.empty() || output->inputs[0] == 0) {
            messages.emplace_back("Nothing is wired to the Output.");
        }
    }
    if (cue.nodes.empty()) {
        return messages;
    }
    for (const auto& node : cue.nodes) {
        const std::string id = std::to_string(node.id);
        const CueNodeKind* kind = findCueNodeKind(node.type);
        if (kind == nullptr) {
            messages.push_back("Node " + id + " is of a kind this engine does not know: " + node.type);
        }
        if (node.type == "WavePlayer" && node.text("Wave").empty()) {
            messages.push_back("A Wave Player (node " + id + ") has no wave.");
        }
        if ((node.type == "Switch" || node.type == "ContinuousModulator") && node.text("Parameter").empty()) {
            messages.push_back(std::string(kind->displayName) + " (node " + id + ") follows no parameter.");
        }
        for (int32_t input : node.inputs) {
            if (input != 0 && cue.findNode(input) == nullptr) {
                messages.push_back("Node " + id + " is wired to a node that is not there.");
            }
        }
    }
    for (const auto& node : cue.nodes) {
        std::vector<int32_t> stack = node.inputs;
        std::set<int32_t> seen;
        while (!stack.empty()) {
            const int32_t id = stack.back();
            stack.pop_back();
            if (id == 0 || !seen.insert(id).second) {
                continue;
            }
            if (const SoundCueNode* source = cue.findNode(id)) {
                stack.insert(stack.end(), source->inputs.begin(), source->inputs.end());
            }
            if (id == node.id) {
                messages.push_back("The wires go round in a circle (through node " + std::to_string(node.id) + ").");
                return messages;
            }
        }
    }
    return messages;
}

} // namespace Audio
