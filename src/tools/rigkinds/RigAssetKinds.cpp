// The rig asset kinds: how the asset browser shows physics assets and control rigs, and how a new one is made.

#include "tools/rigkinds/RigAssetKinds.h"

#include "anim/ControlRig.h"
#include "anim/PhysicsAssets.h"
#include "tools/registry/AssetTypes.h"

namespace Anim {

namespace {

AssetRegistry::AssetType rigKind(const char* name, const char* extension, uint32_t color, const char* icon,
                                 const char* category, const char* description, const char* newName,
                                 const std::function<bool(const std::string&)>& open,
                                 AssetRegistry::NewFileMaker create) {
    AssetRegistry::AssetType kind;
    kind.name = name;
    kind.extensions = {extension};
    kind.color = color;
    kind.icon = icon;
    kind.category = category;
    kind.description = description;
    kind.newName = newName;
    kind.hostCallback = open;
    kind.newFile = std::move(create);
    return kind;
}

} // namespace

void registerRigAssetTypes(const std::function<bool(const std::string&)>& open) {
    AssetRegistry::registerType(rigKind("Physics Asset", ".kphys", 0xff4fb0e8, "Users", "Physics",
                                        "The bodies and joints of a skeleton's ragdoll", "NewPhysicsAsset", open,
                                        [](const std::string& path, std::string* error) {
                                            return createPhysicsAssetFile(path, error);
                                        }));
    AssetRegistry::registerType(rigKind(
        "Control Rig", ".kctrlrig", 0xff6ec8f0, "Sliders", "Animation",
        "Controls over a skeleton (FK, IK, look-at, foot placement) to animate it and to fix its pose in the game",
        "NewControlRig", open,
        [](const std::string& path, std::string* error) { return createControlRigFile(path, error); }));
}

} // namespace Anim
