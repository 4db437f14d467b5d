// Lua values and JSON.
//
// The two conversions round-trip plain Lua tables: sequences become arrays, other tables objects; number keys
// become their decimal text and come back as numbers; string keys that look like numbers (or begin with a
// backslash) get a backslash in front on the way out and lose it on the way in. What JSON cannot hold (functions,
// userdata, threads, non-string keys of other types, cycles, nesting past 33 levels, more than a million tables)
// becomes null, and the thread's conversion context tells a caller that asked whether a cycle or the size cut
// something off.
//
// Numbers are written and read without the C library's locale-dependent functions.

#include "script/EngineLua.h"

#include <nlohmann/json.hpp>

extern "C" {
#include <lua.h>
}

#include <algorithm>
#include <charconv>
#include <cmath>

namespace EngineLua {

namespace {

constexpr int kDeepestTable = 32; ///< depth of the last table level converted (the outermost is 0)
constexpr std::size_t kMostTables = 1000000;
constexpr int kDeepestJson = 512; ///< levels of a JSON value pushed; deeper ones become nil

thread_local JsonContext* tCurrent = nullptr;

/// "%.17g" of a double, whatever the locale.
std::string floatKeyText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 17);
    return std::string(buffer, result.ptr);
}

nlohmann::json tableToJson(lua_State* state, int index, int depth) {
    JsonContext* context = JsonContext::current();
    const void* table = lua_topointer(state, index);
    if (context != nullptr) {
        if (std::find(context->path.begin(), context->path.end(), table) != context->path.end()) {
            context->cycle = true;
            return nullptr;
        }
        if (context->tables + 1 > kMostTables) {
            context->tooBig = true;
            return nullptr;
        }
    }
    JsonScope scope(table);
    ++scope.context().tables;

    // Count the keys; a table whose raw length equals its key count is a sequence.
    std::size_t keys = 0;
    lua_pushnil(state);
    while (lua_next(state, index) != 0) {
        ++keys;
        lua_pop(state, 1);
    }
    const auto length = static_cast<std::size_t>(lua_rawlen(state, index));
    if (length > 0 && length == keys) {
        nlohmann::json array = nlohmann::json::array();
        for (std::size_t i = 1; i <= length; ++i) {
            lua_rawgeti(state, index, static_cast<lua_Integer>(i));
            array.push_back(toJson(state, lua_gettop(state), depth + 1));
            lua_pop(state, 1);
        }
        return array;
    }
    nlohmann::json object = nlohmann::json::object();
    lua_pushnil(state);
    while (lua_next(state, index) != 0) {
        // key at -2, value at -1; the key is never converted in place (that would break the walk).
        std::string key;
        bool keep = true;
        const int keyType = lua_type(state, -2);
        if (keyType == LUA_TNUMBER) {
            key = lua_isinteger(state, -2) ? std::to_string(lua_tointeger(state, -2))
                                           : floatKeyText(lua_tonumber(state, -2));
        } else if (keyType == LUA_TSTRING) {
            std::size_t size = 0;
            const char* text = lua_tolstring(state, -2, &size);
            key.assign(text, size);
            bool integerForm = false;
            std::int64_t integer = 0;
            double number = 0.0;
            if (!key.empty() && (key[0] == '\\' || numericKeyText(key, integerForm, integer, number))) {
                key.insert(key.begin(), '\\');
            }
        } else {
            keep = false;
        }
        if (keep) {
            object[key] = toJson(state, lua_gettop(state), depth + 1);
        }
        lua_pop(state, 1);
    }
    return object;
}

void pushJsonAt(lua_State* state, const nlohmann::json& value, int depth) {
    if (depth > kDeepestJson || lua_checkstack(state, 4) == 0) {
        lua_pushnil(state);
        return;
    }
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        lua_createtable(state, 0, static_cast<int>(std::min<std::size_t>(value.size(), 1u << 20)));
        for (auto it = value.begin(); it != value.end(); ++it) {
            pushJsonKey(state, it.key());
            pushJsonAt(state, it.value(), depth + 1);
            lua_rawset(state, -3);
        }
        return;
    }
    case nlohmann::json::value_t::array: {
        lua_createtable(state, static_cast<int>(std::min<std::size_t>(value.size(), 1u << 20)), 0);
        lua_Integer i = 1;
        for (const auto& element : value) {
            pushJsonAt(state, element, depth + 1);
            lua_rawseti(state, -2, i++);
        }
        return;
    }
    case nlohmann::json::value_t::string: {
        const auto& text = value.get_ref<const std::string&>();
        lua_pushlstring(state, text.data(), text.size());
        return;
    }
    case nlohmann::json::value_t::boolean:
        lua_pushboolean(state, value.get<bool>() ? 1 : 0);
        return;
    case nlohmann::json::value_t::number_integer:
        lua_pushinteger(state, static_cast<lua_Integer>(value.get<std::int64_t>()));
        return;
    case nlohmann::json::value_t::number_unsigned:
        lua_pushinteger(state, static_cast<lua_Integer>(value.get<std::uint64_t>()));
        return;
    case nlohmann::json::value_t::number_float:
        lua_pushnumber(state, value.get<double>());
        return;
    default:
        lua_pushnil(state);
        return;
    }
}

} // namespace

void JsonContext::install() {
    previous = tCurrent;
    tCurrent = this;
}

void JsonContext::uninstall() {
    if (tCurrent == this) {
        tCurrent = previous;
    }
}

JsonContext* JsonContext::current() {
    return tCurrent;
}

JsonScope::JsonScope(const void* table) {
    if (tCurrent == nullptr) {
        context_ = new JsonContext;
        owns_ = true;
        context_->install();
    } else {
        context_ = tCurrent;
    }
    context_->path.push_back(table);
}

JsonScope::~JsonScope() {
    context_->path.pop_back();
    if (owns_) {
        context_->uninstall();
        delete context_;
    }
}

nlohmann::json toJson(lua_State* state, int index, int depth) {
    index = lua_absindex(state, index);
    switch (lua_type(state, index)) {
    case LUA_TBOOLEAN:
        return lua_toboolean(state, index) != 0;
    case LUA_TNUMBER:
        if (lua_isinteger(state, index)) {
            return static_cast<std::int64_t>(lua_tointeger(state, index));
        }
        return lua_tonumber(state, index);
    case LUA_TSTRING: {
        std::size_t size = 0;
        const char* text = lua_tolstring(state, index, &size);
        return std::string(text, size);
    }
    case LUA_TTABLE:
        if (depth > kDeepestTable || lua_checkstack(state, 8) == 0) {
            return nullptr;
        }
        return tableToJson(state, index, depth);
    default:
        return nullptr;
    }
}

void pushJson(lua_State* state, const nlohmann::json& value) {
    pushJsonAt(state, value, 0);
}

void pushJsonKey(lua_State* state, const std::string& key) {
    if (!key.empty() && key[0] == '\\') {
        lua_pushlstring(state, key.data() + 1, key.size() - 1);
        return;
    }
    bool integerForm = false;
    std::int64_t integer = 0;
    double number = 0.0;
    if (numericKeyText(key, integerForm, integer, number)) {
        if (integerForm) {
            lua_pushinteger(state, static_cast<lua_Integer>(integer));
        } else {
            lua_pushnumber(state, number);
        }
        return;
    }
    lua_pushlstring(state, key.data(), key.size());
}

bool numericKeyText(const std::string& key, bool& integerForm, std::int64_t& integer, double& number) {
    integerForm = false;
    if (key.empty() || key.size() > 40) {
        return false;
    }
    const std::size_t start = key[0] == '-' ? 1 : 0;
    if (start == key.size()) {
        return false;
    }
    const bool allDigits =
        std::all_of(key.begin() + static_cast<std::ptrdiff_t>(start), key.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (allDigits) {
        const std::size_t digits = key.size() - start;
        if ((digits > 1 && key[start] == '0') || digits > 18) {
            return false;
        }
        std::int64_t value = 0;
        std::from_chars(key.data() + start, key.data() + key.size(), value);
        integer = start == 1 ? -value : value;
        integerForm = true;
        return true;
    }
    if (!std::all_of(key.begin(), key.end(), [](char c) {
            return c == '+' || c == '-' || c == '.' || c == 'e' || (c >= '0' && c <= '9');
        })) {
        return false;
    }
    // The decimal reading the C library would do in the "C" locale, which also takes one leading '+'.
    const char* first = key.data();
    const char* last = key.data() + key.size();
    if (*first == '+' && first + 1 < last && first[1] != '-' && first[1] != '+') {
        ++first;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error != std::errc() || end != last || !std::isfinite(value)) {
        return false;
    }
    number = value;
    return true;
}

} // namespace EngineLua
