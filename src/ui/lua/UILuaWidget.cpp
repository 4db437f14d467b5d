// The widget methods of the UI script table: reading and changing a widget's text, value, look, place and items,
// adding and removing widgets, focus and widget-scoped animations.

#include "ui/lua/UILuaInternal.h"

#include "core/JsonNumbers.h"
#include "core/Log.h"
#include "ui/Fonts.h"

#include <algorithm>
#include <cmath>

namespace UILua::Internal {
namespace {

using EngineLua::ScriptError;

float number(lua_State* L, int position, const char* function) {
    return Json::toFloat(EngineLua::checkNumber(L, position, function));
}

glm::vec4 colourArgs(lua_State* L, const char* function) {
    return {number(L, 2, function), number(L, 3, function), number(L, 4, function),
            Json::toFloat(EngineLua::optNumber(L, 5, function, 1.0))};
}

// Cuts a text after n characters counted by UTF-8 lead bytes.
std::string cutCharacters(const std::string& text, int n) {
    std::size_t p = 0;
    for (int i = 0; i < n && p < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[p]);
        p += (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    }
    return text.substr(0, std::min(p, text.size()));
}

void setText(UI::Widget& w, std::string text) {
    if (w.kind == UI::TextInput && w.maxLength > 0) text = cutCharacters(text, w.maxLength);
    w.text = std::move(text);
    w.caret = std::min(w.caret, static_cast<int>(w.text.size()));
    w.textKey.clear();
}

int wName(lua_State* L) {
    lua_pushstring(L, checkWidget(L).widget->name.c_str());
    return 1;
}
int wType(lua_State* L) {
    lua_pushstring(L, UI::kindName(checkWidget(L).widget->kind));
    return 1;
}
int wIsValid(lua_State* L) {
    auto* handle = static_cast<WidgetHandle*>(luaL_testudata(L, 1, kWidgetMetatable));
    if (handle == nullptr) throw EngineLua::typeError(L, 1, kWidgetMetatable);
    UI::Screen* screen = stateFor(L).screen;
    UI::Tree* tree = screen != nullptr ? screen->find(handle->treeId) : nullptr;
    lua_pushboolean(L, tree != nullptr && tree->byId(handle->widgetId) != nullptr);
    return 1;
}
int wSetText(lua_State* L) {
    WidgetRef ref = checkWidget(L);
    setText(*ref.widget, toText(L, 2));
    return 0;
}
int wText(lua_State* L) {
    const std::string& text = checkWidget(L).widget->displayText();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}
int wSetValue(lua_State* L) {
    UI::Widget& w = *checkWidget(L).widget;
    const float v = number(L, 2, "set_value");
    w.value = w.minValue == w.maxValue ? v : w.snapValue(v);
    return 0;
}
int wValue(lua_State* L) {
    lua_pushnumber(L, checkWidget(L).widget->value);
    return 1;
}
int wSetPercent(lua_State* L) {
    UI::Widget& w = *checkWidget(L).widget;
    w.value = w.minValue + (w.maxValue - w.minValue) * std::clamp(number(L, 2, "set_percent"), 0.0f, 1.0f);
    return 0;
}
int wPercent(lua_State* L) {
    const UI::Widget& w = *checkWidget(L).widget;
    const float p = w.maxValue > w.minValue ? std::clamp((w.value - w.minValue) / (w.maxValue - w.minValue), 0.0f, 1.0f)
                                            : 0.0f;
    lua_pushnumber(L, p);
    return 1;
}
int wSetRange(lua_State* L) {
    UI::Widget& w = *checkWidget(L).widget;
    const float lo = number(L, 2, "set_range"), hi = number(L, 3, "set_range");
    w.step = Json::toFloat(EngineLua::optNumber(L, 4, "set_range", w.step));
    w.minValue = lo;
    w.maxValue = hi;
    return 0;
}
int wSetChecked(lua_State* L) {
    checkWidget(L).widget->checked = lua_toboolean(L, 2) != 0;
    return 0;
}
int wChecked(lua_State* L) {
    lua_pushboolean(L, checkWidget(L).widget->checked);
    return 1;
}
int wSetImage(lua_State* L) {
    UI::Widget& w = *checkWidget(L).widget;
    w.brush.image = EngineLua::optText(L, 2, "set_image", "");
    return 0;
}
int wSetColor(lua_State* L) {
    UI::Widget& w = *checkWidget(L).widget;
    w.color = colourArgs(L, "set_color");
    return 0;
}
int wSetBrushColor(lua_State* L) {
    UI::Widget& w = *checkWidget(L).widget;
    w.brush.color = colourArgs(L, "set_brush_color");
    return 0;
}
int wSetFillColor(lua_State* L) {
    UI::Widget& w = *checkWidget(L).widget;
    w.fillBrush.color = colourArgs(L, "set_fill_color");
    return 0;
}
int wSetVisible(lua_State* L) {
    UI::Widget& w = *checkWidget(L).widget;
    if (lua_type(L, 2) == LUA_TSTRING || lua_type(L, 2) == LUA_TNUMBER) {
        const std::string name = lua_tostring(L, 2);
        w.visibility = name == "hidden"                    ? UI::Hidden
                       : name == "collapsed"               ? UI::Collapsed
                       : name == "hit_test_invisible"      ? UI::HitTestInvisible
                       : name == "self_hit_test_invisible" ? UI::SelfHitTestInvisible
                                                           : UI::Visible;
    } else {
        w.visibility = lua_toboolean(L, 2) ? UI::Visible : UI::Collapsed;
    }
    return 0;
}
int wIsVisible(lua_State* L) {
    const int v = checkWidget(L).widget->visibility;
    lua_pushboolean(L, v != UI::Hidden && v != UI::Collapsed);
    return 1;
}
int wSetEnabled(lua_State* L) {
    checkWidget(L).widget->enabled = lua_toboolean(L, 2) != 0;
    return 0;
}
int wIsEnabled(lua_State* L) {
    lua_pushboolean(L, checkWidget(L).widget->enabled);
    return 1;
}
int wSetOpacity(lua_State* L) {
    UI::Widget& w = *checkWidget(L).widget;
    w.opacity = number(L, 2, "set_opacity");
    return 0;
}
int wOpacity(lua_State* L) {
    lua_pushnumber(L, checkWidget(L).widget->opacity);
    return 1;
}
int wSetPosition(lua_State* L) {
    UI::Widget& w = *checkWidget(L).widget;
    w.offsets.x = number(L, 2, "set_position");
    w.offsets.y = number(L, 3, "set_position");
    return 0;
}
int wPosition(lua_State* L) {
    const UI::Widget& w = *checkWidget(L).widget;
    lua_pushnumber(L, w.offsets.x);
    lua_pushnumber(L, w.offsets.y);
    return 2;
}
int wSetSize(lua_State* L) {
    UI::Widget& w = *checkWidget(L).widget;
    const float width = number(L, 2, "set_size"), height = number(L, 3, "set_size");
    w.offsets.z = width;
    w.offsets.w = height;
    w.autoSize = false;
    w.size = {width, height};
    return 0;
}
int wRect(lua_State* L) {
    const UI::Rect r = checkWidget(L).widget->rect;
    lua_pushnumber(L, r.x);
    lua_pushnumber(L, r.y);
    lua_pushnumber(L, r.w);
    lua_pushnumber(L, r.h);
    return 4;
}
int wSetTranslation(lua_State* L) {
    UI::Widget& w = *checkWidget(L).widget;
    w.translation = {number(L, 2, "set_translation"), number(L, 3, "set_translation")};
    return 0;
}
int wSetScale(lua_State* L) {
    UI::Widget& w = *checkWidget(L).widget;
    const float x = number(L, 2, "set_scale");
    w.scale = {x, Json::toFloat(EngineLua::optNumber(L, 3, "set_scale", x))};
    return 0;
}
int wSetAngle(lua_State* L) {
    UI::Widget& w = *checkWidget(L).widget;
    w.angle = number(L, 2, "set_angle");
    return 0;
}
int wSetItems(lua_State* L) {
    UI::Widget& w = *checkWidget(L).widget;
    if (!lua_istable(L, 2)) throw EngineLua::typeError(L, 2, "table");
    std::vector<std::string> items;
    const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, 2));
    for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L, 2, i);
        items.push_back(toText(L, -1));
        lua_pop(L, 1);
    }
    w.items = std::move(items);
    if (w.selected >= static_cast<int>(w.items.size())) w.selected = -1;
    return 0;
}
int wSetMaxLength(lua_State* L) {
    UI::Widget& w = *checkWidget(L).widget;
    const double n = EngineLua::checkNumber(L, 2, "set_max_length");
    if (n > 0) {
        w.maxLength = n > 2e9 ? 2000000000 : static_cast<int>(n);
        setText(w, w.text);
    } else {
        w.maxLength = 0;
    }
    return 0;
}
int wItems(lua_State* L) {
    const UI::Widget& w = *checkWidget(L).widget;
    lua_createtable(L, static_cast<int>(w.items.size()), 0);
    for (std::size_t i = 0; i < w.items.size(); ++i) {
        lua_pushlstring(L, w.items[i].data(), w.items[i].size());
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
}
int wSetSelected(lua_State* L) {
    UI::Widget& w = *checkWidget(L).widget;
    const double index = EngineLua::optNumber(L, 2, "set_selected", 0.0);
    if (index == 0.0) {
        w.selected = -1;
        lua_pushboolean(L, 1);
        return 1;
    }
    const double count = w.kind == UI::WidgetSwitcher ? double(w.children.size()) : double(w.items.size());
    const double wanted = std::floor(index) - 1.0;
    if (wanted < 0.0 || wanted >= count) {
        lua_pushboolean(L, 0);
        return 1;
    }
    w.selected = static_cast<int>(wanted);
    lua_pushboolean(L, 1);
    return 1;
}
// A WidgetSwitcher reports its active child: its number and name.
int wSelected(lua_State* L) {
    const UI::Widget& w = *checkWidget(L).widget;
    if (w.kind == UI::WidgetSwitcher) {
        if (w.selected < 0 || w.selected >= static_cast<int>(w.children.size())) return 0;
        lua_pushinteger(L, w.selected + 1);
        lua_pushstring(L, w.children[w.selected]->name.c_str());
        return 2;
    }
    if (w.selected < 0 || w.selected >= static_cast<int>(w.items.size())) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, w.selected + 1);
    lua_pushlstring(L, w.items[w.selected].data(), w.items[w.selected].size());
    return 2;
}
int wFocus(lua_State* L) {
    WidgetRef ref = checkWidget(L);
    ref.tree->setFocus(ref.widget);
    lua_pushboolean(L, ref.tree->focusedId == ref.widget->id);
    return 1;
}
int wSetTooltip(lua_State* L) {
    UI::Widget& w = *checkWidget(L).widget;
    w.tooltip = EngineLua::optText(L, 2, "set_tooltip", "");
    return 0;
}
int wHasFocus(lua_State* L) {
    WidgetRef ref = checkWidget(L);
    lua_pushboolean(L, ref.tree->focusedId == ref.widget->id);
    return 1;
}
int wIsHovered(lua_State* L) {
    lua_pushboolean(L, checkWidget(L).widget->isHovered);
    return 1;
}
int wAddChild(lua_State* L) {
    WidgetRef ref = checkWidget(L);
    const std::string type = EngineLua::checkText(L, 2, "add_child");
    int kind = 0;
    if (!UI::kindFromName(type, kind)) {
        throw ScriptError("widget:add_child: there is no widget type called '" + type + "'");
    }
    std::unique_ptr<UI::Widget> made = ref.tree->makeWidget(kind, EngineLua::optText(L, 4, "add_child", ""));
    made->name = EngineLua::optText(L, 3, "add_child", "");
    UI::Widget* added = ref.tree->add(ref.widget, made, -1);
    if (added == nullptr) {
        made.reset();
        lua_pushnil(L);
        return 1;
    }
    const std::uint64_t id = added->id;
    pushWidget(L, ref.treeId, id);
    return 1;
}
int wRemove(lua_State* L) {
    WidgetRef ref = checkWidget(L);
    std::vector<std::uint64_t> ids;
    std::vector<const UI::Widget*> stack{ref.widget};
    while (!stack.empty()) {
        const UI::Widget* w = stack.back();
        stack.pop_back();
        ids.push_back(w->id);
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(it->get());
    }
    if (!ref.tree->remove(ref.widget)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    dropHandlers(L, stateFor(L), ref.treeId, ids, false);
    lua_pushboolean(L, 1);
    return 1;
}
int wParent(lua_State* L) {
    WidgetRef ref = checkWidget(L);
    if (ref.widget->parent == nullptr) lua_pushnil(L);
    else pushWidget(L, ref.treeId, ref.widget->parent->id);
    return 1;
}
int wChildren(lua_State* L) {
    WidgetRef ref = checkWidget(L);
    lua_createtable(L, static_cast<int>(ref.widget->children.size()), 0);
    for (std::size_t i = 0; i < ref.widget->children.size(); ++i) {
        pushWidget(L, ref.treeId, ref.widget->children[i]->id);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
}
int wFind(lua_State* L) {
    WidgetRef ref = checkWidget(L);
    UI::Widget* found = ref.widget->find(EngineLua::checkText(L, 2, "find"));
    if (found == nullptr) lua_pushnil(L);
    else pushWidget(L, ref.treeId, found->id);
    return 1;
}
int wPlayAnimation(lua_State* L) {
    WidgetRef ref = checkWidget(L);
    const std::string name = EngineLua::checkText(L, 2, "play_animation");
    int mode = 0, loops = 1;
    float speed = 1.0f;
    readPlayOptions(L, 3, mode, loops, speed);
    const bool played = ref.tree->play(name, mode, loops, speed, ref.widget);
    if (!played) {
        Log::print(1, "LogScript", "widget:play_animation: %s has no animation called %s", ref.tree->name.c_str(),
                   name.c_str());
    }
    lua_pushboolean(L, played);
    return 1;
}
int wStopAnimation(lua_State* L) {
    WidgetRef ref = checkWidget(L);
    lua_pushboolean(L, ref.tree->stop(EngineLua::checkText(L, 2, "stop_animation"), ref.widget));
    return 1;
}
int wIsAnimationPlaying(lua_State* L) {
    WidgetRef ref = checkWidget(L);
    lua_pushboolean(L, ref.tree->isPlaying(EngineLua::checkText(L, 2, "is_animation_playing"), ref.widget));
    return 1;
}
int wSetInput(lua_State* L) {
    UI::Widget& w = *checkWidget(L).widget;
    w.inputAction = EngineLua::checkText(L, 2, "set_input");
    w.inputSlot = Json::saturated<int>(EngineLua::optNumber(L, 3, "set_input", 0.0));
    return 0;
}
int wListen(lua_State* L) {
    WidgetRef ref = checkWidget(L);
    if (ref.widget->kind != UI::KeySelector) {
        throw ScriptError("widget:listen: " + ref.widget->name + " is not an Input Key Selector");
    }
    ref.tree->setFocus(ref.widget);
    ref.widget->listening = true;
    return 0;
}
int wIsListening(lua_State* L) {
    lua_pushboolean(L, checkWidget(L).widget->listening);
    return 1;
}

} // namespace

void addWidgetMethods(lua_State* L) {
    const std::pair<const char*, lua_CFunction> methods[] = {
        {"name", EngineLua::guarded<wName>},
        {"type", EngineLua::guarded<wType>},
        {"is_valid", EngineLua::guarded<wIsValid>},
        {"set_text", EngineLua::guarded<wSetText>},
        {"text", EngineLua::guarded<wText>},
        {"set_value", EngineLua::guarded<wSetValue>},
        {"value", EngineLua::guarded<wValue>},
        {"set_percent", EngineLua::guarded<wSetPercent>},
        {"percent", EngineLua::guarded<wPercent>},
        {"set_range", EngineLua::guarded<wSetRange>},
        {"set_checked", EngineLua::guarded<wSetChecked>},
        {"checked", EngineLua::guarded<wChecked>},
        {"set_image", EngineLua::guarded<wSetImage>},
        {"set_color", EngineLua::guarded<wSetColor>},
        {"set_brush_color", EngineLua::guarded<wSetBrushColor>},
        {"set_fill_color", EngineLua::guarded<wSetFillColor>},
        {"set_visible", EngineLua::guarded<wSetVisible>},
        {"is_visible", EngineLua::guarded<wIsVisible>},
        {"set_enabled", EngineLua::guarded<wSetEnabled>},
        {"is_enabled", EngineLua::guarded<wIsEnabled>},
        {"set_opacity", EngineLua::guarded<wSetOpacity>},
        {"opacity", EngineLua::guarded<wOpacity>},
        {"set_position", EngineLua::guarded<wSetPosition>},
        {"position", EngineLua::guarded<wPosition>},
        {"set_size", EngineLua::guarded<wSetSize>},
        {"rect", EngineLua::guarded<wRect>},
        {"set_translation", EngineLua::guarded<wSetTranslation>},
        {"set_scale", EngineLua::guarded<wSetScale>},
        {"set_angle", EngineLua::guarded<wSetAngle>},
        {"set_items", EngineLua::guarded<wSetItems>},
        {"set_max_length", EngineLua::guarded<wSetMaxLength>},
        {"items", EngineLua::guarded<wItems>},
        {"set_selected", EngineLua::guarded<wSetSelected>},
        {"selected", EngineLua::guarded<wSelected>},
        {"focus", EngineLua::guarded<wFocus>},
        {"set_tooltip", EngineLua::guarded<wSetTooltip>},
        {"has_focus", EngineLua::guarded<wHasFocus>},
        {"is_hovered", EngineLua::guarded<wIsHovered>},
        {"add_child", EngineLua::guarded<wAddChild>},
        {"remove", EngineLua::guarded<wRemove>},
        {"parent", EngineLua::guarded<wParent>},
        {"children", EngineLua::guarded<wChildren>},
        {"find", EngineLua::guarded<wFind>},
        {"play_animation", EngineLua::guarded<wPlayAnimation>},
        {"stop_animation", EngineLua::guarded<wStopAnimation>},
        {"is_animation_playing", EngineLua::guarded<wIsAnimationPlaying>},
        {"set_input", EngineLua::guarded<wSetInput>},
        {"listen", EngineLua::guarded<wListen>},
        {"is_listening", EngineLua::guarded<wIsListening>},
    };
    for (const auto& [name, function] : methods) EngineLua::setFunction(L, name, function);
}

} // namespace UILua::Internal
