// Behaviour tree files: the strict JSON reader with its faults in a fixed order, the pre-order numbering, and
// the process-wide cache keyed by path and file stamp.

#include "gameplay/ai/BehaviorTreeNode.h"
#include "gameplay/ai/FileStamps.h"

#include "core/Files.h"
#include "core/JsonParse.h"
#include "core/Log.h"

#include <limits>
#include <map>

namespace AI {
namespace {

using nlohmann::json;
using Node = BehaviorTree::Node;

constexpr std::uint64_t kMaxFileBytes = 64ull << 20;

struct TypeName {
    const char* name;
    Node::Kind kind;
};

constexpr TypeName kTypes[] = {
    {"sequence", Node::Kind::Sequence}, {"selector", Node::Kind::Selector},   {"parallel", Node::Kind::Parallel},
    {"inverter", Node::Kind::Inverter}, {"succeeder", Node::Kind::Succeeder}, {"repeat", Node::Kind::Repeat},
    {"cooldown", Node::Kind::Cooldown}, {"timeout", Node::Kind::Timeout},     {"condition", Node::Kind::Condition},
    {"action", Node::Kind::Action},     {"wait", Node::Kind::Wait},           {"set", Node::Kind::Set},
    {"log", Node::Kind::Log},
};

Node::Kind kindOf(const std::string& type) {
    for (const TypeName& entry : kTypes) {
        if (type == entry.name) {
            return entry.kind;
        }
    }
    return Node::Kind::Unknown;
}

bool isComposite(Node::Kind kind) {
    return kind == Node::Kind::Sequence || kind == Node::Kind::Selector || kind == Node::Kind::Parallel;
}

bool isDecorator(Node::Kind kind) {
    return kind >= Node::Kind::Inverter && kind <= Node::Kind::Timeout;
}

/// The value as compact JSON; text that is not UTF-8 is written with replacement characters, never thrown.
std::string compact(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

/// Writes the fault when there is an error text that is still empty; always returns none.
std::unique_ptr<Node> fault(std::string* error, const std::string& message) {
    if (error != nullptr && error->empty()) {
        *error = message;
    }
    return nullptr;
}

std::string textOf(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? std::string() : it->get<std::string>();
}

/// The form checks of steps 4 to 10 (every key, whatever the type); empty when all hold.
std::string checkSettings(const json& object, const std::string& label) {
    for (const char* key : {"seconds", "times", "above", "below"}) {
        const auto it = object.find(key);
        if (it != object.end() && !it->is_number()) {
            return label + ": \"" + key + "\" must be a number (it is " + compact(*it) + ")";
        }
    }
    if (const auto it = object.find("seconds"); it != object.end() && it->get<double>() < 0.0) {
        return label + ": \"seconds\" cannot be below 0";
    }
    if (const auto it = object.find("times");
        it != object.end() && (!it->is_number_integer() || (it->is_number_integer() && !it->is_number_unsigned() &&
                                                             it->get<std::int64_t>() < 0))) {
        return label + ": \"times\" must be a whole number, 0 or more (it is " + compact(*it) + ")";
    }
    if (const auto it = object.find("reactive"); it != object.end() && !it->is_boolean()) {
        return label + ": \"reactive\" must be true or false (it is " + compact(*it) + ")";
    }
    if (const auto it = object.find("need"); it != object.end() && *it != "all" && *it != "one") {
        return label + ": \"need\" must be \"all\" or \"one\" (it is " + compact(*it) + ")";
    }
    if (const auto it = object.find("equals");
        it != object.end() && !it->is_string() && !it->is_number() && !it->is_boolean()) {
        return label + ": \"equals\" must be text, a number or true / false (it is " + compact(*it) + ")";
    }
    if (const auto it = object.find("value"); it != object.end()) {
        const bool vector = it->is_array() && it->size() == 3 && (*it)[0].is_number() && (*it)[1].is_number() &&
                            (*it)[2].is_number();
        if (!it->is_null() && !it->is_boolean() && !it->is_number() && !it->is_string() && !vector) {
            return label + ": \"value\" must be null, true / false, a number, text or [x, y, z] (it is " +
                   compact(*it) + ")";
        }
    }
    return {};
}

std::int32_t saturatedTimes(const json& value) {
    if (value.is_number_unsigned()) {
        const auto times = value.get<std::uint64_t>();
        return times > std::uint64_t(std::numeric_limits<std::int32_t>::max()) ? std::numeric_limits<std::int32_t>::max()
                                                                                : std::int32_t(times);
    }
    const auto times = value.get<std::int64_t>();
    return times > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                            : std::int32_t(times);
}

/// Takes the settings evaluation reads on every tick out of the checked object.
void readSettings(Node& node) {
    const json& object = node.params;
    node.kind = kindOf(node.type);
    if (const auto it = object.find("seconds"); it != object.end()) {
        node.seconds = it->get<float>();
    }
    if (const auto it = object.find("times"); it != object.end()) {
        node.times = saturatedTimes(*it);
    }
    if (const auto it = object.find("need"); it != object.end()) {
        node.needOne = *it == "one";
    }
    if (const auto it = object.find("reactive"); it != object.end()) {
        node.reactive = it->get<bool>();
    }
    node.test = object.contains("equals")  ? Node::Test::Equals
                : object.contains("above") ? Node::Test::Above
                : object.contains("below") ? Node::Test::Below
                                           : Node::Test::Truth;
}

/// Steps 15 and 16: the child count by kind and the texts a leaf needs.
std::string checkShape(const Node& node) {
    const std::size_t children = node.children.size();
    if (!isComposite(node.kind) && !isDecorator(node.kind) && children > 0) {
        return node.type + " cannot have children";
    }
    if (isDecorator(node.kind) && children != 1) {
        return node.type + " takes exactly one child";
    }
    if (isComposite(node.kind) && children == 0) {
        return node.type + " has no children";
    }
    if (node.kind == Node::Kind::Action && node.name.empty()) {
        return "an action needs a \"name\"";
    }
    if ((node.kind == Node::Kind::Condition || node.kind == Node::Kind::Set) && node.key.empty()) {
        return node.type + " needs a \"key\"";
    }
    return {};
}

struct TreeFileEntry {
    Files::FileStamp stamp;
    std::shared_ptr<BehaviorTree> tree;
};

std::map<std::string, TreeFileEntry>& treeFiles() {
    static std::map<std::string, TreeFileEntry> entries;
    return entries;
}

} // namespace

BehaviorTree::BehaviorTree() = default;
BehaviorTree::~BehaviorTree() = default;

std::unique_ptr<Node> BehaviorTree::parseNode(BehaviorTree& tree, const json& value, std::string* error) {
    if (!value.is_object()) {
        return fault(error, "a node must be an object");
    }
    for (const char* key : {"type", "name", "key", "text", "need"}) {
        const auto it = value.find(key);
        if (it != value.end() && !it->is_string()) {
            return fault(error, std::string("\"") + key + "\" must be text (it is " + compact(*it) + ")");
        }
    }
    auto node = std::make_unique<Node>();
    node->type = textOf(value, "type");
    node->name = textOf(value, "name");
    node->key = textOf(value, "key");
    const std::string label = node->type.empty() ? std::string("a node") : node->type;
    if (std::string problem = checkSettings(value, label); !problem.empty()) {
        return fault(error, problem);
    }
    node->params = value;
    node->index = tree.nodeCount++;
    readSettings(*node);
    if (node->kind == Node::Kind::Unknown) {
        return fault(error, "unknown node type \"" + node->type + "\"");
    }
    if (const auto it = value.find("children"); it != value.end()) {
        if (!it->is_array()) {
            return fault(error, node->type + ": \"children\" must be a list");
        }
        for (const json& element : *it) {
            auto child = parseNode(tree, element, error);
            if (child == nullptr) {
                return nullptr;
            }
            node->children.push_back(std::move(child));
        }
    }
    if (const auto it = value.find("child"); it != value.end()) {
        auto child = parseNode(tree, *it, error);
        if (child == nullptr) {
            return nullptr;
        }
        node->children.push_back(std::move(child));
    }
    if (std::string problem = checkShape(*node); !problem.empty()) {
        return fault(error, problem);
    }
    return node;
}

bool BehaviorTree::parse(BehaviorTree& tree, const json& document, std::string* error) {
    if (error != nullptr) {
        error->clear();
    }
    tree.nodeCount = 0;
    const auto rooted = document.is_object() ? document.find("root") : document.end();
    const json& rootValue = document.is_object() && rooted != document.end() ? *rooted : document;
    tree.root = parseNode(tree, rootValue, error);
    if (tree.root == nullptr) {
        tree.nodeCount = 0;
        return false;
    }
    return true;
}

bool BehaviorTree::loadFile(BehaviorTree& tree, const std::string& path, std::string* error) {
    std::string text;
    if (!Files::readRegularFile(path, text, kMaxFileBytes)) {
        fault(error, "cannot open " + path);
        return false;
    }
    json document;
    std::string parseError;
    if (!Json::parse(text, document, parseError)) {
        fault(error, path + " is not valid JSON");
        return false;
    }
    return parse(tree, document, error);
}

std::shared_ptr<BehaviorTree> BehaviorTree::load(const std::string& path) {
    const Files::FileStamp stamp = Files::stamp(path);
    auto& entries = treeFiles();
    if (const auto it = entries.find(path); it != entries.end() && sameFileState(it->second.stamp, stamp)) {
        return it->second.tree;
    }
    auto tree = std::make_shared<BehaviorTree>();
    std::string error;
    if (loadFile(*tree, path, &error)) {
        Log::print(0, "LogGame", "Behaviour tree %s: %d nodes", path.c_str(), int(tree->nodeCount));
    } else {
        Log::print(2, "LogGame", "Behaviour tree %s: %s", path.c_str(), error.c_str());
        tree = nullptr;
    }
    entries[path] = TreeFileEntry{stamp, tree};
    return tree;
}

} // namespace AI
