#include "input/InputSettings.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace {

using namespace EnhancedInput;

class InputSettingsTest : public ::testing::Test {
protected:
    void TearDown() override {
        setProjectFolder("");
        settings() = Settings{};
    }
};

TEST_F(InputSettingsTest, ReadingSkipsMalformedEntriesAndResetsFirst) {
    struct Case {
        const char* json;
        bool convert;
        std::vector<std::pair<std::string, int>> contexts;
    };
    const Case cases[] = {
        {"[1, 2]", true, {}},
        {R"({"convertInputMap": false})", false, {}},
        {R"({"defaultContexts": [1, {"priority": 3}, {"file": "A.kimc"}, {"file": "B", "priority": -2}]})", true,
         {{"A.kimc", 0}, {"B", -2}}},
        {R"({"defaultContexts": {"file": "A"}})", true, {}},
        {R"({"defaultContexts": [{"file": "Big", "priority": 99999999999}]})", true, {{"Big", 2147483647}}},
    };
    for (const Case& c : cases) {
        Settings s;
        s.convertInputMap = false;
        s.defaultContexts = {{"stale", 9}};
        Settings::fromJson(s, nlohmann::json::parse(c.json));
        EXPECT_EQ(s.convertInputMap, c.convert) << c.json;
        std::vector<std::pair<std::string, int>> got;
        for (const DefaultContext& d : s.defaultContexts) {
            got.emplace_back(d.file, d.priority);
        }
        EXPECT_EQ(got, c.contexts) << c.json;
    }
    Settings s;
    EXPECT_THROW(Settings::fromJson(s, nlohmann::json::parse(R"({"convertInputMap": "yes"})")),
                 nlohmann::json::type_error);
    EXPECT_THROW(Settings::fromJson(s, nlohmann::json::parse(R"({"defaultContexts": [{"file": 3}]})")),
                 nlohmann::json::type_error);
}

TEST_F(InputSettingsTest, SavesUnderTheProjectFolderAndReadsBackTheSameText) {
    EXPECT_FALSE(saveSettings()) << "no project folder: nothing to save";
    TestSupport::TempDir dir;
    setProjectFolder(dir.path().string());
    settings().convertInputMap = false;
    settings().defaultContexts = {{"Input/IMC_Default.kimc", 1}, {"Input/IMC_Menu.kimc", -3}};
    ASSERT_TRUE(saveSettings());
    const std::string text = TestSupport::readFile(dir.path() / "Config" / "EnhancedInput.json");
    EXPECT_EQ(text, "{\n  \"convertInputMap\": false,\n  \"defaultContexts\": [\n    {\n"
                    "      \"file\": \"Input/IMC_Default.kimc\",\n      \"priority\": 1\n    },\n    {\n"
                    "      \"file\": \"Input/IMC_Menu.kimc\",\n      \"priority\": -3\n    }\n  ]\n}\n");
    Settings read;
    Settings::fromJson(read, nlohmann::json::parse(text));
    EXPECT_EQ(settingsFileText(read), text);

    const std::filesystem::path blocker = dir.path() / "file";
    ASSERT_TRUE(TestSupport::writeFile(blocker, "x"));
    setProjectFolder(blocker.string()); // a file where the folder should be
    EXPECT_FALSE(saveSettings());
}

} // namespace
