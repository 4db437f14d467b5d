-- Kelmor Graph: IUse (Graph Interface)
-- Generated Lua. Change the graph, not this text: it is written again on every compile.
local G = {}
G.__graph = "IUse"
G.__interfaces = {}
G.properties = {
}

function G.__init(self)
    local st = KG.begin(self, G)
    return st
end

function G.start(self)
    local st = self.__kg or G.__init(self)
end

function G.on_end_play(self)
    local st = self.__kg or G.__init(self)
    KG.finish(self)
end

-- Function Use
function G.Use(self)
    local st = self.__kg or G.__init(self)
    local v = {}
    v.__r = true
end

return G
