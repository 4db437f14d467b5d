-- Kelmor Graph: MathLib (Function Library)
-- Generated Lua. Change the graph, not this text: it is written again on every compile.
local G = {}
G.__graph = "MathLib"
G.__library = "MathLib"

-- Function Twice
function G.Twice(self, p_X)
    local st = {}
    local v = {}
    return (p_X * 2.0)
end

return G
