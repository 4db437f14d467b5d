// The immediate-mode UI table, the Input table, the key names of scripts and the focus navigation of script
// buttons.
//
// Every UI call appends one HUD item to the running script system's list for this frame. Buttons keep their
// rectangles in a focus record of their script system: `updateFocus`, run once per frame before the scripts,
// turns the previous frame's rectangles and the input map's "ui_*" actions into the focused button, and the
// buttons of the new frame answer clicks from it (navigation mode) or from the pointer.

#include "api/UiInputApi.h"

#include "api/ApiSupport.h"
#include "core/input/InputMap.h"
#include "script/EngineLua.h"
#include "script/ScriptHooks.h"
#include "script/ScriptSystem.h"

extern "C" {
#include <lua.h>
}

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace ScriptApi {

namespace {

std::map<const ScriptSystem*, FocusState>& focusStates() {
    static std::map<const ScriptSystem*, FocusState> states;
    return states;
}

/// The colour at `first` when it is present and not nil (red, green, blue required, alpha 1 by default).
void readColor(lua_State* L, int first, const char* function, ScriptSystem::HudItem& item) {
    if (missing(L, first)) {
        return;
    }
    item.r = toFloat(EngineLua::checkNumber(L, first, function));
    item.g = toFloat(EngineLua::checkNumber(L, first + 1, function));
    item.b = toFloat(EngineLua::checkNumber(L, first + 2, function));
    item.a = toFloat(EngineLua::optNumber(L, first + 3, function, 1.0));
}

/// x, y, w, h from `first` on.
void readRect(lua_State* L, int first, const char* function, ScriptSystem::HudItem& item) {
    item.x = toFloat(EngineLua::checkNumber(L, first, function));
    item.y = toFloat(EngineLua::checkNumber(L, first + 1, function));
    item.w = toFloat(EngineLua::checkNumber(L, first + 2, function));
    item.h = toFloat(EngineLua::checkNumber(L, first + 3, function));
}

ScriptSystem::HudItem itemOf(std::uint32_t kind, float r, float g, float b, float a) {
    ScriptSystem::HudItem item;
    item.kind = kind;
    item.r = r;
    item.g = g;
    item.b = b;
    item.a = a;
    return item;
}

/// An image or button: the text (file or label) at 1, the rectangle from 2.
ScriptSystem::HudItem labelledItem(lua_State* L, std::uint32_t kind, const char* function) {
    ScriptSystem::HudItem item = itemOf(kind, 1.0f, 1.0f, 1.0f, 1.0f);
    item.text = EngineLua::checkText(L, 1, function);
    readRect(L, 2, function, item);
    return item;
}

int text(lua_State* L) {
    ScriptSystem& running = system();
    ScriptSystem::HudItem item = itemOf(0, 1.0f, 1.0f, 1.0f, 1.0f);
    item.text = EngineLua::checkText(L, 1, "text");
    item.x = toFloat(EngineLua::checkNumber(L, 2, "text"));
    item.y = toFloat(EngineLua::checkNumber(L, 3, "text"));
    item.size = toFloat(EngineLua::optNumber(L, 4, "text", 22.0));
    readColor(L, 5, "text", item);
    const std::string align = EngineLua::optText(L, 9, "text", "left");
    item.align = align == "center" ? 1 : align == "right" ? 2 : 0;
    running.hudItems.push_back(std::move(item));
    return 0;
}

int rect(lua_State* L) {
    ScriptSystem& running = system();
    ScriptSystem::HudItem item = itemOf(1, 0.0f, 0.0f, 0.0f, 0.6f);
    readRect(L, 1, "rect", item);
    readColor(L, 5, "rect", item);
    item.value = toFloat(EngineLua::optNumber(L, 9, "rect", 6.0));
    running.hudItems.push_back(std::move(item));
    return 0;
}

int bar(lua_State* L) {
    ScriptSystem& running = system();
    ScriptSystem::HudItem item = itemOf(2, 1.0f, 0.78f, 0.25f, 1.0f);
    readRect(L, 1, "bar", item);
    const float value = toFloat(EngineLua::checkNumber(L, 5, "bar"));
    item.value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    readColor(L, 6, "bar", item);
    running.hudItems.push_back(std::move(item));
    return 0;
}

int image(lua_State* L) {
    ScriptSystem& running = system();
    ScriptSystem::HudItem item = labelledItem(L, 4, "image");
    readColor(L, 6, "image", item);
    running.hudItems.push_back(std::move(item));
    return 0;
}

int button(lua_State* L) {
    ScriptSystem& running = system();
    ScriptSystem::HudItem item = labelledItem(L, 3, "button");
    item.size = 22.0f;
    FocusState& state = focusState(running);
    const auto index = static_cast<std::int32_t>(state.curRects.size());
    state.curRects.push_back({item.x, item.y, item.w, item.h});
    bool clicked = false;
    if (state.navActive) {
        item.highlighted = index == state.focus;
        clicked = item.highlighted && state.acceptPressed;
    } else {
        const float px = running.view.pointerX;
        const float py = running.view.pointerY;
        item.highlighted = px >= item.x && px <= item.x + item.w && py >= item.y && py <= item.y + item.h;
        if (item.highlighted) {
            state.focus = index;
            clicked = state.clicked;
        }
    }
    running.hudItems.push_back(std::move(item));
    lua_pushboolean(L, clicked ? 1 : 0);
    return 1;
}

int back(lua_State* L) {
    lua_pushboolean(L, focusState(system()).backPressed ? 1 : 0);
    return 1;
}

int focus(lua_State* L) {
    FocusState& state = focusState(system());
    if (!missing(L, 1)) {
        state.focus = saturateInt32(EngineLua::checkNumber(L, 1, "focus") - 1.0);
        state.navActive = true;
        return 0;
    }
    lua_pushinteger(L, state.navActive || state.focus >= 0 ? static_cast<lua_Integer>(state.focus) + 1 : 0);
    return 1;
}

int cursor(lua_State* L) {
    system().view.cursorVisible = truth(L, 1);
    return 0;
}

// --- Input -------------------------------------------------------------------------------------------------------

int down(lua_State* L) {
    const std::string name = EngineLua::checkText(L, 1, "down");
    // Key names outside the input map's vocabulary would be asked of the UI library, which this program does
    // not run: only controls answer.
    lua_pushboolean(L, Input::controlDown(name) ? 1 : 0);
    return 1;
}

int pressed(lua_State* L) {
    const std::string name = EngineLua::checkText(L, 1, "pressed");
    bool understood = false;
    const bool result = Input::controlPressed(name, &understood);
    lua_pushboolean(L, understood && result ? 1 : 0);
    return 1;
}

int action(lua_State* L) {
    lua_pushboolean(L, InputMap::isDown(EngineLua::checkText(L, 1, "action")) ? 1 : 0);
    return 1;
}

int actionPressed(lua_State* L) {
    lua_pushboolean(L, InputMap::isPressed(EngineLua::checkText(L, 1, "action_pressed")) ? 1 : 0);
    return 1;
}

int actionReleased(lua_State* L) {
    lua_pushboolean(L, InputMap::isReleased(EngineLua::checkText(L, 1, "action_released")) ? 1 : 0);
    return 1;
}

int axis(lua_State* L) {
    lua_pushnumber(L, InputMap::value(EngineLua::checkText(L, 1, "axis")));
    return 1;
}

int gamepad(lua_State* L) {
    lua_pushboolean(L, Input::padConnected() ? 1 : 0);
    return 1;
}

glm::vec2 centreOf(const std::array<float, 4>& r) {
    return {r[0] + r[2] * 0.5f, r[1] + r[3] * 0.5f};
}

/// The rectangle the focus moves to from `from` in direction `d` (Part of the navigation rule: nearest ahead,
/// preferring aligned ones; else the farthest behind).
std::int32_t moveFocus(const std::vector<std::array<float, 4>>& rects, std::int32_t from, glm::vec2 d) {
    const glm::vec2 c = centreOf(rects[static_cast<std::size_t>(from)]);
    std::int32_t ahead = -1, behind = -1;
    float bestAhead = std::numeric_limits<float>::max();
    float bestBehind = -std::numeric_limits<float>::max();
    for (std::size_t j = 0; j < rects.size(); ++j) {
        if (static_cast<std::int32_t>(j) == from) {
            continue;
        }
        const glm::vec2 delta = centreOf(rects[j]) - c;
        const float along = glm::dot(delta, d);
        const float across = d.x != 0.0f ? std::fabs(delta.y) : std::fabs(delta.x);
        if (along > 0.0001f && along + 2.0f * across < bestAhead) {
            bestAhead = along + 2.0f * across;
            ahead = static_cast<std::int32_t>(j);
        }
        if (-along - 2.0f * across > bestBehind) {
            bestBehind = -along - 2.0f * across;
            behind = static_cast<std::int32_t>(j);
        }
    }
    return ahead >= 0 ? ahead : (behind >= 0 ? behind : from);
}

} // namespace

FocusState& focusState(const ScriptSystem& system) {
    return focusStates()[&system];
}

void forgetFocus(const ScriptSystem& system) {
    focusStates().erase(&system);
}

void updateFocus(ScriptSystem& running) {
    FocusState& state = focusState(running);
    std::swap(state.prevRects, state.curRects);
    state.curRects.clear();
    state.acceptPressed = state.backPressed = false;
    const glm::vec2 pointer(running.view.pointerX, running.view.pointerY);
    state.clicked = running.view.pointerDown && !state.pointerWasDown;
    state.pointerWasDown = running.view.pointerDown;
    if (state.prevRects.empty()) {
        state.navActive = false;
        state.focus = -1;
        state.lastPointer = pointer;
        return;
    }
    if (state.lastPointer.x >= 0.0f && glm::distance(pointer, state.lastPointer) > 0.004f) {
        state.navActive = false;
    }
    state.lastPointer = pointer;
    static constexpr std::pair<const char*, glm::vec2> kDirections[4] = {
        {"ui_up", {0.0f, -1.0f}}, {"ui_down", {0.0f, 1.0f}}, {"ui_left", {-1.0f, 0.0f}}, {"ui_right", {1.0f, 0.0f}}};
    const glm::vec2* direction = nullptr;
    for (const auto& [action, d] : kDirections) {
        if (InputMap::isPressed(action)) {
            direction = &d;
            break;
        }
    }
    const bool accept = InputMap::isPressed("ui_accept");
    state.backPressed = InputMap::isPressed("ui_back");
    if (direction == nullptr) {
        if (!accept) {
            return;
        }
        if (state.navActive) {
            state.acceptPressed = true;
            return;
        }
        if (!Input::lastDevice()) {
            return; // keyboard and mouse: accept alone does not take the buttons from the pointer
        }
    }
    const bool wasActive = state.navActive;
    state.navActive = true;
    if (state.focus < 0 || state.focus >= static_cast<std::int32_t>(state.prevRects.size())) {
        state.focus = 0;
        return;
    }
    if (direction == nullptr && !wasActive) {
        return;
    }
    if (direction != nullptr) {
        state.focus = moveFocus(state.prevRects, state.focus, *direction);
    }
}

std::int32_t keyCode(const std::string& name) {
    std::string upper;
    for (const char c : name) {
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (upper.size() == 1) {
        const char c = upper[0];
        if (c >= 'A' && c <= 'Z') {
            return 546 + (c - 'A');
        }
        if (c >= '0' && c <= '9') {
            return 536 + (c - '0');
        }
        return 0;
    }
    if (upper.size() > 1 && upper[0] == 'F' && std::isdigit(static_cast<unsigned char>(upper[1])) != 0) {
        double number = 0.0; // saturates instead of overflowing on long digit runs
        for (std::size_t i = 1; i < upper.size() && std::isdigit(static_cast<unsigned char>(upper[i])) != 0; ++i) {
            number = number * 10.0 + (upper[i] - '0');
        }
        const std::int32_t n = saturateInt32(number);
        return n >= 1 && n <= 12 ? 571 + n : 0;
    }
    static const std::map<std::string, std::int32_t> kNames = {
        {"SPACE", 524}, {"ENTER", 525}, {"TAB", 512},   {"ESCAPE", 526}, {"SHIFT", 528},  {"CTRL", 527},
        {"ALT", 529},   {"UP", 515},    {"DOWN", 516}, {"LEFT", 513},   {"RIGHT", 514}, {"MOUSE1", 656},
        {"MOUSE2", 657}, {"MOUSE3", 658}};
    const auto found = kNames.find(upper);
    return found != kNames.end() ? found->second : 0;
}

void registerUi(lua_State* L) {
    using EngineLua::guarded;
    addFunctions(L, "UI",
                 {{"text", guarded<text>},
                  {"rect", guarded<rect>},
                  {"bar", guarded<bar>},
                  {"image", guarded<image>},
                  {"button", guarded<button>},
                  {"back", guarded<back>},
                  {"focus", guarded<focus>},
                  {"cursor", guarded<cursor>}});
}

void registerInput(lua_State* L) {
    using EngineLua::guarded;
    addFunctions(L, "Input",
                 {{"down", guarded<down>},
                  {"pressed", guarded<pressed>},
                  {"action", guarded<action>},
                  {"action_pressed", guarded<actionPressed>},
                  {"action_released", guarded<actionReleased>},
                  {"axis", guarded<axis>},
                  {"gamepad", guarded<gamepad>}});
}

} // namespace ScriptApi
