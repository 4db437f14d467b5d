#include "anim/AnimJson.h"
#include "anim/ClipSettings.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Anim;
using json = nlohmann::json;

TEST(AnimJson, WriterRoundsFloatsAndIndentsWithTabs) {
    json j = {{"blendIn", double(0.1f)},    {"quarter", double(0.25f)},        {"loops", 3},
              {"one", double(1.0f)},        {"precise", double(0.123456789f)}, {"seven", double(0.1234567f)}, {"big", double(1.0e10f)},
              {"tiny", double(1.5e-7f)},    {"list", json::array()},           {"nested", {{"x", double(-2.5e-5f)}}},
              {"name", "\xc3\xa9t\xc3\xa9"}};
    const std::string text = jsonFileText(j);
    EXPECT_NE(text.find("\"blendIn\": 0.1,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"quarter\": 0.25,"), std::string::npos);
    EXPECT_NE(text.find("\"loops\": 3,"), std::string::npos);
    EXPECT_NE(text.find("\"one\": 1.0,"), std::string::npos);
    EXPECT_NE(text.find("\"seven\": 0.1234567,"), std::string::npos); // seven digits are enough
    EXPECT_NE(text.find("\"big\": 10000000000.0,"), std::string::npos);
    EXPECT_NE(text.find("\"tiny\": 1.5e-07\n"), std::string::npos);
    EXPECT_NE(text.find("\"x\": -2.5e-05"), std::string::npos);
    EXPECT_NE(text.find("\"list\": [],"), std::string::npos);
    EXPECT_NE(text.find("\"name\": \"\xc3\xa9t\xc3\xa9\""), std::string::npos); // UTF-8 kept
    // A float needing more than 7 digits keeps its full double form.
    EXPECT_EQ(json::parse(text)["precise"].get<double>(), double(0.123456789f));
    // Keys in byte order, tabs only, one final newline.
    EXPECT_LT(text.find("\"big\""), text.find("\"blendIn\""));
    EXPECT_EQ(text.find(' ', 0) != std::string::npos && text.find("\n ") == std::string::npos, true);
    EXPECT_NE(text.find("\n\t\"big\""), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text[text.size() - 2], '\n');

    TestSupport::TempDir dir;
    std::string error;
    EXPECT_TRUE(writeJsonFile(dir.file("a.json"), j, &error)) << error;
    EXPECT_EQ(TestSupport::readFile(dir.file("a.json")), text);
    // Invalid UTF-8 fails the write with a message; the file stays.
    EXPECT_FALSE(writeJsonFile(dir.file("a.json"), json{{"name", "\xff"}}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(TestSupport::readFile(dir.file("a.json")), text);
    // NaN is left alone by the rounding.
    json nan = std::nan("");
    roundJsonFloats(nan);
    EXPECT_TRUE(std::isnan(nan.get<double>()));
}

TEST(AnimJson, ReaderFailures) {
    TestSupport::TempDir dir;
    json out;
    std::string error;
    EXPECT_FALSE(readJsonFile(dir.file("missing.json"), out, &error));
    EXPECT_EQ(error, "cannot open " + dir.file("missing.json"));
    for (const char* text : {"{} // c", "/* c */ {}", "{} x", "", "{\"a\": }"}) {
        TestSupport::writeFile(dir.file("bad.json"), text);
        EXPECT_FALSE(readJsonFile(dir.file("bad.json"), out, &error)) << text;
        EXPECT_EQ(error, dir.file("bad.json") + " is not valid JSON");
    }
    EXPECT_FALSE(readJsonFile(dir.file("bad.json"), out));
    TestSupport::writeFile(dir.file("bom.json"), "\xef\xbb\xbf{\"a\": 1}\n");
    ASSERT_TRUE(readJsonFile(dir.file("bom.json"), out, &error));
    EXPECT_EQ(out["a"], 1);
    EXPECT_FALSE(readJsonFile(dir.path().string(), out, &error)); // a folder
}

TEST(AnimJson, VectorAndQuaternionArrays) {
    const glm::vec4 id(0, 0, 0, 1), fb(1, 2, 3, 4);
    EXPECT_EQ(quatFromJson(json::parse("[0, 0, 0, 2]"), fb), id);
    EXPECT_EQ(quatFromJson(json::parse("[0, 0, 0, 0]"), fb), fb);
    EXPECT_EQ(quatFromJson(json::parse("[1, 0, 0]"), fb), fb);
    EXPECT_EQ(quatFromJson(json::parse("[\"x\", 0, 0, 1]"), fb), fb);
    EXPECT_EQ(quatFromJson(json::parse("[0, 0, 0, 1, 7]"), fb), id);
    EXPECT_EQ(vec3FromJson(json::parse("[1, 2]"), glm::vec3(9)), glm::vec3(9));
    EXPECT_EQ(vec3FromJson(json::parse("[true, 1, 2]"), glm::vec3(9)), glm::vec3(9));
    EXPECT_EQ(vec3FromJson(json::parse("[1, 2, 3, 4]"), glm::vec3(9)), glm::vec3(1, 2, 3));
    EXPECT_EQ(vec2FromJson(json::parse("[1, 2.5]"), glm::vec2(9)), glm::vec2(1, 2.5f));
    EXPECT_EQ(quatToJson({1, 2, 3, 4}), json::parse("[1.0, 2.0, 3.0, 4.0]"));
    EXPECT_EQ(jsonToInt32(json(1e20)), 2147483647);
    EXPECT_EQ(jsonToInt32(json(-1e20)), -2147483647 - 1);
    EXPECT_EQ(jsonToInt32(json(-2.9)), -2);
    EXPECT_EQ(jsonToInt32(json(true)), 1);
    EXPECT_EQ(jsonToInt32(json(uint64_t(1) << 40)), 2147483647);
    EXPECT_THROW(jsonToInt32(json("3")), json::type_error);
}

TEST(ClipSettingsAsset, ReadsWritesAndLooksUp) {
    EXPECT_STREQ(rootLockName(1), "ref_pose");
    EXPECT_STREQ(rootLockName(7), "first_frame");
    EXPECT_EQ(parseRootLock("zero"), 2);
    EXPECT_EQ(parseRootLock("Zero"), 0);

    ClipSettingsFile file;
    std::string error;
    file.clips.resize(2);
    EXPECT_FALSE(file.fromJson(json::parse(R"({"type": "clip_settings"})"), &error));
    EXPECT_EQ(error, "no \"clips\" list");
    EXPECT_TRUE(file.clips.empty());
    auto j = json::parse(R"({"type": "pose_asset", "clips": [
        {"clip": "Walk", "rootMotion": {}, "rate": true, "markers": [{"name": "b", "time": 0.5}, 4, {"name": "a", "time": 0.5}, {"name": "c", "time": 0.1}]},
        {"clip": "Run", "rate": 0, "loop": false, "rootMotion": {"enabled": false, "bone": "Hips", "lock": "ZERO"}},
        {"clip": "Walk", "rootMotion": "x", "markers": {}}]})");
    ASSERT_TRUE(file.fromJson(j));
    ASSERT_EQ(file.clips.size(), 3u);
    const ClipSettings& walk = file.clips[0];
    EXPECT_TRUE(walk.rootMotion.enabled);
    EXPECT_TRUE(walk.rootMotion.rotation);
    EXPECT_EQ(walk.rootMotion.lock, 0);
    EXPECT_EQ(walk.rate, 1.0f);
    ASSERT_EQ(walk.markers.size(), 3u);
    EXPECT_EQ(walk.markers[0].name + walk.markers[1].name + walk.markers[2].name, "cba");
    EXPECT_FALSE(file.clips[2].rootMotion.enabled);
    EXPECT_EQ(findByName(file, "Walk"), &file.clips[0]);
    EXPECT_EQ(findByName(file, "walk"), nullptr);

    json out = file.toJson();
    EXPECT_EQ(out["type"], "clip_settings");
    EXPECT_EQ(out["clips"][1]["rootMotion"]["enabled"], false);
    EXPECT_EQ(out["clips"][1]["rootMotion"]["lock"], "first_frame");
    EXPECT_FALSE(out["clips"][2].contains("rootMotion"));
    EXPECT_FALSE(out["clips"][2].contains("markers"));
    EXPECT_EQ(out["clips"][2]["curves"], json::array());
    ClipSettingsFile back;
    ASSERT_TRUE(back.fromJson(out));
    EXPECT_EQ(back.toJson(), out);

    EXPECT_THROW(file.fromJson(json::parse(R"({"clips": [{"rate": "fast"}]})")), json::type_error);
    EXPECT_THROW(file.fromJson(json::parse(R"({"clips": [{"clip": "a"}, {"loop": 1}]})")), json::type_error);
    EXPECT_EQ(file.clips.size(), 1u); // the entries read before the error stay
}
