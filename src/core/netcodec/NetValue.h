#pragma once
/// `Net::Value`: the small tagged value that scripts send over the network as remote-call arguments and replicated
/// variables (nil, a boolean, a number, a string or a point). Its wire form is `Net::Writer::value` /
/// `Net::Reader::value`; `Net::valueText` gives its text for display. A plain value; any thread.

#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

namespace Net {

struct Value {
    enum class Kind : std::uint8_t { Nil = 0, Boolean = 1, Number = 2, String = 3, Vector = 4 };

    Kind kind = Kind::Nil;
    bool boolean = false; ///< the payload of Boolean
    double number = 0.0; ///< the payload of Number
    std::string text; ///< the payload of String
    glm::vec3 vector{0.0f}; ///< the payload of Vector (a point)

    static Value makeBoolean(bool value);
    static Value makeNumber(double value);
    static Value makeString(std::string value);
    static Value makeVector(const glm::vec3& value);
};

/// "nil", "true"/"false", the number with "%g", the string, or "(%g, %g, %g)"; empty for an unknown kind.
std::string valueText(const Value& value);

} // namespace Net
