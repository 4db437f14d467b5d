// Start-up wiring of the tools into the subsystems below them: the script system's slots, the game world's
// per-frame attachment placement and the scene's entity hooks.

#include "tools/lua/ToolsLua.h"

#include "gameplay/PlayServices.h"
#include "scene/Scene.h"
#include "script/ScriptHooks.h"
#include "tools/actors/ActorTools.h"

namespace ToolsLua {

void registerHooks() {
    scriptLibraries().assets = AssetRegistry::openLua;
    scriptLibraries().actorTools = ActorTools::registerScript;
    playHooks().updateAttachments = ActorTools::updateAttachments;
    ActorTools::registerSceneHooks(Scene::hooks());
}

} // namespace ToolsLua
