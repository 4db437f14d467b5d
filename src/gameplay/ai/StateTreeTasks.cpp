// The task and condition types that a state tree instance runs itself, on the actor's blackboard, its event
// queue and its random generator; every other type goes to the host's callbacks.
//
// Type-specific settings are read from the task's or condition's whole JSON object at every run. A setting of
// the wrong JSON type never aborts the update: such a task fails, and such a condition is false before its
// inversion.

#include "gameplay/ai/StateTreeInstance.h"

#include "core/JsonNumbers.h"
#include "core/Log.h"

#include <cmath>

namespace AI {
namespace {

using json = nlohmann::json;

enum class Read { Absent, Read, Wrong };

const json& objectOf(const json& params) {
    static const json empty = json::object();
    return params.is_object() ? params : empty;
}

Read readNumber(const json& params, const char* key, double& out) {
    const json& object = objectOf(params);
    const auto it = object.find(key);
    if (it == object.end()) {
        return Read::Absent;
    }
    if (!it->is_number()) {
        return Read::Wrong;
    }
    out = it->get<double>();
    return Read::Read;
}

Read readText(const json& params, const char* key, std::string& out) {
    const json& object = objectOf(params);
    const auto it = object.find(key);
    if (it == object.end()) {
        return Read::Absent;
    }
    if (!it->is_string()) {
        return Read::Wrong;
    }
    out = it->get<std::string>();
    return Read::Read;
}

/// The "key" condition: the blackboard entry `key` against the condition's value (or another entry's).
bool checkKey(const StateTreeCondition& condition, const Blackboard& blackboard) {
    const std::string& key = condition.key;
    const std::string& op = condition.op;
    if (op == "true") {
        return blackboard.getBool(key);
    }
    if (op == "false") {
        return !blackboard.getBool(key);
    }
    if (op == "exists") {
        return blackboard.has(key);
    }
    json compared = condition.value;
    std::string valueKey;
    if (readText(condition.params, "value_key", valueKey) == Read::Wrong) {
        return false;
    }
    if (!valueKey.empty()) {
        if (blackboard.isNumber(valueKey)) {
            compared = blackboard.getNumber(valueKey);
        } else if (blackboard.isText(valueKey)) {
            compared = blackboard.getText(valueKey);
        } else {
            compared = nullptr;
        }
    }
    if (op == "==" || op == "!=") {
        bool equal = false;
        if (compared.is_number()) {
            equal = blackboard.isNumber(key) && std::fabs(blackboard.getNumber(key) - compared.get<double>()) < 1e-9;
        } else if (compared.is_string()) {
            equal = blackboard.isText(key) && blackboard.getText(key) == compared.get_ref<const std::string&>();
        } else if (compared.is_boolean()) {
            equal = blackboard.getBool(key) == compared.get<bool>();
        } else if (compared.is_null()) {
            equal = !blackboard.has(key);
        }
        return op == "==" ? equal : !equal;
    }
    if (!compared.is_number() || !blackboard.isNumber(key)) {
        return false;
    }
    const double n = blackboard.getNumber(key), v = compared.get<double>();
    if (op == "<") {
        return n < v;
    }
    if (op == "<=") {
        return n <= v;
    }
    if (op == ">") {
        return n > v;
    }
    if (op == ">=") {
        return n >= v;
    }
    return false;
}

} // namespace

void setBlackboardValue(Blackboard& blackboard, const std::string& key, const json& value) {
    if (value.is_null()) {
        blackboard.remove(key);
    } else if (value.is_boolean()) {
        blackboard.setBool(key, value.get<bool>());
    } else if (value.is_number()) {
        blackboard.setNumber(key, value.get<double>());
    } else if (value.is_string()) {
        blackboard.setText(key, value.get<std::string>());
    } else if (value.is_array() && value.size() == 3 && value[0].is_number() && value[1].is_number() &&
               value[2].is_number()) {
        blackboard.setVec3(key, glm::vec3(Json::toFloat(value[0].get<double>()), Json::toFloat(value[1].get<double>()),
                                          Json::toFloat(value[2].get<double>())));
    }
}

AI::Status StateTreeInstance::runTask(const StateTreeTask& task, StateTreeTaskRun& run, Blackboard& blackboard,
                                      const StateTreeHost& host, float dt, float timeInState,
                                      std::int32_t stateIndex) {
    const bool firstTick = !run.started;
    run.started = true;
    const std::string& type = task.type;
    const json& params = task.params;
    if (type == "wait") {
        double seconds = 1.0, spread = 0.0;
        if (readNumber(params, "seconds", seconds) == Read::Wrong || readNumber(params, "random", spread) == Read::Wrong) {
            return AI::Status::Failure;
        }
        if (firstTick) {
            const float u = draw();
            const float duration = Json::toFloat(seconds) + (2.0f * u - 1.0f) * Json::toFloat(spread);
            run.memory = {{"left", duration > 0.0f ? double(duration) : 0.0}};
        }
        if (!run.memory.is_object()) {
            run.memory = json::object();
        }
        const auto it = run.memory.find("left");
        float left = it != run.memory.end() && it->is_number() ? Json::toFloat(it->get<double>()) : 0.0f;
        left -= dt;
        run.memory["left"] = double(left);
        return left > 0.0f ? AI::Status::Running : AI::Status::Success;
    }
    if (type == "set") {
        std::string key;
        if (readText(params, "key", key) == Read::Wrong) {
            return AI::Status::Failure;
        }
        const json& object = objectOf(params);
        const auto value = object.find("value");
        setBlackboardValue(blackboard, key, value == object.end() ? json(true) : *value);
        return AI::Status::Success;
    }
    if (type == "log") {
        std::string text = task.name;
        if (readText(params, "text", text) == Read::Wrong) {
            return AI::Status::Failure;
        }
        if (host.log) {
            host.log(text);
        } else {
            Log::print(0, "LogGame", "State Tree: %s", text.c_str());
        }
        return AI::Status::Success;
    }
    if (type == "send_event") {
        std::string event = task.name;
        if (readText(params, "event", event) == Read::Wrong) {
            return AI::Status::Failure;
        }
        if (firstTick) {
            sendEvent(event);
        }
        return AI::Status::Success;
    }
    if (type == "succeed") {
        return AI::Status::Success;
    }
    if (type == "fail") {
        return AI::Status::Failure;
    }
    if (type == "run_forever" || type == "idle") {
        return AI::Status::Running;
    }
    if (!host.task) {
        return AI::Status::Failure;
    }
    StateTreeTaskContext context{blackboard, run, timeInState, firstTick, stateIndex};
    AI::Status result = AI::Status::Failure;
    return host.task(task, context, dt, result) ? result : AI::Status::Failure;
}

bool StateTreeInstance::checkCondition(const StateTreeCondition& condition, Blackboard& blackboard,
                                       const StateTreeHost& host, float timeInState) {
    const std::string& type = condition.type;
    bool result = false;
    if (type == "key") {
        result = checkKey(condition, blackboard);
    } else if (type == "random") {
        const float u = draw();
        double chance = 0.5;
        result = readNumber(condition.params, "chance", chance) != Read::Wrong && chance > double(u);
    } else if (type == "time_in_state") {
        double seconds = 1.0;
        result = readNumber(condition.params, "seconds", seconds) != Read::Wrong && double(timeInState) >= seconds;
    } else if (type == "always") {
        result = true;
    } else if (type == "never") {
        result = false;
    } else if (type == "all") {
        result = checkAll(condition.conditions, blackboard, host, timeInState);
    } else if (type == "any") {
        for (const StateTreeCondition& nested : condition.conditions) {
            if (checkCondition(nested, blackboard, host, timeInState)) {
                result = true;
                break;
            }
        }
    } else if (type == "not") {
        result = !condition.conditions.empty() && !checkAll(condition.conditions, blackboard, host, timeInState);
    } else if (host.condition) {
        bool answer = false;
        result = host.condition(condition, blackboard, answer) && answer;
    }
    return result != condition.invert;
}

bool StateTreeInstance::checkAll(const std::vector<StateTreeCondition>& conditions, Blackboard& blackboard,
                                 const StateTreeHost& host, float timeInState) {
    for (const StateTreeCondition& condition : conditions) {
        if (!checkCondition(condition, blackboard, host, timeInState)) {
            return false;
        }
    }
    return true;
}

} // namespace AI
