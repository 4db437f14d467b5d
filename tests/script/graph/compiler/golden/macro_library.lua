-- Kelmor Graph: Flow (Macro Library)
-- Generated Lua. Change the graph, not this text: it is written again on every compile.
local G = {}
G.__graph = "Flow"
G.__library = "Flow"

return G
