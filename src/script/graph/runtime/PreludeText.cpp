// The graph runtime prelude: the Lua table `KG` that compiled graphs call. It is run once per Lua state by
// `KGraph::openRuntime` with five arguments: the coroutine library and the host functions dbg, loadgraph, fpush
// and fpop. Values and text first, then containers, then classes, instances, events and actors, then the
// debugger's entry points.

#include "script/graph/runtime/GraphRuntime.h"

namespace KGraph {

namespace {

const char kPrelude[] = R"KGLUA(
local coroutine, dbg, loadgraph, fpush, fpop = ...
local KG = {}
_ENV.KG = KG -- a global whatever the state calls its globals table
local floor, fmod, sqrt, huge = math.floor, math.fmod, math.sqrt, math.huge

-- Vectors and colours ------------------------------------------------------------------------------------------
local Vec = {}
Vec.__index = Vec
local Color = {}
Color.__index = Color
local function vec3(x, y, z) return setmetatable({x = x or 0.0, y = y or 0.0, z = z or 0.0}, Vec) end
KG.vec3 = vec3
function KG.color(r, g, b, a) return setmetatable({r = r or 1.0, g = g or 1.0, b = b or 1.0, a = a or 1.0}, Color) end
local function isvec(v) return getmetatable(v) == Vec end
Vec.__add = function(a, b) return vec3(a.x + b.x, a.y + b.y, a.z + b.z) end
Vec.__sub = function(a, b) return vec3(a.x - b.x, a.y - b.y, a.z - b.z) end
Vec.__mul = function(a, b)
    if type(a) == "number" then return vec3(a * b.x, a * b.y, a * b.z) end
    if type(b) == "number" then return vec3(a.x * b, a.y * b, a.z * b) end
    return vec3(a.x * b.x, a.y * b.y, a.z * b.z)
end
Vec.__div = function(a, b)
    if type(b) == "number" then
        if b == 0 then return vec3(0.0, 0.0, 0.0) end
        return vec3(a.x / b, a.y / b, a.z / b)
    end
    local function d(p, q) if q == 0 then return 0.0 end return p / q end
    return vec3(d(a.x, b.x), d(a.y, b.y), d(a.z, b.z))
end
Vec.__unm = function(a) return vec3(-a.x, -a.y, -a.z) end
Vec.__eq = function(a, b) return a.x == b.x and a.y == b.y and a.z == b.z end
Vec.__tostring = function(a) return string.format("(%.3f, %.3f, %.3f)", a.x, a.y, a.z) end
Color.__eq = function(a, b) return a.r == b.r and a.g == b.g and a.b == b.b and a.a == b.a end
Color.__tostring = function(c) return string.format("(R %.3f, G %.3f, B %.3f, A %.3f)", c.r, c.g, c.b, c.a) end
function KG.dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z end
function KG.cross(a, b) return vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x) end
function KG.length(a) return sqrt(KG.dot(a, a)) end
function KG.normalize(a)
    local l = KG.length(a)
    if l < 1e-9 then return vec3(0.0, 0.0, 0.0) end
    return vec3(a.x / l, a.y / l, a.z / l)
end
function KG.vlerp(a, b, t) return vec3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t) end
function KG.forward(r)
    local p, y, roll = math.rad(r.x), math.rad(r.y), math.rad(r.z)
    local x, yy, z = math.cos(p) * math.sin(y), -math.sin(p), math.cos(p) * math.cos(y)
    return vec3(x * math.cos(roll) - yy * math.sin(roll), x * math.sin(roll) + yy * math.cos(roll), z)
end

-- Numbers --------------------------------------------------------------------------------------------------------
local function toint(x)
    if math.type(x) == "integer" then return x end
    if type(x) ~= "number" or x ~= x or x == huge or x == -huge then return 0 end
    local t = x >= 0 and floor(x) or -floor(-x)
    return math.tointeger(t) or 0
end
KG.int = toint
function KG.div(a, b) if b == 0 then return 0.0 end return a / b end
function KG.idiv(a, b) if b == 0 then return 0 end return toint(a / b) end
function KG.mod(a, b) if b == 0 then return 0 end return fmod(a, b) end
function KG.sign(x) if x > 0 then return 1.0 elseif x < 0 then return -1.0 end return 0.0 end
local function clamp(x, lo, hi) if x < lo then return lo elseif x > hi then return hi end return x end
KG.clamp = clamp
function KG.lerp(a, b, t) return a + (b - a) * t end
function KG.map_range(x, a, b, c, d) if a == b then return c end return c + (x - a) / (b - a) * (d - c) end
function KG.in_range(x, lo, hi) return lo <= x and x <= hi end
function KG.round(x) return floor(x + 0.5) end
function KG.random(lo, hi) return lo + (hi - lo) * math.random() end
function KG.random_int(lo, hi)
    lo, hi = toint(lo), toint(hi)
    if hi < lo then lo, hi = hi, lo end
    return math.random(lo, hi)
end
function KG.interp_to(cur, target, dt, speed)
    if speed <= 0 then return target end
    local d = target - cur
    if d * d < 1e-12 then return target end
    return cur + d * clamp(dt * speed, 0.0, 1.0)
end
function KG.vinterp_to(cur, target, dt, speed)
    if speed <= 0 then return target end
    local d = target - cur
    if KG.dot(d, d) < 1e-12 then return target end
    return cur + d * clamp(dt * speed, 0.0, 1.0)
end
function KG.sel(c, a, b) if c then return a end return b end
function KG.default(x, d) if x == nil then return d end return x end
function KG.pick(i, ...)
    local n = select("#", ...)
    if n == 0 then return nil end
    local k = clamp(toint(i), 0, n - 1)
    return (select(k + 1, ...))
end

-- Comparing and text ---------------------------------------------------------------------------------------------
function KG.eq(a, b)
    if a == b then return true end
    if type(a) == "table" and type(b) == "table" and rawget(a, "entity") ~= nil and rawget(b, "entity") ~= nil then
        return a.entity == b.entity
    end
    return false
end
local function handle(a) return type(a) == "table" and a.entity ~= nil end
function KG.valid(a) return handle(a) and Actor ~= nil and Actor.is_valid(a) == true end
local function keyless(m) return next(m) == nil end
local function keyorder(a, b)
    local ta, tb = type(a), type(b)
    if ta == "number" and tb ~= "number" then return true end
    if tb == "number" and ta ~= "number" then return false end
    if ta == tb and (ta == "number" or ta == "string") then return a < b end
    return tostring(a) < tostring(b)
end
local function keys(m)
    local out = {}
    if m == nil then return out end
    for k in pairs(m) do out[#out + 1] = k end
    table.sort(out, keyorder)
    return out
end
KG.keys = keys
local str
str = function(x)
    local t = type(x)
    if x == nil then return "None" end
    if t == "string" then return x end
    if t == "boolean" then return x and "true" or "false" end
    if t == "number" then
        if math.type(x) == "integer" then return tostring(x) end
        if x ~= x then return "NaN" end
        if x == floor(x) and math.abs(x) < 1e15 then return string.format("%.1f", x) end
        local s = string.format("%.4f", x)
        s = s:gsub("0+$", "")
        return s
    end
    if t == "table" then
        local mt = getmetatable(x)
        if mt == Vec or mt == Color then return tostring(x) end
        if x.entity ~= nil then
            local ok, name = pcall(Actor.name, x)
            if ok then return tostring(name) end
            return "(destroyed actor)"
        end
        if #x > 0 or keyless(x) then
            local parts = {}
            for i = 1, #x do parts[i] = str(x[i]) end
            return "[" .. table.concat(parts, ", ") .. "]"
        end
        local parts = {}
        for _, k in ipairs(keys(x)) do parts[#parts + 1] = str(k) .. " = " .. str(x[k]) end
        return "{" .. table.concat(parts, ", ") .. "}"
    end
    return tostring(x)
end
KG.str = str
function KG.format(f, ...)
    local args = table.pack(...)
    local out = f:gsub("{(%d+)}", function(d)
        local n = tonumber(d)
        if n + 1 > args.n then return nil end
        return str(args[n + 1])
    end)
    return out
end
local function isutf8(s) return utf8 ~= nil and utf8.len(s) ~= nil end
function KG.slen(s) if isutf8(s) then return utf8.len(s) end return #s end
function KG.sfind(s, what)
    local at = string.find(s, what, 1, true)
    if not at then return -1 end
    if isutf8(s) then return utf8.len(s, 1, at - 1) or (at - 1) end
    return at - 1
end
function KG.sub(s, start, length)
    if length <= 0 then return "" end
    if start < 0 then start = 0 end
    if isutf8(s) then
        local n = utf8.len(s)
        if start >= n then return "" end
        local first = utf8.offset(s, start + 1)
        local last = math.min(start + length, n) + 1
        local stop = last > n and #s + 1 or utf8.offset(s, last)
        return s:sub(first, stop - 1)
    end
    return s:sub(start + 1, start + length)
end
function KG.replace(s, from, to)
    if from == "" then return s end
    local out, at = {}, 1
    while true do
        local i, j = string.find(s, from, at, true)
        if not i then break end
        out[#out + 1] = s:sub(at, i - 1)
        out[#out + 1] = to
        at = j + 1
    end
    out[#out + 1] = s:sub(at)
    return table.concat(out)
end
function KG.trim(s) return (s:gsub("^%s+", ""):gsub("%s+$", "")) end
function KG.split(s, sep)
    local out = {}
    if sep == "" then
        if isutf8(s) then
            for _, c in utf8.codes(s) do out[#out + 1] = utf8.char(c) end
        else
            for i = 1, #s do out[i] = s:sub(i, i) end
        end
        return out
    end
    local at = 1
    while true do
        local i, j = string.find(s, sep, at, true)
        if not i then break end
        out[#out + 1] = s:sub(at, i - 1)
        at = j + 1
    end
    out[#out + 1] = s:sub(at)
    return out
end
function KG.join(a, sep)
    local parts = {}
    for i = 1, #(a or {}) do parts[i] = str(a[i]) end
    return table.concat(parts, sep)
end
function KG.print(text, screen, seconds)
    text = str(text)
    if Engine and Engine.log then Engine.log(text) end
    if screen == true and Engine and Engine.message then Engine.message(text, seconds or 2.0) end
end

-- Arrays and maps ----------------------------------------------------------------------------------------------
function KG.len(a) if a == nil then return 0 end return #a end
function KG.at(a, i) if a == nil then return nil end i = toint(i) if i < 0 or i >= #a then return nil end return a[i + 1] end
function KG.set(a, i, x) if a == nil then return end i = toint(i) if i >= 0 and i <= #a then a[i + 1] = x end end
function KG.find(a, x)
    if a == nil then return -1 end
    for i = 1, #a do if KG.eq(a[i], x) then return i - 1 end end
    return -1
end
function KG.add(a, x) a[#a + 1] = x return #a - 1 end
function KG.add_unique(a, x) local i = KG.find(a, x) if i >= 0 then return i end return KG.add(a, x) end
function KG.insert(a, i, x) table.insert(a, clamp(toint(i), 0, #a) + 1, x) end
function KG.remove_at(a, i) i = toint(i) if i >= 0 and i < #a then table.remove(a, i + 1) end end
function KG.remove_item(a, x)
    local i = KG.find(a, x)
    if i < 0 then return false end
    table.remove(a, i + 1)
    return true
end
function KG.clear(t) for _, k in ipairs(keys(t)) do t[k] = nil end end
function KG.shuffle(a) for i = #a, 2, -1 do local j = math.random(i) a[i], a[j] = a[j], a[i] end end
function KG.append(a, b) for i = 1, #(b or {}) do a[#a + 1] = b[i] end end
function KG.reverse(a) local n = #a for i = 1, n // 2 do a[i], a[n + 1 - i] = a[n + 1 - i], a[i] end end
function KG.random_item(a)
    if a == nil or #a == 0 then return nil, -1 end
    local i = math.random(#a)
    return a[i], i - 1
end
function KG.mget(m, k) if m == nil or k == nil then return nil end return m[k] end
function KG.mset(m, k, x) if k ~= nil then m[k] = x end end
function KG.mremove(m, k)
    if k == nil or m == nil or m[k] == nil then return false end
    m[k] = nil
    return true
end
function KG.values(m) local out = {} for _, k in ipairs(keys(m)) do out[#out + 1] = m[k] end return out end
function KG.mlen(m) local n = 0 for _ in pairs(m or {}) do n = n + 1 end return n end
function KG.pairs(m)
    local list, i = keys(m), 0
    return function()
        i = i + 1
        local k = list[i]
        if k == nil then return nil end
        return k, m[k]
    end
end

-- Classes and instances ------------------------------------------------------------------------------------------
local loaded = {}
local function union(a, b)
    local out = {}
    for k, x in pairs(a or {}) do out[k] = x end
    for k, x in pairs(b or {}) do out[k] = x end
    return out
end
KG.merge = union
function KG.begin(self, G)
    local state = {keys = {}}
    rawset(self, "__kg", state)
    return state
end
function KG.finish(self) end
function KG.st(self, G)
    local state = rawget(self, "__kg")
    if state == nil then
        if type(self.__init) == "function" then self.__init(self) end
        state = rawget(self, "__kg") or KG.begin(self, G)
    end
    local cs = state[G]
    if cs == nil then
        cs = {keys = state.keys}
        state[G] = cs
    end
    return cs
end
local function inst(a)
    if type(a) ~= "table" or a.entity == nil then return nil end
    if rawget(a, "__kg") ~= nil then return a end
    if Engine and Engine.script then return Engine.script(a) end
    return nil
end
KG.inst = inst
local function luaname(s) return (tostring(s):gsub("[^%w_]", "_")) end
local function results(ok, ...) return ok, ... end
function KG.call(target, name, ...)
    local i = inst(target)
    if i == nil then return false end
    local f = i[luaname(name)]
    if type(f) ~= "function" then return false end
    return true, f(i, ...)
end
function KG.getvar(target, name) local i = inst(target) if i == nil then return nil end return i[name] end
function KG.setvar(target, name, x) local i = inst(target) if i ~= nil then i[name] = x end end
function KG.implements(target, interface)
    local i = inst(target)
    return i ~= nil and type(i.__interfaces) == "table" and i.__interfaces[interface] == true
end
function KG.cast(target, class)
    local i = inst(target)
    if i ~= nil and (i.__graph == class or i.__file == class or (type(i.__classes) == "table" and i.__classes[class])) then
        return i
    end
    if KG.valid(target) and Actor.is_a and Actor.is_a(target, class) then return i or target end
    return nil
end
function KG.damage(target, amount, instigator)
    local i = inst(target)
    if i ~= nil and type(i.on_any_damage) == "function" then
        i.on_any_damage(i, amount, instigator)
        return true
    end
    return false
end
function KG.class(file)
    local G = loaded[file]
    if G == nil then
        G = loadgraph(file)
        loaded[file] = G
    end
    return G
end
KG.lib = KG.class
function KG.clear_cache() loaded = {} end
function KG.inherit(G, P)
    if P == nil then return G end
    for k, x in pairs(P) do if rawget(G, k) == nil then rawset(G, k, x) end end
    G.__classes = union(P.__classes, rawget(G, "__classes"))
    G.__interfaces = union(P.__interfaces, rawget(G, "__interfaces"))
    local on = {}
    for hook, list in pairs(P.__on or {}) do
        local copy = {}
        for i = 1, #list do copy[i] = list[i] end
        on[hook] = copy
    end
    local own = rawget(G, "__on")
    if own == P.__on then own = nil end
    for hook, list in pairs(own or {}) do
        local target = on[hook] or {}
        on[hook] = target
        for _, m in ipairs(list) do
            local seen = false
            for _, x in ipairs(target) do seen = seen or x == m end
            if not seen then target[#target + 1] = m end
        end
    end
    G.__on = on
    G.__parent = P
    return G
end
function KG.fire(self, hook, ...)
    local list = self.__on and self.__on[hook]
    if list == nil then return end
    for _, m in ipairs(list) do
        local f = self[m]
        if f ~= nil then f(self, ...) end
    end
end
function KG.super(P, name, self, ...)
    if P ~= nil and type(P[name]) == "function" then return P[name](self, ...) end
    return nil
end

-- Signals, dispatchers and timers -------------------------------------------------------------------------------
function KG.listen(self, signal, method)
    local state = rawget(self, "__kg")
    state.listening = state.listening or {}
    if state.listening[method] then return end
    state.listening[method] = true
    Engine.on(signal, function(arg)
        local f = self[method]
        if f ~= nil then f(self, arg) end
    end, self)
end
function KG.bind(target, name, fn, owner)
    local i = inst(target)
    if i == nil then return false end
    local d = rawget(i, "__dispatch")
    if d == nil then d = {} rawset(i, "__dispatch", d) end
    d[name] = d[name] or {}
    table.insert(d[name], {fn = fn, owner = owner})
    return true
end
function KG.unbind(target, name)
    local i = inst(target)
    local d = i and rawget(i, "__dispatch")
    if d then d[name] = nil end
end
function KG.broadcast(self, name, ...)
    local d = rawget(self, "__dispatch")
    local list = d and d[name]
    if list == nil then return 0 end
    local copy = {}
    for i = 1, #list do copy[i] = list[i] end
    local n = 0
    for _, b in ipairs(copy) do
        if b.owner == nil or KG.valid(b.owner) then
            b.fn(...)
            n = n + 1
        end
    end
    return n
end
function KG.timer(seconds, looping, fn, owner)
    if looping == true then return Engine.every(seconds, fn, owner) end
    return Engine.after(seconds, fn, owner)
end

-- Actor utilities --------------------------------------------------------------------------------------------------
function KG.prop(x, t, def)
    if x == nil then return def end
    if t == "vec3" or t == "rotator" then
        if type(x) ~= "table" then return def end
        return vec3(x[1] or x.x, x[2] or x.y, x[3] or x.z)
    elseif t == "color" then
        if type(x) ~= "table" then return def end
        return KG.color(x[1] or x.r, x[2] or x.g, x[3] or x.b, x[4] or x.a)
    elseif t == "actor" then
        if type(x) == "string" then
            if x == "" then return nil end
            return Engine.find(x)
        end
        return x
    elseif t == "int" then
        local n = tonumber(x)
        if n == nil then return def end
        return toint(n)
    elseif t == "float" then
        local n = tonumber(x)
        if n == nil then return def end
        return n + 0.0
    elseif t == "bool" then
        return x == true
    elseif t == "string" then
        return tostring(x)
    end
    local element = type(t) == "string" and t:match("^array<(.*)>$")
    if element then
        if type(x) ~= "table" then return def end
        local out = {}
        for i = 1, #x do out[i] = KG.prop(x[i], element, nil) end
        return out
    end
    return x
end
function KG.key_released(st, key)
    local down = Input.down(key) == true
    local before = st.keys[key]
    st.keys[key] = down
    return before == true and not down
end
function KG.spawn_options(scale, c, physics, mass, collision)
    return {scale = scale, color = {c.r, c.g, c.b}, physics = physics, mass = mass, collision = collision}
end
function KG.bb_set(target, key, x)
    if isvec(x) then return target:bb_set(key, x.x, x.y, x.z) end
    return target:bb_set(key, x)
end
function KG.bb_get(target, key)
    local a, b, c = target:bb_get(key)
    if c ~= nil then return vec3(a, b, c) end
    return a
end
function KG.set_trigger(target, enabled, shape, size, tag)
    if shape == "sphere" then return target:set_trigger(enabled, "sphere", size.x, tag) end
    return target:set_trigger(enabled, "box", size.x, size.y, size.z, tag)
end

-- The debugger: the host hook before every node, recorded pin values, graph events run in coroutines of their
-- own (a breakpoint yields one), and call frames around graph functions.
local depth = 0
local watches = {}
local NONE = {}
local hooks = {start = true, update = true, fixed_update = true, on_enter = true, on_exit = true,
    on_trigger_enter = true, on_trigger_exit = true, on_player_enter = true, on_player_exit = true,
    on_interact = true, on_any_damage = true, construct = true, on_end_play = true}
KG.dbg = dbg or function() end
function KG.w(key, node, pin, x)
    local t = watches[key]
    if t == nil then t = {} watches[key] = t end
    if x == nil then t[node .. ":" .. pin] = NONE else t[node .. ":" .. pin] = x end
    return x
end
function KG.watch_text(key, node, pin)
    local t = watches[key]
    local x = t and t[node .. ":" .. pin]
    if x == nil then return nil end
    if x == NONE then return "None" end
    return str(x)
end
local function after(c, ok, ...)
    depth = depth - 1
    if not ok then error((...), 0) end
    if coroutine.status(c) == "suspended" then
        KG.__paused = c
        return
    end
    return ...
end
local function run(c, ...)
    depth = depth + 1
    return after(c, coroutine.resume(c, ...))
end
function KG.entry(fn)
    return function(...)
        if depth > 0 then return fn(...) end
        return run(coroutine.create(fn), ...)
    end
end
function KG.framed(key, name, f)
    return function(...)
        local d = fpush(key, name)
        local out = table.pack(pcall(f, ...))
        fpop(d)
        if not out[1] then error(out[2], 0) end
        return table.unpack(out, 2, out.n)
    end
end
function KG.debug(G)
    local key = rawget(G, "__key")
    local own = rawget(G, "__on")
    local names = {}
    for name, f in pairs(G) do
        if type(f) == "function" and name ~= "__init" then names[#names + 1] = name end
    end
    for _, name in ipairs(names) do
        local f = G[name]
        if key ~= nil and not (own ~= nil and hooks[name]) then f = KG.framed(key, name, f) end
        G[name] = KG.entry(f)
    end
    return G
end
function KG.resume()
    local c = KG.__paused
    if c == nil then return false end
    KG.__paused = nil
    run(c)
    return true
end
)KGLUA";

} // namespace

std::string_view preludeText() {
    return std::string_view(kPrelude, sizeof kPrelude - 1);
}

} // namespace KGraph
