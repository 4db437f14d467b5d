#pragma once
/// The asset kinds of the rig tools: physics assets (".kphys") and control rigs (".kctrlrig"), registered with the
/// asset registry for the tool chain's browser. The game itself does not call this. Main thread.

#include <functional>
#include <string>

namespace Anim {

/// Registers "Physics Asset" then "Control Rig" (merged into kinds of the same name already there); `open` (may
/// be empty) becomes both kinds' open callback.
void registerRigAssetTypes(const std::function<bool(const std::string&)>& open);

} // namespace Anim
