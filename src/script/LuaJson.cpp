// Lua values to JSON and back for the gameplay tables. A thread-local context shared by nested conversions holds
// the tables on the current path (a cycle gives null) and the number of tables seen (past a million every table
// gives null); the outermost conversion makes it and frees it on every exit.

#include "script/LuaJson.h"

#include <nlohmann/json.hpp>

extern "C" {
#include <lua.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace LuaJson {

namespace {

constexpr int kMaxDepth = 17;
constexpr std::size_t kMaxTables = 1000000;

struct Context {
    std::vector<const void*> path;
    std::size_t tables = 0;
};

thread_local Context* tlsContext = nullptr;

/// The context of the running conversion, made by the outermost table and freed when it ends.
class ContextScope {
public:
    ContextScope() {
        if (tlsContext == nullptr) {
            tlsContext = &own_;
            owner_ = true;
        }
    }
    ~ContextScope() {
        if (owner_) {
            tlsContext = nullptr;
        }
    }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
    Context& context() { return *tlsContext; }

private:
    Context own_;
    bool owner_ = false;
};

/// A string up to its first zero byte.
std::string textUpToZero(lua_State* L, int index) {
    std::size_t size = 0;
    const char* text = lua_tolstring(L, index, &size);
    return std::string(text, strnlen(text, size));
}

nlohmann::json convertTable(lua_State* L, int index, int depth) {
    if (lua_checkstack(L, 8) == 0) {
        return nullptr;
    }
    ContextScope scope;
    Context& context = scope.context();
    if (++context.tables > kMaxTables) {
        return nullptr;
    }
    const void* table = lua_topointer(L, index);
    if (std::find(context.path.begin(), context.path.end(), table) != context.path.end()) {
        return nullptr;
    }
    context.path.push_back(table);
    struct PathPop {
        Context& context;
        ~PathPop() { context.path.pop_back(); }
    } pop{context};

    const lua_Unsigned border = lua_rawlen(L, index);
    lua_pushnil(L);
    if (lua_next(L, index) == 0) {
        return depth > 0 ? nlohmann::json::array() : nlohmann::json::object();
    }
    lua_pop(L, 2);
    if (border > 0) {
        nlohmann::json array = nlohmann::json::array();
        for (lua_Unsigned i = 1; i <= border; ++i) {
            lua_rawgeti(L, index, static_cast<lua_Integer>(i));
            array.push_back(convert(L, -1, depth + 1));
            lua_pop(L, 1);
        }
        return array;
    }
    nlohmann::json object = nlohmann::json::object();
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING) {
            object[textUpToZero(L, -2)] = convert(L, -1, depth + 1);
        }
        lua_pop(L, 1);
    }
    return object;
}

} // namespace

nlohmann::json convert(lua_State* L, int index, int depth) {
    index = lua_absindex(L, index);
    if (depth >= kMaxDepth) {
        return nullptr;
    }
    try {
        switch (lua_type(L, index)) {
        case LUA_TBOOLEAN:
            return lua_toboolean(L, index) != 0;
        case LUA_TNUMBER:
            if (lua_isinteger(L, index) != 0) {
                return static_cast<std::int64_t>(lua_tointeger(L, index));
            }
            return static_cast<double>(lua_tonumber(L, index));
        case LUA_TSTRING:
            return textUpToZero(L, index);
        case LUA_TTABLE:
            return convertTable(L, index, depth);
        default:
            return nullptr;
        }
    } catch (...) {
        return nullptr; // out of memory: the value is lost, the conversion goes on
    }
}

nlohmann::json fromLua(lua_State* L, int index) {
    return convert(L, index, 1);
}

namespace {

/// Nesting past which pushed values become nil: keeps the native recursion bounded for documents from outside.
constexpr int kMaxPushDepth = 256;

void pushAt(lua_State* L, const nlohmann::json& value, int depth) {
    if (lua_checkstack(L, 4) == 0 || depth > kMaxPushDepth) {
        lua_pushnil(L);
        return;
    }
    switch (value.type()) {
    case nlohmann::json::value_t::object:
        lua_createtable(L, 0, static_cast<int>(std::min<std::size_t>(value.size(), 1u << 20)));
        for (const auto& [key, member] : value.items()) {
            pushAt(L, member, depth + 1);
            lua_setfield(L, -2, key.c_str());
        }
        return;
    case nlohmann::json::value_t::array: {
        lua_createtable(L, static_cast<int>(std::min<std::size_t>(value.size(), 1u << 20)), 0);
        lua_Integer index = 1;
        for (const nlohmann::json& element : value) {
            pushAt(L, element, depth + 1);
            lua_rawseti(L, -2, index++);
        }
        return;
    }
    case nlohmann::json::value_t::string: {
        const std::string& text = value.get_ref<const std::string&>();
        lua_pushlstring(L, text.c_str(), strnlen(text.c_str(), text.size()));
        return;
    }
    case nlohmann::json::value_t::boolean:
        lua_pushboolean(L, value.get<bool>() ? 1 : 0);
        return;
    case nlohmann::json::value_t::number_float:
        lua_pushnumber(L, value.get<double>());
        return;
    case nlohmann::json::value_t::number_integer:
        lua_pushinteger(L, static_cast<lua_Integer>(value.get<std::int64_t>()));
        return;
    case nlohmann::json::value_t::number_unsigned:
        lua_pushinteger(L, static_cast<lua_Integer>(value.get<std::uint64_t>()));
        return;
    default:
        lua_pushnil(L);
        return;
    }
}

} // namespace

void push(lua_State* L, const nlohmann::json& value) {
    pushAt(L, value, 0);
}

} // namespace LuaJson
