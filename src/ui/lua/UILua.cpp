// The UI script table: registration, the functions of "UI", the tree methods, and the script system's screens.
//
// Scripts make trees from widget files onto the screen of the running play and reach them through handles that
// hold ids only. Every function is a plain C++ function that throws on bad arguments and is registered through
// `EngineLua::guarded`, so no Lua error ever crosses a C++ frame.
//
// The script system knows nothing of the UI: at start-up `registerScriptHooks` fills its slots. Begin of play
// clears the system's screen and registers the table; each frame runs the bindings, the screen's update with the
// input the host filled, and the handlers; end of play forgets the state and clears the screen.

#include "ui/lua/UILuaInternal.h"

#include "core/JsonNumbers.h"
#include "core/Log.h"
#include "script/ScriptHooks.h"
#include "script/ScriptSystem.h"

#include <map>
#include <memory>

namespace UILua {

using namespace Internal;
using EngineLua::ScriptError;

namespace {

std::map<lua_State*, State>& states() {
    static std::map<lua_State*, State> all;
    return all;
}

lua_State* mainThreadOf(lua_State* L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State* main = lua_tothread(L, -1);
    lua_pop(L, 1);
    return main != nullptr ? main : L;
}

struct SystemScreen {
    UI::Screen screen;
    UI::Input input;
    glm::vec2 viewport{1920.0f, 1080.0f};
};

std::map<const ScriptSystem*, std::unique_ptr<SystemScreen>>& systemScreens() {
    static std::map<const ScriptSystem*, std::unique_ptr<SystemScreen>> all;
    return all;
}

SystemScreen& systemScreen(const ScriptSystem& system) {
    auto& slot = systemScreens()[&system];
    if (!slot) slot = std::make_unique<SystemScreen>();
    return *slot;
}

UI::Screen* screenOfState(lua_State* L) {
    return stateFor(L).screen;
}

int createTree(lua_State* L, bool show) {
    const char* function = show ? "show" : "create";
    const std::string path = EngineLua::checkText(L, 1, function);
    const int order = Json::saturated<int>(EngineLua::optNumber(L, 2, function, 0.0));
    UI::Screen* screen = screenOfState(L);
    if (screen == nullptr) throw ScriptError("the game UI is not running");
    auto tree = std::make_unique<UI::Tree>();
    std::string error;
    if (!tree->load(ScriptSystem::resolvePath(path), &error)) {
        Log::print(2, "LogScript", "UI.%s: %s", function, error.c_str());
        lua_pushnil(L);
        lua_pushstring(L, error.c_str());
        return 2;
    }
    tree->name = path;
    const int id = screen->add(std::move(tree), order);
    if (show) screen->setVisible(id, true);
    pushTree(L, id);
    return 1;
}

int uiCreate(lua_State* L) { return createTree(L, false); }
int uiShow(lua_State* L) { return createTree(L, true); }
int uiPointerOver(lua_State* L) {
    UI::Screen* screen = screenOfState(L);
    lua_pushboolean(L, screen != nullptr && screen->pointerOver());
    return 1;
}

int treeIdOf(lua_State* L) {
    auto* handle = static_cast<TreeHandle*>(luaL_testudata(L, 1, kTreeMetatable));
    if (handle == nullptr) throw EngineLua::typeError(L, 1, kTreeMetatable);
    return handle->treeId;
}

int treeShow(lua_State* L) {
    int id = 0;
    checkTree(L, id);
    const bool visible = lua_isnone(L, 2) ? true : lua_toboolean(L, 2) != 0;
    screenOfState(L)->setVisible(id, visible);
    lua_settop(L, 1);
    return 1;
}

int treeHide(lua_State* L) {
    int id = 0;
    checkTree(L, id);
    screenOfState(L)->setVisible(id, false);
    lua_settop(L, 1);
    return 1;
}

int treeIsVisible(lua_State* L) {
    const int id = treeIdOf(L);
    UI::Screen* screen = screenOfState(L);
    lua_pushboolean(L, screen != nullptr && screen->isVisible(id));
    return 1;
}

int treeIsValid(lua_State* L) {
    const int id = treeIdOf(L);
    UI::Screen* screen = screenOfState(L);
    lua_pushboolean(L, screen != nullptr && screen->find(id) != nullptr);
    return 1;
}

int treeRemove(lua_State* L) {
    const int id = treeIdOf(L);
    State& state = stateFor(L);
    if (state.screen == nullptr) return 0;
    dropHandlers(L, state, id, {}, true);
    auto finished = state.finishedHandlers.find(id);
    if (finished != state.finishedHandlers.end()) {
        luaL_unref(L, LUA_REGISTRYINDEX, finished->second);
        state.finishedHandlers.erase(finished);
    }
    state.screen->remove(id);
    return 0;
}

int treeFind(lua_State* L) {
    int id = 0;
    UI::Tree& tree = checkTree(L, id);
    UI::Widget* widget = tree.find(EngineLua::checkText(L, 2, "find"));
    if (widget == nullptr) lua_pushnil(L);
    else pushWidget(L, id, widget->id);
    return 1;
}

int treeRoot(lua_State* L) {
    int id = 0;
    UI::Tree& tree = checkTree(L, id);
    if (!tree.root) lua_pushnil(L);
    else pushWidget(L, id, tree.root->id);
    return 1;
}

int treeSetOrder(lua_State* L) {
    int id = 0;
    checkTree(L, id);
    screenOfState(L)->setOrder(id, Json::saturated<int>(EngineLua::checkNumber(L, 2, "set_order")));
    return 0;
}

int treeSetCursor(lua_State* L) {
    int id = 0;
    checkTree(L, id).showCursor = lua_toboolean(L, 2) != 0;
    return 0;
}

int treeSetModal(lua_State* L) {
    int id = 0;
    checkTree(L, id).modal = lua_toboolean(L, 2) != 0;
    return 0;
}

int treeSize(lua_State* L) {
    int id = 0;
    UI::Tree& tree = checkTree(L, id);
    lua_pushnumber(L, tree.size.x / tree.scale);
    lua_pushnumber(L, tree.size.y / tree.scale);
    lua_pushnumber(L, tree.scale);
    return 3;
}

int treePlay(lua_State* L) {
    int id = 0;
    UI::Tree& tree = checkTree(L, id);
    const std::string name = EngineLua::checkText(L, 2, "play");
    int mode = 0, loops = 1;
    float speed = 1.0f;
    readPlayOptions(L, 3, mode, loops, speed);
    const bool played = tree.play(name, mode, loops, speed, nullptr);
    if (!played) {
        Log::print(1, "LogScript", "tree:play: %s has no animation called %s", tree.name.c_str(), name.c_str());
    }
    lua_pushboolean(L, played);
    return 1;
}

int treeStop(lua_State* L) {
    int id = 0;
    UI::Tree& tree = checkTree(L, id);
    if (lua_isnoneornil(L, 2)) {
        tree.stopAll();
        lua_pushboolean(L, 1);
        return 1;
    }
    lua_pushboolean(L, tree.stop(EngineLua::checkText(L, 2, "stop"), nullptr));
    return 1;
}

int treeIsPlaying(lua_State* L) {
    int id = 0;
    UI::Tree& tree = checkTree(L, id);
    lua_pushboolean(L, tree.isPlaying(EngineLua::checkText(L, 2, "is_playing"), nullptr));
    return 1;
}

int treeFocus(lua_State* L) {
    int id = 0;
    UI::Tree& tree = checkTree(L, id);
    if (lua_isnoneornil(L, 2)) {
        tree.setFocus(nullptr);
        lua_pushboolean(L, 0);
        return 1;
    }
    UI::Widget* widget = tree.find(EngineLua::checkText(L, 2, "focus"));
    tree.setFocus(widget);
    lua_pushboolean(L, widget != nullptr && tree.focusedId == widget->id);
    return 1;
}

int treeSetSafeZone(lua_State* L) {
    int id = 0;
    UI::Tree& tree = checkTree(L, id);
    for (int i = 0; i < 4; ++i) {
        tree.safeZone[i] = Json::toFloat(EngineLua::optNumber(L, 2 + i, "set_safe_zone", 0.0));
    }
    return 0;
}

int widgetsEqual(lua_State* L) {
    const auto* a = static_cast<WidgetHandle*>(luaL_testudata(L, 1, kWidgetMetatable));
    const auto* b = static_cast<WidgetHandle*>(luaL_testudata(L, 2, kWidgetMetatable));
    lua_pushboolean(L, a != nullptr && b != nullptr && a->treeId == b->treeId && a->widgetId == b->widgetId);
    return 1;
}

} // namespace

namespace Internal {

void pushTree(lua_State* L, int treeId) {
    auto* handle = static_cast<TreeHandle*>(lua_newuserdatauv(L, sizeof(TreeHandle), 0));
    handle->treeId = treeId;
    luaL_setmetatable(L, kTreeMetatable);
}

void pushWidget(lua_State* L, int treeId, std::uint64_t widgetId) {
    auto* handle = static_cast<WidgetHandle*>(lua_newuserdatauv(L, sizeof(WidgetHandle), 0));
    handle->treeId = treeId;
    handle->widgetId = widgetId;
    luaL_setmetatable(L, kWidgetMetatable);
}

UI::Tree& checkTree(lua_State* L, int& treeId) {
    treeId = treeIdOf(L);
    UI::Screen* screen = screenOfState(L);
    UI::Tree* tree = screen != nullptr ? screen->find(treeId) : nullptr;
    if (tree == nullptr) throw ScriptError("this widget tree was removed");
    return *tree;
}

WidgetRef checkWidget(lua_State* L) {
    auto* handle = static_cast<WidgetHandle*>(luaL_testudata(L, 1, kWidgetMetatable));
    if (handle == nullptr) throw EngineLua::typeError(L, 1, kWidgetMetatable);
    UI::Screen* screen = screenOfState(L);
    UI::Tree* tree = screen != nullptr ? screen->find(handle->treeId) : nullptr;
    UI::Widget* widget = tree != nullptr ? tree->byId(handle->widgetId) : nullptr;
    if (widget == nullptr) throw ScriptError("this widget was removed");
    return {widget, tree, handle->treeId};
}

void readPlayOptions(lua_State* L, int index, int& mode, int& loops, float& speed) {
    mode = UI::PlayForward;
    loops = 1;
    speed = 1.0f;
    if (lua_type(L, index) == LUA_TSTRING) {
        const std::string option = lua_tostring(L, index);
        if (option == "loop") loops = 0;
        else if (option == "reverse") mode = UI::PlayReverse;
        else if (option == "pingpong") {
            mode = UI::PlayPingPong;
            loops = 0;
        }
        return;
    }
    if (!lua_istable(L, index)) return;
    lua_getfield(L, index, "pingpong");
    const bool pingpong = lua_toboolean(L, -1) != 0;
    lua_getfield(L, index, "reverse");
    const bool reverse = lua_toboolean(L, -1) != 0;
    lua_getfield(L, index, "loop");
    const bool loop = lua_toboolean(L, -1) != 0;
    lua_getfield(L, index, "loops");
    if (lua_type(L, -1) == LUA_TNUMBER) {
        const lua_Number n = lua_tonumber(L, -1);
        loops = Json::saturated<int>(n);
    }
    lua_getfield(L, index, "speed");
    if (lua_type(L, -1) == LUA_TNUMBER) speed = Json::toFloat(lua_tonumber(L, -1));
    lua_pop(L, 5);
    mode = pingpong ? UI::PlayPingPong : reverse ? UI::PlayReverse : UI::PlayForward;
    if (loop) loops = 0;
}

std::string toText(lua_State* L, int index) {
    std::size_t size = 0;
    const char* text = luaL_tolstring(L, index, &size);
    std::string result(text, size);
    lua_pop(L, 1);
    return result;
}

void dropHandlers(lua_State* L, State& state, int treeId, const std::vector<std::uint64_t>& widgets, bool all) {
    for (auto it = state.handlers.begin(); it != state.handlers.end();) {
        const bool mine = std::get<0>(it->first) == treeId &&
                          (all || std::find(widgets.begin(), widgets.end(), std::get<1>(it->first)) != widgets.end());
        if (mine) {
            luaL_unref(L, LUA_REGISTRYINDEX, it->second);
            it = state.handlers.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace Internal

State& stateFor(lua_State* L) {
    return states()[mainThreadOf(L)];
}

void forgetState(lua_State* L) {
    states().erase(mainThreadOf(L));
}

void registerApi(lua_State* L, UI::Screen& screen) {
    State& state = stateFor(L);
    state = State();
    state.screen = &screen;

    luaL_newmetatable(L, kTreeMetatable);
    lua_newtable(L);
    const std::pair<const char*, lua_CFunction> treeMethods[] = {
        {"show", EngineLua::guarded<treeShow>},
        {"hide", EngineLua::guarded<treeHide>},
        {"is_visible", EngineLua::guarded<treeIsVisible>},
        {"is_valid", EngineLua::guarded<treeIsValid>},
        {"remove", EngineLua::guarded<treeRemove>},
        {"find", EngineLua::guarded<treeFind>},
        {"root", EngineLua::guarded<treeRoot>},
        {"set_order", EngineLua::guarded<treeSetOrder>},
        {"set_cursor", EngineLua::guarded<treeSetCursor>},
        {"set_modal", EngineLua::guarded<treeSetModal>},
        {"size", EngineLua::guarded<treeSize>},
        {"play", EngineLua::guarded<treePlay>},
        {"stop", EngineLua::guarded<treeStop>},
        {"is_playing", EngineLua::guarded<treeIsPlaying>},
        {"on_animation_finished", EngineLua::guarded<treeOnAnimationFinished>},
        {"focus", EngineLua::guarded<treeFocus>},
        {"set_safe_zone", EngineLua::guarded<treeSetSafeZone>},
    };
    for (const auto& [name, function] : treeMethods) EngineLua::setFunction(L, name, function);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);

    luaL_newmetatable(L, kWidgetMetatable);
    lua_newtable(L);
    addWidgetMethods(L);
    addEventMethods(L);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, EngineLua::guarded<widgetsEqual>);
    lua_setfield(L, -2, "__eq");
    lua_pop(L, 1);

    if (lua_getglobal(L, "UI") != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setglobal(L, "UI");
    }
    EngineLua::setFunction(L, "create", EngineLua::guarded<uiCreate>);
    EngineLua::setFunction(L, "show", EngineLua::guarded<uiShow>);
    EngineLua::setFunction(L, "pointer_over", EngineLua::guarded<uiPointerOver>);
    lua_pop(L, 1);
}

UI::Screen& screenOf(const ScriptSystem& system) {
    return systemScreen(system).screen;
}

UI::Input& inputOf(const ScriptSystem& system) {
    return systemScreen(system).input;
}

void setViewport(const ScriptSystem& system, float width, float height) {
    systemScreen(system).viewport = {width, height};
}

void dropScreen(const ScriptSystem& system) {
    systemScreens().erase(&system);
}

void runFrame(lua_State* L, UI::Screen& screen, UI::Input& input, glm::vec2 viewport, float dt) {
    if (L != nullptr) {
        ScriptSystem::resetTimeLimitClock();
        updateBindings(L, screen);
    }
    screen.update(input, viewport, dt);
    input.text.clear();
    input.wheel = 0.0f;
    if (L != nullptr) {
        ScriptSystem::resetTimeLimitClock();
        callHandler(L, screen);
    } else {
        screen.takeEvents();
    }
}

void registerScriptHooks() {
    ScriptLibraries& slots = scriptLibraries();
    slots.userInterface = [](lua_State* L, ScriptSystem& system) {
        UI::Screen& screen = screenOf(system);
        screen.clear();
        registerApi(L, screen);
    };
    slots.updateScreen = [](ScriptSystem& system, float dt) {
        SystemScreen& own = systemScreen(system);
        runFrame(system.state(), own.screen, own.input, own.viewport, dt);
    };
    slots.forgetState = [](lua_State* L, ScriptSystem& system) {
        forgetState(L);
        screenOf(system).clear();
    };
}

} // namespace UILua
