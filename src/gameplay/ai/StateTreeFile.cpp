// The ".kstatetree" file: one JSON object read into the state tree model and written back.
//
// The reader checks in a fixed order and stops at the first problem, whose message is the one reported. States
// are appended before their children are read, which gives the model's pre-order. Tasks and conditions keep
// their whole JSON objects as `params`, so keys the engine does not know survive a read and a write; keys of the
// top object, states and transitions that the reader does not know are dropped. A value of the wrong JSON type
// where the library's typed read is used (a state's "name", "enabled", a transition's "priority", a task's
// "complete", a condition's "type", "key", "op" and "invert") fails the parse with the library's own words.
//
// The writer emits defaults sparingly (see toJson) and the JSON library sorts every object's keys, so a tree
// saved, loaded and saved again gives the same bytes.

#include "gameplay/ai/StateTree.h"

#include "core/Files.h"
#include "core/JsonFile.h"
#include "core/JsonNumbers.h"
#include "core/JsonParse.h"

#include <array>
#include <cstring>
#include <utility>

namespace AI {
namespace {

using json = nlohmann::json;

constexpr int kMaxStateDepth = 64;

constexpr std::array<const char*, 5> kStateTypes{"state", "group", "linked", "linked_asset", "subtree"};
constexpr std::array<const char*, 3> kSelections{"children", "enter", "random"};
constexpr std::array<const char*, 5> kTriggers{"completed", "succeeded", "failed", "tick", "event"};

/// The index of `word` in `words`, or -1.
template <std::size_t N> int wordIndex(const std::array<const char*, N>& words, const std::string& word) {
    for (std::size_t i = 0; i < N; ++i) {
        if (word == words[i]) {
            return int(i);
        }
    }
    return -1;
}

/// The value as compact JSON for a message (non-ASCII unescaped, bad UTF-8 replaced).
std::string compact(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

/// The failure step: the first message wins.
bool fail(std::string* error, const std::string& message) {
    if (error && error->empty()) {
        *error = message;
    }
    return false;
}

/// A text key: absent leaves `field`; another type fails with the context's must-be-text message.
bool readText(const json& object, const char* key, std::string& field, const std::string& context,
              std::string* error) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return true;
    }
    if (!it->is_string()) {
        return fail(error, context + ": \"" + key + "\" must be text (it is " + compact(*it) + ")");
    }
    field = it->get<std::string>();
    return true;
}

/// A number key (a boolean is not a number here), stored as a float by the engine's number rule.
bool readNumber(const json& object, const char* key, float* field, const std::string& context, std::string* error) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return true;
    }
    if (!it->is_number()) {
        return fail(error, context + ": \"" + key + "\" must be a number (it is " + compact(*it) + ")");
    }
    if (field) {
        *field = Json::toFloat(it->get<double>());
    }
    return true;
}

/// A typed read of the JSON library: a boolean, or the library's type error.
bool boolOr(const json& object, const char* key, bool fallback) {
    const auto it = object.find(key);
    return it == object.end() ? fallback : it->get<bool>();
}

/// A typed read of a text, or the library's type error.
std::string textOr(const json& object, const char* key, const std::string& fallback) {
    const auto it = object.find(key);
    return it == object.end() ? fallback : it->get<std::string>();
}

StateTreeCondition readCondition(const json& value) {
    StateTreeCondition condition;
    if (!value.is_object()) {
        return condition;
    }
    condition.params = value;
    condition.type = textOr(value, "type", "key");
    condition.key = textOr(value, "key", "");
    condition.op = textOr(value, "op", "true");
    if (const auto it = value.find("value"); it != value.end()) {
        condition.value = *it;
    }
    condition.invert = boolOr(value, "invert", false);
    if (const auto it = value.find("conditions"); it != value.end() && it->is_array()) {
        for (const json& entry : *it) {
            condition.conditions.push_back(readCondition(entry));
        }
    }
    return condition;
}

bool readTasks(const json& value, const std::string& context, std::vector<StateTreeTask>& tasks, std::string* error) {
    if (!value.is_array()) {
        return fail(error, context + " must be a list");
    }
    for (const json& entry : value) {
        if (!entry.is_object()) {
            return fail(error, context + ": a task must be an object");
        }
        StateTreeTask task;
        if (!readText(entry, "type", task.type, context, error) || !readText(entry, "name", task.name, context, error) ||
            !readNumber(entry, "seconds", nullptr, context, error) ||
            !readNumber(entry, "random", nullptr, context, error)) {
            return false;
        }
        task.params = entry;
        task.complete = boolOr(entry, "complete", true);
        tasks.push_back(std::move(task));
    }
    return true;
}

bool readTransition(const json& entry, const std::string& label, StateTree::Transition& transition,
                    std::string* error) {
    if (!entry.is_object()) {
        return fail(error, label + ": a transition must be an object");
    }
    std::string trigger = "completed";
    if (!readText(entry, "trigger", trigger, label, error) || !readText(entry, "event", transition.event, label, error) ||
        !readText(entry, "to", transition.target, label, error) ||
        !readNumber(entry, "delay", &transition.delay, label, error)) {
        return false;
    }
    const int triggerIndex = wordIndex(kTriggers, trigger);
    if (triggerIndex < 0) {
        return fail(error,
                    label + ": unknown trigger \"" + trigger + "\" (completed, succeeded, failed, tick, event)");
    }
    transition.trigger = StateTree::Trigger(triggerIndex);
    if (transition.trigger == StateTree::Trigger::event && transition.event.empty()) {
        return fail(error, label + ": an event transition names its \"event\"");
    }
    if (const auto it = entry.find("priority"); it != entry.end()) {
        // The library's typed read (a boolean reads as 0 or 1); the fraction is cut and the range saturates.
        transition.priority =
            it->is_boolean() ? std::int32_t(it->get<bool>()) : Json::saturated<std::int32_t>(it->get<double>());
    }
    transition.enabled = boolOr(entry, "enabled", true);
    if (const auto it = entry.find("conditions"); it != entry.end() && it->is_array()) {
        for (const json& condition : *it) {
            transition.conditions.push_back(readCondition(condition));
        }
    }
    return true;
}

bool readState(StateTree& tree, const json& value, std::int32_t parent, int depth, std::string* error) {
    if (depth > kMaxStateDepth) {
        return fail(error, "states are nested too deep");
    }
    if (!value.is_object()) {
        return fail(error, "a state must be an object");
    }
    const std::string label = "state \"" + textOr(value, "name", "?") + "\"";
    StateTree::State state;
    std::string type = "state", selection = "children", completion = "any";
    if (!readText(value, "name", state.name, label, error) || !readText(value, "type", type, label, error) ||
        !readText(value, "selection", selection, label, error) ||
        !readText(value, "completion", completion, label, error)) {
        return false;
    }
    const int typeIndex = wordIndex(kStateTypes, type);
    if (typeIndex < 0) {
        return fail(error, label + ": unknown type \"" + type + "\" (state, group, linked, linked_asset, subtree)");
    }
    const int selectionIndex = wordIndex(kSelections, selection);
    if (selectionIndex < 0) {
        return fail(error, label + ": unknown selection \"" + selection + "\" (children, enter, random)");
    }
    if (completion != "any" && completion != "all") {
        return fail(error, label + ": \"completion\" is \"any\" or \"all\"");
    }
    state.type = StateTree::StateType(typeIndex);
    state.selection = StateTree::Selection(selectionIndex);
    state.completion = completion == "all" ? StateTree::Completion::all : StateTree::Completion::any;
    state.enabled = boolOr(value, "enabled", true);
    if (!readText(value, "linked", state.link, label, error) || !readText(value, "asset", state.link, label, error) ||
        !readText(value, "description", state.description, label, error)) {
        return false;
    }
    if (state.type == StateTree::StateType::linked && state.link.empty()) {
        return fail(error, label + ": a linked state names its subtree (\"linked\")");
    }
    if (state.type == StateTree::StateType::linked_asset && state.link.empty()) {
        return fail(error, label + ": a linked asset state names its file (\"asset\")");
    }
    if (const auto it = value.find("enter"); it != value.end()) {
        if (!it->is_array()) {
            return fail(error, label + ": \"enter\" must be a list of conditions");
        }
        for (const json& condition : *it) {
            state.enter.push_back(readCondition(condition));
        }
    }
    if (const auto it = value.find("tasks"); it != value.end() && !readTasks(*it, label + " tasks", state.tasks, error)) {
        return false;
    }
    if (const auto it = value.find("transitions"); it != value.end()) {
        if (!it->is_array()) {
            return fail(error, label + ": \"transitions\" must be a list");
        }
        for (const json& entry : *it) {
            StateTree::Transition transition;
            if (!readTransition(entry, label, transition, error)) {
                return false;
            }
            state.transitions.push_back(std::move(transition));
        }
    }
    const auto index = std::int32_t(tree.states.size());
    state.parent = parent;
    tree.states.push_back(std::move(state));
    if (parent >= 0) {
        tree.states[std::size_t(parent)].children.push_back(index);
    }
    if (const auto it = value.find("children"); it != value.end()) {
        if (!it->is_array()) {
            return fail(error, label + ": \"children\" must be a list");
        }
        for (const json& child : *it) {
            if (!readState(tree, child, index, depth + 1, error)) {
                return false;
            }
        }
    }
    return true;
}

bool parseDocument(StateTree& tree, const json& document, std::string* error) {
    if (!document.is_object()) {
        return fail(error, "a State Tree must be a JSON object");
    }
    if (const auto it = document.find("type"); it != document.end() && !(it->is_string() && *it == "StateTree")) {
        return fail(error, "\"type\" must be \"StateTree\"");
    }
    if (const auto it = document.find("parameters"); it != document.end()) {
        if (it->is_object()) {
            for (const auto& [name, value] : it->items()) {
                tree.parameters.push_back({name, value});
            }
        } else if (it->is_array()) {
            for (const json& entry : *it) {
                const auto name = entry.is_object() ? entry.find("name") : entry.end();
                if (!entry.is_object() || name == entry.end() || !name->is_string()) {
                    return fail(error, "a parameter needs a \"name\"");
                }
                const auto value = entry.find("value");
                tree.parameters.push_back({name->get<std::string>(), value == entry.end() ? json() : *value});
            }
        } else {
            return fail(error, "\"parameters\" must be a list or an object");
        }
    }
    if (const auto it = document.find("evaluators");
        it != document.end() && !readTasks(*it, "evaluators", tree.evaluators, error)) {
        return false;
    }
    if (const auto it = document.find("globalTasks");
        it != document.end() && !readTasks(*it, "globalTasks", tree.globalTasks, error)) {
        return false;
    }
    if (const auto it = document.find("states"); it != document.end()) {
        if (!it->is_array()) {
            return fail(error, "\"states\" must be a list");
        }
        for (const json& entry : *it) {
            if (!readState(tree, entry, -1, 0, error)) {
                return false;
            }
        }
    } else if (const auto root = document.find("root"); root != document.end()) {
        if (!readState(tree, *root, -1, 0, error)) {
            return false;
        }
    }
    if (tree.states.empty()) {
        return fail(error, "a State Tree needs at least one state");
    }
    return true;
}

/// Sets the key to the value when `write` holds, else removes it: how a kept object gets a field's default
/// dropped.
void setOrErase(json& object, const char* key, bool write, json value) {
    if (write) {
        object[key] = std::move(value);
    } else {
        object.erase(key);
    }
}

json writeCondition(const StateTreeCondition& condition) {
    json object = condition.params.is_object() ? condition.params : json::object();
    object["type"] = condition.type;
    setOrErase(object, "key", !condition.key.empty(), condition.key);
    setOrErase(object, "op", condition.op != "true", condition.op);
    setOrErase(object, "value", !condition.value.is_null(), condition.value);
    setOrErase(object, "invert", condition.invert, true);
    json nested = json::array();
    for (const StateTreeCondition& child : condition.conditions) {
        nested.push_back(writeCondition(child));
    }
    setOrErase(object, "conditions", !nested.empty(), std::move(nested));
    return object;
}

json writeConditions(const std::vector<StateTreeCondition>& conditions) {
    json list = json::array();
    for (const StateTreeCondition& condition : conditions) {
        list.push_back(writeCondition(condition));
    }
    return list;
}

json writeTask(const StateTreeTask& task) {
    json object = task.params.is_object() ? task.params : json::object();
    object["type"] = task.type;
    setOrErase(object, "name", !task.name.empty(), task.name);
    setOrErase(object, "complete", !task.complete, false);
    return object;
}

json writeTasks(const std::vector<StateTreeTask>& tasks) {
    json list = json::array();
    for (const StateTreeTask& task : tasks) {
        list.push_back(writeTask(task));
    }
    return list;
}

json writeTransition(const StateTree::Transition& transition) {
    json object = {{"trigger", StateTree::triggerName(int(transition.trigger))}, {"to", transition.target}};
    if (transition.trigger == StateTree::Trigger::event) {
        object["event"] = transition.event;
    }
    if (transition.delay > 0.0f) {
        object["delay"] = double(transition.delay);
    }
    if (transition.priority != 0) {
        object["priority"] = transition.priority;
    }
    if (!transition.enabled) {
        object["enabled"] = false;
    }
    if (!transition.conditions.empty()) {
        object["conditions"] = writeConditions(transition.conditions);
    }
    return object;
}

/// A state and its children, walked with an explicit stack (edits may nest states without a depth bound).
json writeState(const StateTree& tree, std::int32_t index) {
    auto writeOwn = [&](const StateTree::State& state) {
        json object = {{"name", state.name}};
        if (state.type != StateTree::StateType::state) {
            object["type"] = StateTree::stateTypeName(int(state.type));
        }
        if (state.selection != StateTree::Selection::children) {
            object["selection"] = StateTree::selectionName(int(state.selection));
        }
        if (state.completion == StateTree::Completion::all) {
            object["completion"] = "all";
        }
        if (!state.enabled) {
            object["enabled"] = false;
        }
        if (state.type == StateTree::StateType::linked) {
            object["linked"] = state.link;
        } else if (state.type == StateTree::StateType::linked_asset) {
            object["asset"] = state.link;
        }
        if (!state.description.empty()) {
            object["description"] = state.description;
        }
        if (!state.enter.empty()) {
            object["enter"] = writeConditions(state.enter);
        }
        if (!state.tasks.empty()) {
            object["tasks"] = writeTasks(state.tasks);
        }
        if (!state.transitions.empty()) {
            json list = json::array();
            for (const StateTree::Transition& transition : state.transitions) {
                list.push_back(writeTransition(transition));
            }
            object["transitions"] = std::move(list);
        }
        return object;
    };
    // Each frame: the state, its object, and the next child to write. A finished frame moves its object into
    // its parent's "children".
    struct Frame {
        std::int32_t state;
        json object;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({index, writeOwn(tree.states[std::size_t(index)])});
    std::vector<bool> written(tree.states.size(), false);
    written[std::size_t(index)] = true;
    while (true) {
        Frame& top = stack.back();
        const StateTree::State& state = tree.states[std::size_t(top.state)];
        if (top.next < state.children.size()) {
            const std::int32_t child = state.children[top.next++];
            if (child < 0 || std::size_t(child) >= tree.states.size() || written[std::size_t(child)]) {
                continue;
            }
            written[std::size_t(child)] = true;
            stack.push_back({child, writeOwn(tree.states[std::size_t(child)])});
            continue;
        }
        json done = std::move(top.object);
        stack.pop_back();
        if (stack.empty()) {
            return done;
        }
        json& parent = stack.back().object;
        if (!parent.contains("children")) {
            parent["children"] = json::array();
        }
        parent["children"].push_back(std::move(done));
    }
}

/// The JSON library's words without its "[json.exception.type_error.302] " prefix.
std::string libraryMessage(const std::exception& failure) {
    const char* text = failure.what();
    if (text[0] == '[') {
        if (const char* end = std::strchr(text, ']'); end && end[1] == ' ') {
            return end + 2;
        }
    }
    return text;
}

constexpr const char* kExample = R"({
    "type": "StateTree",
    "version": 1,
    "parameters": [{"name": "wait_seconds", "value": 2.0}],
    "states": [{
        "name": "Root",
        "children": [
            {
                "name": "Alert",
                "enter": [{"type": "key", "key": "sees_target"}],
                "tasks": [{"type": "move_to", "key": "target_pos", "run": true, "within": 3.0}],
                "transitions": [
                    {"trigger": "tick", "conditions": [{"type": "key", "key": "sees_target", "op": "false"}],
                     "to": "Idle", "delay": 1.0},
                    {"trigger": "completed", "to": "Alert"}
                ]
            },
            {
                "name": "Idle",
                "tasks": [{"type": "wait", "seconds": 2.0, "random": 1.0}],
                "transitions": [
                    {"trigger": "completed", "to": "Wander"},
                    {"trigger": "tick", "conditions": [{"type": "key", "key": "sees_target"}], "to": "Alert",
                     "priority": 1}
                ]
            },
            {
                "name": "Wander",
                "tasks": [{"type": "action", "name": "wander"}],
                "transitions": [
                    {"trigger": "completed", "to": "Idle"},
                    {"trigger": "event", "event": "Alarm", "to": "Alert"}
                ]
            }
        ]
    }]
})";

} // namespace

bool StateTree::parse(const json& document, std::string* error) {
    if (error) {
        error->clear();
    }
    states.clear();
    parameters.clear();
    evaluators.clear();
    globalTasks.clear();
    isLinked = false;
    try {
        return parseDocument(*this, document, error);
    } catch (const json::exception& failure) {
        return fail(error, libraryMessage(failure));
    }
}

json StateTree::toJson() const {
    json document = {{"type", "StateTree"}, {"version", 1}};
    if (!parameters.empty()) {
        json list = json::array();
        for (const Parameter& parameter : parameters) {
            list.push_back({{"name", parameter.name}, {"value", parameter.value}});
        }
        document["parameters"] = std::move(list);
    }
    if (!evaluators.empty()) {
        document["evaluators"] = writeTasks(evaluators);
    }
    if (!globalTasks.empty()) {
        document["globalTasks"] = writeTasks(globalTasks);
    }
    json top = json::array();
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i].parent == -1 && states[i].origin == 0) {
            top.push_back(writeState(*this, std::int32_t(i)));
        }
    }
    document["states"] = std::move(top);
    return document;
}

bool StateTree::save(const std::string& file, std::string* error) const {
    return Json::writeFile(file, toJson(), error);
}

bool StateTree::load(const std::string& file, std::string* error) {
    json document;
    std::string message;
    if (!Json::readFile(file, document, message, nullptr, Json::Comments::Skipped)) {
        if (error) {
            *error = std::move(message);
        }
        return false;
    }
    path = file;
    return parse(document, error);
}

json StateTree::example() {
    json document;
    std::string error;
    Json::parse(kExample, document, error);
    return document;
}

} // namespace AI
