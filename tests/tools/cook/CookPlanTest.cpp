#include "tools/cook/CookPlan.h"
#include "tools/cook/CookFiles.h"

#include "CookFixture.h"
#include "TestSupport.h"
#include "files/pak/PakPath.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

Cook::ProjectIndex indexOf(std::initializer_list<const char*> paths) {
    Cook::ProjectIndex index;
    for (const char* path : paths)
        index.files[Pak::normalizeKey(path)] = path;
    return index;
}

TEST(CookFiles, FoldersAndWholeFiles) {
    EXPECT_EQ(Cook::cookedFolder("/games/P", ""), "/games/P/Saved/Cooked/Linux");
    EXPECT_EQ(Cook::cookedFolder("/games/P", "Windows"), "/games/P/Saved/Cooked/Windows");
    EXPECT_EQ(Cook::cookedFolder("C:\\P", "Linux"), "C:/P/Saved/Cooked/Linux");

    TestSupport::TempDir dir;
    std::string bytes = "kept";
    EXPECT_FALSE(Cook::readWholeFile(dir.path() / "missing", bytes));
    EXPECT_FALSE(Cook::readWholeFile(dir.path(), bytes));
    EXPECT_EQ(bytes, "kept");
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "empty", ""));
    EXPECT_TRUE(Cook::readWholeFile(dir.path() / "empty", bytes));
    EXPECT_EQ(bytes, "");
    EXPECT_TRUE(Cook::writeWholeFile(dir.path() / "new/deeper/file.bin", std::string("a\0b", 3)));
    EXPECT_EQ(TestSupport::readFile(dir.path() / "new/deeper/file.bin"), std::string("a\0b", 3));
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "Saved/Cooked/Linux/x", "x"));
    EXPECT_TRUE(Cook::removeCookedFolder(dir.path().string(), "Linux"));
    EXPECT_FALSE(fs::exists(dir.path() / "Saved/Cooked/Linux"));
    EXPECT_TRUE(Cook::removeCookedFolder(dir.path().string(), "Linux"));
}

TEST(CookFiles, ReferencesResolveByRootThenContentFoldersThenBesideTheAsset) {
    const Cook::ProjectIndex index = indexOf({"Content/Textures/rock.png", "Content/x.png", "assets/both.png",
                                              "Content/both.png", "top.png", "Content/top.png", "Scripts/s.lua"});
    struct Case {
        const char* reference;
        const char* referrer;
        const char* expected;
    };
    const Case cases[] = {
        {"textures/Rock.PNG", "Content/Levels/a.klevel", "Content/Textures/rock.png"},
        {"both.png", "Content/Levels/a.klevel", "Content/both.png"},
        {"top.png", "Content/Levels/a.klevel", "top.png"},
        {"../x.png", "Content/Levels/a.klevel", "Content/x.png"},
        {"Textures\\rock.png", "Content/a.kmat", "Content/Textures/rock.png"},
        {"s.lua", "Content/a.kmat", "Scripts/s.lua"},
        {"nothing.png", "Content/a.kmat", ""},
        {"../../../etc/passwd", "Content/a.kmat", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cook::resolveReference(index, c.reference, c.referrer), c.expected) << c.reference;
}

TEST(CookFiles, CompanionPicturesAndModelReferences) {
    const Cook::ProjectIndex index = indexOf({"T/wall_n.png", "T/Wall.png", "T/lone_n.png", "T/x_n.png", "T/.png"});
    EXPECT_TRUE(Cook::HasBasePicture(index, "T/wall_n.png")("_n"));
    EXPECT_FALSE(Cook::HasBasePicture(index, "T/wall_n.png")("_normal"));
    EXPECT_FALSE(Cook::HasBasePicture(index, "T/lone_n.png")("_n"));
    EXPECT_TRUE(Cook::HasBasePicture(index, "T/_n.png")("_n")); // looks for "T/.png"

    const auto document = nlohmann::json::parse(R"({"a":"m.GLB","b":["x.gltf",{"c":"m.GLB"}],"d":"n.png"})");
    std::vector<std::string> models;
    Cook::collectModelReferences(document, models);
    EXPECT_EQ(models, (std::vector<std::string>{"m.GLB", "x.gltf", "m.GLB"}));
}

TEST(PictureUses, KeysSamplersMaskedInterfaceAndSimulation) {
    Cook::ProjectIndex index = indexOf({"T/albedo.png", "T/normal.png", "T/orm.png", "T/ao.png", "T/aostr.png",
                                        "T/lin.png", "T/lowernormal.png", "T/base.png", "T/nm.png", "T/icon.png",
                                        "T/tile.png", "T/str.png", "M/shirt.glb", "M/plain.glb", "T/both.png"});
    const auto material = nlohmann::json::parse(R"({
        "albedo":"T/albedo.png", "NormalTexture":"T/normal.png", "RoughnessMap":"T/orm.png", "AO":"T/ao.png",
        "aoStrength":"T/aostr.png",
        "a":{"texture":"T/lin.png","sampler":"Linear"}, "b":{"texture":"T/lowernormal.png","sampler":"normal"},
        "c":{"baseColor":"T/base.png","normalMap":"T/nm.png","masked":true},
        "icons":["T/icon.png"], "tileSet":{"layers":[{"image":"T/tile.png"}]},
        "both":"T/both.png", "other":{"normal":"T/both.png"},
        "actor":{"cloth":{},"mesh":"M/shirt.glb"}, "plain":{"mesh":"M/plain.glb"}, "missing":"T/none.png"})");
    std::vector<std::string> keys;
    Cook::collectPictureUses(index, material, keys, nullptr, "Content/m.kmat", false);
    EXPECT_TRUE(keys.empty());

    auto use = [&](const char* path) {
        const auto& u = index.pictureUses.at(path);
        std::string flags;
        flags += u.colour ? "c" : "";
        flags += u.normal ? "n" : "";
        flags += u.data ? "d" : "";
        flags += u.masked ? "m" : "";
        flags += u.excluded ? "x" : "";
        return flags;
    };
    const std::pair<const char*, const char*> expected[] = {
        {"T/albedo.png", "c"}, {"T/normal.png", "n"}, {"T/orm.png", "d"},         {"T/ao.png", "d"},
        {"T/aostr.png", "c"},  {"T/lin.png", "d"},    {"T/lowernormal.png", "c"}, {"T/base.png", "cm"},
        {"T/nm.png", "n"},     {"T/icon.png", "x"},   {"T/tile.png", "x"},        {"T/both.png", "cn"},
    };
    for (const auto& [path, flags] : expected)
        EXPECT_EQ(use(path), flags) << path;
    EXPECT_EQ(index.pictureUses.count("T/none.png"), 0u);
    EXPECT_EQ(index.vertexOrderModels, (std::set<std::string>{"M/shirt.glb"}));

    std::vector<std::string> none;
    Cook::collectPictureUses(index, nlohmann::json("T/str.png"), none, nullptr, "a.kui", true);
    EXPECT_EQ(use("T/str.png"), "x");
}

TEST(CookPlan, JobsFollowTheWalkAndThePictureUses) {
    TestSupport::TempDir dir;
    CookFixture::writeProject(dir.path());
    Cook::Options options;
    options.project = dir.path().string();
    const Cook::Plan plan = Cook::planCook(dir.path(), options);
    ASSERT_TRUE(std::is_sorted(plan.walked.begin(), plan.walked.end()));

    std::map<std::string, std::string> jobs;
    for (const Cook::Job& job : plan.jobs)
        jobs[job.source] =
            job.kind + " " + job.output + " " + std::to_string(job.textureClass) + (job.alphaTested ? " a" : "");
    EXPECT_EQ(jobs.at("Content/Textures/rock.png"), "texture Cooked/Content/Textures/rock.png.ktex 0");
    EXPECT_EQ(jobs.at("Content/Textures/rock_n.png"), "texture Cooked/Content/Textures/rock_n.png.ktex 1");
    EXPECT_EQ(jobs.at("Content/Textures/rock_orm.png"), "texture Cooked/Content/Textures/rock_orm.png.ktex 2");
    EXPECT_EQ(jobs.at("Content/Textures/wall_n.png"), "texture Cooked/Content/Textures/wall_n.png.ktex 0");
    EXPECT_EQ(jobs.at("Content/Textures/grass.png"), "texture Cooked/Content/Textures/grass.png.ktex 2");
    EXPECT_EQ(jobs.at("Content/Textures/leaf.png"), "texture Cooked/Content/Textures/leaf.png.ktex 0 a");
    EXPECT_EQ(jobs.at("Content/Levels/Demo.klevel"), "level Content/Levels/Demo.klevel 0");
    EXPECT_EQ(jobs.at("Content/Levels/Demo.cells/0_0.json"), "level Content/Levels/Demo.cells/0_0.json 0");
    EXPECT_EQ(jobs.at("Content/Prefabs/Crate.kprefab"), "prefab Content/Prefabs/Crate.kprefab 0");
    EXPECT_EQ(jobs.at("Scripts/game.lua"), "script Cooked/Scripts/game.lua.luac 0");
    for (const char* none : {"Content/UI/button.png", "Content/Textures/logo.png", "Scripts/editor/tool.lua",
                             "Saved/ignored.png", "notes.txt", "Demo.kelmorproject", "Content/Materials/rock.kmat"})
        EXPECT_EQ(jobs.count(none), 0u) << none;
    for (const std::string& path : plan.walked)
        EXPECT_FALSE(path.ends_with(".saving")) << path;

    options.settings.binaryLevels = false;
    options.settings.compileScripts = false;
    for (const Cook::Job& job : Cook::planCook(dir.path(), options).jobs)
        EXPECT_TRUE(job.kind == "texture" || job.kind == "model") << job.source;

    options.packageMode = true;
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "top.png", "x"));
    for (const Cook::Job& job : Cook::planCook(dir.path(), options).jobs)
        EXPECT_NE(job.source, "top.png");
}

} // namespace
