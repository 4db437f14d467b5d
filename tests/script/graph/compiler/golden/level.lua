-- Kelmor Graph: Door (Level Graph)
-- Generated Lua. Change the graph, not this text: it is written again on every compile.
local G = {}
G.__graph = "Door"
G.__interfaces = {}
G.properties = {
    Health = 100.0,
}

function G.__init(self)
    local st = KG.begin(self, G)
    self.Health = KG.prop(rawget(self, "Health"), "float", 100.0)
    st.gate_8 = false
    return st
end

function G.start(self)
    local st = self.__kg or G.__init(self)
    -- Event Begin Play
    do
        local v = {}
        for i3 = 0, 3 do
            v.Index_3 = i3
            KG.print(KG.str((self.Health + v.Index_3)), true, 2.0)
        end
        if not st.wait_9 then
            st.wait_9 = Engine.after(0.2, function()
                st.wait_9 = nil
                KG.print("done", true, 2.0)
            end, self)
        end
    end
end

function G.update(self, dt)
    local st = self.__kg or G.__init(self)
    -- Event Tick
    do
        local v = {}
        v.Delta_Seconds_2 = dt
        if false then
            if st.gate_8 then
                KG.print("done", true, 2.0)
            end
        end
    end
end

function G.on_end_play(self)
    local st = self.__kg or G.__init(self)
    KG.finish(self)
end

-- Custom Event Open
function G.Open(self)
    local st = self.__kg or G.__init(self)
    local v = {}
    self.Health = 5.0
end

-- Function Split: Splits X
function G.Split(self, p_X)
    local st = self.__kg or G.__init(self)
    local v = {}
    v.r_Low = 0.0
    v.r_High = 0.0
    v.__r = true
    return v.r_Low, v.r_High
end

return G
