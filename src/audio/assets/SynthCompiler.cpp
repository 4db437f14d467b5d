// Compiling gives every output pin of every known node its own slot, in
// evaluation order, so an instruction only ever reads slots written earlier
// in the same block. Inputs resolve once, here: a wire becomes the slot of
// the source pin, anything else the node's constant (its stored value or the
// catalogue's default). Nodes of a type the catalogue does not know keep
// their place in the order but produce nothing, and wires from them read as
// unconnected.

#include "audio/assets/SynthCompiler.h"

#include "audio/assets/AudioCatalogues.h"
#include "audio/assets/SoundGraph.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace AudioSynth {

int32_t opKind(const std::string& type) {
    static const std::vector<std::string> types = {
        "Output",   "Oscillator", "Noise",  "ADSR",          "Filter",           "LFO",   "Mix", "Multiply", "Add",
        "MapRange", "Parameter",  "OnPlay", "TriggerRepeat", "TriggerParameter", "Delay",
    };
    for (size_t i = 0; i < types.size(); ++i) {
        if (types[i] == type) {
            return int32_t(i);
        }
    }
    return OpOther;
}

std::shared_ptr<const Program> compile(const SoundGraphAsset& graph, std::string* error) {
    std::vector<int32_t> order;
    if (!graph.topologicalOrder(order, error)) {
        return nullptr;
    }
    if (graph.outputNodeId() == 0) {
        if (error) {
            *error = "There is no Output node.";
        }
        return nullptr;
    }
    auto program = std::make_shared<Program>();
    program->volume = graph.volume;
    program->duration = graph.duration;

    // With duplicate ids every lookup takes the first node with the id, here as in the order.
    std::map<std::pair<int32_t, int32_t>, int32_t> slots;
    for (int32_t id : order) {
        const SoundGraphNode* node = graph.findNode(id);
        const Audio::SynthNodeKind* kind = Audio::findSynthNodeKind(node->type);
        if (kind == nullptr) {
            continue;
        }
        for (size_t j = 0; j < kind->outputs.size(); ++j) {
            if (slots.emplace(std::make_pair(id, int32_t(j)), program->slotCount).second) {
                ++program->slotCount;
            }
        }
    }
    std::set<int32_t> compiled;
    for (int32_t id : order) {
        const SoundGraphNode* node = graph.findNode(id);
        const Audio::SynthNodeKind* kind = Audio::findSynthNodeKind(node->type);
        if (kind == nullptr || !compiled.insert(id).second) {
            continue;
        }
        Op op;
        op.kind = opKind(node->type);
        op.mode = node->mode;
        op.name = node->name;
        for (const auto& pin : kind->inputs) {
            int32_t slot = -1;
            auto link = node->links.find(pin.name);
            if (link != node->links.end()) {
                auto found = slots.find({link->second.node, link->second.output});
                if (found != slots.end()) {
                    slot = found->second;
                }
            }
            op.inputs.push_back(slot);
            op.values.push_back(node->inputValue(pin.name));
        }
        for (size_t j = 0; j < kind->outputs.size(); ++j) {
            op.outputs.push_back(slots.at({id, int32_t(j)}));
        }
        if (op.kind == OpOutput && program->outputOp < 0) {
            program->outputOp = int32_t(program->ops.size());
        }
        program->ops.push_back(std::move(op));
    }
    return program;
}

} // namespace AudioSynth
