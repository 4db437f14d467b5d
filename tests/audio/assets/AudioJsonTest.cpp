#include "audio/assets/AudioJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

using nlohmann::json;

namespace {

class AudioFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder =
            std::filesystem::temp_directory_path() / ("kelmor-audio-json-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string slurp(const std::string& path) {
        std::ifstream stream(path, std::ios::binary);
        std::stringstream text;
        text << stream.rdbuf();
        return text.str();
    }

    std::filesystem::path folder;
};

} // namespace

TEST(AudioJson, AssetKindsByExtension) {
    struct Case {
        const char* path;
        const char* kind;
    };
    const Case cases[] = {
        {"sounds/Door.KATTN", "Sound Attenuation"},
        {"a/b.kcue", "Sound Cue"},
        {"engine.ksynth", "SoundGraph Source"},
        {"sounds/door.kcue.bak", ""},
        {".kcue", ""},
        {"folder.kcue/file", ""},
        {"noextension", ""},
        {"", ""},
    };
    for (const auto& test : cases) {
        EXPECT_STREQ(Audio::assetKindName(test.path), test.kind) << test.path;
        EXPECT_EQ(Audio::isAudioAssetPath(test.path), test.kind[0] != 0) << test.path;
    }
}

TEST_F(AudioFiles, ReadingFailsWithThePathAndKeepsTheDocument) {
    json document = {{"kept", true}};
    std::string error;
    EXPECT_FALSE(Audio::readJsonFile((folder / "missing.json").string(), document, &error));
    EXPECT_EQ(error, "cannot open " + (folder / "missing.json").string());
    for (const char* bytes : {"", "1 2", "// note\n{}", "{\"a\": }"}) {
        const std::string path = write("bad.json", bytes);
        error.clear();
        EXPECT_FALSE(Audio::readJsonFile(path, document, &error)) << bytes;
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
        EXPECT_EQ(document, (json{{"kept", true}}));
    }
    // A document 100,000 levels deep is refused before the library builds it (its copies and writers recurse).
    const std::string deep =
        write("deep.kcue", "{\"nodes\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
    error.clear();
    EXPECT_FALSE(Audio::readJsonFile(deep, document, &error));
    EXPECT_EQ(error, deep + ": the document is nested deeper than 512 levels");
    EXPECT_EQ(document, (json{{"kept", true}}));
    EXPECT_FALSE(Audio::readJsonFile(write("bad.json", "["), document)); // no error text asked for
    EXPECT_TRUE(Audio::readJsonFile(write("good.json", " {\"a\": [1, 2.5]}\n "), document));
    EXPECT_EQ(document, (json{{"a", {1, 2.5}}}));
}

TEST_F(AudioFiles, WritingSortsKeysIndentsAndEndsWithANewline) {
    const std::string path = (folder / "deep/er/out.json").string();
    ASSERT_TRUE(Audio::writeJsonFile(path, json{{"a", 1}, {"Z", {{"x", 0.4f}}}, {"é", "ü"}}));
    EXPECT_EQ(slurp(path), "{\n  \"Z\": {\n    \"x\": 0.4000000059604645\n  },\n  \"a\": 1,\n  \"é\": \"ü\"\n}\n");
    // A folder in the way: the write fails and nothing is lost.
    std::filesystem::create_directories(folder / "blocked");
    EXPECT_FALSE(Audio::writeJsonFile((folder / "blocked").string(), json::object()));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "blocked"));
}

TEST(AudioJson, MemberReadersKeepTheirDefaultsOnWrongTypes) {
    const json object = {{"t", true},   {"n", 5},         {"f", 2.9},         {"g", -2.9},      {"s", "text"},
                         {"big", 1e30}, {"small", -1e30}, {"u", 4294967297u}, {"pos", {3, 4.5}}};
    float f = 7;
    Audio::readFloat(object, "t", f);
    EXPECT_EQ(f, 1.0f);
    Audio::readFloat(object, "s", f);
    EXPECT_EQ(f, 1.0f);
    struct IntCase {
        const char* key;
        int32_t expected;
    };
    const IntCase ints[] = {{"f", 2}, {"g", -2}, {"t", 1},       {"big", INT32_MAX}, {"small", INT32_MIN},
                            {"u", 1}, {"s", 99}, {"missing", 99}};
    for (const auto& test : ints) {
        int32_t value = 99;
        Audio::readInt(object, test.key, value);
        EXPECT_EQ(value, test.expected) << test.key;
    }
    std::string text = "kept";
    Audio::readString(object, "n", text);
    EXPECT_EQ(text, "kept");
    Audio::readString(json::array(), "s", text);
    EXPECT_EQ(text, "kept");
    bool flag = false;
    Audio::readBool(object, "n", flag);
    EXPECT_FALSE(flag);
    Audio::readBool(object, "t", flag);
    EXPECT_TRUE(flag);

    float x = 9, y = 9;
    for (const json& bad : {json{{"pos", {1, 2, 3}}}, json{{"pos", {true, 1}}}, json{{"pos", {{"x", 1}}}}}) {
        Audio::readPos(bad, x, y);
        EXPECT_EQ(x, 9.0f);
    }
    Audio::readPos(object, x, y);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, 4.5f);

    std::map<std::string, float> params = {{"Old", 1}};
    Audio::readParams(json{{"p", {{"Wet", 0.5}, {"Dry", "x"}}}}, "p", params);
    EXPECT_EQ(params, (std::map<std::string, float>{{"Old", 1}}));
    Audio::readParams(json{{"p", {{"Wet", 0.5}, {"Dry", 1}}}}, "p", params);
    EXPECT_EQ(params, (std::map<std::string, float>{{"Dry", 1}, {"Wet", 0.5f}}));
    Audio::readParams(json{{"p", json::object()}}, "p", params);
    EXPECT_TRUE(params.empty());
}
