// Built lighting on a real disk: a set written for a level and read back equal and byte-identical, the reader's
// tolerance on a table of damaged folders (each fault drops only what it touches, with its warning), the writer's
// folder rules, and the level steps that load it and carry it along when a level is saved under another name.

#include "render/lighting/BuiltLighting.h"

#include "LogSupport.h"
#include "TestSupport.h"
#include "render/lighting/HalfFloat.h"
#include "render/lighting/LightingLevel.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using TestSupport::countLogged;

Lighting::Lightmap makeLightmap(uint64_t uid, int width, int height, bool masked) {
    Lighting::Lightmap lightmap;
    lightmap.uid = uid;
    lightmap.mesh = "Models/Rock.glb#" + std::to_string(uid);
    lightmap.transform[3] = glm::vec4(1.0f, 2.0f, 3.0f, 1.0f);
    lightmap.width = width;
    lightmap.height = height;
    lightmap.texelsPerMetre = 16.0f;
    for (int i = 0; i < width * height * 3; ++i)
        lightmap.texels.push_back(HalfFloat::toFloat(HalfFloat::fromFloat(0.01f * float(i % 300))));
    if (masked)
        for (int i = 0; i < width * height * 4; ++i)
            lightmap.mask.push_back(uint8_t(i * 7));
    return lightmap;
}

Lighting::BuiltData makeData() {
    Lighting::BuiltData data;
    data.quality = "Production";
    data.builtAt = "2026-12-17 08:30";
    data.seconds = 12.5;
    data.lightmaps.push_back(makeLightmap(255, 4, 3, true));
    data.lightmaps.push_back(makeLightmap(0x123456789abcdef0ull, 2, 2, false));
    data.stationary = {{0, 0}, {77, 2}};
    data.origin = glm::vec3(-4.0f, 0.5f, -4.0f);
    data.spacing = glm::vec3(2.0f, 3.0f, 2.0f);
    data.count = {4, 2, 4};
    data.probeIrradiance.assign(Lighting::irradianceAtlasFloats(data.count), 0.25f);
    data.probeDistance.assign(Lighting::distanceAtlasFloats(data.count), 3.0f);
    data.reindex();
    return data;
}

void expectSameData(const Lighting::BuiltData& a, const Lighting::BuiltData& b) {
    EXPECT_EQ(a.quality, b.quality);
    EXPECT_EQ(a.builtAt, b.builtAt);
    EXPECT_EQ(a.seconds, b.seconds);
    ASSERT_EQ(a.lightmaps.size(), b.lightmaps.size());
    for (size_t i = 0; i < a.lightmaps.size(); ++i) {
        EXPECT_EQ(a.lightmaps[i].uid, b.lightmaps[i].uid);
        EXPECT_EQ(a.lightmaps[i].mesh, b.lightmaps[i].mesh);
        EXPECT_EQ(a.lightmaps[i].transform, b.lightmaps[i].transform);
        EXPECT_EQ(a.lightmaps[i].texels, b.lightmaps[i].texels);
        EXPECT_EQ(a.lightmaps[i].mask, b.lightmaps[i].mask);
    }
    ASSERT_EQ(a.stationary.size(), b.stationary.size());
    EXPECT_EQ(a.origin, b.origin);
    EXPECT_EQ(a.spacing, b.spacing);
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.probeIrradiance, b.probeIrradiance);
    EXPECT_EQ(a.probeDistance, b.probeDistance);
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BuiltLightingFolder, NamedAfterTheLevelStem) {
    EXPECT_EQ(Lighting::builtDataFolder("Levels/Forest.klevel"), "Levels/Forest_BuiltData");
    EXPECT_EQ(Lighting::builtDataFolder("a.b.klevel"), "a.b_BuiltData");
    EXPECT_EQ(Lighting::builtDataFolder("/x/Plain"), "/x/Plain_BuiltData");
    EXPECT_EQ(Lighting::lightmapFileName(255), "Lightmap_00000000000000ff.bin");
}

TEST(BuiltLightingFiles, SavedSetReadsBackEqualAndSavesByteIdentical) {
    TestSupport::TempDir dir;
    const std::string level = dir.file("Levels/A.klevel");
    const Lighting::BuiltData data = makeData();
    std::string error;
    ASSERT_TRUE(Lighting::saveBuiltData(data, level, &error)) << error;
    const fs::path folder = dir.path() / "Levels/A_BuiltData";
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"Lighting.json", "Lightmap_00000000000000ff.bin",
                                                         "Lightmap_123456789abcdef0.bin", "Probes.bin"}));
    EXPECT_FALSE(fs::exists(dir.path() / "Levels/A_BuiltData.building"));
    EXPECT_EQ(fs::file_size(folder / "Probes.bin"), 25088u);
    EXPECT_EQ(fs::file_size(folder / "Lightmap_00000000000000ff.bin"), 4u * 3u * 10u);
    const std::string description = TestSupport::readFile(folder / "Lighting.json");
    EXPECT_EQ(description.substr(0, 14), "{\n \"builtAt\": ") << "one space per level, keys sorted";

    const std::shared_ptr<Lighting::BuiltData> read = Lighting::loadBuiltData(level);
    ASSERT_NE(read, nullptr);
    expectSameData(data, *read);
    EXPECT_EQ(read->byteSize(), data.byteSize());
    EXPECT_EQ(read->stationaryChannel(77), 2);
    EXPECT_EQ(read->stationaryChannel(78), -1);

    std::map<std::string, std::string> before;
    for (const std::string& name : namesIn(folder))
        before[name] = TestSupport::readFile(folder / name);
    ASSERT_TRUE(Lighting::saveBuiltData(*read, level, &error)) << error;
    for (const std::string& name : namesIn(folder))
        EXPECT_EQ(TestSupport::readFile(folder / name), before[name]) << name;
}

// A lightmap too large to arrive in one read: every texel and mask byte must land in its own place.
TEST(BuiltLightingFiles, LargeLightmapReadsBackWhole) {
    TestSupport::TempDir dir;
    const std::string level = dir.file("Big.klevel");
    Lighting::BuiltData data;
    data.lightmaps.push_back(makeLightmap(9, 512, 161, false));
    for (size_t i = 0; i < size_t(512) * 161 * 4; ++i)
        data.lightmaps[0].mask.push_back(uint8_t(i * 7 + i / 251));
    data.reindex();
    ASSERT_TRUE(Lighting::saveBuiltData(data, level));
    const std::shared_ptr<Lighting::BuiltData> read = Lighting::loadBuiltData(level);
    ASSERT_NE(read, nullptr);
    expectSameData(data, *read);
}

/// A folder for "L.klevel" holding the saved set, then edited by the case.
class BuiltLightingReader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Lighting::saveBuiltData(makeData(), level()));
        description_ = json::parse(TestSupport::readFile(folder() / "Lighting.json"));
        Log::clear();
    }
    std::string level() const { return dir_.file("L.klevel"); }
    fs::path folder() const { return dir_.path() / "L_BuiltData"; }
    void rewrite() { TestSupport::writeFile(folder() / "Lighting.json", description_.dump()); }
    json& lightmap(int i) { return description_["lightmaps"][i]; }

    TestSupport::TempDir dir_;
    json description_;
};

TEST_F(BuiltLightingReader, RefusesOtherVersionsAndUnreadableDescriptions) {
    struct Case {
        const char* text;
        const char* warning;
    };
    const std::string deep =
        "{\"version\": 1, \"lightmaps\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    const Case cases[] = {
        {deep.c_str(), "is nested deeper than 512 levels"},
        {R"({"version": 2})", "is of another version"},
        {R"({"quality": "Preview"})", "is of another version"},
        {R"({"version": 1, "lightmaps": [{"uid": 1, "mesh": 5}]})", "could not be read: "},
        {R"({"version": 1, "stationary": [3]})", "could not be read: "},
        {R"({"version": 1, "stationary": {"uid": 1}})", "could not be read: "},
        {R"({"version": 1, "probes": 7})", "could not be read: "},
        {R"([1, 2])", "could not be read: "},
        {R"({"version": 1,)", "could not be read: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text).substr(0, 60));
        Log::clear();
        TestSupport::writeFile(folder() / "Lighting.json", c.text);
        EXPECT_EQ(Lighting::loadBuiltData(level()), nullptr);
        EXPECT_EQ(countLogged(c.warning), 1);
    }
    Log::clear();
    fs::remove(folder() / "Lighting.json");
    EXPECT_EQ(Lighting::loadBuiltData(level()), nullptr);
    EXPECT_EQ(Log::snapshot().size(), 0u) << "a missing description is silent";
}

TEST_F(BuiltLightingReader, DropsOnlyTheLightmapsThatDoNotRead) {
    struct Case {
        const char* name;
        void (*edit)(json& entry, const fs::path& folder);
        bool kept;
        bool warned;
    };
    const Case cases[] = {
        {"width 0", [](json& e, const fs::path&) { e["width"] = 0; }, false, false},
        {"9000 wide", [](json& e, const fs::path&) { e["width"] = 9000; }, false, false},
        {"width 1e30", [](json& e, const fs::path&) { e["width"] = 1e30; }, false, false},
        {"short file",
         [](json&, const fs::path& f) { fs::resize_file(f / "Lightmap_00000000000000ff.bin", 4 * 3 * 6 - 1); }, false,
         true},
        {"climbs out", [](json& e, const fs::path&) { e["file"] = "../L_BuiltData/Lightmap_00000000000000ff.bin"; },
         false, true},
        {"absolute", [](json& e, const fs::path& f) { e["file"] = (f / "Lightmap_00000000000000ff.bin").string(); },
         false, true},
        {"a pipe",
         [](json& e, const fs::path& f) {
             ASSERT_EQ(mkfifo((f / "pipe.bin").c_str(), 0600), 0);
             e["file"] = "pipe.bin";
         },
         false, true},
        {"a huge stated size", [](json& e, const fs::path&) { e["width"] = 8192, e["height"] = 8192; }, false, true},
        {"mask cut off",
         [](json&, const fs::path& f) { fs::resize_file(f / "Lightmap_00000000000000ff.bin", 4 * 3 * 6); }, true,
         false},
        {"12-number transform", [](json& e, const fs::path&) { e["transform"] = json(std::vector<int>(12, 5)); }, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.edit(lightmap(0), folder());
        rewrite();
        const std::shared_ptr<Lighting::BuiltData> read = Lighting::loadBuiltData(level());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->lightmaps.size(), c.kept ? 2u : 1u);
        EXPECT_NE(read->findLightmap(0x123456789abcdef0ull), nullptr) << "the other lightmap loads";
        EXPECT_EQ(countLogged("A lightmap of " + level() + " is missing or short"), c.warned ? 1 : 0);
        EXPECT_EQ(read->probeCount(), 32);
    }
    SetUp();
    fs::resize_file(folder() / "Lightmap_00000000000000ff.bin", 4 * 3 * 6);
    lightmap(0)["transform"] = json(std::vector<int>(12, 5));
    rewrite();
    const std::shared_ptr<Lighting::BuiltData> cut = Lighting::loadBuiltData(level());
    ASSERT_NE(cut, nullptr);
    ASSERT_EQ(cut->lightmaps.size(), 2u);
    EXPECT_EQ(cut->lightmaps[0].texels, makeLightmap(255, 4, 3, true).texels);
    EXPECT_TRUE(cut->lightmaps[0].mask.empty());
    EXPECT_EQ(cut->lightmaps[0].transform, glm::mat4(1.0f));
}

TEST_F(BuiltLightingReader, ProbeGridFallsBackToNoneAndDuplicatesLetTheLaterWin) {
    struct Case {
        const char* name;
        void (*edit)(json& description, const fs::path& folder);
    };
    const Case cases[] = {
        {"two counts",
         [](json& d, const fs::path&) {
             d["probes"]["count"] = {4, 2};
         }},
        {"negative counts",
         [](json& d, const fs::path&) {
             d["probes"]["count"] = {-1, -1, 1};
         }},
        {"too many",
         [](json& d, const fs::path&) {
             d["probes"]["count"] = {1024, 1024, 2};
         }},
        {"short file", [](json&, const fs::path& f) { fs::resize_file(f / "Probes.bin", 25087); }},
        {"no file", [](json& d, const fs::path&) { d["probes"]["file"] = "Other.bin"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.edit(description_, folder());
        rewrite();
        const std::shared_ptr<Lighting::BuiltData> read = Lighting::loadBuiltData(level());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->probeCount(), 0);
        EXPECT_TRUE(read->probeIrradiance.empty());
        EXPECT_EQ(read->origin, glm::vec3(0.0f));
        EXPECT_EQ(read->spacing, glm::vec3(2.0f));
        EXPECT_EQ(read->lightmaps.size(), 2u);
        EXPECT_EQ(Log::snapshot().size(), 0u);
    }
    SetUp();
    lightmap(1)["uid"] = 255;
    rewrite();
    const std::shared_ptr<Lighting::BuiltData> read = Lighting::loadBuiltData(level());
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->findLightmap(255), nullptr);
    EXPECT_EQ(read->findLightmap(255), &read->lightmaps[1]);
}

TEST(BuiltLightingWriter, ReplacesOnlyBuiltFilesAndReportsWhatFailed) {
    TestSupport::TempDir dir;
    const std::string level = dir.file("A.klevel");
    const fs::path folder = dir.path() / "A_BuiltData";
    TestSupport::writeFile(folder / "notes.txt", "mine");
    TestSupport::writeFile(folder / "Lightmap_0000000000000001.bin", "old");
    TestSupport::writeFile(folder / "Probes.bin", "old");
    fs::create_directories(folder / "Sub");
    TestSupport::writeFile(dir.path() / "A_BuiltData.building/leftover.bin", "crash");

    Lighting::BuiltData data = makeData();
    data.count = {0, 0, 0};
    data.lightmaps.pop_back();
    ASSERT_TRUE(Lighting::saveBuiltData(data, level));
    EXPECT_EQ(namesIn(folder),
              (std::vector<std::string>{"Lighting.json", "Lightmap_00000000000000ff.bin", "Sub", "notes.txt"}));
    EXPECT_FALSE(fs::exists(dir.path() / "A_BuiltData.building"));
    EXPECT_FALSE(json::parse(TestSupport::readFile(folder / "Lighting.json")).contains("probes"));

    std::string error;
    TestSupport::writeFile(dir.path() / "file", "x");
    EXPECT_FALSE(Lighting::saveBuiltData(data, dir.file("file/B.klevel"), &error));
    EXPECT_EQ(error, "cannot make the folder " + dir.file("file/B_BuiltData.building"));

    // A folder where a file must go stops the moves before the description: the old set stays whole.
    const std::map<std::string, std::string> oldSet = {
        {"Lighting.json", TestSupport::readFile(folder / "Lighting.json")},
        {"Lightmap_00000000000000ff.bin", TestSupport::readFile(folder / "Lightmap_00000000000000ff.bin")}};
    data = makeData();
    fs::create_directories(folder / "Probes.bin");
    EXPECT_FALSE(Lighting::saveBuiltData(data, level, &error));
    EXPECT_EQ(error, "cannot move Probes.bin into " + folder.string());
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"Lighting.json", "Lightmap_00000000000000ff.bin", "Probes.bin",
                                                         "Sub", "notes.txt"}));
    for (const auto& [name, bytes] : oldSet)
        EXPECT_EQ(TestSupport::readFile(folder / name), bytes) << name;
    EXPECT_FALSE(fs::exists(dir.path() / "A_BuiltData.building"));
    EXPECT_FALSE(fs::exists(dir.path() / "A_BuiltData.previous"));
    const std::shared_ptr<Lighting::BuiltData> kept = Lighting::loadBuiltData(level);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->lightmaps.size(), 1u);
    EXPECT_EQ(kept->lightmaps[0].uid, 255u);
}

// A record that would not read back whole is refused before anything is written: the old set stays as it was.
TEST(BuiltLightingWriter, RefusesARecordThatWouldNotReadBackWhole) {
    struct Case {
        const char* what;
        std::function<void(Lighting::BuiltData&)> spoil;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a uid twice", [](Lighting::BuiltData& d) { d.lightmaps[1].uid = 255; },
         "the lightmap of uid 255 is listed twice"},
        {"8 x 8 stated, 4 x 4 carried",
         [](Lighting::BuiltData& d) {
             d.lightmaps[0] = makeLightmap(255, 4, 4, false);
             d.lightmaps[0].width = d.lightmaps[0].height = 8;
         },
         "the lightmap of uid 255 holds 48 colour values where 8 x 8 texels need 192"},
        {"a short mask", [](Lighting::BuiltData& d) { d.lightmaps[0].mask.pop_back(); },
         "the lightmap of uid 255 holds 47 mask bytes where 4 x 3 texels need 48"},
        {"no texels", [](Lighting::BuiltData& d) { d.lightmaps[1].width = 0; },
         "the lightmap of uid 1311768467463790320 is 0 x 2 texels, outside 1..8192 a side"},
        {"a short probe atlas", [](Lighting::BuiltData& d) { d.probeDistance.pop_back(); },
         "the probe atlases hold 6144 and 6399 values where the grid needs 6144 and 6400"},
    };
    for (const Case& c : cases) {
        TestSupport::TempDir dir;
        const std::string level = dir.file("A.klevel");
        Lighting::BuiltData old = makeData();
        old.lightmaps.pop_back();
        ASSERT_TRUE(Lighting::saveBuiltData(old, level));
        const std::string description = TestSupport::readFile(dir.path() / "A_BuiltData/Lighting.json");
        Lighting::BuiltData data = makeData();
        c.spoil(data);
        std::string error;
        EXPECT_FALSE(Lighting::saveBuiltData(data, level, &error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
        EXPECT_FALSE(fs::exists(dir.path() / "A_BuiltData.building")) << c.what;
        EXPECT_EQ(TestSupport::readFile(dir.path() / "A_BuiltData/Lighting.json"), description) << c.what;
        EXPECT_EQ(namesIn(dir.path() / "A_BuiltData"),
                  (std::vector<std::string>{"Lighting.json", "Lightmap_00000000000000ff.bin", "Probes.bin"}))
            << c.what;
    }
}

class BuiltLightingLevelSteps : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Scene::hooks();
        Lighting::registerSceneHooks(Scene::hooks());
        Log::clear();
    }
    void TearDown() override { Scene::hooks() = saved_; }
    std::string path(const char* name) const { return dir_.file(name); }
    bool hasBuilt(const char* level) const {
        return fs::exists(Lighting::builtDataFolder(path(level)) + "/Lighting.json");
    }

    SceneHooks saved_;
    TestSupport::TempDir dir_;
};

TEST_F(BuiltLightingLevelSteps, LoadingTakesTheLevelsLightingAndSaveAsCarriesIt) {
    Scene scene;
    ASSERT_TRUE(scene.saveLevel(path("A.klevel")));
    EXPECT_FALSE(hasBuilt("A.klevel")) << "a first save without built lighting writes none";
    ASSERT_TRUE(Lighting::saveBuiltData(makeData(), path("A.klevel")));

    Scene loaded;
    ASSERT_TRUE(loaded.loadLevel(path("A.klevel")));
    ASSERT_NE(loaded.builtLighting, nullptr);
    EXPECT_EQ(countLogged("Built lighting of A.klevel: 2 lightmaps, 32 baked probes (Production, 2026-12-17 08:30)"),
              1);

    // Over itself: the folder is left alone (a marker file there survives untouched).
    TestSupport::writeFile(Lighting::builtDataFolder(path("A.klevel")) + "/Probes.bin", "marker");
    ASSERT_TRUE(loaded.saveLevel(dir_.path().string() + "/./A.klevel"));
    EXPECT_EQ(TestSupport::readFile(Lighting::builtDataFolder(path("A.klevel")) + "/Probes.bin"), "marker");

    // Under a new name: written there, and the level path follows.
    ASSERT_TRUE(loaded.saveLevel(path("B.klevel")));
    EXPECT_TRUE(hasBuilt("B.klevel"));
    EXPECT_EQ(loaded.levelPath, path("B.klevel"));

    // A backup is written only when none is there, and the level path stays.
    ASSERT_TRUE(loaded.saveLevel(path("B-backup-1.klevel")));
    EXPECT_TRUE(hasBuilt("B-backup-1.klevel"));
    EXPECT_EQ(loaded.levelPath, path("B.klevel"));

    // A level without built lighting saved over the name of one with it clears that folder's lighting.
    Scene plain;
    ASSERT_TRUE(plain.saveLevel(path("B.klevel")));
    EXPECT_FALSE(hasBuilt("B.klevel"));
    ASSERT_TRUE(plain.loadLevel(path("B.klevel")));
    EXPECT_EQ(plain.builtLighting, nullptr);
}

} // namespace
