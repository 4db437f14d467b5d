#include "tools/cook/CookCommand.h"
#include "tools/cook/CookPlan.h"

#include "CookFixture.h"
#include "TestSupport.h"
#include "files/cook/CookJson.h"
#include "files/cook/TextureFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

/// Runs one cook of `root` into `output` and keeps its log.
struct CookRun {
    Cook::Result result;
    std::vector<std::string> log;

    CookRun(const fs::path& root, const fs::path& output, int workers = 0, Cook::Settings settings = {}) {
        Cook::Options options;
        options.project = root.string();
        options.outputFolder = output.string();
        options.workers = workers;
        options.settings = settings;
        options.log = [this](const std::string& line) { log.push_back(line); };
        result = Cook::cook(options);
    }
    int linesStartingWith(const std::string& prefix) const {
        return static_cast<int>(
            std::count_if(log.begin(), log.end(), [&](const std::string& line) { return line.starts_with(prefix); }));
    }
    std::string allErrors() const {
        std::string text;
        for (const auto& error : result.errors)
            text += error + "\n";
        return text;
    }
};

/// The cooked outputs under `output`, without the cook cache.
Tree cookedOutputs(const fs::path& output) {
    Tree tree = CookFixture::readTree(output);
    std::erase_if(
        tree, [](const auto& entry) { return entry.first.starts_with("Store/") || entry.first == "CookCache.json"; });
    return tree;
}

nlohmann::json cookCache(const fs::path& output) {
    return nlohmann::json::parse(TestSupport::readFile(output / "CookCache.json"));
}

class CookRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        hadModels_ = CookFixture::writeProject(dir_.path() / "P");
        // The cooked model writer belongs to the model library; these runs
        // check the plan, cache and outputs around it with a stand-in that
        // reads the model as the real one does and fails as it does.
        Cook::cookHooks().writeCookedModel = [](const std::string& path, const Cook::Settings&, bool keepOrder,
                                                std::string* error, std::vector<std::string>* notes) {
            std::string bytes;
            if (!Cook::readWholeFile(path, bytes) || bytes.empty()) {
                *error = "the glTF could not be read (the log says why)";
                return std::string();
            }
            notes->push_back("1 meshes, 1 LODs, 1 pictures, 0 clips");
            return "KMESH" + std::string(keepOrder ? "k" : "-") + bytes;
        };
    }
    void TearDown() override { Cook::cookHooks().writeCookedModel = nullptr; }
    fs::path project() const { return dir_.path() / "P"; }
    fs::path out(const char* name) const { return dir_.path() / name; }

    TestSupport::TempDir dir_;
    bool hadModels_ = false;
};

TEST_F(CookRunTest, FixtureCooksThenRecooksEverythingFromTheCache) {
    const CookRun first(project(), out("out"));
    ASSERT_TRUE(first.result.ok) << first.allErrors();
    EXPECT_EQ(first.log.front().rfind("Cooking ", 0), 0u);
    EXPECT_TRUE(first.log.front().ends_with(" files of " + project().generic_string()));
    EXPECT_EQ(first.result.reusedCount, 0);
    EXPECT_EQ(first.result.cookedCount, static_cast<int>(first.result.files.size()));
    EXPECT_EQ(first.linesStartingWith("Cook: "), 1);
    EXPECT_EQ(first.linesStartingWith("  cached "), 0);

    // Levels are binary JSON that reads back as the source text's document.
    for (const char* level :
         {"Content/Levels/Demo.klevel", "Content/Levels/Demo.cells/0_0.json", "Content/Prefabs/Crate.kprefab"}) {
        const std::string cooked = TestSupport::readFile(out("out") / level);
        ASSERT_EQ(cooked.substr(0, 4), "KJSB") << level;
        nlohmann::json fromBinary;
        std::string error;
        ASSERT_TRUE(Cook::parseJson(cooked, fromBinary, error)) << error;
        EXPECT_EQ(fromBinary, nlohmann::json::parse(TestSupport::readFile(project() / level))) << level;
    }
    // Textures read back with their detail line.
    const std::string ktex = TestSupport::readFile(out("out") / "Cooked/Content/Textures/rock.png.ktex");
    Cook::CookedTexture texture;
    ASSERT_TRUE(Cook::readCookedTexture(reinterpret_cast<const uint8_t*>(ktex.data()), ktex.size(), texture));
    EXPECT_EQ(texture.width, 64);
    for (const Cook::CookedFile& file : first.result.files)
        if (file.source == "Content/Textures/rock.png") {
            EXPECT_EQ(file.detail, std::string(Cook::textureFormatName(texture.format)) + " 64x64, " +
                                       std::to_string(texture.levels.size()) + " mips");
        }
    // Scripts are bytecode.
    EXPECT_EQ(TestSupport::readFile(out("out") / "Cooked/Scripts/game.lua.luac").substr(0, 4), "\x1bLua");
    EXPECT_FALSE(TestSupport::readFile(out("out") / "Cooked/Scripts/empty.lua.luac").empty());
    EXPECT_EQ(cookCache(out("out"))["generation"], 1);

    const Tree outputs = cookedOutputs(out("out"));
    const CookRun second(project(), out("out"));
    ASSERT_TRUE(second.result.ok) << second.allErrors();
    EXPECT_EQ(second.result.cookedCount, 0);
    EXPECT_EQ(second.result.reusedCount, first.result.cookedCount);
    EXPECT_EQ(second.linesStartingWith("  cooked "), 0);
    EXPECT_GT(second.linesStartingWith("  cached "), 5);
    EXPECT_EQ(cookCache(out("out"))["generation"], 2);
    EXPECT_EQ(cookedOutputs(out("out")), outputs);

    // One edited picture re-cooks one job.
    CookFixture::writePicture(project() / "Content/Textures/grass.png", 16, 16, 99);
    const CookRun third(project(), out("out"));
    EXPECT_EQ(third.result.cookedCount, 1);
    ASSERT_EQ(third.linesStartingWith("  cooked "), 1);
    EXPECT_EQ(third.result.reusedCount, first.result.cookedCount - 1);
}

TEST_F(CookRunTest, OutputsAreByteIdenticalAcrossRunsAndWorkerCounts) {
    std::vector<Tree> trees;
    int index = 0;
    for (int workers : {1, 2, 8, 8}) {
        const fs::path output = dir_.path() / ("w" + std::to_string(index++));
        const CookRun run(project(), output, workers);
        ASSERT_TRUE(run.result.ok) << run.allErrors();
        trees.push_back(cookedOutputs(output));
        std::vector<std::string> sources;
        for (const auto& file : run.result.files)
            sources.push_back(file.source);
        EXPECT_TRUE(std::is_sorted(sources.begin(), sources.end()));
    }
    EXPECT_GT(trees[0].size(), 10u);
    for (size_t i = 1; i < trees.size(); ++i)
        EXPECT_TRUE(trees[i] == trees[0]) << "run " << i;
}

TEST_F(CookRunTest, FailedJobsReportTheirCauseAndWriteNothing) {
    TestSupport::writeFile(project() / "Scripts/broken.lua", "local x = = 1\n");
    TestSupport::writeFile(project() / "Content/Levels/Bad.klevel", R"({"a":1,})");
    TestSupport::writeFile(project() / "Content/Textures/fake.png", "not a picture");
    TestSupport::writeFile(project() / "Scripts/chunk.lua", std::string("\x1bLua\x54\x00", 6));
    TestSupport::writeFile(project() / "Content/Models/empty.glb", "");
    TestSupport::writeFile(project() / "Scripts/logic.kgraph",
                           R"({"kelmor_graph":1,"kind":"class","name":"Logic","graphs":[{"name":"EventGraph",)"
                           R"("kind":"event","nodes":[{"id":1,"type":"Foo.Bar"}]}]})");
    const CookRun run(project(), out("out"));
    EXPECT_FALSE(run.result.ok);
    const std::string errors = run.allErrors();
    for (const char* expected : {"Scripts/broken.lua: Scripts/broken.lua:1:", "Content/Levels/Bad.klevel: ",
                                 "Content/Textures/fake.png: not a picture the engine reads",
                                 "Scripts/chunk.lua: ", "Content/Models/empty.glb: the glTF could not be read",
                                 "Scripts/logic.kgraph: the graph does not compile"})
        EXPECT_NE(errors.find(expected), std::string::npos) << expected << "\n" << errors;
    EXPECT_EQ(run.result.errors.size(), 6u) << errors;
    EXPECT_EQ(run.linesStartingWith("ERROR: "), 6);
    EXPECT_FALSE(fs::exists(out("out") / "Cooked/Scripts/broken.lua.luac"));
    EXPECT_FALSE(fs::exists(out("out") / "Content/Levels/Bad.klevel"));
    // Failed jobs leave no Store file and are not marked used.
    EXPECT_EQ(cookCache(out("out"))["used"].size(),
              static_cast<size_t>(run.result.cookedCount + run.result.reusedCount));
}

TEST_F(CookRunTest, GraphsCompileAndRecookWhenAGraphTheyNameChanges) {
    TestSupport::TempDir small;
    const auto library = [](const std::string& function) {
        return R"({"kelmor_graph":2,"kind":"function_library","name":"Lib","graphs":[{"name":")" + function +
               R"(","kind":"function","nodes":[{"id":1,"type":"FunctionEntry"},{"id":2,"type":"Return"}],)"
               R"("links":[[1,"Then",2,"In"]]}]})";
    };
    TestSupport::writeFile(small.path() / "Scripts/Lib.kbpfl", library("Ping"));
    TestSupport::writeFile(small.path() / "Scripts/logic.kgraph",
                           R"({"kelmor_graph":1,"kind":"class","name":"Logic","graphs":[{"name":"EventGraph",)"
                           R"("kind":"event","nodes":[{"id":1,"type":"Event.BeginPlay"},{"id":2,"type":"CallLibrary",)"
                           R"("props":{"library":"Scripts/Lib.kbpfl","function":"Ping"}}],)"
                           R"("links":[[1,"Then",2,"In"]]}]})");
    const fs::path output = small.path() / "out";
    const CookRun first(small.path(), output);
    ASSERT_TRUE(first.result.ok) << first.allErrors();
    EXPECT_TRUE(fs::exists(output / "Cooked/Scripts/logic.kgraph.luac"));
    const CookRun again(small.path(), output);
    for (const Cook::CookedFile& file : again.result.files) EXPECT_TRUE(file.fromCache) << file.source;
    // The library loses the function: the graph is cooked anew and now fails with the compile text.
    TestSupport::writeFile(small.path() / "Scripts/Lib.kbpfl", library("Pong"));
    const CookRun changed(small.path(), output);
    EXPECT_FALSE(changed.result.ok);
    EXPECT_NE(changed.allErrors().find("Scripts/logic.kgraph: the graph does not compile (open it in the editor: its "
                                       "errors are shown on its nodes)"),
              std::string::npos)
        << changed.allErrors();
    TestSupport::writeFile(small.path() / "Scripts/logic.kgraph", R"({"nodes":[]})");
    const CookRun notAGraph(small.path(), output);
    EXPECT_NE(notAGraph.allErrors().find("Scripts/logic.kgraph: not a Kelmor Graph file"), std::string::npos)
        << notAGraph.allErrors();
}

TEST_F(CookRunTest, KeysFollowTheSettingsOfTheirKindOnly) {
    const CookRun first(project(), out("out"));
    ASSERT_TRUE(first.result.ok) << first.allErrors();
    Cook::Settings settings;
    settings.colourFormat = "RGBA8";
    const CookRun second(project(), out("out"), 0, settings);
    ASSERT_TRUE(second.result.ok) << second.allErrors();
    for (const Cook::CookedFile& file : second.result.files) {
        const bool shaped = file.kind == "texture" || file.kind == "model";
        EXPECT_EQ(file.fromCache, !shaped) << file.source;
    }
    settings.optimiseMeshes = !settings.optimiseMeshes;
    const CookRun third(project(), out("out"), 0, settings);
    for (const Cook::CookedFile& file : third.result.files)
        EXPECT_EQ(file.fromCache, file.kind != "model") << file.source;
}

TEST_F(CookRunTest, StoreFilesAgeOutAfterThreeUnusedCooksAndDamagedCachesReadAsEmpty) {
    TestSupport::TempDir small;
    TestSupport::writeFile(small.path() / "Scripts/a.lua", "return 1");
    const fs::path output = small.path() / "out";
    CookRun(small.path(), output);
    const std::string firstKey = cookCache(output)["used"].begin().key();
    TestSupport::writeFile(small.path() / "Scripts/a.lua", "return 2");
    for (int generation = 2; generation <= 5; ++generation) {
        CookRun(small.path(), output);
        EXPECT_EQ(cookCache(output)["generation"], generation);
        const bool kept = generation <= 4;
        EXPECT_EQ(fs::exists(output / "Store" / (firstKey + ".luac")), kept) << generation;
        EXPECT_EQ(cookCache(output)["used"].contains(firstKey), kept) << generation;
    }
    // An empty Store file is a miss: cooked anew and written again.
    const std::string key = cookCache(output)["used"].begin().key();
    TestSupport::writeFile(output / "Store" / (key + ".luac"), "");
    EXPECT_EQ(CookRun(small.path(), output).result.cookedCount, 1);
    EXPECT_FALSE(TestSupport::readFile(output / "Store" / (key + ".luac")).empty());

    for (const char* damaged : {R"({"generation":"x","used":{}})", R"({"generation":3,"used":{"k":"x"}})", "[1]",
                                R"({"generation":9223372036854775807})", "{"}) {
        TestSupport::writeFile(output / "CookCache.json", damaged);
        CookRun run(small.path(), output);
        EXPECT_TRUE(run.result.ok) << damaged;
        const auto cache = cookCache(output);
        EXPECT_TRUE(cache["generation"] == 1 || cache["generation"] == INT64_MAX) << damaged;
        EXPECT_EQ(cache["cooker"], 1);
    }
}

TEST_F(CookRunTest, MissingFolderIsRefusedWithoutTouchingAnything) {
    const CookRun run(dir_.path() / "nowhere", out("out"));
    EXPECT_FALSE(run.result.ok);
    EXPECT_EQ(run.result.errors, std::vector<std::string>{(dir_.path() / "nowhere").string() + " is not a folder"});
    EXPECT_TRUE(run.log.empty());
    EXPECT_FALSE(fs::exists(out("out")));
}

TEST_F(CookRunTest, CommandExitCodesAndLogFile) {
    const std::string log = (dir_.path() / "cook.log").string();
    struct Case {
        std::string project;
        std::string platform;
        int code;
        std::string firstLine;
    };
    const Case refused[] = {
        {"", "", 2, "COOK FAILED: no project given"},
        {(dir_.path() / "nowhere").string(), "", 2,
         "COOK FAILED: " + (dir_.path() / "nowhere").string() + " is not a project"},
        {dir_.path().string(), "", 2, "COOK FAILED: " + dir_.path().string() + " is not a project"},
        {project().string(), "../..", 2, "COOK FAILED: the platform"},
        {project().string(), "a/b", 2, "COOK FAILED: the platform"},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(Cook::cookCommand(c.project, c.platform, log), c.code) << c.project;
        const std::string text = TestSupport::readFile(log);
        EXPECT_EQ(text.rfind(c.firstLine, 0), 0u) << text;
        EXPECT_NE(text.find("\nusage: KelmorEngine --cook <project> [--platform Windows|Linux]\n"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(dir_.path() / "Saved"));

    // The project file itself names its folder; an empty platform is the host's.
    EXPECT_EQ(Cook::cookCommand((project() / "Demo.kelmorproject").string(), "", log), 0);
    const std::string text = TestSupport::readFile(log);
    EXPECT_NE(text.find("\nCOOK OK: "), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("  ->  " + project().generic_string() + "/Saved/Cooked/Linux\n")) << text;
    EXPECT_TRUE(fs::exists(project() / "Saved/Cooked/Linux/Cooked/Scripts/game.lua.luac"));

    TestSupport::writeFile(project() / "Scripts/broken.lua", "if then");
    EXPECT_EQ(Cook::cookCommand(project().string(), "Windows", log), 1);
    EXPECT_NE(TestSupport::readFile(log).find("\nCOOK FAILED: "), std::string::npos);
    EXPECT_TRUE(fs::exists(project() / "Saved/Cooked/Windows/CookCache.json"));

    // A project cook setting of the wrong type fails the cook, not the program.
    TestSupport::writeFile(project() / "Demo.kelmorproject",
                           R"({"FileVersion":1,"Name":"Demo","Settings":{"cook":{"binaryLevels":"yes"}}})");
    EXPECT_EQ(Cook::cookCommand(project().string(), "", log), 1);
}

} // namespace
