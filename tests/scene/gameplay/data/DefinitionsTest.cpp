#include "scene/gameplay/data/Definitions.h"

#include "LogSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <vector>

namespace {

namespace fs = std::filesystem;
using TestSupport::countLogged;

/// The registry over a content folder of the test's own, with every probe and read of its file layer recorded.
class DefinitionRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        GameFramework::setDefinitionFileAccess(GameFramework::DefinitionFileAccess{
            [this](const fs::path& path) {
                probes.push_back(path.lexically_relative(folder.path()).generic_string());
                std::error_code error;
                return fs::is_regular_file(path, error);
            },
            [this](const fs::path& path, std::string& bytes) {
                ++reads;
                bytes = TestSupport::readFile(path);
                return true;
            }});
        GameFramework::setContentRoot(folder.path().string());
        Log::clear();
    }

    void TearDown() override {
        GameFramework::clearDefinitions(true);
        GameFramework::setContentRoot("");
        GameFramework::setDefinitionFileAccess({});
    }

    void write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(TestSupport::writeFile(folder.path() / name, text));
    }

    TestSupport::TempDir folder;
    std::vector<std::string> probes;
    int reads = 0;
};

TEST_F(DefinitionRegistry, TheFirstLookupProbesTwoPathsTheSecondNone) {
    const GameFramework::EffectDef* burning = GameFramework::findEffect("Burning");
    ASSERT_NE(burning, nullptr);
    EXPECT_EQ(burning->damageType, "Fire");
    EXPECT_EQ(probes, (std::vector<std::string>{"Effects/Burning.keffect", "Content/Effects/Burning.keffect"}));
    probes.clear();
    EXPECT_EQ(GameFramework::findEffect("Burning"), burning);
    EXPECT_TRUE(probes.empty());
    EXPECT_EQ(GameFramework::findEffect(""), nullptr);
    EXPECT_EQ(GameFramework::findEffect("Nothing"), nullptr);
    EXPECT_EQ(reads, 0);
}

TEST_F(DefinitionRegistry, AFileHidesTheBuiltinAndAScriptMadeOneHidesBoth) {
    write("Effects/Burning.keffect", R"({"duration": "infinite", "damage_type": "Ice"})");
    const GameFramework::EffectDef* file = GameFramework::findEffect("Burning");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->damageType, "Ice");
    EXPECT_EQ(file->id, "Burning"); // the file gives no id: the requested one's stem

    GameFramework::EffectDef script;
    script.id = "Burning";
    script.damageType = "Acid";
    GameFramework::defineEffect(script);
    EXPECT_EQ(GameFramework::findEffect("Burning")->damageType, "Acid");

    // The end of play forgets the script-made one and what files gave; the file is read again.
    GameFramework::clearDefinitions(true);
    EXPECT_EQ(GameFramework::findEffect("Burning")->damageType, "Ice");
    EXPECT_EQ(reads, 2);
}

TEST_F(DefinitionRegistry, FilesUnderContentAndSubFoldersAndWithExtensions) {
    write("Content/Items/Torch.kitem", R"({"kind": "Item", "weight": 2})");
    write("Effects/fx/Spark.keffect", R"({"cue": "Sparks"})");
    write("Effects/Spark.keffect", R"({"id": "Flash", "cue": "Flash"})");
    const GameFramework::ItemDef* torch = GameFramework::findItem("Torch");
    ASSERT_NE(torch, nullptr);
    EXPECT_EQ(torch->weight, 2.0f);

    const GameFramework::EffectDef* spark = GameFramework::findEffect("fx/Spark");
    ASSERT_NE(spark, nullptr);
    EXPECT_EQ(spark->id, "Spark");
    EXPECT_EQ(spark->cue, "Sparks");

    // An id with an extension is first taken as a path of its own; the record keeps the file's id but is
    // stored under the requested one, and the file's id is looked for on its own.
    probes.clear();
    const GameFramework::EffectDef* named = GameFramework::findEffect("Effects/Spark.keffect");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->id, "Flash");
    EXPECT_EQ(probes.front(), "Effects/Spark.keffect");
    probes.clear();
    EXPECT_EQ(GameFramework::findEffect("Flash"), nullptr);
    EXPECT_EQ(probes.size(), 2u);
}

TEST_F(DefinitionRegistry, OneLogLinePerBadFileAndNoSearchPastIt) {
    write("Effects/Heal.keffect", "{ not json");
    write("Content/Effects/Heal.keffect", R"({"cue": "Content"})");
    write("Abilities/Dash.kability", R"({"steps": [{"type": "teleport"}]})");
    write("Loot/Chest.kloot", R"({"entries": [{"item": "A", "min": "one"}]})");

    for (int i = 0; i < 3; ++i) {
        const GameFramework::EffectDef* heal = GameFramework::findEffect("Heal");
        ASSERT_NE(heal, nullptr);
        EXPECT_EQ(heal->cue, "Magic"); // the built-in: the file under "Content" is never tried
        EXPECT_EQ(GameFramework::findAbility("Dash")->steps.size(), 2u);
        EXPECT_EQ(GameFramework::findLootTable("Chest")->rolls, 3);
    }
    const std::string healPath = (folder.path() / "Effects/Heal.keffect").string();
    EXPECT_EQ(countLogged(healPath + " is not valid JSON"), 1);
    EXPECT_EQ(countLogged("Abilities/Dash: a step's \"type\" is wait, wait_release, montage, effect, event or launch "
                          "(not \"teleport\")"),
              1);
    EXPECT_EQ(countLogged("Loot/Chest: [json.exception.type_error.302] type must be number, but is string"), 1);
    EXPECT_EQ(reads, 3);
}

TEST_F(DefinitionRegistry, CommentsAreRead) {
    write("Items/Note.kitem", "// a note\n{\"kind\": \"item\", /* heavy */ \"weight\": 3}\n");
    ASSERT_NE(GameFramework::findItem("Note"), nullptr);
    EXPECT_EQ(GameFramework::findItem("Note")->weight, 3.0f);
}

TEST_F(DefinitionRegistry, IdsThatLeaveTheContentRootAreNotLookedFor) {
    write("secret.kitem", R"({"name": "outside"})");
    for (const std::string& id :
         std::vector<std::string>{"../secret", "../../x", "Items/../../secret", "a\\..\\..\\secret", "/etc/passwd",
                                  "\\server\\share", "C:secret", std::string("a\0b", 3)}) {
        EXPECT_FALSE(GameFramework::isContainedId(id)) << id;
        EXPECT_EQ(GameFramework::findItem(id), nullptr) << id;
    }
    EXPECT_TRUE(probes.empty());
    EXPECT_EQ(Log::count(), 0u);
    for (const char* id : {"a..b", "fx/Spark", "..hidden", "a/./b"}) {
        EXPECT_TRUE(GameFramework::isContainedId(id)) << id;
    }
}

TEST_F(DefinitionRegistry, TheContentRootAndKindsKeepTheirOwnTables) {
    write("Items/Same.kitem", R"({"weight": 1})");
    write("Effects/Same.keffect", R"({"cue": "x"})");
    ASSERT_NE(GameFramework::findItem("Same"), nullptr);
    ASSERT_NE(GameFramework::findEffect("Same"), nullptr);
    EXPECT_EQ(GameFramework::findAbility("Same"), nullptr);

    GameFramework::LootTable script;
    script.id = "Mine";
    GameFramework::defineLootTable(script);
    GameFramework::setContentRoot(folder.path().string()); // the same root keeps what was read
    EXPECT_EQ(reads, 2);
    GameFramework::findItem("Same");
    EXPECT_EQ(reads, 2);

    TestSupport::TempDir other;
    GameFramework::setContentRoot(other.path().string()); // another root reads again, keeping script-made ones
    EXPECT_EQ(GameFramework::findItem("Same"), nullptr);
    EXPECT_NE(GameFramework::findLootTable("Mine"), nullptr);

    GameFramework::ItemDef unnamed;
    unnamed.id = "Unnamed";
    GameFramework::defineItem(unnamed);
    EXPECT_EQ(GameFramework::findItem("Unnamed")->name, "Unnamed");
    GameFramework::defineItem(GameFramework::ItemDef{});
    EXPECT_EQ(GameFramework::findItem(""), nullptr);
}

TEST(DefinitionRegistryFiles, TheFileSystemLayerReadsARealFolder) {
    TestSupport::TempDir folder;
    ASSERT_TRUE(TestSupport::writeFile(folder.path() / "Abilities" / "Roll.kability",
                                       R"({"cooldown": 2, "steps": [{"type": "launch"}]})"));
    GameFramework::setContentRoot(folder.path().string());
    const GameFramework::AbilityDef* roll = GameFramework::findAbility("Roll");
    ASSERT_NE(roll, nullptr);
    EXPECT_EQ(roll->cooldown, 2.0f);
    EXPECT_EQ(roll->steps.at(0).value, 8.0f);
    GameFramework::setContentRoot("");
}

} // namespace
