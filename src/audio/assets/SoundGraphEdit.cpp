// Editing a synth graph and ordering it for evaluation. The order is Kahn's
// algorithm over the distinct existing sources of each node: nodes without
// incoming wires first, in list order, then each node as soon as its last
// source is placed. A wire to a node that is not there is ignored here (the
// compiler reads it as no wire); a wire from a node to itself, or a circle of
// wires, refuses the graph, because a signal would have to feed itself within
// one sample.

#include "audio/assets/SoundGraph.h"

#include <algorithm>
#include <deque>
#include <set>
#include <unordered_map>

namespace {

const char* const circleMessage = "The wires go round in a circle: a signal cannot feed itself. For an echo that "
                                  "feeds back, use the Delay node's own Feedback input (no wire back into it).";

} // namespace

bool SoundGraphAsset::topologicalOrder(std::vector<int32_t>& order, std::string* error) const {
    order.clear();
    std::set<int32_t> ids;
    for (const auto& node : nodes) {
        ids.insert(node.id);
    }
    // Per node index: in-degree; per id: the indices of the nodes that depend on it (a duplicated id collects the
    // dependents once, on its first node, like every lookup by id).
    std::vector<size_t> inDegree(nodes.size(), 0);
    std::unordered_map<int32_t, std::vector<size_t>> dependents;
    for (size_t i = 0; i < nodes.size(); ++i) {
        std::set<int32_t> sources;
        for (const auto& [pin, link] : nodes[i].links) {
            if (link.node == nodes[i].id) {
                if (error) {
                    *error = "A node is wired to itself.";
                }
                return false;
            }
            if (ids.count(link.node)) {
                sources.insert(link.node);
            }
        }
        inDegree[i] = sources.size();
        for (int32_t source : sources) {
            dependents[source].push_back(i);
        }
    }
    std::deque<size_t> ready;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (inDegree[i] == 0) {
            ready.push_back(i);
        }
    }
    std::set<int32_t> released;
    while (!ready.empty()) {
        const size_t index = ready.front();
        ready.pop_front();
        order.push_back(nodes[index].id);
        // With duplicate ids the dependents of an id are released once, by the first node placed with it.
        if (!released.insert(nodes[index].id).second) {
            continue;
        }
        auto found = dependents.find(nodes[index].id);
        if (found == dependents.end()) {
            continue;
        }
        for (size_t dependent : found->second) {
            if (--inDegree[dependent] == 0) {
                ready.push_back(dependent);
            }
        }
    }
    if (order.size() == nodes.size()) {
        return true;
    }
    if (error) {
        *error = circleMessage;
    }
    return false;
}

SoundGraphAsset::Node* SoundGraphAsset::addNode(const std::string& type, float x, float y) {
    SoundGraphNode node;
    node.id = nextNodeId();
    node.type = type;
    node.x = x;
    node.y = y;
    const char* base = type == "Parameter" ? "Param" : type == "TriggerParameter" ? "Hit" : nullptr;
    if (base) {
        auto taken = [this](const std::string& name) {
            return std::any_of(nodes.begin(), nodes.end(), [&](const SoundGraphNode& n) { return n.name == name; });
        };
        node.name = base;
        for (int number = 2; taken(node.name); ++number) {
            node.name = base + std::to_string(number);
        }
    }
    nodes.push_back(std::move(node));
    return &nodes.back();
}

void SoundGraphAsset::removeNode(int32_t id) {
    std::erase_if(nodes, [id](const SoundGraphNode& node) { return node.id == id; });
    for (auto& node : nodes) {
        std::erase_if(node.links, [id](const auto& entry) { return entry.second.node == id; });
    }
}

int32_t SoundGraphAsset::nextNodeId() const {
    int32_t largest = 0;
    for (const auto& node : nodes) {
        largest = std::max(largest, node.id);
    }
    return largest == INT32_MAX ? largest : largest + 1;
}

int32_t SoundGraphAsset::outputNodeId() const {
    for (const auto& node : nodes) {
        if (node.type == "Output") {
            return node.id;
        }
    }
    return 0;
}

SoundGraphAsset::Node* SoundGraphAsset::findNode(int32_t id) {
    for (auto& node : nodes) {
        if (node.id == id) {
            return &node;
        }
    }
    return nullptr;
}

const SoundGraphAsset::Node* SoundGraphAsset::findNode(int32_t id) const {
    return const_cast<SoundGraphAsset*>(this)->findNode(id);
}

std::vector<std::string> SoundGraphAsset::parameterNames() const {
    std::vector<std::string> names;
    for (const auto& node : nodes) {
        if (node.type == "Parameter" && !node.name.empty()) {
            names.push_back(node.name);
        }
    }
    return names;
}

std::vector<std::string> SoundGraphAsset::triggerNames() const {
    std::vector<std::string> names;
    for (const auto& node : nodes) {
        if (node.type == "TriggerParameter" && !node.name.empty()) {
            names.push_back(node.name);
        }
    }
    return names;
}
