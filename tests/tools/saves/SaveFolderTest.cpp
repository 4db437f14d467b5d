// The save folder: folder names and their hashes, older names, stepping around another game's folder, and the
// one-time copy of saves from an older folder name.

#include "tools/saves/SaveGame.h"

#include "LogSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

/// Points the base folder at a fresh temporary folder and forgets the game name and chosen folder.
class SaveFolder : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("APPDATA");
        setenv("XDG_DATA_HOME", temp.path().c_str(), 1);
        SaveGame::setGame("");
        Log::clear();
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        SaveGame::setGame("");
    }
    fs::path saves(const std::string& folderName) const { return temp.path() / folderName / "Saves"; }
    void markFolder(const std::string& folderName, const std::string& game) const {
        ASSERT_TRUE(TestSupport::writeFile(saves(folderName) / ".kelmor-game", game + "\nsecond line"));
    }

    TestSupport::TempDir temp;
};

TEST_F(SaveFolder, NamesKeepSafeBytesAndHashWhatChanged) {
    struct Case {
        const char* game;
        const char* folder;
        std::vector<std::string> older;
    };
    const Case cases[] = {
        {"", "KelmorEngineGame", {}},
        {"Space Run", "Space Run", {}},
        {" Space Run ", "Space Run-bdb5ac7a", {"Space Run", " Space Run "}},
        {"Space: Run", "Space Run-76477490", {"Space Run"}},
        {"???", "Game-7bcac794", {"KelmorEngineGame"}},
        {"Caf\xc3\xa9", "Caf-cfc290a9", {"Caf"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SaveGame::folderNameFor(c.game), c.folder) << c.game;
        SaveGame::setGame(c.game);
        EXPECT_EQ(SaveGame::olderFolderNames(), c.older) << c.game;
        EXPECT_EQ(SaveGame::folder(), saves(c.folder).string()) << c.game;
    }
}

TEST_F(SaveFolder, AnotherGamesFolderIsSteppedAround) {
    SaveGame::setGame("Space Run");
    markFolder("Space Run", "Moon Run");
    EXPECT_EQ(SaveGame::folder(), saves("Space Run-82ed1dc3").string());
    EXPECT_EQ(TestSupport::countLogged("belongs to \"Moon Run\": this game's saves go to another folder"), 1);

    // A foreign '#0' folder leads to '#1', which is chosen but not created.
    markFolder("Space Run-82ed1dc3", "Moon Run");
    SaveGame::setGame("Space Run");
    std::string second = SaveGame::folder();
    EXPECT_EQ(second, saves("Space Run-81ed1c30").string());
    EXPECT_FALSE(fs::exists(second));

    // A folder with our own name in its marker, or none, is taken; the marker is written into an existing folder.
    markFolder("Space Run-81ed1c30", "Space Run");
    SaveGame::setGame("Space Run");
    EXPECT_EQ(SaveGame::folder(), saves("Space Run-81ed1c30").string());
    fs::remove(saves("Space Run") / ".kelmor-game");
    SaveGame::setGame("Space Run");
    EXPECT_EQ(SaveGame::folder(), saves("Space Run").string());
    EXPECT_EQ(SaveGame::readGameMarker(saves("Space Run").string()), "Space Run");
}

TEST_F(SaveFolder, TheEighthAlternativeIsTakenUntested) {
    SaveGame::setGame("Space Run");
    markFolder("Space Run", "Other");
    std::vector<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        SaveGame::setGame("Space Run");
        std::string chosen = SaveGame::folder();
        seen.push_back(chosen);
        ASSERT_TRUE(TestSupport::writeFile(fs::path(chosen) / ".kelmor-game", "Other\n"));
    }
    EXPECT_EQ(seen[0], saves("Space Run-82ed1dc3").string());
    EXPECT_EQ(seen[7], saves("Space Run-87ed25a2").string());
    SaveGame::setGame("Space Run");
    EXPECT_EQ(SaveGame::folder(), seen[7]); // foreign too, but never tested
}

TEST_F(SaveFolder, OlderSavesAreCopiedOnceAndNeverOverExistingFiles) {
    fs::path old = saves("Space Run");
    for (const char* name : {"a.json", "a.bak", "notes.txt", "b.json"})
        ASSERT_TRUE(TestSupport::writeFile(old / name, std::string("old ") + name));
    fs::path fresh = saves("Space Run-76477490");
    ASSERT_TRUE(TestSupport::writeFile(fresh / "b.json", "mine"));

    SaveGame::setGame("Space: Run");
    EXPECT_EQ(SaveGame::folder(), fresh.string());
    EXPECT_EQ(TestSupport::readFile(fresh / "a.json"), "old a.json");
    EXPECT_EQ(TestSupport::readFile(fresh / "a.bak"), "old a.bak");
    EXPECT_FALSE(fs::exists(fresh / "notes.txt"));
    EXPECT_EQ(TestSupport::readFile(fresh / "b.json"), "mine");
    EXPECT_EQ(TestSupport::countLogged("Saves: 2 files copied from " + old.string()), 1);
    EXPECT_EQ(TestSupport::readFile(fresh / ".kelmor-migrated"), old.generic_string() + "\n");
    EXPECT_EQ(SaveGame::readGameMarker(fresh.string()), "Space: Run");

    // Done for good: a later start copies nothing, even new files.
    ASSERT_TRUE(TestSupport::writeFile(old / "c.json", "new"));
    SaveGame::setGame("Space: Run");
    EXPECT_EQ(SaveGame::folder(), fresh.string());
    EXPECT_FALSE(fs::exists(fresh / "c.json"));

    // A folder entry with a save's extension leaves the migration incomplete: no marker, tried again next time.
    fs::path other = saves("Caf");
    ASSERT_TRUE(TestSupport::writeFile(other / "x.json", "x"));
    fs::create_directories(other / "folder.json");
    SaveGame::setGame("Caf\xc3\xa9");
    std::string chosen = SaveGame::folder();
    EXPECT_TRUE(fs::exists(fs::path(chosen) / "x.json"));
    EXPECT_FALSE(fs::exists(fs::path(chosen) / ".kelmor-migrated"));
    EXPECT_EQ(TestSupport::countLogged("Saves: not every file of " + other.string() + " could be copied; tried again at the next start"), 1);
}

} // namespace
