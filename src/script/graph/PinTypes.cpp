// Pin types and the Lua text of values.
//
// Type texts are small and forgiving: a word that names no kind reads as any, a missing ">" is forgiven, and a
// head other than "array" before "<" reads as a map. Every type parseType can give prints back to a text that
// parses to the same type, which the file format relies on.
//
// The Lua text functions write source that the graph compiler splices into modules and that Lua must read back
// as the same value on every machine: numbers go through std::to_chars (never printf, whose decimal point follows
// the locale), strings escape only what Lua needs, and typed literals read JSON leniently, so that a value of the
// wrong JSON type still gives a defined text rather than an error.

#include "script/graph/PinTypes.h"

#include "core/LuaQuote.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>

#include <locale.h>

namespace KGraph {

namespace {

struct KindInfo {
    const char* name;
    const char* display;
    uint8_t red, green, blue;
};

// Indexed by kind number.
constexpr std::array<KindInfo, 14> kKinds = {{
    {"exec", "Exec", 240, 240, 240},
    {"bool", "Boolean", 200, 40, 40},
    {"int", "Integer", 60, 220, 170},
    {"float", "Float", 140, 230, 70},
    {"string", "String", 235, 60, 200},
    {"vec3", "Vector", 250, 200, 40},
    {"rotator", "Rotator", 150, 165, 250},
    {"color", "Color", 60, 110, 240},
    {"actor", "Actor Reference", 50, 170, 245},
    {"array", "Array", 150, 150, 150},
    {"map", "Map", 150, 150, 150},
    {"any", "Wildcard", 150, 150, 150},
    {"delegate", "Event", 240, 90, 80},
    {"class", "Class Reference", 150, 70, 220},
}};

const KindInfo* kindInfo(PinKind kind) {
    const int32_t number = static_cast<int32_t>(kind);
    return number >= 0 && number < int32_t(kKinds.size()) ? &kKinds[std::size_t(number)] : nullptr;
}

/// A kind outside 0..13 is any.
PinKind normalKind(PinKind kind) {
    return kindInfo(kind) ? kind : PinKind::Any;
}

uint32_t packColor(uint8_t red, uint8_t green, uint8_t blue) {
    return 0xff000000u | (uint32_t(blue) << 16) | (uint32_t(green) << 8) | uint32_t(red);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLuaKeyword(std::string_view text) {
    static const std::set<std::string_view> keywords = {
        "and", "break", "do",  "else", "elseif", "end",    "false", "for",  "function", "goto",  "if",
        "in",  "local", "nil", "not",  "or",     "repeat", "return", "then", "true",     "until", "while"};
    return keywords.count(text) != 0;
}

void appendChars(std::string& out, const char* first, const char* last) {
    out.append(first, std::size_t(last - first));
}

/// A string value as JSON text, with the replace handler for text that is not UTF-8.
std::string compactJson(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

/// "{" + the texts of the value's entries (array elements or object members, in order) joined by ", " + "}".
template <typename EntryText> std::string bracedEntries(const nlohmann::json& value, EntryText entryText) {
    std::string out = "{";
    bool first = true;
    for (const auto& entry : value.items()) {
        if (!first) {
            out += ", ";
        }
        first = false;
        out += entryText(entry.key(), entry.value());
    }
    return out + "}";
}

} // namespace

const char* kindName(PinKind kind) {
    const KindInfo* info = kindInfo(kind);
    return info ? info->name : "any";
}

const char* kindDisplayName(PinKind kind) {
    const KindInfo* info = kindInfo(kind);
    return info ? info->display : "Wildcard";
}

uint32_t pinColor(PinType type) {
    PinKind kind = normalKind(type.kind);
    if (kind == PinKind::Array || kind == PinKind::Map) {
        kind = normalKind(type.element);
    }
    const KindInfo& info = *kindInfo(kind);
    return packColor(info.red, info.green, info.blue);
}

PinKind kindFromName(std::string_view name) {
    static const std::map<std::string_view, PinKind> kinds = [] {
        std::map<std::string_view, PinKind> table;
        for (std::size_t i = 0; i < kKinds.size(); ++i) {
            table.emplace(kKinds[i].name, static_cast<PinKind>(i));
        }
        table.emplace("rgb", PinKind::Color);
        return table;
    }();
    const auto found = kinds.find(name);
    return found == kinds.end() ? PinKind::Any : found->second;
}

PinType parseType(std::string_view text) {
    const std::string trimmed = trim(text);
    const std::size_t open = trimmed.find('<');
    if (open == std::string::npos) {
        return {kindFromName(trimmed), PinKind::Any, PinKind::String};
    }
    const std::string_view head = std::string_view(trimmed).substr(0, open);
    std::string_view inner = std::string_view(trimmed).substr(open + 1);
    if (!inner.empty() && inner.back() == '>') {
        inner.remove_suffix(1);
    }
    if (head == "array") {
        return {PinKind::Array, kindFromName(trim(inner)), PinKind::String};
    }
    const std::size_t comma = inner.find(',');
    if (comma == std::string_view::npos) {
        return {PinKind::Map, kindFromName(trim(inner)), PinKind::String};
    }
    const PinKind key = kindFromName(trim(inner.substr(0, comma))) == PinKind::Int ? PinKind::Int : PinKind::String;
    return {PinKind::Map, kindFromName(trim(inner.substr(comma + 1))), key};
}

std::string typeName(PinType type) {
    if (type.kind == PinKind::Array) {
        return std::string("array<") + kindName(type.element) + ">";
    }
    if (type.kind == PinKind::Map) {
        return std::string("map<") + kindName(type.key) + "," + kindName(type.element) + ">";
    }
    return kindName(type.kind);
}

nlohmann::json defaultValue(PinType type) {
    switch (type.kind) {
    case PinKind::Bool:
        return false;
    case PinKind::Int:
        return 0;
    case PinKind::Float:
        return 0.0;
    case PinKind::String:
    case PinKind::Class:
        return "";
    case PinKind::Vec3:
    case PinKind::Rotator:
        return nlohmann::json::array({0.0, 0.0, 0.0});
    case PinKind::Color:
        return nlohmann::json::array({1.0, 1.0, 1.0, 1.0});
    case PinKind::Array:
        return nlohmann::json::array();
    case PinKind::Map:
        return nlohmann::json::object();
    default:
        return nullptr;
    }
}

// ---- Lua text --------------------------------------------------------------------------------------------------

std::string luaNumber(double value, bool asInteger) {
    char buffer[64];
    if (asInteger) {
        const double rounded = std::round(value); // halves away from zero
        const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, saturatingInt64(rounded));
        return std::string(buffer, end.ptr);
    }
    if (std::isnan(value)) {
        return "(0/0)";
    }
    if (std::isinf(value)) {
        return value > 0 ? "math.huge" : "-math.huge";
    }
    const std::to_chars_result end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
    std::string out;
    appendChars(out, buffer, end.ptr);
    if (out.find_first_of(".eE") == std::string::npos) {
        out += ".0";
    }
    return out;
}

std::string luaString(std::string_view bytes) {
    return luaQuote(bytes, LuaQuoteDelete::Keep);
}

bool isLuaIdentifier(std::string_view text) {
    if (text.empty() || isDigit(text.front())) {
        return false;
    }
    for (char c : text) {
        if (!isAsciiLetter(c) && !isDigit(c) && c != '_') {
            return false;
        }
    }
    return !isLuaKeyword(text);
}

std::string luaName(std::string_view text) {
    std::string name;
    name.reserve(text.size() + 2);
    for (char c : text) {
        name += isAsciiLetter(c) || isDigit(c) ? c : '_';
    }
    if (name.empty() || isDigit(name.front())) {
        name.insert(name.begin(), '_');
    }
    if (!isLuaIdentifier(name)) {
        name += '_';
    }
    return name;
}

std::string luaField(std::string_view prefix, std::string_view field) {
    std::string out(prefix);
    if (isLuaIdentifier(field)) {
        out += '.';
        out += field;
    } else {
        out += '[';
        out += luaString(field);
        out += ']';
    }
    return out;
}

std::string jsonToLua(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "nil";
    case nlohmann::json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return luaNumber(value.get<double>(), true);
    case nlohmann::json::value_t::number_float:
        return luaNumber(value.get<double>(), false);
    case nlohmann::json::value_t::string:
        return luaString(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array:
        return bracedEntries(value,
                             [](const std::string&, const nlohmann::json& element) { return jsonToLua(element); });
    case nlohmann::json::value_t::object:
        return bracedEntries(value, [](const std::string& name, const nlohmann::json& member) {
            std::string entry = "[";
            entry += luaString(name);
            entry += "] = ";
            entry += jsonToLua(member);
            return entry;
        });
    default:
        return "nil";
    }
}

std::string luaLiteral(PinType type, const nlohmann::json& value) {
    switch (type.kind) {
    case PinKind::Bool: {
        if (value.is_boolean()) {
            return value.get<bool>() ? "true" : "false";
        }
        return numberOr(value, 0.0) != 0.0 ? "true" : "false"; // NaN is not 0
    }
    case PinKind::Int:
        return luaNumber(std::trunc(numberOr(value, 0.0)), true);
    case PinKind::Float:
        return luaNumber(numberOr(value, 0.0), false);
    case PinKind::String: {
        if (value.is_string()) {
            return luaString(value.get_ref<const std::string&>());
        }
        return luaString(value.is_null() ? std::string() : compactJson(value));
    }
    case PinKind::Vec3:
    case PinKind::Rotator:
        return "KG.vec3(" + luaNumber(elementNumberOr(value, 0, 0.0), false) + ", " +
               luaNumber(elementNumberOr(value, 1, 0.0), false) + ", " +
               luaNumber(elementNumberOr(value, 2, 0.0), false) + ")";
    case PinKind::Color:
        return "KG.color(" + luaNumber(elementNumberOr(value, 0, 1.0), false) + ", " +
               luaNumber(elementNumberOr(value, 1, 1.0), false) + ", " +
               luaNumber(elementNumberOr(value, 2, 1.0), false) + ", " +
               luaNumber(elementNumberOr(value, 3, 1.0), false) + ")";
    case PinKind::Actor:
        if (value.is_string() && !value.get_ref<const std::string&>().empty()) {
            return "Engine.find(" + luaString(value.get_ref<const std::string&>()) + ")";
        }
        return "nil";
    case PinKind::Array:
        if (!value.is_array()) {
            return "{}";
        }
        return bracedEntries(value, [&](const std::string&, const nlohmann::json& element) {
            return luaLiteral({type.element, PinKind::Any, PinKind::String}, element);
        });
    case PinKind::Map: {
        if (!value.is_object()) {
            return "{}";
        }
        const PinType valueType{type.element, PinKind::Any, PinKind::String};
        return bracedEntries(value, [&](const std::string& name, const nlohmann::json& member) {
            std::string entry = "[";
            entry += type.key == PinKind::Int ? luaNumber(leadingNumber(name), true) : luaString(name);
            entry += "] = ";
            entry += luaLiteral(valueType, member);
            return entry;
        });
    }
    case PinKind::Class:
        return luaString(value.is_string() ? value.get_ref<const std::string&>() : std::string());
    default:
        return jsonToLua(value);
    }
}

double numberOr(const nlohmann::json& value, double fallback) {
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? 1.0 : 0.0;
    }
    return fallback;
}

double elementNumberOr(const nlohmann::json& value, std::size_t index, double fallback) {
    if (value.is_array() && value.size() > index) {
        return numberOr(value[index], fallback);
    }
    return fallback;
}

// ---- Numbers from outside ------------------------------------------------------------------------------------

int64_t saturatingInt64(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exact as a double; every double below it converts.
    if (value >= 9223372036854775808.0) {
        return std::numeric_limits<int64_t>::max();
    }
    if (value <= -9223372036854775808.0) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(value);
}

int32_t saturatingInt32(double value) {
    const int64_t wide = saturatingInt64(value);
    if (wide > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (wide < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(wide);
}

double leadingNumber(std::string_view text) {
    // strtod with the C locale given explicitly: the process's numeric locale never changes what a file means.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const std::string terminated(text);
    return strtod_l(terminated.c_str(), nullptr, cLocale);
}

// ---- Paths and text ------------------------------------------------------------------------------------------

namespace {

bool endsWithNoCase(std::string_view text, std::string_view ending) {
    if (text.size() <= ending.size()) {
        return false; // at least one character before the ending
    }
    const std::string_view tail = text.substr(text.size() - ending.size());
    for (std::size_t i = 0; i < ending.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
        if (c != ending[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

bool isGraphPath(std::string_view path) {
    for (const char* ending : {".kgraph", ".kbp", ".kbpi", ".kbpfl", ".kbpml"}) {
        if (endsWithNoCase(path, ending)) {
            return true;
        }
    }
    return false;
}

bool isSchematicPath(std::string_view path) {
    return endsWithNoCase(path, ".kbp");
}

std::string trim(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isBlank(text[first])) {
        ++first;
    }
    while (last > first && isBlank(text[last - 1])) {
        --last;
    }
    return std::string(text.substr(first, last - first));
}

} // namespace KGraph
