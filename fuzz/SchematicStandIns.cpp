// What the Schematic fuzz target links in place of the actor tools: placing attachments moves actors and reads no
// input, so the spawn's closing pass has nothing to find here.

#include "scene/Scene.h"
#include "tools/actors/ActorTools.h"

namespace ActorTools {

std::vector<entt::entity> updateAttachmentsOf(Scene&, const std::vector<entt::entity>&) {
    return {};
}

} // namespace ActorTools
