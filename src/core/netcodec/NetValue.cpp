// Tagged network values: the wire form and the text form.
//
// A number that is whole and below 1e15 in magnitude travels as a zigzag
// varint (most script numbers are small counts), everything else as the eight
// bytes of the double, so every number arrives with exactly the bits it left
// with (NaN payloads included) except -0, which travels as the integer 0.

#include "core/netcodec/NetValue.h"

#include "core/netcodec/NetCodec.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Net {

Value Value::makeBoolean(bool value) {
    Value v;
    v.kind = Kind::Boolean;
    v.boolean = value;
    return v;
}

Value Value::makeNumber(double value) {
    Value v;
    v.kind = Kind::Number;
    v.number = value;
    return v;
}

Value Value::makeString(std::string value) {
    Value v;
    v.kind = Kind::String;
    v.text = std::move(value);
    return v;
}

Value Value::makeVector(const glm::vec3& value) {
    Value v;
    v.kind = Kind::Vector;
    v.vector = value;
    return v;
}

void Writer::value(const Value& value) {
    u8(std::uint8_t(value.kind));
    switch (value.kind) {
    case Value::Kind::Nil:
        break;
    case Value::Kind::Boolean:
        u8(value.boolean ? 1 : 0);
        break;
    case Value::Kind::Number:
        if (value.number == std::round(value.number) && std::fabs(value.number) < 1e15) {
            u8(1);
            signedVarint(std::int64_t(value.number));
        } else {
            u8(0);
            std::uint64_t bits = 0;
            std::memcpy(&bits, &value.number, sizeof bits);
            u32(std::uint32_t(bits));
            u32(std::uint32_t(bits >> 32));
        }
        break;
    case Value::Kind::String:
        string(value.text);
        break;
    case Value::Kind::Vector:
        f32(value.vector.x);
        f32(value.vector.y);
        f32(value.vector.z);
        break;
    }
}

Value Reader::value() {
    Value result;
    if (remaining() == 0) {
        error = true;
        return result;
    }
    const std::uint8_t kind = u8();
    if (kind > 4) {
        error = true;
        return result;
    }
    result.kind = Value::Kind(kind);
    switch (result.kind) {
    case Value::Kind::Nil:
        break;
    case Value::Kind::Boolean:
        result.boolean = u8() != 0;
        break;
    case Value::Kind::Number: {
        if (remaining() == 0) {
            error = true;
            break;
        }
        if (u8() != 0) {
            result.number = double(signedVarint());
        } else {
            const std::uint64_t low = u32();
            const std::uint64_t high = u32();
            const std::uint64_t bits = low | (high << 32);
            std::memcpy(&result.number, &bits, sizeof bits);
        }
        break;
    }
    case Value::Kind::String:
        result.text = string();
        break;
    case Value::Kind::Vector: {
        for (int axis = 0; axis < 3; ++axis) {
            result.vector[axis] = f32();
        }
        break;
    }
    }
    return result;
}

std::string valueText(const Value& value) {
    char buffer[96];
    switch (value.kind) {
    case Value::Kind::Nil:
        return "nil";
    case Value::Kind::Boolean:
        return value.boolean ? "true" : "false";
    case Value::Kind::Number:
        std::snprintf(buffer, sizeof buffer, "%g", value.number);
        return buffer;
    case Value::Kind::String:
        return value.text;
    case Value::Kind::Vector:
        std::snprintf(buffer, sizeof buffer, "(%g, %g, %g)", double(value.vector.x), double(value.vector.y),
                      double(value.vector.z));
        return buffer;
    }
    return std::string();
}

} // namespace Net
