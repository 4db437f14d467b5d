// Animation graph files (".kanim") and the cache of loaded graphs.
//
// The writer stores for every node only the keys its kind uses, and leaves
// out values equal to their defaults where the format says so; the reader
// reads every key for every node, whatever its kind, starting from a default
// node, so a hand-written file may set fields its kind ignores. Ids and node
// references are integers: a number with a fraction, or one outside 32 bits,
// reads as 0 (no node), never as a wrapped id. Wrong JSON types raise the
// library's type error, which `load` turns into an ordinary failure.

#include "anim/AnimFileRead.h"
#include "anim/AnimGraphRecords.h"

#include "anim/AnimJson.h"
#include "core/Log.h"
#include "assets/Assets.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <map>

namespace Anim {

using json = nlohmann::json;

namespace {

const char* paramTypeName(int32_t type) {
    switch (type) {
    case Graph::Bool:
        return "bool";
    case Graph::Int:
        return "int";
    case Graph::Trigger:
        return "trigger";
    default:
        return "float";
    }
}

int32_t paramTypeFromName(const std::string& name) {
    if (name == "bool")
        return Graph::Bool;
    if (name == "int")
        return Graph::Int;
    if (name == "trigger")
        return Graph::Trigger;
    return Graph::Float;
}

// Nearest whole number, halves away from zero, saturated to 32 bits.
int64_t roundedInt(float value) {
    if (std::isnan(value))
        return 0;
    double r = std::round(double(value));
    if (r >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int64_t(r);
}

// An id or node reference: a JSON integer within 32 bits, else 0 (a number
// with a fraction or out of range). Other types raise the type error.
int32_t referenceFromJson(const json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned())
            return value.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max()) ? value.get<int32_t>() : 0;
        int64_t i = value.get<int64_t>();
        return i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max() ? int32_t(i) : 0;
    }
    if (value.is_number_float())
        return 0;
    return value.get<int32_t>();
}

// A number or boolean as a float; anything else 0.
float looseFloat(const json& value) {
    if (value.is_boolean())
        return value.get<bool>() ? 1.0f : 0.0f;
    if (value.is_number())
        return Json::floatOf(value);
    return 0.0f;
}

void readReference(const json& object, const char* key, int32_t& field) {
    auto found = object.find(key);
    if (found != object.end())
        field = referenceFromJson(*found);
}

void readInt(const json& object, const char* key, int32_t& field) {
    auto found = object.find(key);
    if (found != object.end())
        field = jsonToInt32(*found);
}

Graph::Parameter parameterFromJson(const json& j) {
    requireObject(j);
    Graph::Parameter parameter;
    readKey(j, "name", parameter.name);
    std::string type = "float";
    readKey(j, "type", type);
    parameter.type = paramTypeFromName(type);
    auto found = j.find("default");
    if (found != j.end())
        parameter.defaultValue = looseFloat(*found);
    return parameter;
}

json parameterToJson(const Graph::Parameter& parameter) {
    json j = {{"name", parameter.name}, {"type", paramTypeName(parameter.type)}};
    if (parameter.type == Graph::Bool)
        j["default"] = parameter.defaultValue > 0.5f;
    else if (parameter.type == Graph::Int)
        j["default"] = roundedInt(parameter.defaultValue);
    else if (parameter.type != Graph::Trigger)
        j["default"] = double(parameter.defaultValue);
    return j;
}

Graph::Transition transitionFromJson(const json& j) {
    requireObject(j);
    Graph::Transition t;
    readKey(j, "from", t.from);
    readKey(j, "to", t.to);
    readKey(j, "duration", t.duration);
    auto curve = j.find("curve");
    if (curve != j.end())
        t.curve = int32_t(blendCurveFromName(curve->get<std::string>()));
    auto conditions = j.find("conditions");
    if (conditions != j.end() && conditions->is_array()) {
        for (const json& c : *conditions) {
            requireObject(c);
            Graph::Condition condition;
            readKey(c, "param", condition.param);
            readKey(c, "op", condition.op);
            auto value = c.find("value");
            if (value != c.end())
                condition.value = looseFloat(*value);
            t.conditions.push_back(std::move(condition));
        }
    }
    readKey(j, "automatic", t.automatic);
    readKey(j, "remaining", t.remaining);
    readInt(j, "priority", t.priority);
    readKey(j, "inertial", t.inertial);
    return t;
}

json transitionToJson(const Graph::Transition& t) {
    json conditions = json::array();
    for (const Graph::Condition& c : t.conditions) {
        json condition = {{"param", c.param}, {"op", c.op}};
        if (c.op != "true" && c.op != "false")
            condition["value"] = double(c.value);
        conditions.push_back(std::move(condition));
    }
    json j = {{"from", t.from},
              {"to", t.to},
              {"duration", double(t.duration)},
              {"curve", blendCurveName(t.curve)},
              {"conditions", std::move(conditions)}};
    if (t.automatic) {
        j["automatic"] = true;
        if (t.remaining >= 0.0f)
            j["remaining"] = double(t.remaining);
    }
    if (t.priority != 0)
        j["priority"] = t.priority;
    if (t.inertial)
        j["inertial"] = true;
    return j;
}

// False with the node-type or blend-space message.
bool nodeFromJson(const json& j, Graph::Node& node, std::string* error) {
    requireObject(j);
    readReference(j, "id", node.id);
    std::string type;
    readKey(j, "type", type);
    node.kind = Graph::nodeKindFromName(type);
    if (node.kind < 0) {
        if (error)
            *error = "unknown node type \"" + type + "\"";
        return false;
    }
    readKey(j, "name", node.name);
    readKey(j, "x", node.x);
    readKey(j, "y", node.y);
    auto inputs = j.find("inputs");
    if (inputs != j.end() && inputs->is_array())
        for (const json& input : *inputs)
            node.inputs.push_back(input.is_number_integer() ? referenceFromJson(input) : 0);
    readKey(j, "clip", node.clip);
    readKey(j, "loop", node.loop);
    readKey(j, "rate", node.rate);
    readKey(j, "rateParam", node.rateParam);
    auto notifies = j.find("notifies");
    if (notifies != j.end())
        notifiesFromJson(*notifies, node.notifies);
    readKey(j, "syncGroup", node.syncGroup);
    auto blendSpace = j.find("blendSpace");
    if (blendSpace != j.end() && blendSpace->is_object()) {
        auto inline_ = std::make_shared<BlendSpace>();
        if (!inline_->fromJson(*blendSpace, error))
            return false;
        node.blendSpace = std::move(inline_);
    }
    readKey(j, "asset", node.asset);
    readKey(j, "paramX", node.paramX);
    readKey(j, "paramY", node.paramY);
    readKey(j, "alpha", node.alpha);
    readKey(j, "alphaParam", node.alphaParam);
    readKey(j, "param", node.param);
    readKey(j, "blendTime", node.blendTime);
    readKey(j, "bone", node.bone);
    readInt(j, "blendDepth", node.blendDepth);
    readKey(j, "meshSpace", node.meshSpace);
    readKey(j, "slot", node.slot);
    readKey(j, "cache", node.cache);
    readKey(j, "refClip", node.refClip);
    readKey(j, "refTime", node.refTime);
    readKey(j, "entry", node.entry);
    auto states = j.find("states");
    if (states != j.end() && states->is_array()) {
        for (const json& s : *states) {
            requireObject(s);
            Graph::State state;
            readKey(s, "name", state.name);
            readReference(s, "node", state.node);
            readKey(s, "x", state.x);
            readKey(s, "y", state.y);
            node.states.push_back(std::move(state));
        }
    }
    auto transitions = j.find("transitions");
    if (transitions != j.end() && transitions->is_array())
        for (const json& t : *transitions)
            node.transitions.push_back(transitionFromJson(t));
    readKey(j, "tags", node.tags);
    readKey(j, "interval", node.interval);
    readKey(j, "bias", node.bias);
    readKey(j, "rateMin", node.rateMin);
    readKey(j, "rateMax", node.rateMax);
    readKey(j, "footLock", node.footLock);
    if (node.kind == Graph::StateMachine && node.entry.empty() && !node.states.empty())
        node.entry = node.states.front().name;
    return true;
}

void writeAlpha(const Graph::Node& node, json& j) {
    j["alpha"] = double(node.alpha);
    if (!node.alphaParam.empty())
        j["alphaParam"] = node.alphaParam;
}

void writeBlendSpace(const Graph::Node& node, json& j) {
    if (node.blendSpace)
        j["blendSpace"] = node.blendSpace->toJson();
    else
        j["asset"] = node.asset;
    j["paramX"] = node.paramX;
    if (!node.paramY.empty())
        j["paramY"] = node.paramY;
}

json nodeToJson(const Graph::Node& node) {
    json j = {{"id", node.id}, {"type", nodeKindName(node.kind)}, {"x", double(node.x)}, {"y", double(node.y)}};
    if (!node.name.empty())
        j["name"] = node.name;
    if (!node.inputs.empty())
        j["inputs"] = node.inputs;
    switch (node.kind) {
    case Graph::BlendSpaceNode:
        writeBlendSpace(node, j);
        if (!node.syncGroup.empty())
            j["syncGroup"] = node.syncGroup;
        break;
    case Graph::AimOffset:
        writeBlendSpace(node, j);
        writeAlpha(node, j);
        break;
    case Graph::Blend:
        writeAlpha(node, j);
        break;
    case Graph::Select:
        j["param"] = node.param;
        j["blendTime"] = double(node.blendTime);
        break;
    case Graph::Additive:
        writeAlpha(node, j);
        j["meshSpace"] = node.meshSpace;
        if (!node.refClip.empty()) {
            j["refClip"] = node.refClip;
            j["refTime"] = double(node.refTime);
        }
        break;
    case Graph::Layered:
        writeAlpha(node, j);
        j["bone"] = node.bone;
        j["blendDepth"] = node.blendDepth;
        j["meshSpace"] = node.meshSpace;
        break;
    case Graph::Slot:
        j["slot"] = node.slot;
        break;
    case Graph::StateMachine: {
        json states = json::array();
        for (const Graph::State& s : node.states)
            states.push_back({{"name", s.name}, {"node", s.node}, {"x", double(s.x)}, {"y", double(s.y)}});
        json transitions = json::array();
        for (const Graph::Transition& t : node.transitions)
            transitions.push_back(transitionToJson(t));
        j["entry"] = node.entry;
        j["states"] = std::move(states);
        j["transitions"] = std::move(transitions);
        break;
    }
    case Graph::SavePose:
    case Graph::UsePose:
        j["cache"] = node.cache;
        break;
    case Graph::Mirror:
        if (!node.asset.empty())
            j["asset"] = node.asset;
        j["param"] = node.param;
        break;
    case Graph::PoseAssetNode:
        if (!node.asset.empty())
            j["asset"] = node.asset;
        break;
    case Graph::CompositeNode:
        if (!node.asset.empty())
            j["asset"] = node.asset;
        if (!node.loop)
            j["loop"] = false;
        break;
    case Graph::ControlRig:
        j["asset"] = node.asset;
        break;
    case Graph::MotionMatching:
        j["asset"] = node.asset;
        j["blendTime"] = double(node.blendTime);
        if (!node.tags.empty())
            j["tags"] = node.tags;
        j["interval"] = double(node.interval);
        j["bias"] = double(node.bias);
        if (node.rateMin != 1.0f || node.rateMax != 1.0f) {
            j["rateMin"] = double(node.rateMin);
            j["rateMax"] = double(node.rateMax);
        }
        if (node.footLock)
            j["footLock"] = true;
        break;
    case Graph::Rest:
        break;
    default: // clip, and kinds outside the table, which are written as clips
        j["clip"] = node.clip;
        if (!node.loop)
            j["loop"] = false;
        if (node.rate != 1.0f)
            j["rate"] = double(node.rate);
        if (!node.rateParam.empty())
            j["rateParam"] = node.rateParam;
        if (!node.notifies.empty())
            j["notifies"] = notifiesToJson(node.notifies);
        if (!node.syncGroup.empty())
            j["syncGroup"] = node.syncGroup;
        break;
    }
    return j;
}

} // namespace

json Graph::toJson() const {
    json parameterList = json::array();
    for (const Parameter& parameter : parameters)
        parameterList.push_back(parameterToJson(parameter));
    json nodeList = json::array();
    for (const Node& node : nodes)
        nodeList.push_back(nodeToJson(node));
    json j = {
        {"type", "animation_graph"},    {"name", name},    {"model", model}, {"parameters", std::move(parameterList)},
        {"nodes", std::move(nodeList)}, {"output", output}};
    if (std::string(rootMotionName(rootMotion)) != "montages")
        j["rootMotion"] = rootMotionName(rootMotion);
    return j;
}

bool Graph::fromJson(const json& j, std::string* error) {
    if (!j.is_object() || !j.contains("nodes") || !j["nodes"].is_array()) {
        if (error)
            *error = "an animation graph needs a \"nodes\" list";
        return false;
    }
    *this = Graph();
    readKey(j, "name", name);
    readKey(j, "model", model);
    readReference(j, "output", output);
    auto mode = j.find("rootMotion");
    if (mode != j.end() && !parseRootMotion(mode->get<std::string>(), rootMotion)) {
        if (error)
            *error = "\"rootMotion\" is none, ignore, montages or everything";
        return false;
    }
    auto parameterList = j.find("parameters");
    if (parameterList != j.end() && parameterList->is_array())
        for (const json& p : *parameterList) {
            Parameter parameter = parameterFromJson(p);
            if (!parameter.name.empty())
                parameters.push_back(std::move(parameter));
        }
    for (const json& element : j["nodes"]) {
        Node node;
        if (!nodeFromJson(element, node, error))
            return false;
        nodes.push_back(std::move(node));
    }
    return validate(error);
}

bool Graph::save(const std::string& path, std::string* error) const {
    try {
        return writeJsonFile(path, toJson(), error);
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
}

bool Graph::load(const std::string& path, std::string* error) {
    json j;
    if (!readJsonFile(path, j, error))
        return false;
    try {
        return fromJson(j, error);
    } catch (const std::exception& e) { // the library's type errors, allocation failures
        if (error)
            *error = e.what();
        return false;
    }
}

namespace {

std::map<std::string, std::shared_ptr<const Graph>>& graphCache() {
    static std::map<std::string, std::shared_ptr<const Graph>> cache;
    return cache;
}

} // namespace

std::shared_ptr<const Graph> loadGraph(const std::string& path) {
    if (path.empty())
        return nullptr;
    auto& cache = graphCache();
    auto found = cache.find(path);
    if (found != cache.end())
        return found->second;
    auto graph = std::make_shared<Graph>();
    std::string resolved, error;
    std::shared_ptr<const Graph> result;
    if (Assets::resolveContained(path, resolved, &error) && graph->load(resolved, &error))
        result = std::move(graph);
    else
        Log::print(1, "LogAsset", "Animation graph %s: %s", path.c_str(), error.c_str());
    cache[path] = result;
    return result;
}

void clearGraphCache() {
    graphCache().clear();
}

} // namespace Anim
