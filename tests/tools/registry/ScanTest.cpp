// The project scan, its walk rules, change counts, fingerprint and the scan cache file.

#include "tools/registry/AssetRegistry.h"
#include "tools/registry/AssetTypes.h"

#include "RegistryTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace AssetRegistry;
using RegistryTest::kJan2025;
using RegistryTest::put;

namespace {

const char* kStaticGltf = R"({"asset":{"version":"2.0"},"meshes":[{"primitives":[]}]})";
const char* kSkinnedGltf = R"({"asset":{"version":"2.0"},"meshes":[{"primitives":[]}],"skins":[{"joints":[0]}]})";
const char* kAnimationGltf = R"({"asset":{"version":"2.0"},"animations":[{"channels":[]}]})";

std::string paddedGlb(const std::string& json) {
    std::string padded = json;
    while (padded.size() % 4)
        padded += ' ';
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    return "glTF" + u32(2) + u32(uint32_t(20 + padded.size())) + u32(uint32_t(padded.size())) + "JSON" + padded;
}

class ScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetTypes();
        base = genericText(dir.path().string());
    }
    void TearDown() override { resetTypes(); }

    // A registry over <base>/P/Content (owner folder "Content") with its cache file in <base>/P/Saved.
    void useProject(Registry& registry) {
        registry.setRoots({RegistryTest::projectRoot(base + "/P/Content")});
        registry.cachePath = base + "/P/Saved/AssetRegistry.json";
    }
    std::string content(const std::string& rest) const { return base + "/P/Content/" + rest; }

    TestSupport::TempDir dir;
    std::string base;
};

} // namespace

TEST_F(ScanTest, EveryKindScansToItsTypeName) {
    AssetType cloth;
    cloth.name = "Cloth Asset";
    cloth.extensions = {".kcloth"};
    registerType(cloth);
    registerSimpleType("Texture", {".dds"}, 0, "", {}, {});

    struct Case {
        const char* file;
        const char* typeName;
    };
    const Case cases[] = {
        {"Maps/a.klevel", "Level"},
        {"Meshes/static.gltf", "Static Mesh"},
        {"Meshes/static.glb", "Static Mesh"},
        {"Meshes/hero.gltf", "Skeletal Mesh"},
        {"Meshes/hero.glb", "Skeletal Mesh"},
        {"Meshes/run.gltf", "Animation"},
        {"Meshes/run.glb", "Animation"},
        {"T/a.png", "Texture"},
        {"T/b.JPG", "Texture"},
        {"T/c.jpeg", "Texture"},
        {"T/d.tga", "Texture"},
        {"T/e.bmp", "Texture"},
        {"T/f.hdr", "Texture"},
        {"T/g.webp", "Texture"},
        {"T/h.dds", "Texture"},
        {"M/a.kmaterial", "Material"},
        {"S/a.wav", "Sound"},
        {"S/b.ogg", "Sound"},
        {"S/c.mp3", "Sound"},
        {"S/d.flac", "Sound"},
        {"a.kprefab", "Prefab"},
        {"a.lua", "Script"},
        {"a.ttf", "Font"},
        {"a.otf", "Font"},
        {"a.json", "Data"},
        {"a.kbt", "Behavior Tree"},
        {"a.ies", "Light Profile"},
        {"a.kui", "Widget"},
        {"a.kanim", "Animation Graph"},
        {"a.kgraph", "Kelmor Graph"},
        {"a.kmat", "Material Graph"},
        {"a.kmatinst", "Material Graph"},
        {"a.kfx", "Particle System"},
        {"a.kcloth", "Cloth Asset"},
    };
    for (const Case& c : cases) {
        std::string name = c.file;
        std::string bytes = "{}";
        if (name.find("static") != std::string::npos)
            bytes = kStaticGltf;
        else if (name.find("hero") != std::string::npos)
            bytes = kSkinnedGltf;
        else if (name.find("run") != std::string::npos)
            bytes = kAnimationGltf;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".glb")
            bytes = paddedGlb(bytes);
        put(content(name), bytes);
    }
    put(content("notes.xyz"), "x");

    Registry registry;
    useProject(registry);
    registry.rescan(true);
    ASSERT_EQ(registry.assets.size(), std::size(cases));
    for (const Case& c : cases) {
        const Asset* asset = registry.find(std::string("Content/") + c.file);
        ASSERT_NE(asset, nullptr) << c.file;
        EXPECT_EQ(asset->typeName, c.typeName) << c.file;
        EXPECT_TRUE(asset->detailsDone) << c.file;
    }
    const Asset* jpg = registry.find("Content/T/b.JPG");
    EXPECT_EQ(jpg->extension, ".jpg");
    EXPECT_EQ(jpg->fileName, "b.JPG");
    EXPECT_EQ(jpg->folder, "Content/T");
    EXPECT_EQ(jpg->diskPath, content("T/b.JPG"));
    EXPECT_EQ(jpg->writeTime, -4701974400000LL);
    EXPECT_EQ(jpg->size, 2u);
    EXPECT_EQ(registry.folders, (std::vector<std::string>{"Content", "Content/M", "Content/Maps", "Content/Meshes",
                                                          "Content/S", "Content/T"}));
}

TEST_F(ScanTest, WalkRulesOfAProjectUsedAsItsOwnRoot) {
    struct Case {
        const char* file;
        bool counts;
    };
    const Case cases[] = {
        {"top.png", false}, // files directly in the project folder are no assets
        {"Maps/a.klevel", true},
        {"Saved/x.png", false}, // a skipped name directly in the root
        {"Maps/Saved/x.png", true}, // ... but not deeper
        {"saved/x.png", true}, // skip names compare exactly
        {"build/x.png", false},
        {"Tool/CMakeCache.txt", false}, // a folder holding CMakeCache.txt is passed over with all it holds
        {"Tool/y.png", false},
        {"Deep/Repo/.git/HEAD", false}, // so is a folder holding ".git", at any depth
        {"Deep/Repo/z.png", false},
        {"Deep/w.png", true},
        {".cache/v.png", false}, // dot folders
        {"Maps/.gitignore", false}, // dot files, the safe writer's temporaries, backups, unknown kinds
        {"Maps/rock.png.saving", false},
        {"Maps/rock-backup-2.png", false},
        {"Maps/notes.xyz", false},
    };
    for (const Case& c : cases)
        put(base + "/Own/" + c.file, "{}");
    std::filesystem::create_directories(base + "/Own/.git"); // the root's own ".git" does not stop the scan

    Registry registry;
    registry.setRoots({RegistryTest::projectRoot(base + "/Own", "")});
    registry.roots[0].skip = contentRoots(base + "/Own", "", {})[0].skip;
    registry.rescan(true);
    for (const Case& c : cases) {
        std::string file = c.file;
        bool known = registry.find(file) != nullptr;
        EXPECT_EQ(known, c.counts) << file;
    }
    EXPECT_TRUE(registry.isFolder("Content/Maps/Saved"));
    EXPECT_FALSE(registry.isFolder("Content/Saved"));
    EXPECT_FALSE(registry.isFolder("Content/Tool"));
    EXPECT_FALSE(registry.isFolder("Content/Deep/Repo"));
    EXPECT_TRUE(registry.isFolder("Content/Deep"));
    EXPECT_EQ(registry.find("Maps/a.klevel")->folder, "Content/Maps");
}

TEST_F(ScanTest, RescansCountChangesAndReadOnlyWhatChanged) {
    put(content("a.json"), "{}");
    put(content("b.json"), "{}");
    put(content("Sub/c.lua"), "x\n");
    Registry registry;
    useProject(registry);
    EXPECT_EQ(registry.rescan(true), 3);
    EXPECT_EQ(registry.filesRead, 3);
    uint64_t fingerprint = registry.fingerprint;
    EXPECT_EQ(registry.contentFingerprint(), fingerprint);
    EXPECT_FALSE(registry.rescanIfChanged());

    EXPECT_EQ(registry.rescan(true), 0);
    EXPECT_EQ(registry.filesRead, 0);
    EXPECT_EQ(registry.fingerprint, fingerprint);

    RegistryTest::touch(content("a.json"), kJan2025 + 2);
    put(content("d.json"), "{}");
    std::filesystem::remove(content("b.json"));
    EXPECT_NE(registry.contentFingerprint(), fingerprint);
    EXPECT_EQ(registry.rescan(true), 3);
    EXPECT_EQ(registry.filesRead, 2);
    EXPECT_FALSE(registry.rescanIfChanged());
    put(content("e.json"), "{}");
    EXPECT_TRUE(registry.rescanIfChanged());
    EXPECT_NE(registry.find("Content/e.json"), nullptr);

    // The saved cache, read by a fresh registry, gives the same records without reading a file.
    ASSERT_TRUE(registry.saveIndex());
    Registry fresh;
    useProject(fresh);
    fresh.rescan(true);
    EXPECT_EQ(fresh.filesRead, 0);
    ASSERT_EQ(fresh.assets.size(), registry.assets.size());
    for (size_t i = 0; i < fresh.assets.size(); ++i) {
        const Asset& a = fresh.assets[i];
        const Asset& b = registry.assets[i];
        EXPECT_EQ(a.path, b.path);
        EXPECT_EQ(a.diskPath, b.diskPath);
        EXPECT_EQ(a.typeName, b.typeName);
        EXPECT_EQ(a.size, b.size);
        EXPECT_EQ(a.writeTime, b.writeTime);
        EXPECT_EQ(a.details, b.details);
        EXPECT_EQ(a.references, b.references);
        EXPECT_EQ(a.unreadable, b.unreadable);
        EXPECT_TRUE(a.detailsDone);
    }
    EXPECT_EQ(fresh.find("Content/Sub/c.lua")->detail("Lines"), "1");
}

TEST_F(ScanTest, AFileWhoseSizeChangedAtTheSameWriteTimeIsReadAgain) {
    // Rewritten within the clock's tick (or with its time put back): the size alone tells the cache is stale, both
    // for the registry that read it and for one that starts from the saved cache file.
    put(content("a.lua"), "x\n");
    Registry registry;
    useProject(registry);
    registry.rescan(true);
    ASSERT_EQ(registry.find("Content/a.lua")->detail("Lines"), "1");
    ASSERT_TRUE(registry.saveIndex());
    put(content("a.lua"), "x\ny\nz\n");

    Registry fresh;
    useProject(fresh);
    for (Registry* scanner : {&registry, &fresh}) {
        EXPECT_EQ(scanner->rescan(true), 1);
        EXPECT_EQ(scanner->filesRead, 1);
        EXPECT_EQ(scanner->find("Content/a.lua")->detail("Lines"), "3");
        EXPECT_EQ(scanner->find("Content/a.lua")->size, 6u);
    }
}

TEST_F(ScanTest, CacheFileFormat) {
    put(content("b.json"), "{}");
    put(content("a.lua"), "a\n");
    put(content("broken.klevel"), "{");
    Registry registry;
    useProject(registry);
    registry.rescan(true);
    ASSERT_TRUE(registry.saveIndex());
    std::string a = content("a.lua");
    std::string b = content("b.json");
    std::string broken = content("broken.klevel");
    EXPECT_EQ(TestSupport::readFile(registry.cachePath),
              "{\"files\":{\"" + a +
                  "\":{\"i\":[[\"Lines\",\"1\"]],\"m\":-4701974400000,\"r\":[],\"s\":2,\"t\":\"Script\"},\"" + b +
                  "\":{\"i\":[],\"m\":-4701974400000,\"r\":[],\"s\":2,\"t\":\"Data\"},\"" + broken +
                  "\":{\"i\":[],\"m\":-4701974400000,\"r\":[],\"s\":1,\"t\":\"Level\",\"u\":true}},\"version\":2}");

    Registry none;
    EXPECT_FALSE(none.saveIndex());

    struct Case {
        const char* name;
        std::string text;
        size_t entries; // after loading into a cache that held one entry "old"
    };
    std::string entry = "\"" + b + "\":{\"s\":2,\"m\":-4701974400000,\"t\":\"Data\"}";
    const Case cases[] = {
        {"version 2", "{\"version\":2,\"files\":{" + entry + "}}", 2},
        {"version 1 is ignored", "{\"version\":1,\"files\":{" + entry + "}}", 1},
        {"no files member", "{\"version\":2}", 1},
        {"u false", "{\"version\":2,\"files\":{\"x\":{\"u\":false}}}", 2},
        {"u as a number empties", "{\"version\":2,\"files\":{\"x\":{\"u\":1}}}", 0},
        {"s as text empties", "{\"version\":2,\"files\":{\"x\":{\"s\":\"2\"}}}", 0},
        {"member not an object", "{\"version\":2,\"files\":{\"x\":[]}}", 0},
        {"version as text", "{\"version\":\"2\",\"files\":{}}", 0},
        {"not JSON", "{\"version\":2,", 0},
        {"top value an array", "[1]", 0},
        {"nested too deep", std::string(600, '[') + std::string(600, ']'), 0},
        {"huge numbers saturate", "{\"version\":2,\"files\":{\"x\":{\"s\":1e300,\"m\":-1e300}}}", 2},
    };
    for (const Case& c : cases) {
        Registry reader;
        reader.cachePath = base + "/cache.json";
        reader.cache["old"] = CacheEntry();
        put(reader.cachePath, c.text);
        reader.loadIndex();
        EXPECT_TRUE(reader.cacheLoaded) << c.name;
        EXPECT_EQ(reader.cache.size(), c.entries) << c.name;
    }
    Registry reader;
    reader.cachePath = base + "/cache.json";
    put(reader.cachePath, "{\"version\":2,\"files\":{\"x\":{\"s\":1e300,\"m\":-1e300}}}");
    reader.loadIndex();
    EXPECT_EQ(reader.cache["x"].size, UINT64_MAX);
    EXPECT_EQ(reader.cache["x"].writeTime, INT64_MIN);
    EXPECT_FALSE(reader.cache["x"].unreadable);
}

TEST_F(ScanTest, CachedGltfKindAndMalformedCachedDetails) {
    put(content("hero.glb"), paddedGlb(kSkinnedGltf));
    put(content("a.lua"), "a\nb\n");
    Registry registry;
    useProject(registry);
    // An entry without a kind leaves the kind of the extension; a malformed detail ends what is read after it.
    put(registry.cachePath, "{\"version\":2,\"files\":{\"" + content("hero.glb") +
                                "\":{\"s\":" + std::to_string(paddedGlb(kSkinnedGltf).size()) +
                                ",\"m\":-4701974400000},\"" + content("a.lua") +
                                "\":{\"s\":4,\"m\":-4701974400000,\"t\":\"Script\",\"i\":[[\"Lines\",\"2\"],[\"x\"],"
                                "[\"After\",\"1\"]],\"r\":[\"z.png\"]}}}");
    registry.rescan(true);
    EXPECT_EQ(registry.filesRead, 0);
    EXPECT_EQ(registry.find("Content/hero.glb")->typeName, "Static Mesh");
    const Asset* lua = registry.find("Content/a.lua");
    EXPECT_EQ(lua->details, (std::vector<std::pair<std::string, std::string>>{{"Lines", "2"}}));
    EXPECT_TRUE(lua->references.empty());
}

TEST_F(ScanTest, LargeFilesWaitForTheBackgroundJob) {
    std::string big = "{\"entities\":[" + std::string(3 * 1024 * 1024, ' ') + "]}";
    put(content("big.klevel"), big);
    put(content("big.glb"), paddedGlb(std::string(kStaticGltf) + std::string(3 * 1024 * 1024, ' ')));
    put(content("small.klevel"), "{\"entities\":[]}");
    Registry registry;
    useProject(registry);
    registry.rescan(false);
    EXPECT_EQ(registry.filesRead, 2);
    ASSERT_EQ(registry.detailQueue.size(), 1u);
    EXPECT_EQ(registry.assets[registry.detailQueue[0]].path, "Content/big.klevel");
    EXPECT_FALSE(registry.find("Content/big.klevel")->detailsDone);
    EXPECT_TRUE(registry.find("Content/big.glb")->detailsDone);

    // One step starts the job without waiting; later steps collect it.
    int generation = registry.generation;
    bool done = registry.pumpDetails(1.0);
    EXPECT_FALSE(done);
    EXPECT_TRUE(registry.runningJob.valid());
    for (int i = 0; i < 2000 && !done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        done = registry.pumpDetails(1.0);
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(registry.find("Content/big.klevel")->detail("Actors"), "0");
    EXPECT_EQ(registry.generation, generation + 1);
    EXPECT_TRUE(registry.pumpDetails(0));

    Registry all;
    useProject(all);
    all.cacheLoaded = true; // no cache file: read everything
    all.rescan(true);
    EXPECT_TRUE(all.detailQueue.empty());
    EXPECT_EQ(all.filesRead, 3);
}

TEST_F(ScanTest, FinishingTheQueueNowAndStaleJobResults) {
    std::string big = "{\"entities\":[1,2]," + std::string(3 * 1024 * 1024, ' ') + "\"x\":0}";
    put(content("a.json"), big);
    put(content("b.json"), big);
    Registry registry;
    useProject(registry);
    registry.rescan(false);
    ASSERT_EQ(registry.detailQueue.size(), 2u);
    EXPECT_TRUE(registry.pumpDetails(0));
    EXPECT_TRUE(registry.detailQueue.empty());
    EXPECT_TRUE(registry.find("Content/a.json")->detailsDone);
    EXPECT_TRUE(registry.find("Content/b.json")->detailsDone);

    // A job whose file changed meanwhile is dropped when collected; the rescan queued the file again.
    Registry stale;
    useProject(stale);
    put(content("c.json"), big);
    stale.cacheLoaded = true;
    stale.rescan(false);
    ASSERT_FALSE(stale.pumpDetails(1.0)); // starts the job for c.json (served from the end)
    ASSERT_TRUE(stale.runningJob.valid());
    RegistryTest::touch(content("c.json"), kJan2025 + 10);
    stale.rescan(false);
    EXPECT_FALSE(stale.collectDetails());
    EXPECT_FALSE(stale.find("Content/c.json")->detailsDone);
    EXPECT_TRUE(stale.pumpDetails(0));
    EXPECT_TRUE(stale.find("Content/c.json")->detailsDone);
}

TEST_F(ScanTest, RootsBuiltInsAndDuplicatePaths) {
    put(content("Props/a.png"), "x");
    put(base + "/Other/Props/a.png", "longer file");
    put(base + "/Other/Props/b.png", "y");
    Root first = RegistryTest::projectRoot(base + "/P/Content");
    Root second = RegistryTest::projectRoot(base + "/Other");
    Root plugin;
    plugin.prefix = "Plugins/Foo";
    plugin.ownerFolder = "Plugins/Foo/Content";
    plugin.folder = base + "/Missing";
    plugin.kind = RootKind::Plugin;
    plugin.plugin = "Foo";

    Registry registry;
    registry.setRoots({first, second, plugin});
    Asset cube;
    cube.path = "Engine/BuiltIn/Cube";
    cube.folder = "Engine/BuiltIn";
    cube.builtInName = "Cube";
    registry.addBuiltIn(cube);
    Asset shadowed;
    shadowed.path = "Content/Props/a.png";
    shadowed.folder = "Content/Props";
    registry.addBuiltIn(shadowed);
    EXPECT_EQ(registry.rescan(true), 2);

    // The first root wins a path; the later one adds nothing, not even to the fingerprint.
    const Asset* a = registry.find("Content/Props/a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->builtIn);
    EXPECT_EQ(a->size, 1u);
    EXPECT_NE(registry.find("Content/Props/b.png"), nullptr);
    ASSERT_NE(registry.find("Engine/BuiltIn/Cube"), nullptr);
    EXPECT_TRUE(registry.find("Engine/BuiltIn/Cube")->readOnly);
    EXPECT_EQ(registry.find("Engine/BuiltIn/Cube")->fileName, "Cube");
    EXPECT_EQ(registry.builtIns.size(), 2u);
    EXPECT_EQ(registry.folders, (std::vector<std::string>{"Content", "Content/Props", "Engine", "Engine/BuiltIn",
                                                          "Plugins", "Plugins/Foo"}));
    uint64_t fingerprint = registry.fingerprint;
    put(base + "/Other/Props/a.png", "changed but shadowed", kJan2025 + 5);
    EXPECT_EQ(registry.contentFingerprint(), fingerprint);
    EXPECT_EQ(registry.rescan(true), 0);
}
