#include "files/project/ProjectDescriptor.h"

#include "ProjectTestSupport.h"

#include <sys/stat.h>

namespace {

using nlohmann::json;
using TestSupport::readFile;

using DescriptorTest = ProjectFixture;

const char* const kDefaultFile = "{\n"
                                 "\t\"Category\": \"Games\",\n"
                                 "\t\"Description\": \"\",\n"
                                 "\t\"EditorStartupLevel\": \"\",\n"
                                 "\t\"EngineVersion\": \"\",\n"
                                 "\t\"FileVersion\": 1,\n"
                                 "\t\"GameExecutable\": \"\",\n"
                                 "\t\"Modules\": [],\n"
                                 "\t\"Name\": \"\",\n"
                                 "\t\"Plugins\": [],\n"
                                 "\t\"Settings\": {},\n"
                                 "\t\"StartupLevel\": \"\",\n"
                                 "\t\"TargetPlatforms\": [\n"
                                 "\t\t\"Windows\",\n"
                                 "\t\t\"Linux\"\n"
                                 "\t],\n"
                                 "\t\"Template\": \"\"\n"
                                 "}\n";

// Keys in ascending byte order: "TargetPlatforms" ("Ta") before "Template".
TEST_F(DescriptorTest, DefaultDescriptorIsWrittenExactly) {
    ASSERT_TRUE(Projects::writeDescriptor(at("Game.kelmorproject"), ProjectDescriptor()));
    EXPECT_EQ(readFile(at("Game.kelmorproject")), kDefaultFile);
}

// A file the engine wrote comes back byte for byte after a read and a write,
// whatever the Settings of any owner hold; keys the reader ignores go.
TEST_F(DescriptorTest, WriteReadWriteIsByteIdentical) {
    touch("In.kelmorproject", R"({
        "Unknown": 5, "FileVersion": 7, "Name": "Îsland ☀", "EngineVersion": "0.90",
        "Modules": [{"Name": "Game"}, "skipped", {"Name": "Tools", "Type": "Editor"}],
        "Plugins": ["First", {"Name": "Second", "Enabled": false}, {"Name": "Third"}, {"Name": ""}, 4],
        "TargetPlatforms": ["Linux"],
        "Settings": {"physics": {"gravity": [0, -9.81, 0.1]}, "collision": {"names": ["Default", "Ç"]},
                     "Rendering": {"z": 1e-7, "a": true, "m": null, "big": 18446744073709551615, "neg": -3}}
    })");
    ProjectDescriptor first;
    ASSERT_TRUE(Projects::readDescriptor(at("In.kelmorproject"), first));
    ASSERT_TRUE(Projects::writeDescriptor(at("One.kelmorproject"), first));
    ProjectDescriptor second;
    ASSERT_TRUE(Projects::readDescriptor(at("One.kelmorproject"), second));
    ASSERT_TRUE(Projects::writeDescriptor(at("Two.kelmorproject"), second));

    std::string once = readFile(at("One.kelmorproject"));
    EXPECT_EQ(once, readFile(at("Two.kelmorproject")));
    EXPECT_EQ(once.find("Unknown"), std::string::npos);
    EXPECT_NE(once.find("\"Name\": \"Îsland ☀\""), std::string::npos) << "non-ASCII text is written unescaped";
    EXPECT_NE(once.find("\"FileVersion\": 7"), std::string::npos);
    json written = json::parse(once);
    EXPECT_EQ(written["Plugins"], json::parse(R"([{"Enabled": true, "Name": "First"},
        {"Enabled": true, "Name": "Third"}, {"Enabled": false, "Name": "Second"}])"));
    EXPECT_EQ(written["Modules"], json::parse(R"([{"Name": "Game", "Type": "Runtime"},
        {"Name": "Tools", "Type": "Editor"}])"));
    EXPECT_EQ(written["Settings"]["Rendering"].dump(),
              R"({"a":true,"big":18446744073709551615,"m":null,"neg":-3,"z":1e-07})");
}

// Keys of the wrong type keep their defaults instead of failing the read.
TEST_F(DescriptorTest, MistypedKeysFallBackToDefaults) {
    struct Case {
        const char* json;
        void (*check)(const ProjectDescriptor&);
    };
    const Case cases[] = {
        {R"({})",
         [](const ProjectDescriptor& d) {
             ProjectDescriptor expected;
             expected.Name = "Case";
             EXPECT_EQ(Projects::descriptorToJson(d), Projects::descriptorToJson(expected));
         }},
        {R"({"FileVersion": 2.0})", [](const ProjectDescriptor& d) { EXPECT_EQ(d.FileVersion, 1); }},
        {R"({"FileVersion": "3"})", [](const ProjectDescriptor& d) { EXPECT_EQ(d.FileVersion, 1); }},
        {R"({"FileVersion": 4294967297})", [](const ProjectDescriptor& d) { EXPECT_EQ(d.FileVersion, 1); }},
        {R"({"FileVersion": -2})", [](const ProjectDescriptor& d) { EXPECT_EQ(d.FileVersion, -2); }},
        {R"({"Name": 12, "Category": null})",
         [](const ProjectDescriptor& d) {
             EXPECT_EQ(d.Name, "Case");
             EXPECT_EQ(d.Category, "Games");
         }},
        {R"({"TargetPlatforms": []})", [](const ProjectDescriptor& d) { EXPECT_TRUE(d.TargetPlatforms.empty()); }},
        {R"({"TargetPlatforms": "Linux"})",
         [](const ProjectDescriptor& d) {
             EXPECT_EQ(d.TargetPlatforms, (std::vector<std::string>{"Windows", "Linux"}));
         }},
        {R"({"TargetPlatforms": [1, "Linux", null]})",
         [](const ProjectDescriptor& d) { EXPECT_EQ(d.TargetPlatforms, std::vector<std::string>{"Linux"}); }},
        {R"({"Settings": [1, 2]})", [](const ProjectDescriptor& d) { EXPECT_EQ(d.Settings, json::object()); }},
        {R"({"Modules": {"Name": "x"}, "Plugins": "Foo"})",
         [](const ProjectDescriptor& d) {
             EXPECT_TRUE(d.Modules.empty());
             EXPECT_TRUE(d.enabledPlugins.empty());
         }},
        {R"({"Plugins": [{"Name": "A", "Enabled": true}, {"Name": 5}, {"Name": "A"}]})",
         [](const ProjectDescriptor& d) {
             EXPECT_EQ(d.enabledPlugins, (std::vector<std::string>{"A", "A"}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        touch("Case.kelmorproject", c.json);
        ProjectDescriptor d;
        std::string error;
        ASSERT_TRUE(Projects::readDescriptor(at("Case.kelmorproject"), d, &error)) << error;
        c.check(d);
    }
    EXPECT_EQ(Projects::parseDescriptor(json::array()).Category, "Games");
}

TEST_F(DescriptorTest, ReadFailuresGiveExactMessagesAndLeaveTheRecord) {
    struct Case {
        const char* content; // nullptr: no file at all
        std::string suffix; // what follows "<path>"
    };
    // Settings nested 100,000 deep: refused when read, before any copy recurses.
    const std::string deep = R"({"Settings": {"a": )" + std::string(100000, '[') + std::string(100000, ']') + "}}";
    const Case cases[] = {
        {deep.c_str(), ": the document is nested deeper than 512 levels"},
        {"[1, 2]", " is not a project file"},
        {"\"text\"", " is not a project file"},
        {"", ": [json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - "
             "unexpected end of input; expected '[', '{', or a literal"},
        {"{} x", ": [json.exception.parse_error.101] parse error at line 1, column 4: syntax error while parsing "
                 "value - invalid literal; last read: '{} x'; expected end of input"},
        {"{/* c */}", ": [json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing "
                      "object key - invalid literal; last read: '{/'; expected string literal"},
        {R"({"Plugins": [{"Name": "A", "Enabled": "yes"}]})",
         ": [json.exception.type_error.302] type must be boolean, but is string"},
        {R"({"Modules": [{"Name": "A", "Type": 3}]})",
         ": [json.exception.type_error.302] type must be string, but is number"},
        {R"({"Modules": [{"Name": null}]})", ": [json.exception.type_error.302] type must be string, but is null"},
    };
    ProjectDescriptor kept;
    kept.Name = "Kept";
    kept.enabledPlugins = {"Old"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.content).substr(0, 80));
        touch("Bad.kelmorproject", c.content);
        ProjectDescriptor out = kept;
        std::string error;
        EXPECT_FALSE(Projects::readDescriptor(at("Bad.kelmorproject"), out, &error));
        EXPECT_EQ(error, at("Bad.kelmorproject") + c.suffix);
        EXPECT_EQ(Projects::descriptorToJson(out), Projects::descriptorToJson(kept));
        EXPECT_FALSE(Projects::readDescriptor(at("Bad.kelmorproject"), out)) << "no error text is fine";
    }
    std::string error;
    ProjectDescriptor out = kept;
    EXPECT_FALSE(Projects::readDescriptor("missing/Nope.kelmorproject", out, &error));
    EXPECT_EQ(error, "cannot open missing/Nope.kelmorproject");
    makeFolder("Folder.kelmorproject");
    EXPECT_FALSE(Projects::readDescriptor(at("Folder.kelmorproject"), out, &error));
    EXPECT_EQ(error, "cannot open " + at("Folder.kelmorproject"));
    EXPECT_EQ(out.Name, "Kept");
}

// The file is replaced by a move (a new file takes the name), never
// rewritten in place; a write that cannot be done leaves what was there.
TEST_F(DescriptorTest, WritingGoesThroughTheSafeWrite) {
    touch("Game.kelmorproject", "old");
    ASSERT_EQ(::link(at("Game.kelmorproject").c_str(), at("Link").c_str()), 0);
    ProjectDescriptor d;
    d.Name = "Game";
    ASSERT_TRUE(Projects::writeDescriptor(at("Game.kelmorproject"), d));
    EXPECT_EQ(readFile(at("Link")), "old") << "a rewrite in place would have changed the linked file too";
    EXPECT_EQ(json::parse(readFile(at("Game.kelmorproject")))["Name"], "Game");

    touch("Busy.kelmorproject/inside", "keep");
    EXPECT_FALSE(Projects::writeDescriptor(at("Busy.kelmorproject"), d));
    EXPECT_EQ(readFile(at("Busy.kelmorproject/inside")), "keep");
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 3u) << "no temporary file is left beside the target";

    d.Name = "Bad\xff";
    EXPECT_TRUE(Projects::writeDescriptor(at("Bad.kelmorproject"), d)) << "invalid UTF-8 is replaced, not thrown";
    EXPECT_EQ(json::parse(readFile(at("Bad.kelmorproject")))["Name"], "Bad\xef\xbf\xbd");
}

} // namespace
