// Renames and moves with their plans, rewrites, backups and undo, on disk; failures injected at each stage.

#include "AssetOpsTestSupport.h"

#include "core/JsonParse.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace AssetRegistry;
using AssetOpsTest::Project;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

const char* kLevel = R"({"entities": [{"texture": "Content/A.png"}, {"texture": "Content/A.png"},
  {"note": "Content/A.png.bak"}]})";
const char* kScript = "local a = \"Content/A.png\"\nlocal b = 'Content/A.png'\nlocal c = \"Content/A.png.bak\"\n"
                      "local d = \"Content/A\" .. \".png\"\n";

void fill(Project& project) {
    project.put("A.png", "png");
    project.put("A.png.bak", "old");
    project.put("Levels/One.klevel", kLevel);
    project.put("Scripts/s.lua", kScript);
    project.scan();
}

} // namespace

TEST(AssetMove, RenameRewritesJsonAndLuaAndUndoRestoresBytes) {
    Project project;
    fill(project);
    const std::map<std::string, std::string> before = project.tree();
    const RenamePlan plan = planRename(project.registry, "Content/A.png", "B");
    EXPECT_EQ(planText(plan), "Rename A to B:\n"
                              "  Content/A.png  ->  Content/B.png\n"
                              "  in Content/Levels/One.klevel: Content/A.png  ->  Content/B.png  (2 times)\n"
                              "  in Content/Scripts/s.lua: Content/A.png  ->  Content/B.png  (2 times)");
    EXPECT_EQ(renameCommand(project.registry, {"Content/A.png", "B", "dry"}), planText(plan));
    EXPECT_EQ(project.tree(), before);

    const std::string answer = renameCommand(project.registry, {"A.png", "B"});
    EXPECT_EQ(answer, planText(plan) + "\nDone (assets.undo puts it back).");
    EXPECT_TRUE(project.has("B.png"));
    EXPECT_FALSE(project.has("A.png"));
    EXPECT_EQ(project.read("A.png.bak"), "old");
    const std::string level = project.read("Levels/One.klevel");
    EXPECT_EQ(level.find("\"Content/A.png\""), std::string::npos);
    EXPECT_NE(level.find("\"Content/A.png.bak\""), std::string::npos);
    EXPECT_EQ(project.read("Scripts/s.lua"),
              "local a = \"Content/B.png\"\nlocal b = 'Content/B.png'\nlocal c = \"Content/A.png.bak\"\n"
              "local d = \"Content/A\" .. \".png\"\n");
    ASSERT_EQ(project.registry.history.size(), 1u);
    const MoveReport& report = project.registry.history.back();
    EXPECT_EQ(report.referencesRewritten, 4);

    // The manifest, exactly.
    const std::string folder = report.backupFolder;
    EXPECT_EQ(fs::path(folder).filename().string().substr(15), "-1");
    json expected = {{"what", "Rename A to B"},
                     {"moves", {{{"from", project.content + "/A.png"}, {"to", project.content + "/B.png"}}}},
                     {"rewritten", json::array()}};
    int k = 0;
    for (const char* file : {"Levels/One.klevel", "Scripts/s.lua"}) {
        const std::string path = project.content + "/" + file;
        expected["rewritten"].push_back({{"file", path},
                                         {"was", path},
                                         {"backup", folder + "/" + std::to_string(++k) + "_" + baseName(file)},
                                         {"written", writtenHash(TestSupport::readFile(path))},
                                         {"names", json::array({json::array({"Content/A.png", "Content/B.png"})})}});
    }
    EXPECT_EQ(TestSupport::readFile(folder + "/What.json"), expected.dump(1) + "\n");
    EXPECT_EQ(TestSupport::readFile(folder + "/1_One.klevel"), kLevel);

    EXPECT_EQ(undoCommand(project.registry), "Undone: Rename A to B");
    EXPECT_EQ(project.tree(), before);
    EXPECT_EQ(undoCommand(project.registry), "There is nothing to undo.");
}

TEST(AssetMove, ASavedAgainFileGetsOnlyItsNamesBack) {
    Project project;
    fill(project);
    ASSERT_TRUE(applyPlan(project.registry, planRename(project.registry, "Content/A.png", "B")).ok);
    const std::string level = project.read("Levels/One.klevel");
    project.put("Levels/One.klevel", level + "\n");
    const std::size_t from = Log::count();
    std::string error;
    ASSERT_TRUE(undoLast(project.registry, &error)) << error;
    EXPECT_EQ(project.read("Levels/One.klevel"), std::string(kLevel) + "\n");
    EXPECT_EQ(project.read("Scripts/s.lua"), kScript);
    const std::vector<std::string> log = AssetOpsTest::assetLog(from);
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "Undo: " + project.content +
                             "/Levels/One.klevel was saved again since - only the names were turned back, its new "
                             "work stays"),
              1);
}

TEST(AssetMove, FailuresAtEachStageLeaveTheTreeAsItWas) {
    struct Case {
        const char* name;
        std::function<void(Project&)> breakIt;
        std::string errorStart;
        bool stopsRoot; ///< permission bits that root passes over leave the case out for root
    };
    const std::vector<Case> cases = {
        {"backup folder", [](Project& p) { TestSupport::writeFile(p.registry.backupFolder, "a file"); },
         "Cannot make the backup folder ", true},
        {"backup copy", [](Project& p) { ::chmod((p.content + "/Scripts/s.lua").c_str(), 0); },
         "Cannot copy Content/Scripts/s.lua to the backup folder: ", false},
        {"move", [](Project& p) { fs::create_directories(p.content + "/Props/A.png/x"); }, "Cannot move ", true},
        // The second of three referring files refuses its rewrite (no write bit: the safe writer refuses even
        // root); the first one was already rewritten and gets its copy back.
        {"rewrite", [](Project& p) { ::chmod((p.content + "/Scripts/s.lua").c_str(), 0400); }, "cannot put ", true},
    };
    for (const Case& c : cases) {
        if (!c.stopsRoot && ::geteuid() == 0) {
            continue;
        }
        Project project;
        fill(project);
        project.put("Zeta/z.json", R"(["Content/A.png"])");
        fs::create_directories(project.content + "/Props");
        project.scan();
        const std::map<std::string, std::string> before = project.tree();
        const RenamePlan plan = planMove(project.registry, {"Content/A.png"}, "Content/Props");
        ASSERT_TRUE(plan.problems.empty()) << planText(plan);
        ASSERT_EQ(plan.rewrites.size(), 3u);
        c.breakIt(project);
        const MoveReport report = applyPlan(project.registry, plan);
        EXPECT_FALSE(report.ok) << c.name;
        EXPECT_EQ(report.error.rfind(c.errorStart, 0), 0u) << c.name << ": " << report.error;
        ::chmod((project.content + "/Scripts/s.lua").c_str(), 0600);
        std::map<std::string, std::string> after = project.tree();
        after.erase(project.content + "/Props/A.png/");
        after.erase(project.content + "/Props/A.png/x/");
        EXPECT_EQ(after, before) << c.name;
        EXPECT_TRUE(project.registry.history.empty());
    }
}

TEST(AssetMove, LetterCaseAndHardLinksGoThroughTheRenamingName) {
    Project project;
    project.put("Rock.json", "{}");
    ASSERT_EQ(::link((project.content + "/Rock.json").c_str(), (project.content + "/rock.json").c_str()), 0);
    project.scan();
    RenamePlan plan;
    plan.what = "Rename Rock to rock";
    plan.moves.emplace_back("Content/Rock.json", "Content/rock.json");
    const MoveReport report = applyPlan(project.registry, plan);
    ASSERT_TRUE(report.ok) << report.error;
    EXPECT_EQ(report.movedFiles.size(), 1u);
    EXPECT_FALSE(project.has("Rock.json"));
    EXPECT_FALSE(project.has("Rock.json.renaming"));
    EXPECT_TRUE(project.has("rock.json"));
    std::string error;
    EXPECT_TRUE(undoLast(project.registry, &error)) << error;
    EXPECT_TRUE(project.has("Rock.json"));
}

TEST(AssetMove, PlanProblemsAndNotes) {
    Project project;
    fill(project);
    project.put("Props/A.png", "other");
    project.put("Props/Sub/x.json", "{}");
    project.put("Scripts/bob.lua", "x = \"Content/A.png\"\n");
    project.scan();
    struct Case {
        RenamePlan plan;
        std::string text;
    };
    Registry& r = project.registry;
    for (const Case& c : {
             Case{planRename(r, "Content/A.png", "A"), "Rename A to A:\n  cannot: That is its name already."},
             Case{planRename(r, "Content/Nope.png", "B"),
                  "Rename Content/Nope.png to B:\n  cannot: There is no asset Content/Nope.png."},
             Case{planRename(r, "Content/A.png", "a/b"),
                  "Rename A to a/b:\n  cannot: A name cannot have any of  \\ / : * ? \" < > |"},
             Case{planMove(r, {"Content/A.png"}, "Content"),
                  "Move A.png to Content:\n  cannot: They are in that folder already."},
             Case{planMove(r, {"Content/A.png"}, "Content/Props"),
                  "Move A.png to Content/Props:\n  cannot: There is a file called A.png in Content/Props already."},
             Case{planFolderMove(r, "Content/Props", "Content/Props/Sub"),
                  "Move the folder Props to Content/Props/Sub:\n  cannot: A folder cannot be moved into itself."},
             Case{planFolderMove(r, "Content", "Content/Props"),
                  "Move the folder Content to Content/Props:\n  cannot: Content is where content starts: it cannot be "
                  "moved or renamed."},
         }) {
        EXPECT_EQ(planText(c.plan), c.text);
    }
    // A name with an apostrophe cannot stand inside the script's apostrophes: that place stays, with a note.
    const RenamePlan apostrophe = planRename(r, "Content/A.png", "Bob's");
    const std::string text = planText(apostrophe);
    EXPECT_NE(text.find("in Content/Scripts/s.lua: Content/A.png  ->  Content/Bob's.png\n"), std::string::npos) << text;
    EXPECT_NE(text.find("note: Content/Scripts/s.lua names Content/A.png in quotes that Content/Bob's.png cannot "
                        "stand in without escaping"),
              std::string::npos)
        << text;
    ASSERT_TRUE(applyPlan(r, apostrophe).ok);
    EXPECT_EQ(project.read("Scripts/s.lua").rfind("local a = \"Content/Bob's.png\"\nlocal b = 'Content/A.png'", 0), 0u);
}

TEST(AssetUndo, RefusalsKeepTheReport) {
    Project project;
    fill(project);
    ASSERT_TRUE(applyPlan(project.registry, planRename(project.registry, "Content/A.png", "B")).ok);
    const MoveReport report = project.registry.history.back();

    // A new file at the old name.
    project.put("A.png", "new");
    EXPECT_EQ(undoCommand(project.registry),
              "Failed: There is a file at " + project.content + "/A.png again: it cannot be undone.");
    fs::remove(project.content + "/A.png");

    // An edited manifest pointing its copy at another file is not trusted.
    const std::string manifestPath = report.backupFolder + "/What.json";
    const std::string original = TestSupport::readFile(manifestPath);
    json manifest = json::parse(original);
    manifest["rewritten"][0]["backup"] = project.content + "/A.png.bak";
    TestSupport::writeFile(manifestPath, manifest.dump(1));
    std::string error;
    EXPECT_FALSE(undo(project.registry, report, &error));
    EXPECT_EQ(error, "The backup folder " + report.backupFolder + " is gone: it cannot be undone.");
    TestSupport::writeFile(manifestPath, original);

    fs::remove_all(report.backupFolder);
    EXPECT_EQ(undoCommand(project.registry),
              "Failed: The backup folder " + report.backupFolder + " is gone: it cannot be undone.");
    EXPECT_EQ(project.registry.history.size(), 1u);
    EXPECT_TRUE(project.has("B.png"));
}

TEST(AssetMove, HistoryKeepsTheLastThirtyTwo) {
    Project project;
    project.put("N0.json", "{}");
    project.scan();
    std::set<std::string> folders;
    for (int i = 0; i < 33; ++i) {
        const RenamePlan plan =
            planRename(project.registry, "Content/N" + std::to_string(i) + ".json", "N" + std::to_string(i + 1));
        const MoveReport report = applyPlan(project.registry, plan);
        ASSERT_TRUE(report.ok) << report.error;
        folders.insert(report.backupFolder);
    }
    EXPECT_EQ(folders.size(), 33u); // one backup folder each, also within one second
    ASSERT_EQ(project.registry.history.size(), 32u);
    EXPECT_EQ(project.registry.history.front().what, "Rename N1 to N2");
    EXPECT_EQ(project.registry.history.back().what, "Rename N32 to N33");
}
