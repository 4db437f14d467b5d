// The Schematic asset kinds in the registry and the content of new Schematic files, read back from disk.

#include "TestSupport.h"
#include "tools/registry/AssetTypes.h"
#include "tools/schematic/SchematicAssets.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace {

using KGraph::Asset;

TEST(SchematicAssets, TheFourKindsMakeTheirFiles) {
    AssetRegistry::resetTypes();
    int opened = 0;
    Schematic::registerAssetTypes([&opened](const std::string&) { return ++opened > 0; });
    const struct {
        const char* extension;
        const char* name;
        const char* newName;
        Asset::Kind kind;
    } kinds[] = {{".kbp", "Schematic Class", "SC_NewSchematic", Asset::Schematic},
                 {".kbpi", "Schematic Interface", "BPI_NewInterface", Asset::Interface},
                 {".kbpfl", "Schematic Function Library", "BPFL_NewLibrary", Asset::FunctionLibrary},
                 {".kbpml", "Schematic Macro Library", "BPML_NewMacros", Asset::MacroLibrary}};
    TestSupport::TempDir dir;
    for (const auto& k : kinds) {
        const AssetRegistry::AssetType* type = AssetRegistry::typeForExtension(k.extension);
        ASSERT_NE(nullptr, type) << k.extension;
        EXPECT_EQ(k.name, type->name);
        EXPECT_EQ(k.newName, type->newName);
        EXPECT_EQ(0xffe6a03cu, type->color);
        EXPECT_EQ("Schematic", type->category);
        EXPECT_FALSE(type->builtin);
        ASSERT_TRUE(type->hostCallback && type->newFile);
        EXPECT_TRUE(type->hostCallback("x"));
        const std::string file = dir.file(std::string("a.b") + k.extension);
        ASSERT_TRUE(type->newFile(file, nullptr));
        Asset read;
        ASSERT_TRUE(read.readFile(file));
        EXPECT_EQ("a.b", read.name);
        EXPECT_EQ(k.kind, read.kind);
    }
    EXPECT_EQ(4, opened);
    std::string error;
    std::filesystem::create_directories(dir.path() / "taken.kbp"); // a folder where the file would go
    EXPECT_FALSE(AssetRegistry::typeForExtension(".kbp")->newFile(dir.file("taken.kbp"), &error));
    EXPECT_EQ("cannot write " + dir.file("taken.kbp"), error);
    AssetRegistry::resetTypes();
}

TEST(SchematicAssets, ANewClassFollowsItsParent) {
    TestSupport::TempDir dir;
    ASSERT_TRUE(Schematic::makeClassFile(dir.file("SC_Enemy.kbp"), "Actor", nullptr));
    Asset enemy;
    ASSERT_TRUE(enemy.readFile(dir.file("SC_Enemy.kbp")));
    EXPECT_EQ("SC_Enemy", enemy.name);
    EXPECT_EQ("Actor", enemy.parent);
    ASSERT_EQ(1u, enemy.components.size());
    EXPECT_EQ("DefaultSceneRoot", enemy.components[0].name);
    EXPECT_EQ("", enemy.components[0].parent);
    EXPECT_EQ(nlohmann::json::object(), enemy.components[0].actor);
    ASSERT_EQ(2u, enemy.sheets.size());
    EXPECT_EQ("Event.BeginPlay", enemy.sheets[0].nodes.at(0).type);
    EXPECT_EQ(2, enemy.sheets[0].nodes.at(1).id);
    EXPECT_EQ(3, enemy.sheets[1].nodes.at(0).id);
    EXPECT_EQ(4, enemy.next_id);

    for (const auto& [parent, root] : {std::pair{"Pawn", "PawnMesh"}, std::pair{"Character", "CharacterMesh"},
                                       std::pair{"", "DefaultSceneRoot"}}) {
        const Asset asset = Schematic::newClassAsset("C", parent);
        ASSERT_EQ(1u, asset.components.size()) << parent;
        EXPECT_EQ(root, asset.components[0].name);
        EXPECT_EQ(2u, asset.sheets[0].nodes.size()) << parent;
    }
    EXPECT_FALSE(Schematic::newClassAsset("C", "Pawn").components[0].actor.empty());

    for (const char* parent : {"Schematics/SC_Enemy.kbp", "actor"}) {
        const Asset child = Schematic::newClassAsset("C", parent);
        EXPECT_TRUE(child.components.empty()) << parent;
        EXPECT_TRUE(child.sheets[0].nodes.empty());
        const KGraph::Sheet& construction = child.sheets[1];
        ASSERT_EQ(2u, construction.nodes.size());
        const KGraph::Node& call = construction.nodes[1];
        EXPECT_EQ("CallParent", call.type);
        EXPECT_EQ(4, call.id);
        EXPECT_EQ(300.0f, call.x);
        EXPECT_EQ(0.0f, call.y);
        EXPECT_EQ("ev_Construction", call.props["function"]);
        ASSERT_EQ(1u, construction.links.size());
        EXPECT_EQ(3, construction.links[0].from_node);
        EXPECT_EQ("Then", construction.links[0].from_pin);
        EXPECT_EQ(4, construction.links[0].to_node);
        EXPECT_EQ("In", construction.links[0].to_pin);
        EXPECT_EQ(5, child.next_id);
    }
}

} // namespace
