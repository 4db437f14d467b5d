// Camera shake assets on a real disk: defaults, type checks and read failures, vectors, keys, writing back, file
// names, path resolution and the process-wide cache with its one warning per failing path.

#include "LogSupport.h"
#include "TestSupport.h"
#include "sequencer/camera/CameraShake.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

using namespace CameraSystem;
using nlohmann::json;
using TestSupport::TempDir;
using TestSupport::writeFile;

TEST(ShakeAsset, AFileWithOnlyItsTypeLoadsEveryDefault) {
    TempDir dir;
    const std::string path = dir.file("Shakes/Bump.kshake");
    ASSERT_TRUE(writeFile(path, R"({"type": "KelmorCameraShake"})"));
    CameraShake shake;
    shake.keys.push_back({});
    std::string error;
    ASSERT_TRUE(shake.load(path, &error)) << error;
    EXPECT_EQ(shake.name, "Bump");
    EXPECT_EQ(shake.path, path);
    EXPECT_EQ(shake.pattern, ShakePattern::Perlin);
    EXPECT_EQ(shake.duration, 0.5f);
    EXPECT_EQ(shake.blendIn, 0.05f);
    EXPECT_EQ(shake.blendOut, 0.2f);
    EXPECT_EQ(shake.locationAmplitude, glm::vec3(0.0f));
    EXPECT_EQ(shake.locationFrequency, glm::vec3(6.0f));
    EXPECT_EQ(shake.rotationAmplitude, glm::vec3(1.0f));
    EXPECT_EQ(shake.rotationFrequency, glm::vec3(8.0f));
    EXPECT_EQ(shake.fovFrequency, 4.0f);
    EXPECT_TRUE(shake.randomStart);
    EXPECT_TRUE(shake.keys.empty());
}

TEST(ShakeAsset, ReadFailuresNameThePathOrTheType) {
    TempDir dir;
    struct Case {
        const char* file;
        const char* text; ///< null: no file
        std::string error;
    };
    const std::string missing = dir.file("Missing.kshake");
    const std::string broken = dir.file("Broken.kshake");
    const Case cases[] = {{"Missing.kshake", nullptr, "cannot read " + missing},
                          {"Broken.kshake", "{\"type\": ", broken + " is not valid JSON"},
                          {"Array.kshake", "[1, 2]", "not a Camera Shake"},
                          {"Other.kshake", R"({"type": "KelmorCameraShakeX"})", "not a Camera Shake"},
                          {"Untyped.kshake", R"({"duration": 2})", "not a Camera Shake"}};
    for (const Case& c : cases) {
        const std::string path = dir.file(c.file);
        if (c.text) {
            ASSERT_TRUE(writeFile(path, c.text));
        }
        CameraShake shake;
        shake.duration = 9.0f;
        std::string error;
        EXPECT_FALSE(shake.load(path, &error)) << c.file;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(shake.duration, 9.0f) << "a refused file leaves the record as it was";
        EXPECT_FALSE(shake.load(path)) << "no error text asked";
    }
    CameraShake shake;
    EXPECT_FALSE(shake.load(dir.path().string(), nullptr)) << "a folder is no file";
    // A pipe is refused without being opened (opening one would wait for a writer forever).
    const std::string pipe = dir.file("Pipe.kshake");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(shake.load(pipe, &error));
    EXPECT_EQ(error, "cannot read " + pipe);
}

TEST(ShakeAsset, VectorsPatternsAndKeysReadAsTheFormatSays) {
    const json document = json::parse(R"({
        "type": "KelmorCameraShake", "pattern": "wave",
        "location": {"amplitude": 0.5, "frequency": [1, "x", 3, 4]},
        "rotation": {"amplitude": [1, 2]},
        "fov": {"amplitude": 3},
        "keys": [{"time": 0.3, "fov": 3}, 5, {"time": 0.1, "location": 2}, {"time": 0.2, "rotation": [1, 2, 3]},
                 {"fov": 7}, {"time": 0.1, "fov": 11}]
    })");
    CameraShake shake;
    ASSERT_TRUE(shake.fromJson(document));
    EXPECT_EQ(shake.pattern, ShakePattern::Perlin) << "pattern names are case-sensitive";
    EXPECT_EQ(shake.locationAmplitude, glm::vec3(0.5f));
    EXPECT_EQ(shake.locationFrequency, glm::vec3(1.0f, 6.0f, 3.0f));
    EXPECT_EQ(shake.rotationAmplitude, glm::vec3(1.0f)) << "an array of two keeps the default";
    EXPECT_EQ(shake.fovAmplitude, 3.0f);
    EXPECT_EQ(shake.fovFrequency, 4.0f);
    ASSERT_EQ(shake.keys.size(), 5u);
    const float times[] = {0.0f, 0.1f, 0.1f, 0.2f, 0.3f};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(shake.keys[i].time, times[i]);
    }
    EXPECT_EQ(shake.keys[0].fov, 7.0f);
    EXPECT_EQ(shake.keys[1].location, glm::vec3(2.0f)) << "equal times keep their file order";
    EXPECT_EQ(shake.keys[2].fov, 11.0f);
    EXPECT_EQ(shake.keys[3].rotation, glm::vec3(1.0f, 2.0f, 3.0f));

    struct VectorCase {
        json value;
        glm::vec3 expected;
    };
    const VectorCase vectors[] = {{json(2), glm::vec3(2.0f)},
                                  {json::parse("[1, \"a\", 3, 4]"), {1.0f, 9.0f, 3.0f}},
                                  {json::parse("[1, 2]"), glm::vec3(9.0f)},
                                  {json("text"), glm::vec3(9.0f)},
                                  {json(), glm::vec3(9.0f)},
                                  {json::parse("{\"x\": 1}"), glm::vec3(9.0f)},
                                  {json(true), glm::vec3(9.0f)}};
    for (const VectorCase& c : vectors) {
        EXPECT_EQ(readVec3(c.value, glm::vec3(9.0f)), c.expected) << c.value.dump();
    }
}

TEST(ShakeAsset, WritingKeepsWhatThePatternUsesAndReadsBack) {
    TempDir dir;
    struct Case {
        ShakePattern pattern;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    const Case cases[] = {{ShakePattern::Sequence, {"keys"}, {"location", "rotation", "fov", "randomStart"}},
                          {ShakePattern::Perlin, {"location", "rotation", "fov"}, {"keys", "randomStart"}},
                          {ShakePattern::Wave, {"location", "rotation", "fov", "randomStart"}, {"keys"}}};
    for (const Case& c : cases) {
        CameraShake shake;
        shake.pattern = c.pattern;
        shake.duration = 1.25f;
        shake.blendIn = 0.05f;
        shake.locationAmplitude = {0.1f, 0.2f, 0.3f};
        shake.rotationFrequency = {3.0f, 4.0f, 5.0f};
        shake.fovAmplitude = 2.5f;
        shake.randomStart = false;
        shake.keys = {{0.25f, {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, 7.0f}};
        const json written = shake.toJson();
        EXPECT_EQ(written["type"], "KelmorCameraShake");
        EXPECT_EQ(written["version"], 1);
        for (const char* key : c.present) {
            EXPECT_TRUE(written.contains(key)) << shakePatternName(c.pattern) << " " << key;
        }
        for (const char* key : c.absent) {
            EXPECT_FALSE(written.contains(key)) << shakePatternName(c.pattern) << " " << key;
        }
        EXPECT_EQ(written["blendIn"].get<double>(), double(0.05f));

        const std::string path = dir.file(std::string("Out/") + shakePatternName(c.pattern) + ".kshake");
        std::string error;
        ASSERT_TRUE(shake.save(path, &error)) << error;
        const std::string text = TestSupport::readFile(path);
        EXPECT_EQ(text.back(), '\n');
        EXPECT_NE(text.find("\n  \"amplitude\""), std::string::npos) << "two-space indent";
        CameraShake back;
        ASSERT_TRUE(back.load(path, &error)) << error;
        EXPECT_EQ(back.toJson(), written);
        EXPECT_EQ(back.randomStart, c.pattern == ShakePattern::Wave ? false : true);
    }
}

TEST(ShakeAsset, NamesComeFromTheLastPathComponent) {
    TempDir dir;
    for (const auto& [file, name] : {std::pair<const char*, const char*>{"Big.Boom.kshake", "Big.Boom"},
                                     {"Explosion.kshake", "Explosion"},
                                     {"NoExtension", "NoExtension"}}) {
        const std::string path = dir.file(std::string("Shakes/") + file);
        ASSERT_TRUE(writeFile(path, R"({"type": "KelmorCameraShake"})"));
        CameraShake shake;
        ASSERT_TRUE(shake.load(path));
        EXPECT_EQ(shake.name, name);
    }
}

TEST(ShakeCache, RemembersOutcomesAndWarnsOncePerFailingPath) {
    TempDir dir;
    clearShakeCache();
    Log::clear();
    const std::string missing = dir.file("Gone.kshake");
    EXPECT_EQ(findShakeAsset(missing), nullptr);
    EXPECT_EQ(findShakeAsset(missing), nullptr);
    EXPECT_EQ(TestSupport::countLogged("Camera shake: cannot read " + missing), 1);

    const std::string typed = dir.file("Typed.kshake");
    ASSERT_TRUE(writeFile(typed, R"({"type": "KelmorCameraShake", "duration": "x"})"));
    EXPECT_EQ(findShakeAsset(typed), nullptr) << "a type error is caught, not thrown";
    EXPECT_EQ(TestSupport::countLogged("Camera shake: [json.exception.type_error"), 1);
    ASSERT_TRUE(writeFile(typed, R"({"type": "KelmorCameraShake", "duration": 3})"));
    EXPECT_EQ(findShakeAsset(typed), nullptr) << "the failure is remembered";
    EXPECT_EQ(TestSupport::countLogged("Camera shake:"), 2);

    const CameraShake* found = findShakeAsset(typed + "");
    EXPECT_EQ(found, nullptr);
    clearShakeCache();
    found = findShakeAsset(typed);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->duration, 3.0f);
    EXPECT_EQ(findShakeAsset(typed), found);
    EXPECT_EQ(findShakeAsset(""), nullptr);
    EXPECT_EQ(TestSupport::countLogged("Camera shake:"), 2);
    clearShakeCache();
}

TEST(ShakeCache, RelativePathsResolveThroughTheProjectPaths) {
    EXPECT_EQ(resolveShakePath(""), "");
    EXPECT_EQ(resolveShakePath("/abs/Shake.kshake"), "/abs/Shake.kshake");
    EXPECT_EQ(resolveShakePath("Shakes/NoSuchShake.kshake"), "Shakes/NoSuchShake.kshake")
        << "nothing found and no project open: unchanged";
}
