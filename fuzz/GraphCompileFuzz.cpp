// Fuzzes the graph compiler: the input is a graph file, or a JSON array whose first element is a graph document and
// whose further elements are graph documents the compile may load as "L0.kbpfl", "L1.kbpml", ... (libraries,
// parents and interfaces made by the fuzzer). Every compile must end without throwing, crashing or hanging, and
// every module it calls ok must load in a fresh Lua state.

#include "script/graph/GraphModel.h"
#include "script/graph/compiler/GraphCompiler.h"

#include "core/JsonParse.h"

#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using json = nlohmann::json;

namespace {

void check(bool ok, const char* what, const std::string& detail) {
    if (!ok) {
        std::fprintf(stderr, "graph compile fuzz: %s\n%s\n", what, detail.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200000) return 0;
    const json document = json::parse(data, data + size, nullptr, false, true);
    if (document.is_discarded()) return 0;
    std::vector<json> others;
    json main = document;
    if (document.is_array() && !document.empty()) {
        main = document[0];
        for (std::size_t i = 1; i < document.size() && i < 5; ++i) others.push_back(document[i]);
    }
    KGraph::Asset asset;
    if (!asset.fromJson(main)) return 0;
    KGraph::CompileOptions options;
    options.key = "Fuzz.kgraph";
    options.debug = size % 2 == 1;
    options.resolver = [&others](const std::string& path, KGraph::Asset& out) {
        if (path.size() < 2 || path[0] != 'L' || path[1] < '0' || path[1] > '9') return false;
        const std::size_t index = static_cast<std::size_t>(path[1] - '0');
        return index < others.size() && out.fromJson(others[index]);
    };
    const KGraph::CompileResult result = KGraph::compile(asset, options);
    for (const KGraph::Diagnostic& d : result.diagnostics)
        check(d.message.rfind("the graph cannot be compiled", 0) != 0, "the compile threw", d.message);
    if (!result.ok) return 0;
    lua_State* L = luaL_newstate();
    const int status = luaL_loadbufferx(L, result.lua.data(), result.lua.size(), "=fuzz", "t");
    const std::string message = status == LUA_OK ? std::string() : lua_tostring(L, -1);
    lua_close(L);
    check(status == LUA_OK, "an ok module does not load", message + "\n" + result.lua);
    return 0;
}
