// Automatic layout of a sheet.
//
// Execution chains run from left to right, 330 apart, starting at the sheet's events and entry nodes, one chain
// below the other; the pure nodes that feed a node's inputs stack in columns 264 wide to its left and below it,
// and the node moves right by as many columns as its deepest feeder chain needs (counted to 25 levels). Exec nodes
// that no root reaches start chains of their own; pure nodes that feed nothing end in one row at the bottom.
//
// Every node is placed at most once, so cycles of wires end. Both walks (along exec wires and along feeder wires)
// keep explicit stacks, so a chain of any length is laid out without deep recursion; wires are looked up through
// per-node lists built once.

#include "script/graph/NodePins.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace KGraph {

namespace {

constexpr float kChainStep = 330.0f;
constexpr float kFeederColumn = 264.0f;
constexpr float kGap = 34.0f;
constexpr float kRootGap = 68.0f;
constexpr int kFeederDepthLimit = 24;

class Layout {
public:
    Layout(const Asset& asset, Sheet& sheet) : sheet_(sheet) {
        const std::size_t count = sheet.nodes.size();
        info_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            Node& node = sheet.nodes[i];
            firstNode_.emplace(node.id, i);
            NodeInfo& info = info_[i];
            info.pins = nodePins(asset, sheet, node);
            std::size_t inputs = 0, outputs = 0;
            for (const Pin& pin : info.pins) {
                (pin.is_output ? outputs : inputs) += 1;
                info.hasExec = info.hasExec || isExecKind(pin.type.kind);
            }
            info.height = 56.0f + 26.0f * float(std::max(inputs, outputs));
            const NodeType* type = findNodeType(node.type);
            info.event = type && type->event;
        }
        for (std::size_t i = 0; i < sheet.links.size(); ++i) {
            incoming_[sheet.links[i].to_node].push_back(i);
            outgoing_[sheet.links[i].from_node].push_back(i);
        }
    }

    void run() {
        std::vector<std::size_t> roots;
        for (std::size_t i = 0; i < sheet_.nodes.size(); ++i) {
            const std::string& type = sheet_.nodes[i].type;
            if (info_[i].event || type == "FunctionEntry" || type == "MacroInputs") {
                roots.push_back(i);
            }
        }
        std::stable_sort(roots.begin(), roots.end(),
                         [&](std::size_t a, std::size_t b) { return sheet_.nodes[a].id < sheet_.nodes[b].id; });
        float y = 0.0f;
        for (const std::size_t root : roots) {
            y += placeChain(sheet_.nodes[root].id, 0.0f, y) + kRootGap;
        }
        for (std::size_t i = 0; i < sheet_.nodes.size(); ++i) {
            if (!placed(i) && sheet_.nodes[i].type != "Comment" && (info_[i].event || info_[i].hasExec)) {
                y += placeChain(sheet_.nodes[i].id, kChainStep, y) + kGap;
            }
        }
        float x = 0.0f;
        for (std::size_t i = 0; i < sheet_.nodes.size(); ++i) {
            if (!placed(i) && sheet_.nodes[i].type != "Comment") {
                setPosition(i, x, y);
                placed_.insert(i);
                x += kFeederColumn;
            }
        }
    }

private:
    struct NodeInfo {
        std::vector<Pin> pins;
        float height = 56.0f;
        bool hasExec = false;
        bool event = false;
    };

    /// The sheet's first node of an id, or -1.
    std::ptrdiff_t indexOf(int32_t id) const {
        const auto found = firstNode_.find(id);
        return found == firstNode_.end() ? -1 : std::ptrdiff_t(found->second);
    }

    bool placed(std::size_t index) const { return placed_.count(index) != 0; }

    void setPosition(std::size_t index, float x, float y) {
        sheet_.nodes[index].x = x;
        sheet_.nodes[index].y = y;
    }

    const std::vector<std::size_t>& linksInto(int32_t id) const {
        const auto found = incoming_.find(id);
        return found == incoming_.end() ? kNoLinks : found->second;
    }

    const std::vector<std::size_t>& linksFrom(int32_t id) const {
        const auto found = outgoing_.find(id);
        return found == outgoing_.end() ? kNoLinks : found->second;
    }

    /// The node feeding through `link` when it is a pure, unplaced, non-event node of the sheet; else -1.
    std::ptrdiff_t feeder(const Link& link) const {
        const std::ptrdiff_t from = indexOf(link.from_node);
        if (from < 0 || placed(std::size_t(from)) || info_[std::size_t(from)].event ||
            info_[std::size_t(from)].hasExec) {
            return -1;
        }
        return from;
    }

    /// How many columns of pure, unplaced nodes feed the node: its longest feeder chain, counted to 25 levels.
    int feederDepth(std::size_t index) const {
        // The nodes within reach, level by level (each once), then the longest paths by relaxation.
        std::vector<std::size_t> reach = {index};
        std::unordered_map<std::size_t, std::size_t> slot = {{index, 0}};
        std::vector<std::vector<std::size_t>> feeders(1);
        for (std::size_t next = 0; next < reach.size(); ++next) {
            const std::size_t node = reach[next];
            for (const std::size_t l : linksInto(sheet_.nodes[node].id)) {
                const std::ptrdiff_t from = feeder(sheet_.links[l]);
                if (from < 0) {
                    continue;
                }
                const auto [found, added] = slot.emplace(std::size_t(from), reach.size());
                if (added) {
                    reach.push_back(std::size_t(from));
                    feeders.emplace_back();
                }
                feeders[next].push_back(found->second);
            }
        }
        std::vector<int> depth(reach.size(), 0), previous(reach.size(), 0);
        for (int level = 0; level <= kFeederDepthLimit; ++level) {
            previous.swap(depth);
            for (std::size_t i = 0; i < reach.size(); ++i) {
                int best = 0;
                for (const std::size_t f : feeders[i]) {
                    best = std::max(best, 1 + previous[f]);
                }
                depth[i] = best;
            }
        }
        return depth[0];
    }

    /// Places the pure feeders of the node below and to the left of (x, y); gives the height they use.
    float placeFeeders(std::size_t index, float x, float y) {
        struct Frame {
            std::size_t node;
            float x, y, height = 0.0f;
            std::size_t pin = 0, link = 0;
            std::ptrdiff_t child = -1; ///< the feeder whose own feeders are being placed
        };
        std::vector<Frame> stack = {{index, x, y}};
        float returned = 0.0f;
        while (true) {
            Frame& frame = stack.back();
            if (frame.child >= 0) {
                frame.height += std::max(returned, info_[std::size_t(frame.child)].height + kGap / 2.0f);
                frame.child = -1;
                ++frame.link;
            }
            const std::vector<Pin>& pins = info_[frame.node].pins;
            const std::vector<std::size_t>& into = linksInto(sheet_.nodes[frame.node].id);
            std::ptrdiff_t descend = -1;
            for (; frame.pin < pins.size(); ++frame.pin, frame.link = 0) {
                if (pins[frame.pin].is_output) {
                    continue;
                }
                for (; frame.link < into.size(); ++frame.link) {
                    const Link& link = sheet_.links[into[frame.link]];
                    if (link.to_pin != pins[frame.pin].name) {
                        continue;
                    }
                    const std::ptrdiff_t from = feeder(link);
                    if (from >= 0) {
                        descend = from;
                        break;
                    }
                }
                if (descend >= 0) {
                    break;
                }
            }
            if (descend >= 0) {
                const std::size_t child = std::size_t(descend);
                placed_.insert(child);
                const float childX = frame.x - kFeederColumn;
                const float childY = frame.y + frame.height;
                setPosition(child, childX, childY);
                frame.child = descend;
                stack.push_back({child, childX, childY});
                continue;
            }
            returned = frame.height;
            stack.pop_back();
            if (stack.empty()) {
                return returned;
            }
        }
    }

    /// Places the chain of exec wires from the node at (x, y); gives the height it uses.
    float placeChain(int32_t id, float x, float y) {
        struct Frame {
            std::size_t node;
            float y, top, minimum; ///< top: where the next chain below starts; minimum: the node and its feeders
            float used = 0.0f;
            std::size_t link = 0;
            bool waiting = false;
        };
        std::vector<Frame> stack;
        auto enter = [&](int32_t nodeId, float atX, float atY) {
            const std::ptrdiff_t found = indexOf(nodeId);
            if (found < 0 || placed(std::size_t(found))) {
                return false;
            }
            const std::size_t node = std::size_t(found);
            placed_.insert(node);
            const float nodeX = atX + float(feederDepth(node)) * kFeederColumn;
            setPosition(node, nodeX, atY);
            const float height = info_[node].height;
            const float feeders = placeFeeders(node, nodeX, atY + height + kGap);
            stack.push_back({node, atY, atY, height + kGap + feeders});
            return true;
        };
        if (!enter(id, x, y)) {
            return 0.0f;
        }
        float returned = 0.0f;
        while (true) {
            Frame& frame = stack.back();
            if (frame.waiting) {
                frame.used += returned;
                frame.waiting = false;
                ++frame.link;
            }
            const Node& node = sheet_.nodes[frame.node];
            const std::vector<std::size_t>& from = execLinks(frame.node);
            bool descended = false;
            for (; frame.link < from.size(); ++frame.link) {
                const Link& link = sheet_.links[from[frame.link]];
                const float childY = frame.y + frame.used;
                frame.waiting = true;
                if (enter(link.to_node, node.x + kChainStep, childY)) {
                    descended = true;
                    break;
                }
                frame.waiting = false;
            }
            if (descended) {
                continue;
            }
            returned = std::max(frame.used, frame.minimum);
            stack.pop_back();
            if (stack.empty()) {
                return returned;
            }
        }
    }

    /// The wires leaving the node's exec and delegate outputs: by output pin in pin order, each in link order.
    const std::vector<std::size_t>& execLinks(std::size_t index) {
        const auto cached = execLinks_.find(index);
        if (cached != execLinks_.end()) {
            return cached->second;
        }
        std::vector<std::size_t> ordered;
        const std::vector<std::size_t>& from = linksFrom(sheet_.nodes[index].id);
        for (const Pin& pin : info_[index].pins) {
            if (!pin.is_output || !isExecKind(pin.type.kind)) {
                continue;
            }
            for (const std::size_t l : from) {
                if (sheet_.links[l].from_pin == pin.name) {
                    ordered.push_back(l);
                }
            }
        }
        return execLinks_.emplace(index, std::move(ordered)).first->second;
    }

    static const std::vector<std::size_t> kNoLinks;
    Sheet& sheet_;
    std::vector<NodeInfo> info_;
    std::unordered_map<int32_t, std::size_t> firstNode_;
    std::unordered_map<int32_t, std::vector<std::size_t>> incoming_, outgoing_;
    std::unordered_map<std::size_t, std::vector<std::size_t>> execLinks_;
    std::unordered_set<std::size_t> placed_;
};

const std::vector<std::size_t> Layout::kNoLinks;

} // namespace

void Asset::arrange(Sheet& sheet) {
    Layout layout(*this, sheet);
    layout.run();
}

} // namespace KGraph
