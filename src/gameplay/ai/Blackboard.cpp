// The agent blackboard: an ordered map of typed values with reads that fall back to a default instead of failing.

#include "gameplay/ai/Blackboard.h"

#include <utility>

namespace AI {

Blackboard::Value Blackboard::Value::ofBool(bool value) {
    Value v;
    v.kind = Bool;
    v.boolean = value;
    return v;
}

Blackboard::Value Blackboard::Value::ofNumber(double value) {
    Value v;
    v.kind = Number;
    v.number = value;
    return v;
}

Blackboard::Value Blackboard::Value::ofText(std::string value) {
    Value v;
    v.kind = Text;
    v.text = std::move(value);
    return v;
}

Blackboard::Value Blackboard::Value::ofVec3(const glm::vec3& value) {
    Value v;
    v.kind = Vec3;
    v.vector = value;
    return v;
}

void Blackboard::Value::assign(const Value& other) {
    kind = other.kind;
    boolean = other.kind == Bool && other.boolean;
    number = other.kind == Number ? other.number : 0.0;
    if (other.kind == Text) {
        text = other.text;
    } else {
        std::string().swap(text);
    }
    vector = other.kind == Vec3 ? other.vector : glm::vec3(0.0f);
}

Blackboard::Map::const_iterator Blackboard::find(std::string_view key) const {
    return values_.find(key);
}

Blackboard::Value Blackboard::get(std::string_view key) const {
    const auto it = find(key);
    return it == end() ? Value{} : it->second;
}

bool Blackboard::isNumber(std::string_view key) const {
    const auto it = find(key);
    return it != end() && (it->second.kind == Value::Bool || it->second.kind == Value::Number);
}

bool Blackboard::isText(std::string_view key) const {
    const auto it = find(key);
    return it != end() && it->second.kind == Value::Text;
}

double Blackboard::getNumber(std::string_view key, double fallback) const {
    const auto it = find(key);
    if (it == end()) {
        return fallback;
    }
    if (it->second.kind == Value::Number) {
        return it->second.number;
    }
    if (it->second.kind == Value::Bool) {
        return it->second.boolean ? 1.0 : 0.0;
    }
    return fallback;
}

std::string Blackboard::getText(std::string_view key, const std::string& fallback) const {
    const auto it = find(key);
    return it != end() && it->second.kind == Value::Text ? it->second.text : fallback;
}

glm::vec3 Blackboard::getVec3(std::string_view key, const glm::vec3& fallback) const {
    const auto it = find(key);
    return it != end() && it->second.kind == Value::Vec3 ? it->second.vector : fallback;
}

bool Blackboard::getBool(std::string_view key) const {
    const auto it = find(key);
    if (it == end()) {
        return false;
    }
    switch (it->second.kind) {
    case Value::Bool:
        return it->second.boolean;
    case Value::Number:
        return it->second.number != 0.0; // NaN compares unequal, so it reads as true
    case Value::Text:
        return !it->second.text.empty();
    case Value::Vec3:
        return true;
    default:
        return false;
    }
}

void Blackboard::set(std::string_view key, const Value& value) {
    const auto it = values_.find(key);
    if (it != values_.end()) {
        it->second.assign(value);
    } else {
        values_.emplace(std::string(key), value);
    }
}

void Blackboard::remove(std::string_view key) {
    const auto it = values_.find(key);
    if (it != values_.end()) {
        values_.erase(it);
    }
}

} // namespace AI
