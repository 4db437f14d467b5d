// Widget event handlers, property bindings and the generic property access of the UI script table.
//
// Handlers are Lua registry references keyed by (tree id, widget id, event kind); each frame the screen's events
// are handed to them in order, each call protected, its errors logged and never stopping the frame. Bindings are
// either expressions stored in the widget (compiled once per distinct text, disabled for good after an error) or
// functions held here; both run every frame for shown trees, before the screen's update.

#include "ui/lua/UILuaInternal.h"

#include "core/JsonNumbers.h"
#include "core/Log.h"
#include "script/LuaRuntime.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace UILua {

using namespace Internal;
using EngineLua::ScriptError;
using nlohmann::json;

namespace {

constexpr int kFailed = -2;

int messageHandler(lua_State* L) {
    const char* message = lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER ? lua_tostring(L, 1) : "error";
    luaL_traceback(L, L, message, 1);
    return 1;
}

std::string errorText(lua_State* L) {
    return lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER ? lua_tostring(L, -1) : "error";
}

void setHandler(lua_State* L, int kind) {
    WidgetRef ref = checkWidget(L);
    State& state = stateFor(L);
    const auto key = std::make_tuple(ref.treeId, ref.widget->id, kind);
    auto old = state.handlers.find(key);
    if (old != state.handlers.end()) {
        luaL_unref(L, LUA_REGISTRYINDEX, old->second);
        state.handlers.erase(old);
    }
    if (!lua_isnoneornil(L, 2)) {
        if (!lua_isfunction(L, 2)) throw EngineLua::typeError(L, 2, "function");
        lua_pushvalue(L, 2);
        state.handlers[key] = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_settop(L, 1);
}

template <int Kind> int onEvent(lua_State* L) {
    setHandler(L, Kind);
    return 1;
}

int wOn(lua_State* L) {
    checkWidget(L);
    const std::string name = EngineLua::checkText(L, 2, "on");
    int kind = -1;
    for (int k = 0; k < UI::EventKindCount; ++k) {
        if (k != UI::AnimationFinished && name == UI::eventName(k)) kind = k;
    }
    if (kind < 0) throw ScriptError("widget:on: there is no event called '" + name + "'");
    lua_remove(L, 2);
    setHandler(L, kind);
    return 1;
}

int wSet(lua_State* L) {
    WidgetRef ref = checkWidget(L);
    const std::string key = EngineLua::checkText(L, 2, "set");
    const json value = toJson(L, 3, 0);
    if (!ref.tree->setProperty(*ref.widget, key, value)) {
        throw ScriptError("widget:set: there is no property called '" + key + "'");
    }
    return 0;
}

int wGet(lua_State* L) {
    WidgetRef ref = checkWidget(L);
    pushJson(L, ref.tree->getProperty(*ref.widget, EngineLua::checkText(L, 2, "get")));
    return 1;
}

int wBind(lua_State* L) {
    WidgetRef ref = checkWidget(L);
    const std::string key = EngineLua::checkText(L, 2, "bind");
    State& state = stateFor(L);
    const auto bindingKey = std::make_tuple(ref.treeId, ref.widget->id, key);
    auto old = state.functionBindings.find(bindingKey);
    if (old != state.functionBindings.end()) {
        luaL_unref(L, LUA_REGISTRYINDEX, old->second);
        state.functionBindings.erase(old);
    }
    ref.widget->bindings.erase(key);
    const int type = lua_type(L, 3);
    if (type == LUA_TFUNCTION) {
        lua_pushvalue(L, 3);
        state.functionBindings[bindingKey] = luaL_ref(L, LUA_REGISTRYINDEX);
    } else if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        ref.widget->bindings[key] = lua_tostring(L, 3);
    } else if (type != LUA_TNIL && type != LUA_TNONE) {
        throw EngineLua::argumentError(L, 3, "a function or a Lua expression");
    }
    lua_settop(L, 1);
    return 1;
}

int wUnbind(lua_State* L) {
    lua_settop(L, 2);
    return wBind(L);
}

int wBindings(lua_State* L) {
    WidgetRef ref = checkWidget(L);
    const State& state = stateFor(L);
    lua_newtable(L);
    for (const auto& [key, expression] : ref.widget->bindings) {
        lua_pushlstring(L, expression.data(), expression.size());
        lua_setfield(L, -2, key.c_str());
    }
    for (const auto& [key, reference] : state.functionBindings) {
        if (std::get<0>(key) == ref.treeId && std::get<1>(key) == ref.widget->id) {
            lua_pushstring(L, "(function)");
            lua_setfield(L, -2, std::get<2>(key).c_str());
        }
    }
    return 1;
}

// Writes the value on top of the stack into the widget's property; whether it was applied.
bool applyBindingValue(lua_State* L, UI::Tree& tree, UI::Widget& w, const std::string& key) {
    const int type = lua_type(L, -1);
    if (key == "text") {
        if (type == LUA_TNIL) return false;
        std::string text = toText(L, -1);
        if (text != w.text) {
            w.text = std::move(text);
            w.caret = std::min(w.caret, static_cast<int>(w.text.size()));
        }
        return true;
    }
    if (type == LUA_TNUMBER) {
        const float n = Json::toFloat(lua_tonumber(L, -1));
        if (key == "value") return w.value = n, true;
        if (key == "percent") return w.value = w.minValue + (w.maxValue - w.minValue) * std::clamp(n, 0.0f, 1.0f), true;
        if (key == "opacity") return w.opacity = n, true;
        if (key == "selected") {
            lua_Integer i = 0;
            if (lua_isinteger(L, -1)) i = lua_tointeger(L, -1);
            else {
                const lua_Number d = lua_tonumber(L, -1);
                i = d == std::floor(d) && std::fabs(d) < 2e9 ? static_cast<lua_Integer>(d) : 0;
            }
            w.selected = static_cast<int>(std::clamp<lua_Integer>(i, -2000000000, 2000000000)) - 1;
            return true;
        }
    }
    if (key == "visible") return w.visibility = lua_toboolean(L, -1) ? UI::Visible : UI::Collapsed, true;
    if (key == "enabled") return w.enabled = lua_toboolean(L, -1) != 0, true;
    if (key == "checked") return w.checked = lua_toboolean(L, -1) != 0, true;
    return tree.setProperty(w, key, toJson(L, -1, 0));
}

int evaluateExpressions(lua_State* L, State& state, UI::Screen& screen) {
    int count = 0;
    for (const UI::Screen::Entry& entry : screen.entries) {
        if (!entry.shown || !entry.tree) continue;
        UI::Tree& tree = *entry.tree;
        std::vector<UI::Widget*> widgets;
        tree.forEach([&widgets](UI::Widget& w) {
            if (!w.bindings.empty()) widgets.push_back(&w);
        });
        for (UI::Widget* w : widgets) {
            const std::map<std::string, std::string> bindings = w->bindings;
            for (const auto& [key, expression] : bindings) {
                if (expression.empty()) continue;
                auto compiled = state.compiledExpressions.find(expression);
                if (compiled == state.compiledExpressions.end()) {
                    const std::string chunk = "return " + expression;
                    const std::string chunkName = "=binding " + w->name + "." + key;
                    int reference = kFailed;
                    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), chunkName.c_str()) != LUA_OK) {
                        Log::print(2, "LogScript", "UI binding %s.%s: %s", w->name.c_str(), key.c_str(),
                                   errorText(L).c_str());
                        lua_pop(L, 1);
                    } else {
                        reference = luaL_ref(L, LUA_REGISTRYINDEX);
                    }
                    compiled = state.compiledExpressions.emplace(expression, reference).first;
                }
                if (compiled->second == kFailed) continue;
                const int top = lua_gettop(L);
                lua_pushcfunction(L, messageHandler);
                lua_rawgeti(L, LUA_REGISTRYINDEX, compiled->second);
                if (lua_pcall(L, 0, 1, top + 1) != LUA_OK) {
                    Log::print(2, "LogScript", "UI binding %s.%s: %s", w->name.c_str(), key.c_str(),
                               errorText(L).c_str());
                    luaL_unref(L, LUA_REGISTRYINDEX, compiled->second);
                    compiled->second = kFailed;
                } else if (applyBindingValue(L, tree, *w, key)) {
                    ++count;
                }
                lua_settop(L, top);
            }
        }
    }
    return count;
}

int evaluateFunctions(lua_State* L, State& state, UI::Screen& screen) {
    int count = 0;
    for (auto it = state.functionBindings.begin(); it != state.functionBindings.end();) {
        const auto& [treeId, widgetId, key] = it->first;
        UI::Tree* tree = screen.find(treeId);
        UI::Widget* w = tree != nullptr ? tree->byId(widgetId) : nullptr;
        if (w == nullptr) {
            luaL_unref(L, LUA_REGISTRYINDEX, it->second);
            it = state.functionBindings.erase(it);
            continue;
        }
        if (!screen.isVisible(treeId)) {
            ++it;
            continue;
        }
        const int top = lua_gettop(L);
        lua_pushcfunction(L, messageHandler);
        lua_rawgeti(L, LUA_REGISTRYINDEX, it->second);
        if (LuaRuntime::protectedCall(L, 0, 1, top + 1) != LUA_OK) {
            Log::print(2, "LogScript", "UI binding %s.%s: %s", w->name.c_str(), key.c_str(), errorText(L).c_str());
            lua_settop(L, top);
            luaL_unref(L, LUA_REGISTRYINDEX, it->second);
            it = state.functionBindings.erase(it);
            continue;
        }
        if (applyBindingValue(L, *tree, *w, key)) ++count;
        lua_settop(L, top);
        ++it;
    }
    return count;
}

// Pushes the further arguments of an event's handler; their number.
int pushEventArguments(lua_State* L, const UI::WidgetEvent& event, const UI::Widget& w) {
    switch (event.kind) {
    case UI::Clicked:
        if (w.kind != UI::ListView) return 0;
        [[fallthrough]];
    case UI::SelectionChanged:
        lua_pushinteger(L, static_cast<lua_Integer>(event.value) + 1);
        lua_pushlstring(L, event.text.data(), event.text.size());
        return 2;
    case UI::ValueChanged:
        if (w.kind == UI::CheckBox || w.kind == UI::ExpandableArea) lua_pushboolean(L, event.value != 0.0f);
        else lua_pushnumber(L, event.value);
        return 1;
    case UI::TextChanged: case UI::TextCommitted: case UI::KeySelected:
        lua_pushlstring(L, event.text.data(), event.text.size());
        return 1;
    default:
        return 0;
    }
}

json tableToJson(lua_State* L, int index, int depth) {
    EngineLua::JsonContext* context = EngineLua::JsonContext::current();
    const void* table = lua_topointer(L, index);
    if (context != nullptr && (std::find(context->path.begin(), context->path.end(), table) != context->path.end() ||
                               context->tables + 1 > 1000000)) {
        return nullptr;
    }
    EngineLua::JsonScope scope(table);
    ++scope.context().tables;
    const lua_Unsigned length = lua_rawlen(L, index);
    if (length > 0) {
        json array = json::array();
        for (lua_Unsigned i = 1; i <= length; ++i) {
            lua_rawgeti(L, index, static_cast<lua_Integer>(i));
            array.push_back(toJson(L, -1, depth + 1));
            lua_pop(L, 1);
        }
        return array;
    }
    json object = json::object();
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING) {
            std::size_t size = 0;
            const char* key = lua_tolstring(L, -2, &size);
            object[std::string(key, size)] = toJson(L, -1, depth + 1);
        }
        lua_pop(L, 1);
    }
    return object;
}

} // namespace

namespace Internal {

int treeOnAnimationFinished(lua_State* L) {
    int id = 0;
    checkTree(L, id);
    if (!lua_isfunction(L, 2)) throw EngineLua::typeError(L, 2, "function");
    State& state = stateFor(L);
    auto old = state.finishedHandlers.find(id);
    if (old != state.finishedHandlers.end()) luaL_unref(L, LUA_REGISTRYINDEX, old->second);
    lua_pushvalue(L, 2);
    state.finishedHandlers[id] = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

void addEventMethods(lua_State* L) {
    const std::pair<const char*, lua_CFunction> methods[] = {
        {"on", EngineLua::guarded<wOn>},
        {"on_clicked", EngineLua::guarded<onEvent<UI::Clicked>>},
        {"on_pressed", EngineLua::guarded<onEvent<UI::Pressed>>},
        {"on_released", EngineLua::guarded<onEvent<UI::Released>>},
        {"on_hovered", EngineLua::guarded<onEvent<UI::Hovered>>},
        {"on_unhovered", EngineLua::guarded<onEvent<UI::Unhovered>>},
        {"on_value_changed", EngineLua::guarded<onEvent<UI::ValueChanged>>},
        {"on_text_changed", EngineLua::guarded<onEvent<UI::TextChanged>>},
        {"on_text_committed", EngineLua::guarded<onEvent<UI::TextCommitted>>},
        {"on_selection_changed", EngineLua::guarded<onEvent<UI::SelectionChanged>>},
        {"on_focus", EngineLua::guarded<onEvent<UI::FocusGained>>},
        {"on_focus_lost", EngineLua::guarded<onEvent<UI::FocusLost>>},
        {"set", EngineLua::guarded<wSet>},
        {"get", EngineLua::guarded<wGet>},
        {"bind", EngineLua::guarded<wBind>},
        {"unbind", EngineLua::guarded<wUnbind>},
        {"bindings", EngineLua::guarded<wBindings>},
    };
    for (const auto& [name, function] : methods) EngineLua::setFunction(L, name, function);
}

} // namespace Internal

int callHandler(lua_State* L, UI::Screen& screen) {
    std::vector<UI::WidgetEvent> events = screen.takeEvents();
    int count = 0;
    for (const UI::WidgetEvent& event : events) {
        State& state = stateFor(L);
        const int top = lua_gettop(L);
        lua_pushcfunction(L, messageHandler);
        int arguments = 0;
        if (event.kind == UI::AnimationFinished) {
            auto handler = state.finishedHandlers.find(event.treeId);
            if (handler == state.finishedHandlers.end()) {
                lua_settop(L, top);
                continue;
            }
            lua_rawgeti(L, LUA_REGISTRYINDEX, handler->second);
            lua_pushlstring(L, event.widgetName.data(), event.widgetName.size());
            lua_pushlstring(L, event.text.data(), event.text.size());
            arguments = 2;
        } else {
            auto handler = state.handlers.find(std::make_tuple(event.treeId, event.widgetId, event.kind));
            UI::Tree* tree = screen.find(event.treeId);
            UI::Widget* w = tree != nullptr ? tree->byId(event.widgetId) : nullptr;
            if (handler == state.handlers.end() || w == nullptr) {
                lua_settop(L, top);
                continue;
            }
            lua_rawgeti(L, LUA_REGISTRYINDEX, handler->second);
            pushWidget(L, event.treeId, event.widgetId);
            arguments = 1 + pushEventArguments(L, event, *w);
        }
        if (LuaRuntime::protectedCall(L, arguments, 0, top + 1) != LUA_OK) {
            Log::print(2, "LogScript", "UI callback (%s of %s): %s", UI::eventName(event.kind),
                       event.widgetName.c_str(), errorText(L).c_str());
        }
        lua_settop(L, top);
        ++count;
    }
    return count;
}

int updateBindings(lua_State* L, UI::Screen& screen) {
    auto& all = stateFor(L);
    const int top = lua_gettop(L);
    const int count = evaluateExpressions(L, all, screen) + evaluateFunctions(L, all, screen);
    lua_settop(L, top);
    return count;
}

json toJson(lua_State* L, int index, int depth) {
    index = lua_absindex(L, index);
    switch (lua_type(L, index)) {
    case LUA_TBOOLEAN: return lua_toboolean(L, index) != 0;
    case LUA_TNUMBER: return static_cast<double>(lua_tonumber(L, index));
    case LUA_TSTRING: {
        std::size_t size = 0;
        const char* text = lua_tolstring(L, index, &size);
        return std::string(text, size);
    }
    case LUA_TTABLE:
        if (depth == 9 || lua_checkstack(L, 8) == 0) return nullptr;
        return tableToJson(L, index, depth);
    default:
        return nullptr;
    }
}

void pushJson(lua_State* L, const json& value) {
    if (lua_checkstack(L, 4) == 0) {
        lua_pushnil(L);
        return;
    }
    switch (value.type()) {
    case json::value_t::object:
        lua_newtable(L);
        for (auto it = value.begin(); it != value.end(); ++it) {
            pushJson(L, it.value());
            lua_setfield(L, -2, it.key().c_str());
        }
        return;
    case json::value_t::array: {
        lua_newtable(L);
        lua_Integer i = 1;
        for (const json& element : value) {
            pushJson(L, element);
            lua_rawseti(L, -2, i++);
        }
        return;
    }
    case json::value_t::string: {
        const std::string& text = value.get_ref<const std::string&>();
        lua_pushlstring(L, text.data(), text.size());
        return;
    }
    case json::value_t::boolean: lua_pushboolean(L, value.get<bool>()); return;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: lua_pushnumber(L, value.get<double>()); return;
    default: lua_pushnil(L); return;
    }
}

} // namespace UILua
