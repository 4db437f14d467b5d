// The rig asset kinds in the asset registry: their browser fields, merging when registered twice, and new files.

#include "TestSupport.h"

#include "anim/AnimRigRecords.h"
#include "anim/ControlRig.h"
#include "tools/registry/AssetTypes.h"
#include "tools/rigkinds/RigAssetKinds.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(RigAssetKinds, RegisteredOnceWithTheirFieldsAndMakers) {
    AssetRegistry::resetTypes();
    int opened = 0;
    Anim::registerRigAssetTypes([&](const std::string&) { return ++opened > 0; });
    Anim::registerRigAssetTypes([&](const std::string&) { return ++opened > 0; });
    const struct {
        const char* name;
        const char* extension;
        uint32_t color;
        const char* icon;
        const char* category;
        const char* newName;
    } kinds[] = {{"Physics Asset", ".kphys", 0xff4fb0e8, "Users", "Physics", "NewPhysicsAsset"},
                 {"Control Rig", ".kctrlrig", 0xff6ec8f0, "Sliders", "Animation", "NewControlRig"}};
    for (const auto& k : kinds) {
        const auto count = std::count_if(AssetRegistry::types().begin(), AssetRegistry::types().end(),
                                         [&](const AssetRegistry::AssetType& t) { return t.name == k.name; });
        EXPECT_EQ(count, 1) << k.name;
        const AssetRegistry::AssetType* kind = AssetRegistry::findType(k.name);
        ASSERT_NE(kind, nullptr) << k.name;
        EXPECT_EQ(kind->extensions, std::vector<std::string>{k.extension});
        EXPECT_EQ(kind->color, k.color);
        EXPECT_EQ(kind->icon, k.icon);
        EXPECT_EQ(kind->category, k.category);
        EXPECT_EQ(kind->newName, k.newName);
        EXPECT_FALSE(kind->description.empty());
        ASSERT_TRUE(kind->hostCallback);
        EXPECT_TRUE(kind->hostCallback("x"));
        EXPECT_EQ(AssetRegistry::typeForExtension(k.extension), kind);
    }

    TestSupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(AssetRegistry::findType("Control Rig")->newFile(dir.file("Walk.kctrlrig"), &error)) << error;
    Anim::ControlRig rig;
    ASSERT_TRUE(Anim::readControlRigFile(rig, dir.file("Walk.kctrlrig"), &error)) << error;
    EXPECT_EQ(rig.name, "Walk");
    ASSERT_TRUE(AssetRegistry::findType("Physics Asset")->newFile(dir.file("Body.kphys"), &error)) << error;
    Anim::PhysicsAsset asset;
    ASSERT_TRUE(asset.load(dir.file("Body.kphys"), &error)) << error;
    EXPECT_EQ(asset.name, "Body");
    AssetRegistry::resetTypes();
}

} // namespace
