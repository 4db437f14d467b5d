#pragma once
/// An AI agent's key-value memory: what its behaviour tree or state tree, its
/// perception and its scripts know and share. One blackboard per agent, owned
/// by whoever runs the agent; keys are texts compared byte for byte, values
/// one of five kinds. Reads never fail: a missing key or a value of another
/// kind gives the read's default. Plain value type; one thread at a time.

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace AI {

class Blackboard {
public:
    /// One stored value: a kind and its payload. Only the payload of the kind is meaningful.
    struct Value {
        enum Kind : std::uint8_t { None = 0, Bool = 1, Number = 2, Text = 3, Vec3 = 4 };

        Kind kind = None;
        bool boolean = false;
        double number = 0.0;
        std::string text;
        glm::vec3 vector{0.0f};

        static Value ofBool(bool value);
        static Value ofNumber(double value);
        static Value ofText(std::string value);
        static Value ofVec3(const glm::vec3& value);

        /// Replaces kind and payload (a text is freed when the kind changes).
        void assign(const Value& other);
    };

    using Map = std::map<std::string, Value, std::less<>>;

    /// The key's entry, or `end()` when absent.
    Map::const_iterator find(std::string_view key) const;
    Map::const_iterator end() const { return values_.end(); }
    Map::const_iterator begin() const { return values_.begin(); }
    /// The key's value, or a value of kind None when absent.
    Value get(std::string_view key) const;
    bool has(std::string_view key) const { return find(key) != end(); }
    /// True when the key holds a Bool or a Number.
    bool isNumber(std::string_view key) const;
    /// True when the key holds Text.
    bool isText(std::string_view key) const;
    /// Number unchanged, Bool as 1 or 0, anything else or absent: `fallback`.
    double getNumber(std::string_view key, double fallback = 0.0) const;
    /// The text when the key holds Text, else `fallback`.
    std::string getText(std::string_view key, const std::string& fallback = {}) const;
    /// The vector when the key holds Vec3, else `fallback`.
    glm::vec3 getVec3(std::string_view key, const glm::vec3& fallback = glm::vec3(0.0f)) const;
    /// Bool itself; Number when not 0 (NaN counts as true); Text when not empty; Vec3 true; None or absent false.
    bool getBool(std::string_view key) const;

    /// Inserts the key or assigns its value.
    void set(std::string_view key, const Value& value);
    void setBool(std::string_view key, bool value) { set(key, Value::ofBool(value)); }
    void setNumber(std::string_view key, double value) { set(key, Value::ofNumber(value)); }
    void setText(std::string_view key, std::string value) { set(key, Value::ofText(std::move(value))); }
    void setVec3(std::string_view key, const glm::vec3& value) { set(key, Value::ofVec3(value)); }
    /// Erases the key's entry (nothing when absent).
    void remove(std::string_view key);
    void clear() { values_.clear(); }
    std::size_t size() const { return values_.size(); }

private:
    Map values_;
};

} // namespace AI
