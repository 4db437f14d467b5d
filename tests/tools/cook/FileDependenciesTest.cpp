#include "tools/content/FileDependencies.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Strings = std::vector<std::string>;

std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

/// A GLB whose header states `statedLength` for a JSON chunk holding `json`.
std::string glb(const std::string& json, uint32_t statedLength, uint32_t chunkType = 0x4E4F534A) {
    return "glTF" + le32(2) + le32(20 + uint32_t(json.size())) + le32(statedLength) + le32(chunkType) + json;
}

TEST(FileDependencies, GltfUrisAreDecodedAndNormalisedBesideTheModel) {
    TestSupport::TempDir dir;
    const std::string gltf = R"({"buffers":[{"uri":"data:application/octet-stream;base64,AAAA"},{"uri":"mesh.bin"},
        {"uri":7}],
        "images":[{"uri":"tex/a%20b.png"},{"uri":"../Shared/rock.png"},{"uri":"./rock.png"},{"uri":"sub/../rock.png"},
        {"uri":"a%zz.png"},{"uri":"a%41.png"},{"uri":"B.png"},{"uri":"a.png"},{"uri":"a.png"},"skip.png",
        {"uri":"x%4"}]})";
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "Models/m.gltf", gltf));
    bool ok = false;
    const Strings found = Content::dependenciesOf(dir.file("Models/m.gltf"), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(found, (Strings{"../Shared/rock.png", "B.png", "a%zz.png", "a.png", "aA.png", "mesh.bin", "rock.png",
                              "tex/a b.png", "x%4"}));
}

TEST(FileDependencies, GlbIsReadOnlyUpToItsJsonChunkAndMustFitTheFile) {
    TestSupport::TempDir dir;
    const std::string json = R"({"images":[{"uri":"t.png"}]})";
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
    };
    const Case cases[] = {
        {"MODEL.GLB", glb(json, uint32_t(json.size())) + "BIN-CHUNK-IGNORED", true},
        {"wrongtype.glb", glb(json, uint32_t(json.size()), 0x004E4942), false},
        {"short.glb", glb(json, uint32_t(json.size())).substr(0, 19), false},
        {"overlong.glb", glb(json, uint32_t(json.size()) + 1), false},
        {"huge.glb", glb(json, 0xFFFFFFF0u), false},
        {"badmagic.glb", "glTX" + glb(json, uint32_t(json.size())).substr(4), false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(TestSupport::writeFile(dir.path() / c.name, c.bytes));
        bool ok = !c.ok;
        const Strings found = Content::dependenciesOf(dir.file(c.name), &ok);
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(found, c.ok ? Strings{"t.png"} : Strings{}) << c.name;
    }
}

TEST(FileDependencies, ScriptsAndJsonAssetsAndUnreadableFiles) {
    TestSupport::TempDir dir;
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "s.lua", "-- nothing here\n"));
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "r.LUA", "x = 'Textures/a.png'"));
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "good.klevel", R"({"a":{"b":["Models/x.glb","n.txt"]}})"));
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "bad.klevel", R"({"a":"x.png",})"));
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "deep.klevel", std::string(100000, '[')));
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "p.png", "\x89PNG\r\n"));
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "broken.gltf", "{\"images\":[}"));
    ASSERT_EQ(::mkfifo(dir.file("pipe.klevel").c_str(), 0600), 0);
    struct Case {
        const char* name;
        bool ok;
        Strings found;
    };
    const Case cases[] = {
        {"s.lua", true, {}},        {"r.LUA", true, {"Textures/a.png"}},
        {"missing.lua", false, {}}, {"good.klevel", true, {"Models/x.glb"}},
        {"bad.klevel", false, {}},  {"deep.klevel", false, {}},
        {"p.png", false, {}},       {"broken.gltf", false, {}},
        {"pipe.klevel", false, {}}, {"", false, {}},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(Content::dependenciesOf(dir.file(c.name), &ok), c.found) << c.name;
        EXPECT_EQ(ok, c.ok) << c.name;
    }
    EXPECT_EQ(Content::dependenciesOf(dir.file("good.klevel")), Strings{"Models/x.glb"});
}

} // namespace
