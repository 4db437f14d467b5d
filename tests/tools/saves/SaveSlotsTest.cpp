// Save slots: names, the files a write leaves, the failure rows with their messages, the backup read, listing.

#include "tools/saves/SaveGame.h"

#include "LogSupport.h"
#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

class SaveSlots : public ::testing::Test {
protected:
    void SetUp() override {
        SaveGame::setFolder(temp.file("Saves"));
        Log::clear();
    }
    void TearDown() override { SaveGame::setWriteProbe(nullptr); }
    fs::path file(const std::string& name) const { return temp.path() / "Saves" / name; }
    json readValue(const std::string& slot) const {
        json value = "untouched";
        SaveGame::read(slot, value);
        return value;
    }

    TestSupport::TempDir temp;
};

TEST_F(SaveSlots, SlotNames) {
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {{"", false},          {std::string(64, 'a'), true}, {std::string(65, 'a'), false},
                          {"a b", true},        {"save-1", true},             {"x_2", true},
                          {" a", false},        {"a ", false},                {"a.b", false},
                          {"a/b", false},       {"..", false},                {"\xc3\xa9", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(SaveGame::isSlotName(c.name), c.valid) << c.name;
        if (!c.valid) {
            json value = 1;
            Log::clear();
            EXPECT_FALSE(SaveGame::read(c.name, value));
            EXPECT_FALSE(SaveGame::exists(c.name));
            EXPECT_FALSE(SaveGame::remove(c.name));
            EXPECT_EQ(Log::count(), 0u);
            EXPECT_FALSE(SaveGame::write(c.name, value));
            EXPECT_EQ(TestSupport::countLogged("' is not a slot name (letters, digits, space, - and _)"), 1) << c.name;
        }
    }
    EXPECT_FALSE(fs::exists(temp.path() / "Saves"));
}

TEST_F(SaveSlots, WritesKeepThePreviousSaveAsBackup) {
    ASSERT_TRUE(SaveGame::write("slot", json{{"b", 1}, {"a", "\xc3\xa9"}}));
    EXPECT_EQ(TestSupport::readFile(file("slot.json")),
              "{\n \"data\": {\n  \"a\": \"\xc3\xa9\",\n  \"b\": 1\n },\n \"version\": 1\n}");
    EXPECT_FALSE(fs::exists(file("slot.bak")));
    ASSERT_TRUE(SaveGame::write("slot", 2));
    EXPECT_EQ(readValue("slot"), 2);
    json previous;
    ASSERT_TRUE(SaveGame::readSlotFile(file("slot.bak").string(), previous));
    EXPECT_EQ(previous["b"], 1);
    EXPECT_FALSE(fs::exists(file("slot.saving")));

    // Invalid UTF-8 is stored replaced and reads back.
    ASSERT_TRUE(SaveGame::write("text", std::string("a\xff")));
    EXPECT_EQ(readValue("text"), "a\xef\xbf\xbd");
    // Another version number and extra members are not looked at.
    ASSERT_TRUE(TestSupport::writeFile(file("v7.json"), R"({"version": 7, "data": [1], "x": 0})"));
    EXPECT_EQ(readValue("v7"), json::array({1}));
}

TEST_F(SaveSlots, UnreadableCurrentSaves) {
    // Each kind of bad ".json": the next write drops it and keeps the older backup; a read falls back to it.
    for (const char* bad : {"{\"data\": 1", "[1, 2]", "{\"version\": 1}", "{\"data\": 1} // note", ""}) {
        ASSERT_TRUE(TestSupport::writeFile(file("s.json"), bad));
        ASSERT_TRUE(TestSupport::writeFile(file("s.bak"), R"({"data": "old"})"));
        Log::clear();
        EXPECT_EQ(readValue("s"), "old") << bad;
        EXPECT_EQ(TestSupport::countLogged("Save: slot 's' could not be read, its previous version is used"), 1);
        ASSERT_TRUE(SaveGame::write("s", "new"));
        EXPECT_EQ(TestSupport::countLogged("s.json could not be read; the backup is kept as it is"), 1) << bad;
        EXPECT_EQ(TestSupport::readFile(file("s.bak")), R"({"data": "old"})");
        EXPECT_EQ(readValue("s"), "new");
    }
    // Only a backup: read with the warning, exists, listed.
    fs::remove(file("s.json"));
    Log::clear();
    EXPECT_EQ(readValue("s"), "old");
    EXPECT_EQ(TestSupport::countLogged("its previous version is used"), 1);
    EXPECT_TRUE(SaveGame::exists("s"));
    EXPECT_EQ(SaveGame::list(), std::vector<std::string>{"s"});
    // Only a ".saving": not there, not listed; remove deletes it and says false.
    fs::remove(file("s.bak"));
    ASSERT_TRUE(TestSupport::writeFile(file("s.saving"), R"({"data": 1})"));
    EXPECT_FALSE(SaveGame::exists("s"));
    EXPECT_TRUE(SaveGame::list().empty());
    json value = "untouched";
    EXPECT_FALSE(SaveGame::read("s", value));
    EXPECT_EQ(value, "untouched");
    EXPECT_FALSE(SaveGame::remove("s"));
    EXPECT_FALSE(fs::exists(file("s.saving")));
}

fs::path truncateTarget;
void truncateAfterWrite(const char* step) {
    if (std::string(step) == "written")
        fs::resize_file(truncateTarget, 3);
}

TEST_F(SaveSlots, FailedWritesKeepThePreviousSave) {
    ASSERT_TRUE(SaveGame::write("slot", "first"));
    ASSERT_TRUE(SaveGame::write("slot", "second"));
    const std::string json0 = TestSupport::readFile(file("slot.json"));
    const std::string bak0 = TestSupport::readFile(file("slot.bak"));

    // The ".saving" file cannot be opened.
    fs::create_directories(file("slot.saving") / "inside");
    EXPECT_FALSE(SaveGame::write("slot", "third"));
    EXPECT_EQ(TestSupport::countLogged("Save: could not write " + file("slot.saving").string()), 1);
    fs::remove_all(file("slot.saving"));
    // The written file does not read back.
    truncateTarget = file("slot.saving");
    SaveGame::setWriteProbe(truncateAfterWrite);
    EXPECT_FALSE(SaveGame::write("slot", "third"));
    SaveGame::setWriteProbe(nullptr);
    EXPECT_EQ(TestSupport::countLogged(file("slot.saving").string() + " did not read back, the previous save is kept"),
              1);
    EXPECT_FALSE(fs::exists(file("slot.saving")));
    EXPECT_EQ(TestSupport::readFile(file("slot.json")), json0);
    EXPECT_EQ(TestSupport::readFile(file("slot.bak")), bak0);

    // The final move fails: a folder holds the ".json" name. The ".saving" file stays for the next try.
    fs::create_directories(file("dir.json") / "inside");
    Log::clear();
    EXPECT_FALSE(SaveGame::write("dir", 1));
    EXPECT_EQ(TestSupport::countLogged("Save: cannot put " + file("dir.json").string() + " in place"), 1);
    EXPECT_TRUE(fs::exists(file("dir.saving")));
}

TEST_F(SaveSlots, ListShowsSlotsNewestFirst) {
    for (const char* name : {"old.json", "mid.json", "new.bak", "a.b.json", "notes.txt", "A.JSON", " x.json"})
        ASSERT_TRUE(TestSupport::writeFile(file(name), "{}"));
    ASSERT_TRUE(TestSupport::writeFile(file("mid.bak"), "{}"));
    fs::create_directories(file("folder.json"));
    auto now = fs::file_time_type::clock::now();
    fs::last_write_time(file("old.json"), now - std::chrono::hours(3));
    fs::last_write_time(file("mid.json"), now - std::chrono::hours(5));
    fs::last_write_time(file("mid.bak"), now - std::chrono::hours(2)); // the newer of the two places it
    fs::last_write_time(file("new.bak"), now - std::chrono::hours(1));
    EXPECT_EQ(SaveGame::list(), (std::vector<std::string>{"new", "mid", "old"}));
    EXPECT_TRUE(SaveGame::remove("mid"));
    EXPECT_FALSE(fs::exists(file("mid.json")) || fs::exists(file("mid.bak")));
}

} // namespace
