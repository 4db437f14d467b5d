// The level text layout.
//
// Level files and every other level-shaped document are written in one fixed layout, to the byte: one object
// member per line with two-space indentation, arrays of plain values on one line however long, arrays holding an
// object or an array expanded one element per line, and numbers in their shortest form. Objects list their keys in
// the JSON library's sorted order. The whole text is built in memory before anything is written, so a string that
// is not valid UTF-8 (the library's error 316) abandons it without touching a file.
//
// A floating-point number that survives the round trip through single precision is written with the shortest digits
// that read back as that float (a field holding 0.1 gives "0.1"); others with the shortest digits of the double.
// Fixed notation wins ties with scientific notation, and a number without a point or exponent gets ".0", so floats
// stay floats when read back. Non-finite numbers follow the engine's rule (an infinity is the largest float of
// its sign, NaN is 0), so a saved level always reads back.

#include "core/JsonNumbers.h"
#include "scene/Scene.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>

using nlohmann::json;

namespace {

void newLine(int depth, std::string& out) {
    out.push_back('\n');
    out.append(std::size_t(depth) * 2, ' ');
}

/// A string in the JSON library's compact form (its escapes, UTF-8 copied, error 316 on invalid UTF-8).
void appendString(const std::string& text, std::string& out) {
    bool plain = true;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') {
            plain = false;
            break;
        }
    }
    if (plain) {
        out.push_back('"');
        out.append(text);
        out.push_back('"');
        return;
    }
    out.append(json(text).dump());
}

} // namespace

void Scene::formatNumber(const json& value, std::string& out) {
    char buffer[64];
    if (value.is_number_unsigned()) {
        auto end = std::to_chars(buffer, buffer + sizeof buffer, value.get_ref<const json::number_unsigned_t&>()).ptr;
        out.append(buffer, end);
        return;
    }
    if (value.is_number_integer()) {
        auto end = std::to_chars(buffer, buffer + sizeof buffer, value.get_ref<const json::number_integer_t&>()).ptr;
        out.append(buffer, end);
        return;
    }
    // The engine's rule for written numbers: an infinity as the largest float of its sign, NaN as 0, never null.
    const double number = Json::storedNumber(value.get<double>());
    const bool single = std::fabs(number) <= double(std::numeric_limits<float>::max()) &&
                        static_cast<double>(static_cast<float>(number)) == number;
    char* end = single ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(number)).ptr
                       : std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    const std::string_view text(buffer, std::size_t(end - buffer));
    out.append(text);
    if (text.find_first_of(".eE") == std::string_view::npos) {
        out.append(".0");
    }
}

void Scene::formatLevelJson(const json& value, int depth, std::string& out) {
    switch (value.type()) {
    case json::value_t::object: {
        if (value.empty()) {
            out.append("{}");
            return;
        }
        out.push_back('{');
        bool first = true;
        for (const auto& [key, element] : value.get_ref<const json::object_t&>()) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            newLine(depth + 1, out);
            appendString(key, out);
            out.append(": ");
            formatLevelJson(element, depth + 1, out);
        }
        newLine(depth, out);
        out.push_back('}');
        return;
    }
    case json::value_t::array: {
        const auto& elements = value.get_ref<const json::array_t&>();
        bool expanded = false;
        for (const json& element : elements) {
            if (element.is_structured()) {
                expanded = true;
                break;
            }
        }
        out.push_back('[');
        bool first = true;
        for (const json& element : elements) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            if (expanded) {
                newLine(depth + 1, out);
            }
            formatLevelJson(element, depth + 1, out);
        }
        if (expanded) {
            newLine(depth, out);
        }
        out.push_back(']');
        return;
    }
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
        formatNumber(value, out);
        return;
    case json::value_t::string:
        appendString(value.get_ref<const std::string&>(), out);
        return;
    case json::value_t::boolean:
        out.append(value.get<bool>() ? "true" : "false");
        return;
    default:
        // null, and the library's binary and discarded values in its compact form
        out.append(value.dump(-1, ' ', false, json::error_handler_t::strict));
        return;
    }
}

std::string Scene::levelJsonText(const json& value) {
    std::string out;
    out.reserve(1048576);
    formatLevelJson(value, 0, out);
    out.push_back('\n');
    return out;
}
