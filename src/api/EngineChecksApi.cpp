// The Engine functions of levels that test themselves: checks with the caller's source and line, report values,
// pictures and the request to end the run, all kept by `TestRun`.

#include "api/ActorApi.h"
#include "api/ApiSupport.h"

#include "core/Log.h"
#include "script/EngineLua.h"
#include "script/TestRun.h"

#include <nlohmann/json.hpp>

extern "C" {
#include <lua.h>
}

namespace ScriptApi::engine_checks {

int check(lua_State* L) {
    const bool ok = truth(L, 1);
    const std::string what = EngineLua::optText(L, 2, "check", "check");
    std::string where;
    lua_Debug caller;
    if (lua_getstack(L, 1, &caller) != 0 && lua_getinfo(L, "Sl", &caller) != 0 && caller.currentline >= 0) {
        where = std::string(caller.short_src) + ":" + std::to_string(caller.currentline);
    }
    lua_pushboolean(L, TestRun::check(ok, what, where) ? 1 : 0);
    return 1;
}

int report(lua_State* L) {
    const nlohmann::json value = missing(L, 2) ? nlohmann::json() : EngineLua::toJson(L, 2, 0);
    TestRun::report(EngineLua::checkText(L, 1, "report"), value);
    return 0;
}

int quit(lua_State*) {
    Log::print(0, "LogScript", "Engine.quit: the game ends");
    TestRun::requestQuit();
    return 0;
}

int screenshot(lua_State* L) {
    TestRun::requestScreenshot(EngineLua::optText(L, 1, "screenshot", "screenshot"));
    return 0;
}

} // namespace ScriptApi::engine_checks

namespace ScriptApi {

void registerEngineChecks(lua_State* L) {
    using EngineLua::guarded;
    using namespace engine_checks;
    addFunctions(L, "Engine",
                 {{"check", guarded<check>},
                  {"report", guarded<report>},
                  {"quit", guarded<quit>},
                  {"screenshot", guarded<screenshot>}});
}

} // namespace ScriptApi
