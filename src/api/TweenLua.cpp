// Tweens of scripts. One process-wide list in creation order; `update` takes the whole list out, so tweens made by
// update or completion functions join the next frame, and finished tweens are set aside and completed only after
// every tween moved (a finished tween is no longer running inside its own completion function). A tween whose
// actor died is dropped silently; cancelled ones (id 0) are dropped at the next update.

#include "api/TweenLua.h"

#include "api/ApiSupport.h"
#include "core/Log.h"
#include "scene/Components.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "script/EngineLua.h"
#include "script/ScriptHooks.h"
#include "script/ScriptSystem.h"
#include "ui/Tree.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace TweenLua {

namespace {

constexpr std::int32_t kNoRef = -2;

struct Tween {
    std::int32_t id = 0; ///< 0: cancelled
    entt::entity target = entt::null;
    std::string property; ///< "number" or "vector" for value tweens
    std::array<float, 4> from{};
    std::array<float, 4> to{};
    bool started = false;
    float elapsed = 0.0f; ///< seconds
    float duration = 1.0f; ///< seconds, never negative
    int easing = 0;
    std::int32_t update = kNoRef; ///< registry reference of the update function
    std::int32_t complete = kNoRef; ///< registry reference of the completion function
};

struct Library {
    std::vector<Tween> tweens;
    std::int32_t nextId = 1;
    lua_State* state = nullptr;
    std::function<void(entt::entity)> transformHook;
};

Library& library() {
    static Library instance;
    return instance;
}

void release(lua_State* L, Tween& tween) {
    if (L != nullptr) {
        if (tween.update != kNoRef) {
            luaL_unref(L, LUA_REGISTRYINDEX, tween.update);
        }
        if (tween.complete != kNoRef) {
            luaL_unref(L, LUA_REGISTRYINDEX, tween.complete);
        }
    }
    tween.update = tween.complete = kNoRef;
}

/// A tween value: a number in all four places, or a table's elements 1..4 then its fields x, y, z, w.
std::array<float, 4> readValue(lua_State* L, int index) {
    std::array<float, 4> value{};
    if (lua_type(L, index) == LUA_TNUMBER) {
        value.fill(ScriptApi::toFloat(lua_tonumber(L, index)));
    } else if (lua_type(L, index) == LUA_TTABLE) {
        static constexpr const char* kFields[4] = {"x", "y", "z", "w"};
        for (int i = 0; i < 4; ++i) {
            if (lua_rawgeti(L, index, i + 1) == LUA_TNUMBER) {
                value[static_cast<std::size_t>(i)] = ScriptApi::toFloat(lua_tonumber(L, -1));
            }
            lua_pop(L, 1);
        }
        for (int i = 0; i < 4; ++i) {
            if (lua_getfield(L, index, kFields[i]) == LUA_TNUMBER) {
                value[static_cast<std::size_t>(i)] = ScriptApi::toFloat(lua_tonumber(L, -1));
            }
            lua_pop(L, 1);
        }
    }
    return value;
}

int readEasing(lua_State* L, int index) {
    return ScriptApi::isText(L, index) ? easingByName(EngineLua::checkText(L, index, "Tween")) : 0;
}

/// The completion function: argument 5 when it is a function, else argument 6 when it is one.
std::int32_t takeCompletion(lua_State* L) {
    for (const int index : {5, 6}) {
        if (lua_type(L, index) == LUA_TFUNCTION) {
            lua_pushvalue(L, index);
            return luaL_ref(L, LUA_REGISTRYINDEX);
        }
    }
    return kNoRef;
}

float readDuration(lua_State* L, int index, const char* function) {
    return std::max(ScriptApi::toFloat(EngineLua::checkNumber(L, index, function)), 0.0f);
}

glm::vec4* colorOf(Scene& scene, entt::entity entity) {
    auto* mesh = scene.registry.try_get<StaticMeshComponent>(entity);
    return mesh != nullptr ? &mesh->material.baseColor : nullptr;
}

/// Writes a value to the property; true when it moved the transform.
bool writeProperty(Scene& scene, entt::entity entity, const std::string& property, const std::array<float, 4>& v) {
    if (property == "alpha" || property == "color") {
        if (glm::vec4* color = colorOf(scene, entity)) {
            if (property == "alpha") {
                color->a = v[0];
            } else {
                *color = glm::vec4(v[0], v[1], v[2], v[3]);
            }
        }
        return false;
    }
    auto* transform = scene.registry.try_get<TransformComponent>(entity);
    if (transform == nullptr) {
        return false;
    }
    const glm::vec3 xyz(v[0], v[1], v[2]);
    if (property == "position") {
        transform->position = xyz;
    } else if (property == "x") {
        transform->position.x = v[0];
    } else if (property == "y") {
        transform->position.y = v[0];
    } else if (property == "z") {
        transform->position.z = v[0];
    } else if (property == "rotation") {
        transform->rotation = xyz;
    } else if (property == "yaw") {
        transform->rotation.y = v[0];
    } else if (property == "roll") {
        transform->rotation.z = v[0];
    } else if (property == "scale") {
        transform->scale = xyz;
    } else {
        return false;
    }
    return true;
}

void cancelWhere(lua_State* L, const std::function<bool(const Tween&)>& test) {
    for (Tween& tween : library().tweens) {
        if (tween.id != 0 && test(tween)) {
            release(L, tween);
            tween.id = 0;
        }
    }
}

// --- the Lua functions ---------------------------------------------------------------------------------------------

int to(lua_State* L) {
    const entt::entity entity = ScriptSystem::checkActor(L, 1);
    const std::string property = EngineLua::checkText(L, 2, "to");
    Tween tween;
    tween.target = entity;
    tween.property = property;
    tween.to = readValue(L, 3);
    tween.duration = readDuration(L, 4, "to");
    tween.easing = readEasing(L, 5);
    tween.complete = takeCompletion(L);
    Scene* scene = ScriptSystem::currentScene();
    float current[4];
    if (scene == nullptr || !readProperty(*scene, entity, property, current)) {
        release(L, tween);
        throw EngineLua::ScriptError("Tween.to: the actor has no \"" + property +
                                     "\" (position, x, y, z, rotation, yaw, roll, scale, alpha, color)");
    }
    cancelWhere(L, [&](const Tween& t) { return t.target == entity && t.property == property; });
    tween.id = library().nextId++;
    library().tweens.push_back(tween);
    lua_pushinteger(L, tween.id);
    return 1;
}

int value(lua_State* L) {
    Tween tween;
    tween.from = readValue(L, 1);
    tween.to = readValue(L, 2);
    tween.started = true;
    tween.duration = readDuration(L, 3, "value");
    if (lua_type(L, 4) != LUA_TFUNCTION) {
        throw EngineLua::typeError(L, 4, "function");
    }
    tween.easing = readEasing(L, 5);
    tween.property = lua_type(L, 1) == LUA_TTABLE ? "vector" : "number";
    lua_pushvalue(L, 4);
    tween.update = luaL_ref(L, LUA_REGISTRYINDEX);
    tween.complete = takeCompletion(L);
    tween.id = library().nextId++;
    library().tweens.push_back(tween);
    lua_pushinteger(L, tween.id);
    return 1;
}

int cancel(lua_State* L) {
    const auto id = ScriptApi::saturateInt32(EngineLua::checkNumber(L, 1, "cancel"));
    for (Tween& tween : library().tweens) {
        if (id != 0 && tween.id == id) {
            release(L, tween);
            tween.id = 0;
            lua_pushboolean(L, 1);
            return 1;
        }
    }
    lua_pushboolean(L, 0);
    return 1;
}

int cancelAll(lua_State* L) {
    if (ScriptApi::missing(L, 1)) {
        cancelWhere(L, [](const Tween&) { return true; });
        return 0;
    }
    const entt::entity entity = ScriptSystem::checkActor(L, 1);
    cancelWhere(L, [&](const Tween& t) { return t.target == entity; });
    return 0;
}

int isRunning(lua_State* L) {
    const auto id = ScriptApi::saturateInt32(EngineLua::checkNumber(L, 1, "is_running"));
    const auto& tweens = library().tweens;
    const bool running =
        id != 0 && std::any_of(tweens.begin(), tweens.end(), [&](const Tween& t) { return t.id == id; });
    lua_pushboolean(L, running ? 1 : 0);
    return 1;
}

/// Calls the function of a registry reference with the values pushed by `pushArguments`; logs an error.
void callProtected(lua_State* L, std::int32_t ref, int arguments) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_insert(L, -(arguments + 1));
    if (lua_pcall(L, arguments, 0, 0) != LUA_OK) {
        const char* message = lua_tostring(L, -1);
        Log::print(2, "LogScript", "Tween: %s", message != nullptr ? message : "(error object is not a string)");
        lua_pop(L, 1);
    }
}

} // namespace

bool readProperty(Scene& scene, entt::entity entity, const std::string& property, float out[4]) {
    if (!scene.registry.valid(entity)) {
        return false;
    }
    if (property == "alpha" || property == "color") {
        const glm::vec4* color = colorOf(scene, entity);
        if (color == nullptr) {
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            out[i] = property == "alpha" ? color->a : (*color)[i];
        }
        return true;
    }
    const auto* transform = scene.registry.try_get<TransformComponent>(entity);
    if (transform == nullptr) {
        return false;
    }
    glm::vec3 v;
    if (property == "position") {
        v = transform->position;
    } else if (property == "x" || property == "y" || property == "z") {
        v = glm::vec3(transform->position[property[0] - 'x']);
    } else if (property == "rotation") {
        v = transform->rotation;
    } else if (property == "yaw") {
        v = glm::vec3(transform->rotation.y);
    } else if (property == "roll") {
        v = glm::vec3(transform->rotation.z);
    } else if (property == "scale") {
        v = transform->scale;
    } else {
        return false;
    }
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = 0.0f;
    return true;
}

int easingByName(const std::string& name) {
    std::string key;
    for (const char c : name) {
        if (c != ' ' && c != '-' && c != '_') {
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    for (int i = 0; i < 12; ++i) {
        std::string curve = UI::easingName(i);
        std::transform(curve.begin(), curve.end(), curve.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (curve == key) {
            return i;
        }
    }
    return 0;
}

void open(lua_State* L) {
    library().state = L;
    lua_newtable(L);
    EngineLua::setFunction(L, "to", EngineLua::guarded<to>);
    EngineLua::setFunction(L, "value", EngineLua::guarded<value>);
    EngineLua::setFunction(L, "cancel", EngineLua::guarded<cancel>);
    EngineLua::setFunction(L, "cancel_all", EngineLua::guarded<cancelAll>);
    EngineLua::setFunction(L, "is_running", EngineLua::guarded<isRunning>);
    lua_setglobal(L, "Tween");
}

void setTransformHook(std::function<void(entt::entity)> hook) {
    library().transformHook = std::move(hook);
}

void reset(lua_State* L) {
    for (Tween& tween : library().tweens) {
        release(L, tween);
    }
    library().tweens.clear();
}

void update(lua_State* L, Scene* scene, float dt) {
    Library& lib = library();
    if (L == nullptr || L != lib.state) {
        return;
    }
    std::vector<Tween> current;
    current.swap(lib.tweens);
    std::vector<Tween> finished;
    const float step = dt > 0.0f ? dt : 0.0f;
    for (Tween& tween : current) {
        if (tween.id == 0) {
            continue;
        }
        const bool targeted = tween.target != entt::null;
        if (targeted && (scene == nullptr || !scene->registry.valid(tween.target))) {
            release(L, tween);
            continue;
        }
        if (!tween.started) {
            float from[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            if (readProperty(*scene, tween.target, tween.property, from)) {
                std::copy(from, from + 4, tween.from.begin());
            }
            tween.started = true;
        }
        tween.elapsed += step;
        const float t = tween.duration > 0.0f ? std::clamp(tween.elapsed / tween.duration, 0.0f, 1.0f) : 1.0f;
        const float e = UI::ease(tween.easing, t);
        std::array<float, 4> now{};
        for (std::size_t i = 0; i < 4; ++i) {
            now[i] = t >= 1.0f && e == 1.0f ? tween.to[i] : tween.from[i] + (tween.to[i] - tween.from[i]) * e;
        }
        if (targeted) {
            if (writeProperty(*scene, tween.target, tween.property, now) && lib.transformHook) {
                lib.transformHook(tween.target);
            }
        } else if (tween.update != kNoRef) {
            if (tween.property == "number") {
                lua_pushnumber(L, now[0]);
            } else {
                lua_createtable(L, 4, 0);
                for (int i = 0; i < 4; ++i) {
                    lua_pushnumber(L, now[static_cast<std::size_t>(i)]);
                    lua_rawseti(L, -2, i + 1);
                }
            }
            callProtected(L, tween.update, 1);
        }
        if (t >= 1.0f) {
            finished.push_back(tween);
        } else {
            lib.tweens.push_back(tween);
        }
    }
    // Tweens made during the update were appended to the list after the ones that go on: keep creation order.
    std::stable_sort(lib.tweens.begin(), lib.tweens.end(), [](const Tween& a, const Tween& b) {
        return static_cast<std::uint32_t>(a.id) < static_cast<std::uint32_t>(b.id);
    });
    for (Tween& tween : finished) {
        if (tween.complete != kNoRef) {
            callProtected(L, tween.complete, 0);
        }
        release(L, tween);
    }
}

void registerScriptHooks() {
    ScriptLibraries& slots = scriptLibraries();
    slots.tween = [](lua_State* L, std::function<void(entt::entity)> transformHook) {
        reset(nullptr);
        open(L);
        setTransformHook(std::move(transformHook));
    };
    slots.updateTweens = [](lua_State* L, Scene* scene, float dt) { update(L, scene, dt); };
    slots.resetTweens = [](lua_State* L) { reset(L); };
}

} // namespace TweenLua
