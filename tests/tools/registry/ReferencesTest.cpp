// References between assets: gathering texts, the resolution order, built-in records and the links pass.

#include "tools/registry/References.h"
#include "tools/registry/AssetRegistry.h"

#include "RegistryTestSupport.h"
#include "core/AsciiText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace AssetRegistry;
using RegistryTest::put;

namespace {

Asset referenceAsset(const std::string& path, const std::string& typeName = "Texture",
                     RootKind kind = RootKind::Project) {
    Asset record;
    record.path = path;
    record.fileName = path.substr(path.rfind('/') + 1);
    record.extension = AsciiText::lowerCase(record.fileName.substr(record.fileName.rfind('.')));
    record.typeName = typeName;
    record.rootKind = kind;
    record.folder = parentFolder(path);
    return record;
}

std::string resolved(const Registry& registry, const std::string& text, const std::string& referrerPath) {
    Asset referrer;
    referrer.path = referrerPath;
    const Asset* hit = registry.resolveReference(text, &referrer);
    return hit ? hit->path : "(none)";
}

} // namespace

TEST(AssetReferences, CollectFromJson) {
    struct Case {
        const char* json;
        std::vector<std::string> texts;
    };
    std::string long95(95, 'a');
    std::string long96(96, 'a');
    const Case cases[] = {
        {R"({"sound":["Boom","Bang"]})", {"@sound:Bang", "@sound:Boom"}},
        {R"({"name":"Boom"})", {}},
        {R"({"sound":"a\nb","model":""})", {}},
        {R"({"sound":"Sounds/boom.wav"})", {"Sounds/boom.wav"}},
        {R"({"list":[{"mesh":"Cube"},{"deep":{"model":"Tree"}}],"tex":"T/a.PNG"})",
         {"@mesh:Cube", "@model:Tree", "T/a.PNG"}},
        {R"(["Textures/rock.png", 3, true, null])", {"Textures/rock.png"}},
    };
    for (const Case& c : cases) {
        std::set<std::string> texts;
        collectReferences(nlohmann::json::parse(c.json), "", texts);
        EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.end()), c.texts) << c.json;
    }
    std::set<std::string> texts;
    collectReferences(nlohmann::json{{"mesh", long95}, {"model", long96}}, "", texts);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.end()), (std::vector<std::string>{"@mesh:" + long95}));
}

TEST(AssetReferences, ResolutionOrder) {
    const std::vector<std::string> candidates = {"Textures/rock.png",          "Content/Textures/rock.png",
                                                 "assets/Textures/rock.png",   "Scripts/Textures/rock.png",
                                                 "Textures/Textures/rock.png", "Imports/Textures/rock.png",
                                                 "Prefabs/Textures/rock.png",  "IES/Textures/rock.png"};
    // Each candidate wins while it and the later ones exist, and loses to every earlier one.
    for (size_t first = 0; first < candidates.size(); ++first) {
        Registry registry;
        for (size_t i = first; i < candidates.size(); ++i)
            registry.assets.push_back(referenceAsset(candidates[i]));
        registry.rebuildLinks();
        EXPECT_EQ(resolved(registry, "Textures\\rock.png", "Content/Maps/a.klevel"), candidates[first]);
    }

    Registry registry;
    registry.assets = {referenceAsset("Content/Models/tex/bark.png"), referenceAsset("Content/tex/bark.png"),
                       referenceAsset("Content/Textures/wall.png")};
    registry.rebuildLinks();
    registry.setName("WALL.png", "Content/Textures/wall.png");
    struct Case {
        const char* text;
        const char* referrer;
        const char* result;
    };
    for (const Case& c : {Case{"tex/bark.png", "Content/Models/tree.gltf", "Content/Models/tex/bark.png"},
                          Case{"tex/bark.png", "Content/Models/tree.GLB", "Content/Models/tex/bark.png"},
                          Case{"tex/bark.png", "Content/Maps/a.klevel", "Content/tex/bark.png"},
                          Case{"./Content/x/../Textures/wall.png", "", "Content/Textures/wall.png"},
                          Case{"wall.png", "", "Content/Textures/wall.png"},
                          Case{"./wall.png", "", "(none)"}, // the name index takes the text as written
                          Case{"", "", "(none)"}})
        EXPECT_EQ(resolved(registry, c.text, c.referrer), c.result) << c.text;
    EXPECT_EQ(registry.resolveReference("wall.png", nullptr)->path, "Content/Textures/wall.png");
}

TEST(AssetReferences, KindPrefixedNamesAndBuiltIns) {
    Registry registry;
    registry.assets = {referenceAsset("Content/Audio/BOOM.WAV", "Sound"),
                       referenceAsset("Content/Audio/bang.wav", "Sound"), referenceAsset("Content/Z/cube.png"),
                       referenceAsset("assets/sounds/boom.wav", "Sound", RootKind::Engine)};
    Asset cube;
    cube.path = "Engine/BuiltIn/Cube";
    cube.folder = "Engine/BuiltIn";
    cube.builtInName = "Cube";
    registry.addBuiltIn(cube);
    cube.builtInName = "Cube";
    cube.typeName = "Static Mesh";
    registry.addBuiltIn(cube);
    ASSERT_EQ(registry.builtIns.size(), 1u);
    EXPECT_EQ(registry.builtIns[0].typeName, "Static Mesh");
    EXPECT_TRUE(registry.builtIns[0].readOnly);
    EXPECT_EQ(registry.builtIns[0].fileName, "Cube");
    registry.assets.push_back(registry.builtIns[0]);
    registry.rebuildLinks();

    struct Case {
        const char* text;
        const char* result;
    };
    for (const Case& c : {Case{"@sound:Boom.wav", "assets/sounds/boom.wav"}, // the engine's sound wins
                          Case{"@sound:BANG.wav", "Content/Audio/bang.wav"}, Case{"@sound:none.wav", "(none)"},
                          Case{"@mesh:Cube", "Engine/BuiltIn/Cube"}, Case{"@mesh:cube", "(none)"},
                          Case{"@:Cube", "Engine/BuiltIn/Cube"}, Case{"@mesh", "(none)"}})
        EXPECT_EQ(resolved(registry, c.text, ""), c.result) << c.text;

    // The name index comes first, whatever the kind word says.
    registry.setName("cube", "Content/Z/cube.png");
    EXPECT_EQ(resolved(registry, "@mesh:Cube", ""), "Content/Z/cube.png");
    registry.setName("Boom.wav", "Content/Audio/BOOM.WAV");
    EXPECT_EQ(resolved(registry, "@sound:boom.WAV", ""), "Content/Audio/BOOM.WAV");
    registry.setName("cube", "Content/Gone.png"); // a name whose path has no record falls through
    EXPECT_EQ(resolved(registry, "@mesh:Cube", ""), "Engine/BuiltIn/Cube");
}

TEST(AssetReferences, LinksUsesMissingAndUsers) {
    TestSupport::TempDir dir;
    std::string base = genericText(dir.path().string());
    put(base + "/P/Content/Maps/a.klevel", "{}");
    put(base + "/P/Content/Models/tree.gltf", "{}");
    put(base + "/P/Content/Models/bark.bin", "x");
    put(base + "/P/Loose/readme.png", "x");
    put(base + "/outside.png", "x");
    put(base + "/E/assets/e.klevel", "{}");

    Registry registry;
    Root engine;
    engine.prefix = "Engine";
    engine.ownerFolder = "assets";
    engine.folder = base + "/E/assets";
    engine.kind = RootKind::Engine;
    registry.setRoots({RegistryTest::projectRoot(base + "/P/Content"), engine});

    Asset level = referenceAsset("Content/Maps/a.klevel", "Level");
    level.diskPath = base + "/P/Content/Maps/a.klevel";
    level.references = {"Content/Textures/rock.png", "Content/Maps/a.klevel", "@sound:Nothing",
                        "Loose/readme.png",          "../outside.png",        base + "/outside.png",
                        "Levels/x.klevel",           "Content/Maps/b.klevel"};
    Asset model = referenceAsset("Content/Models/tree.gltf", "Static Mesh");
    model.diskPath = base + "/P/Content/Models/tree.gltf";
    model.references = {"bark.bin", "missing.bin", "../../../outside.png", "../../Loose/readme.png"};
    Asset engineLevel = referenceAsset("assets/e.klevel", "Level", RootKind::Engine);
    engineLevel.diskPath = base + "/E/assets/e.klevel";
    engineLevel.references = {"Content/Maps/x.klevel", "Levels/a.klevel", "Other/x.klevel",
                              "Content/Textures/rock.png"};
    Asset rock = referenceAsset("Content/Textures/rock.png");
    rock.references = {"Content/Maps/a.klevel"};
    registry.assets = {level, model, rock, engineLevel};
    registry.rebuildLinks();

    const Asset* a = registry.find("Content/Maps/a.klevel");
    EXPECT_EQ(a->uses, (std::vector<std::string>{"Content/Textures/rock.png"}));
    EXPECT_EQ(a->missing, (std::vector<std::string>{"../outside.png", base + "/outside.png", "Levels/x.klevel",
                                                    "Content/Maps/b.klevel"}));
    EXPECT_EQ(registry.find("Content/Models/tree.gltf")->missing,
              (std::vector<std::string>{"missing.bin", "../../../outside.png"}));
    EXPECT_EQ(registry.find("assets/e.klevel")->missing, (std::vector<std::string>{"Other/x.klevel"}));
    EXPECT_EQ(registry.usedBy["Content/Textures/rock.png"],
              (std::vector<std::string>{"Content/Maps/a.klevel", "assets/e.klevel"}));
    EXPECT_EQ(registry.usedBy["Content/Maps/a.klevel"], (std::vector<std::string>{"Content/Textures/rock.png"}));
    EXPECT_EQ(registry.usedBy.count("Content/Models/tree.gltf"), 0u);
}
