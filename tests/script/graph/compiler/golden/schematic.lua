-- Kelmor Graph: Door (Schematic Class)
-- Generated Lua. Change the graph, not this text: it is written again on every compile.
local G = {}
G.__graph = "Door"
G.__file = "Scripts/Door.kgraph"
local Parent = nil
G.__classes = {["Door"] = true, ["Actor"] = true}
G.__interfaces = {}
G.properties = KG.merge(Parent and Parent.properties, {
    Health = 100.0,
})

function G.__init(self)
    KG.begin(self, G)
    local st = KG.st(self, G)
    self.Health = KG.prop(rawget(self, "Health"), "float", 100.0)
    st.gate_9 = false
    return rawget(self, "__kg")
end

-- Event Begin Play
function G.ev_BeginPlay(self)
    local st = KG.st(self, G)
    -- Event Begin Play
    do
        local v = {}
        for i4 = 0, 3 do
            v.Index_4 = i4
            KG.print(KG.str((self.Health + v.Index_4)), true, 2.0)
        end
        if not st.wait_10 then
            st.wait_10 = Engine.after(0.2, function()
                st.wait_10 = nil
                KG.print("done", true, 2.0)
            end, self)
        end
    end
end

-- Event Tick
function G.ev_Tick(self, dt)
    local st = KG.st(self, G)
    -- Event Tick
    do
        local v = {}
        v.Delta_Seconds_2 = dt
        if false then
            if st.gate_9 then
                KG.print("done", true, 2.0)
            end
        end
    end
end

-- Event Construction Script
function G.ev_Construction(self)
    local st = KG.st(self, G)
    -- Construction Script
    do
        local v = {}
    end
end
G.__on = {start = {"ev_BeginPlay"}, update = {"ev_Tick"}, construct = {"ev_Construction"}}
function G.start(self, ...) KG.fire(self, "start", ...) end
function G.update(self, ...) KG.fire(self, "update", ...) end
function G.construct(self, ...) KG.fire(self, "construct", ...) end
function G.on_end_play(self)
    KG.fire(self, "on_end_play")
    KG.finish(self)
end

-- Custom Event Open
function G.Open(self)
    local st = KG.st(self, G)
    local v = {}
    self.Health = 5.0
end

-- Function Split: Splits X
function G.Split(self, p_X)
    local st = KG.st(self, G)
    local v = {}
    v.r_Low = 0.0
    v.r_High = 0.0
    v.__r = true
    return v.r_Low, v.r_High
end

return G
