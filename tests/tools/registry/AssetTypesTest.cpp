// Asset kinds: the built-in table, lookups and the registration rule.

#include "tools/registry/AssetTypes.h"

#include <gtest/gtest.h>

using namespace AssetRegistry;

namespace {

class AssetTypesTest : public ::testing::Test {
protected:
    void SetUp() override { resetTypes(); }
    void TearDown() override { resetTypes(); }

    static std::string kindOf(const std::string& extension) {
        const AssetType* kind = typeForExtension(extension);
        return kind ? kind->name : "(none)";
    }
};

} // namespace

TEST_F(AssetTypesTest, BuiltInTableAndLookups) {
    const std::vector<AssetType>& list = types();
    ASSERT_EQ(list.size(), 18u);
    EXPECT_EQ(list[0].name, "Level");
    EXPECT_EQ(list[17].name, "Particle System");
    for (const AssetType& kind : list) {
        EXPECT_TRUE(kind.builtin) << kind.name;
        EXPECT_FALSE(kind.hostCallback) << kind.name;
        bool maker =
            kind.name == "Material" || kind.name == "Script" || kind.name == "Data" || kind.name == "Behavior Tree";
        EXPECT_EQ(bool(kind.newFile), maker) << kind.name;
        EXPECT_EQ(kind.newName.empty(), !maker) << kind.name;
    }
    EXPECT_EQ(findType("Script")->newName, "NewScript");
    EXPECT_EQ(findType("Texture")->color, 0xff3e3ecc);
    EXPECT_EQ(findType("Texture")->icon, "Palette");

    struct Case {
        const char* extension;
        const char* kind;
    };
    for (const Case& c :
         {Case{"PNG", "Texture"}, Case{"png", "Texture"}, Case{".png", "Texture"}, Case{"GLTF", "Static Mesh"},
          Case{".glb", "Static Mesh"}, Case{".fbx", "(none)"}, Case{"", "(none)"}, Case{".KMATINST", "Material Graph"},
          Case{"wav", "Sound"}, Case{".lua", "Script"}, Case{".ies", "Light Profile"}})
        EXPECT_EQ(kindOf(c.extension), c.kind) << c.extension;
    EXPECT_EQ(findType("static mesh")->name, "Static Mesh");
    EXPECT_EQ(findType("Static"), nullptr);
    EXPECT_EQ(normalizeExtension("Png"), ".png");
    EXPECT_EQ(normalizeExtension(""), "");
    EXPECT_TRUE(isGltfExtension(".glb"));
    EXPECT_FALSE(isGltfExtension(".GLB"));
}

TEST_F(AssetTypesTest, RegistrationTakesExtensionsAndMerges) {
    AssetType heightmap;
    heightmap.name = "Heightmap";
    heightmap.extensions = {"PNG", ".r16", ".glb"};
    AssetType* added = registerType(heightmap);
    ASSERT_EQ(types().size(), 19u);
    EXPECT_EQ(added, &types().back());
    EXPECT_EQ(added->extensions, (std::vector<std::string>{".png", ".r16"}));
    EXPECT_FALSE(added->builtin);
    EXPECT_EQ(kindOf(".png"), "Heightmap");
    EXPECT_EQ(findType("Texture")->extensions.front(), ".jpg");
    EXPECT_EQ(kindOf(".glb"), "Static Mesh");

    // A merge keeps the name, colour and icon and appends the new extension; ".gltf" is never added.
    AssetType texture;
    texture.name = "texture";
    texture.extensions = {".dds", ".gltf"};
    texture.color = 0;
    texture.icon = "";
    AssetType* merged = registerType(texture);
    EXPECT_EQ(merged, findType("Texture"));
    EXPECT_EQ(merged->name, "Texture");
    EXPECT_EQ(merged->color, 0xff3e3ecc);
    EXPECT_EQ(merged->icon, "Palette");
    EXPECT_EQ(merged->extensions.back(), ".dds");
    EXPECT_TRUE(merged->builtin);
    EXPECT_EQ(findType("Static Mesh")->extensions, (std::vector<std::string>{".glb", ".gltf"}));

    AssetType level;
    level.name = "Level";
    level.category = "Miscellaneous";
    level.color = 0;
    level.icon = "";
    registerType(level);
    EXPECT_EQ(findType("Level")->category, "Basic");
    EXPECT_EQ(findType("Level")->color, 0xff2e7ae0);
    EXPECT_EQ(findType("Level")->icon, "Globe");
}

TEST_F(AssetTypesTest, SecondRegistrationReplacesOnlyTheCallablesItSets) {
    int first = 0;
    int second = 0;
    AssetType kind;
    kind.name = "Cloth Asset";
    kind.extensions = {".kcloth"};
    kind.hostCallback = [&](const std::string&) { return ++first > 0; };
    kind.newFile = [&](const std::string&, std::string*) { return ++first > 0; };
    registerType(kind);
    AssetType again;
    again.name = "cloth asset";
    again.hostCallback = [&](const std::string&) { return ++second > 0; };
    AssetType* result = registerType(again);
    EXPECT_EQ(types().size(), 19u);
    result->hostCallback("x");
    result->newFile("x", nullptr);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(result->name, "Cloth Asset");

    AssetType* simple = registerSimpleType("Texture", {".dds", ".ktx2"}, 0, "", {}, {});
    EXPECT_EQ(simple, findType("Texture"));
    EXPECT_EQ(simple->color, 0xff3e3ecc);
    EXPECT_EQ(simple->icon, "Palette");
    EXPECT_EQ(kindOf("ktx2"), "Texture");

    // Claiming an extension the kind already owns leaves its list as it was.
    resetTypes();
    std::vector<std::string> pictures = findType("Texture")->extensions;
    registerSimpleType("texture", {".JPG"}, 0, "", {}, {});
    EXPECT_EQ(findType("Texture")->extensions, pictures);

    resetTypes();
    EXPECT_EQ(types().size(), 18u);
    EXPECT_EQ(kindOf(".dds"), "(none)");
    EXPECT_EQ(findType("Texture")->extensions.size(), 7u);
}
