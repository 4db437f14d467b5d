// The search language, kind words, the user walks and the folder summary.

#include "tools/registry/Search.h"
#include "tools/registry/AssetRegistry.h"
#include "tools/registry/Collections.h"
#include "tools/registry/FolderSummary.h"

#include "RegistryTestSupport.h"
#include "core/AsciiText.h"

#include <clocale>
#include <gtest/gtest.h>

using namespace AssetRegistry;

namespace {

Asset searchAsset(const std::string& path, const std::string& typeName, uint64_t size = 100,
                  std::vector<std::string> uses = {}) {
    Asset record;
    record.path = path;
    record.folder = parentFolder(path);
    record.fileName = path.substr(path.rfind('/') + 1);
    size_t dot = record.fileName.rfind('.');
    record.extension = dot == std::string::npos ? "" : AsciiText::lowerCase(record.fileName.substr(dot));
    record.typeName = typeName;
    record.size = size;
    record.uses = std::move(uses);
    record.detailsDone = true;
    return record;
}

// Sets uses directly and builds the index and usedBy the way the links pass does.
void link(Registry& registry) {
    registry.pathIndex.clear();
    registry.usedBy.clear();
    for (size_t i = 0; i < registry.assets.size(); ++i)
        registry.pathIndex[registry.assets[i].path] = i;
    for (const Asset& record : registry.assets)
        for (const std::string& used : record.uses)
            registry.usedBy[used].push_back(record.path);
    for (auto& entry : registry.usedBy)
        std::sort(entry.second.begin(), entry.second.end());
}

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        registry.assets = {
            searchAsset("Content/Big Crate.glb", "Static Mesh", 3 * 1048576, {"Content/Props/wood.png"}),
            searchAsset("Content/Maps/arena.klevel", "Level", 2048, {"Content/Props/Crate.kprefab"}),
            searchAsset("Content/Meshes/hero.glb", "Skeletal Mesh", 1572864),
            searchAsset("Content/Meshes/meshy.png", "Texture", 10240),
            searchAsset("Content/Props/Crate.kprefab", "Prefab", 500,
                        {"Content/Props/wood.png", "Content/Props2/x.wav"}),
            searchAsset("Content/Props/wood.png", "Texture", 1048577),
            searchAsset("Content/Props2/x.wav", "Sound", 1048576),
            searchAsset("Content/Sounds/boom.ogg", "Sound", 10239),
            searchAsset("Content/UI/main.kui", "Widget", 10),
            searchAsset("Plugins/Trees/Content/oak.glb", "Static Mesh", 10),
            searchAsset("assets/anim/run.glb", "Animation", 10),
        };
        registry.assets[9].folder = "Plugins/Trees";
        registry.assets[9].pluginName = "Trees";
        registry.assets[9].rootKind = RootKind::Plugin;
        registry.assets[10].folder = "Engine/anim";
        registry.assets[10].rootKind = RootKind::Engine;
        registry.assets[10].readOnly = true;
        registry.assets[8].missing = {"gone.png"};
        registry.assets[7].unreadable = true;
        link(registry);
        lists.create("Favourite Props", "");
        lists.addAsset("Favourite Props", "Content/Props/wood.png");
        favorites.setAsset("Content/UI/main.kui", true);
    }

    std::vector<std::string> found(const std::string& text, const std::string& folder = "", bool recursive = true) {
        std::vector<std::string> names;
        for (const Asset* record : registry.search(parseQuery(text), folder, recursive, &lists, &favorites))
            names.push_back(record->fileName);
        return names;
    }

    Registry registry;
    CollectionList lists;
    FavoriteLists favorites;
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(SearchTest, ParseQuery) {
    Query query = parseQuery("  Name:\"big crate\" -type:static | size>=1MB NOT ext:png && AND or !x \"");
    ASSERT_EQ(query.groups.size(), 2u);
    ASSERT_EQ(query.groups[0].size(), 2u);
    EXPECT_EQ(query.groups[0][0].key, "name");
    EXPECT_EQ(query.groups[0][0].value, "big crate");
    EXPECT_EQ(query.groups[0][1].key, "type");
    EXPECT_TRUE(query.groups[0][1].negated);
    ASSERT_EQ(query.groups[1].size(), 4u);
    EXPECT_EQ(query.groups[1][0].op, '>');
    EXPECT_EQ(query.groups[1][0].value, "1mb");
    EXPECT_TRUE(query.groups[1][1].negated);
    EXPECT_EQ(query.groups[1][1].key, "ext");
    EXPECT_EQ(query.groups[1][2].key, "");
    EXPECT_EQ(query.groups[1][2].value, "or");
    EXPECT_TRUE(query.groups[1][3].negated);
    EXPECT_EQ(query.groups[1][3].value, "x");

    struct Case {
        const char* text;
        const char* key;
        char op;
        const char* value;
    };
    for (const Case& c : {Case{"name:=Crate", "name", '=', "crate"}, Case{"Kind:mesh", "type", ':', "mesh"},
                          Case{"extension:PNG", "ext", ':', "png"}, Case{"folder:Content/", "path", ':', "content/"},
                          Case{"foo:bar", "", ':', "foo:bar"}, Case{":x", "", ':', ":x"}, Case{"-", "", ':', "-"},
                          Case{"size<=10k", "size", '<', "10k"}}) {
        Query one = parseQuery(c.text);
        ASSERT_EQ(one.groups.size(), 1u) << c.text;
        EXPECT_EQ(one.groups[0][0].key, c.key) << c.text;
        EXPECT_EQ(one.groups[0][0].op, c.op) << c.text;
        EXPECT_EQ(one.groups[0][0].value, c.value) << c.text;
    }
    for (const char* nothing : {"", "   ", "AND", "NOT", "name:", "| OR ||", "\"\""})
        EXPECT_TRUE(parseQuery(nothing).groups.empty()) << nothing;
}

TEST_F(SearchTest, KindWords) {
    struct Case {
        const char* kind;
        const char* word;
        bool match;
    };
    for (const Case& c : {Case{"Static Mesh", "staticmesh", true},
                          Case{"Static Mesh", "static_mesh", true},
                          Case{"Static Mesh", "mesh", true},
                          Case{"Skeletal Mesh", "mesh", true},
                          Case{"Animation", "anim", true},
                          Case{"Animation Graph", "anim", true},
                          Case{"Material", "ma", false},
                          Case{"Level", "map", true},
                          Case{"Level", "world", true},
                          Case{"Texture", "picture", true},
                          Case{"Sound", "wave", true},
                          Case{"Script", "lua", true},
                          Case{"Skeletal Mesh", "model", true},
                          Case{"Kelmor Graph", "schematic", true},
                          Case{"Widget", "UI", true},
                          Case{"Particle System", "fx", true},
                          Case{"Texture", "", true},
                          Case{"Sound", "image", false},
                          Case{"Level", "lev", true},
                          Case{"Level", "le", false}})
        EXPECT_EQ(kindMatchesWord(c.kind, c.word), c.match) << c.kind << " / " << c.word;
}

TEST_F(SearchTest, SearchExamples) {
    struct Case {
        const char* query;
        Names names;
    };
    const Case cases[] = {
        {"mesh -type:static", {"hero.glb", "meshy.png"}},
        {"type:texture OR type:sound", {"meshy.png", "wood.png", "x.wav", "boom.ogg"}},
        {"type:texture | ext:wav", {"meshy.png", "wood.png", "x.wav"}},
        {"type:texture AND && ext:png", {"meshy.png", "wood.png"}},
        {"name:\"big crate\"", {"Big Crate.glb"}},
        {"NOT size>1mb",
         {"arena.klevel", "meshy.png", "Crate.kprefab", "x.wav", "boom.ogg", "main.kui", "oak.glb", "run.glb"}},
        {"size>1.5mb", {"Big Crate.glb"}},
        {"size<10k", {"arena.klevel", "Crate.kprefab", "boom.ogg", "main.kui", "oak.glb", "run.glb"}},
        {"size:10240", {"meshy.png"}},
        {"path:Content/Props/", {"Crate.kprefab", "wood.png", "x.wav"}},
        {"path=Content/Props", {"Crate.kprefab", "wood.png"}},
        {"ext:png", {"meshy.png", "wood.png"}},
        {"ext:.PNG", {"meshy.png", "wood.png"}},
        {"root:en", {"run.glb"}},
        {"root:plug", {"oak.glb"}},
        {"plugin:tre", {"oak.glb"}},
        {"refs:0 type:texture", {"meshy.png"}},
        {"refs>1", {"wood.png"}},
        {"uses:wood", {"Big Crate.glb", "Crate.kprefab"}},
        {"usedby:arena", {"Crate.kprefab"}},
        {"collection:favourite", {"wood.png"}},
        {"collection=props", {}},
        {"is:fav", {"main.kui"}},
        {"is:unused", {"Big Crate.glb", "hero.glb", "meshy.png", "boom.ogg", "main.kui", "oak.glb", "run.glb"}},
        {"is:broken", {"boom.ogg", "main.kui"}},
        {"is:readonly", {"run.glb"}},
        {"is:what", {}},
        {"type:anim", {"run.glb"}},
        {"type=sound", {"x.wav", "boom.ogg"}},
        {"   ",
         {"Big Crate.glb", "arena.klevel", "hero.glb", "meshy.png", "Crate.kprefab", "wood.png", "x.wav", "boom.ogg",
          "main.kui", "oak.glb", "run.glb"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(found(c.query), c.names) << c.query;

    EXPECT_EQ(found("", "Content/Props", false), (Names{"Crate.kprefab", "wood.png"}));
    EXPECT_EQ(found("type:texture", "Content", true), (Names{"meshy.png", "wood.png"}));
    EXPECT_TRUE(registry.search(parseQuery("is:fav"), "", true, nullptr, nullptr).empty());
    EXPECT_TRUE(registry.search(parseQuery("collection:fav"), "", true, nullptr, nullptr).empty());

    // Numbers read the same under a comma-decimal locale.
    const char* old = setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_EQ(found("size>1.5mb"), (Names{"Big Crate.glb"}));
        setlocale(LC_NUMERIC, saved.c_str());
    }
}

TEST_F(SearchTest, UserWalksEndOnCycles) {
    Registry cycle;
    cycle.assets = {searchAsset("A", "Data", 1, {"X"}), searchAsset("B", "Data", 1, {"A"}),
                    searchAsset("X", "Data", 1, {"B", "Gone"})};
    link(cycle);
    const Asset& x = cycle.assets[2];
    EXPECT_EQ(cycle.referencers(x, false), (Names{"A"}));
    EXPECT_EQ(cycle.referencers(x, true), (Names{"A", "B"}));
    EXPECT_EQ(cycle.dependencies(x, false), (Names{"B", "Gone"}));
    EXPECT_EQ(cycle.dependencies(x, true), (Names{"A", "B", "Gone"}));
    EXPECT_EQ(cycle.dependencies(cycle.assets[0], true), (Names{"B", "Gone", "X"}));
}

TEST_F(SearchTest, FolderSummary) {
    Asset builtIn = searchAsset("Content/Props/Cube", "Static Mesh", 7);
    builtIn.builtIn = true;
    registry.assets.push_back(builtIn);
    registry.assets.push_back(searchAsset("Content/Props/Rocks/r.png", "Texture", 1048577));
    registry.assets.push_back(searchAsset("Content/Props/m.kmaterial", "Material", 5, {"Content/Props2/x.wav"}));
    std::sort(registry.assets.begin(), registry.assets.end(),
              [](const Asset& a, const Asset& b) { return a.path < b.path; });
    link(registry);
    registry.folders = {"Content", "Content/Props", "Content/Props/Rocks", "Content/Props2", "Content/PropsOld"};

    FolderSummary props = folderSummary(registry, "Content/Props");
    EXPECT_EQ(props.count, 5u);
    EXPECT_EQ(props.subfolders, 1u);
    EXPECT_EQ(props.totalSize, 500u + 1048577u + 7u + 1048577u + 5u);
    EXPECT_EQ(props.outsideSize, 1048576u); // x.wav, used twice, counts once
    ASSERT_EQ(props.kinds.size(), 4u);
    EXPECT_EQ(props.kinds[0].typeName, "Texture");
    EXPECT_EQ(props.kinds[0].count, 2);
    EXPECT_EQ(props.kinds[0].size, 2097154u);
    ASSERT_EQ(props.largest.size(), 4u);
    EXPECT_EQ(props.largest[0].first, "Content/Props/Rocks/r.png"); // equal sizes sort by path
    EXPECT_EQ(props.largest[1].first, "Content/Props/wood.png");
    EXPECT_EQ(props.largest.back().first, "Content/Props/m.kmaterial");

    // Indirect use counts: the level uses the prefab, which uses the texture and the sound outside Content/Maps.
    FolderSummary maps = folderSummary(registry, "Content/Maps");
    EXPECT_EQ(maps.outsideSize, 500u + 1048577u + 1048576u);
    FolderSummary none = folderSummary(registry, "Content/Nothing");
    EXPECT_EQ(none.count, 0u);
    EXPECT_TRUE(none.kinds.empty());
    EXPECT_TRUE(none.largest.empty());
    FolderSummary all = folderSummary(registry, "");
    EXPECT_EQ(all.count, registry.assets.size());
    EXPECT_EQ(all.subfolders, 5u);
    EXPECT_EQ(all.largest.size(), 10u);

    // A size that could not be read is the largest value: sums saturate instead of wrapping.
    registry.assets[0].size = UINT64_MAX;
    FolderSummary saturated = folderSummary(registry, "");
    EXPECT_EQ(saturated.totalSize, UINT64_MAX);
    EXPECT_EQ(saturated.kinds[0].size, UINT64_MAX);
}
