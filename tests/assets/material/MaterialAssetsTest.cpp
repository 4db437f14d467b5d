#include "assets/material/Material.h"
#include "assets/material/Materials.h"

#include "TestSupport.h"
#include "assets/Assets.h"
#include "assets/texture/TextureFileLoad.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A material whose every field read from a file differs from its default.
Material changedMaterial() {
    Material m;
    m.baseColor = {0.1f, 0.2f, 0.3f, 0.25f};
    m.emissive = {0.4f, 0.5f, 0.6f};
    m.metallic = 0.7f;
    m.roughness = 0.8f;
    m.emissiveStrength = 9.0f;
    m.worldGrid = true;
    m.surface = "Old";
    m.appliedSurface = "Old";
    m.tiling = 3.0f;
    m.worldAligned = true;
    m.normalScale = 2.0f;
    m.graph = "Materials/Old.kmat";
    return m;
}

TEST(MaterialAssets, KeysAreReadByTheirRules) {
    struct Case {
        const char* json;
        glm::vec4 baseColor;
        glm::vec3 emissive;
        float metallic, roughness, emissiveStrength;
        bool worldGrid;
        const char* surface;
        float tiling;
        bool worldAligned;
        float normalScale;
    };
    const Case cases[] = {
        // Absent keys: colours and factors stay, the rest take defaults.
        {"{}", {0.1f, 0.2f, 0.3f, 0.25f}, {0.4f, 0.5f, 0.6f}, 0.7f, 0.8f, 9.0f, false, "", 1.0f, false, 1.0f},
        // Every key; the fourth colour element is not alpha.
        {R"({"baseColor":[1,0.5,0,0.9],"emissive":[2,3,4],"metallic":1,"roughness":0.25,"emissiveStrength":5,
            "worldGrid":true,"surface":"Bricks","tiling":4,"worldAligned":true,"normalScale":0.5})",
         {1.0f, 0.5f, 0.0f, 0.25f},
         {2.0f, 3.0f, 4.0f},
         1.0f,
         0.25f,
         5.0f,
         true,
         "Bricks",
         4.0f,
         true,
         0.5f},
        // Too short an array changes nothing; a non-number element keeps its
        // component.
        {R"({"baseColor":[1,1],"emissive":[1,"x",null]})",
         {0.1f, 0.2f, 0.3f, 0.25f},
         {1.0f, 0.5f, 0.6f},
         0.7f,
         0.8f,
         9.0f,
         false,
         "",
         1.0f,
         false,
         1.0f},
        // Values of another type count as absent.
        {R"({"metallic":"high","surface":5,"worldGrid":1,"tiling":"x","baseColor":"red"})",
         {0.1f, 0.2f, 0.3f, 0.25f},
         {0.4f, 0.5f, 0.6f},
         0.7f,
         0.8f,
         9.0f,
         false,
         "",
         1.0f,
         false,
         1.0f},
    };
    TestSupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const fs::path file = dir.path() / "M.kmaterial";
        ASSERT_TRUE(TestSupport::writeFile(file, c.json));
        Material m = changedMaterial();
        std::string error = "untouched";
        std::string path;
        ASSERT_TRUE(Materials::loadAsset(m, (dir.path() / "M").string(), &error, &path));
        EXPECT_EQ(error, "untouched");
        EXPECT_EQ(path, file.string());
        EXPECT_EQ(m.baseColor, c.baseColor);
        EXPECT_EQ(m.emissive, c.emissive);
        EXPECT_EQ(m.metallic, c.metallic);
        EXPECT_EQ(m.roughness, c.roughness);
        EXPECT_EQ(m.emissiveStrength, c.emissiveStrength);
        EXPECT_EQ(m.worldGrid, c.worldGrid);
        EXPECT_EQ(m.surface, c.surface);
        EXPECT_EQ(m.tiling, c.tiling);
        EXPECT_EQ(m.worldAligned, c.worldAligned);
        EXPECT_EQ(m.normalScale, c.normalScale);
        // Classic from now on, and the surface is copied in again.
        EXPECT_EQ(m.graph, "");
        EXPECT_EQ(m.appliedSurface, "");
    }
}

TEST(MaterialAssets, FailuresLeaveTheMaterialAlone) {
    TestSupport::TempDir dir;
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "List.kmaterial", "[1, 2]"));
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "Broken.kmaterial", "{\"metallic\": "));
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "Blank.kmaterial", "  \n"));
    struct Case {
        std::string name;
        std::string errorStart;
    };
    const std::string missing = (dir.path() / "Missing").string();
    const Case cases[] = {
        {missing, "there is no material asset " + missing + " (a *.kmaterial of the project)"},
        {(dir.path() / "List").string(), (dir.path() / "List.kmaterial").string() + " is not a material"},
        {(dir.path() / "Broken").string(), (dir.path() / "Broken.kmaterial").string() + " does not read: "},
        {(dir.path() / "Blank").string(), (dir.path() / "Blank.kmaterial").string() + " does not read: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Material m = changedMaterial();
        std::string error;
        std::string path = "untouched";
        EXPECT_FALSE(Materials::loadAsset(m, c.name, &error, &path));
        EXPECT_EQ(error.substr(0, c.errorStart.size()), c.errorStart);
        if (c.errorStart.ends_with("does not read: ")) {
            EXPECT_NE(error.find("parse error"), std::string::npos) << "the JSON reader's message: " << error;
        } else {
            EXPECT_EQ(error, c.errorStart);
        }
        EXPECT_EQ(path, "untouched");
        EXPECT_EQ(m.graph, "Materials/Old.kmat");
        EXPECT_EQ(m.surface, "Old");
        EXPECT_EQ(m.appliedSurface, "Old");
        EXPECT_EQ(m.tiling, 3.0f);
        // No error or path wanted.
        EXPECT_FALSE(Materials::loadAsset(m, c.name, nullptr, nullptr));
    }
}

TEST(MaterialAssets, ShortNameFindsTheMaterialsFolder) {
    TestSupport::TempDir dir;
    ASSERT_TRUE(
        TestSupport::writeFile(dir.path() / "Content" / "Materials" / "Red.kmaterial", R"({"baseColor":[1,0,0]})"));
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    Material m;
    std::string path;
    const bool loaded = Materials::loadAsset(m, "Red", nullptr, &path);
    fs::current_path(previous);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(fs::equivalent(fs::path(path).is_absolute() ? fs::path(path) : dir.path() / path,
                               dir.path() / "Content/Materials/Red.kmaterial"));
    EXPECT_EQ(m.baseColor, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
}

TEST(ProjectTextures, ListsPicturesWithoutCompanions) {
    TestSupport::TempDir dir;
    const std::string previousRoot = Assets::contentRoot();
    Assets::setContentRoot(dir.path().string());
    EXPECT_TRUE(Textures::listProjectTextures().empty()) << "no texture folder";

    for (const char* name : {"wall.png", "wall_normal.png", "wall_orm.png", "wall_n.png", "notes.txt"}) {
        ASSERT_TRUE(TestSupport::writeFile(dir.path() / "Textures" / name, "x"));
    }
    EXPECT_EQ(Textures::listProjectTextures(), std::vector<std::string>{"Textures/wall.png"});

    // With a Content folder its Textures folder is the one listed. Extensions
    // compare in any case, the companion suffixes exactly; a bare suffix is a
    // name of its own.
    for (const char* name : {"wall.png", "wall_normal.png", "wall_orm.png", "wall_n.png", "notes.txt", "Sky.JPG",
                             "b.Tga", "c.jpeg", "Rock_N.png", "_n.png", "_orm.png", "d_orm.webp"}) {
        ASSERT_TRUE(TestSupport::writeFile(dir.path() / "Content" / "Textures" / name, "x"));
    }
    const std::vector<std::string> expected = {"Content/Textures/Rock_N.png", "Content/Textures/Sky.JPG",
                                               "Content/Textures/_n.png",     "Content/Textures/_orm.png",
                                               "Content/Textures/b.Tga",      "Content/Textures/c.jpeg",
                                               "Content/Textures/wall.png"};
    EXPECT_EQ(Textures::listProjectTextures(), expected);
    Assets::setContentRoot(previousRoot);
}

} // namespace
