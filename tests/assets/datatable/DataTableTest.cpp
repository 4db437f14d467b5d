#include "assets/datatable/DataTable.h"
#include "assets/datatable/DataTables.h"
#include "core/Log.h"

#include "LogSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Type = DataTable::ColumnType;

namespace {

DataTable tableOf(const std::string& text) {
    DataTable table;
    std::string error;
    EXPECT_TRUE(table.fromJson(Json::parse(text), &error)) << text << ": " << error;
    return table;
}

std::vector<std::string> problemTexts(const std::vector<DataTable::Problem>& problems) {
    std::vector<std::string> texts;
    for (const DataTable::Problem& problem : problems) {
        texts.push_back(problem.row + " | " + problem.column + " | " + problem.message);
    }
    return texts;
}

/// Each test gets a folder of its own as the tables' base folder and an empty cache.
class DataTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        DataTables::setFolder(dir_.path().string());
        Log::clear();
    }
    void TearDown() override { DataTables::setFolder("."); }

    std::string write(const std::string& name, const std::string& text) {
        EXPECT_TRUE(TestSupport::writeFile(dir_.path() / name, text));
        return dir_.file(name);
    }

    TestSupport::TempDir dir_;
};

TEST(DataTableTypes, NamesParsingFitsAndValidNames) {
    const std::vector<std::pair<Type, const char*>> names = {{Type::Bool, "bool"},   {Type::Int, "int"},
                                                              {Type::Float, "float"}, {Type::Text, "text"},
                                                              {Type::Color, "color"}, {Type::Asset, "asset"},
                                                              {Type::Row, "row"}};
    for (const auto& [type, name] : names) {
        EXPECT_EQ(DataTable::typeName(type), name);
        Type parsed = Type::Bool;
        EXPECT_TRUE(DataTable::parseType(name, parsed)) << name;
        EXPECT_EQ(parsed, type) << name;
    }
    EXPECT_EQ(DataTable::typeName(static_cast<Type>(99)), "float");
    Type parsed = Type::Bool;
    EXPECT_TRUE(DataTable::parseType("string", parsed));
    EXPECT_EQ(parsed, Type::Text);
    for (const char* refused : {"Bool", "Float", "", "integer", " int", "color4"}) {
        parsed = Type::Row;
        EXPECT_FALSE(DataTable::parseType(refused, parsed)) << refused;
        EXPECT_EQ(parsed, Type::Row) << refused;
    }

    struct Fit {
        Type type;
        const char* value;
        bool fits;
    };
    const Fit fits[] = {
        {Type::Bool, "true", true},
        {Type::Bool, "0", false},
        {Type::Int, "3", true},
        {Type::Int, "-3", true},
        {Type::Int, "3.0", true},
        {Type::Int, "3.5", false},
        {Type::Int, "9223372036854775807", true},
        {Type::Int, "9223372036854775808", false},
        {Type::Int, "9.1e18", true},
        {Type::Int, "9.3e18", false},
        {Type::Int, "-9.3e18", false},
        {Type::Int, "\"3\"", false},
        {Type::Float, "3", true},
        {Type::Float, "18446744073709551615", true},
        {Type::Float, "0.5", true},
        {Type::Float, "true", false},
        {Type::Text, "\"x\"", true},
        {Type::Text, "5", false},
        {Type::Color, "[1, 0, 0]", true},
        {Type::Color, "[1, 0, 0, 0.5]", true},
        {Type::Color, "[1, 0]", false},
        {Type::Color, "[1, 0, 0, 0, 0]", false},
        {Type::Color, "[1, \"0\", 0]", false},
        {Type::Color, "{\"r\": 1}", false},
        {Type::Asset, "\"a/b.png\"", true},
        {Type::Asset, "null", false},
        {Type::Row, "\"R\"", true},
        {Type::Row, "[\"R\"]", false},
        {static_cast<Type>(99), "2.5", true},
    };
    for (const Fit& fit : fits) {
        EXPECT_EQ(DataTable::fits(fit.type, Json::parse(fit.value)), fit.fits)
            << DataTable::typeName(fit.type) << " " << fit.value;
    }

    for (const char* valid : {"Fire Rate_2-b", "a", "0", "name2", "Name"}) {
        EXPECT_TRUE(DataTable::isValidName(valid)) << valid;
    }
    for (const char* invalid : {"name", "", "a.b", "a/b", "a\\b", "caf\xc3\xa9", "tab\there", "a:b"}) {
        EXPECT_FALSE(DataTable::isValidName(invalid)) << invalid;
    }
}

TEST_F(DataTableTest, DocumentsAndTheirMessages) {
    struct Case {
        const char* text;
        const char* error; ///< null: the document reads
        std::size_t columns = 0;
        std::size_t rows = 0;
    };
    const Case cases[] = {
        {"[]", "not a data table: it has no \"columns\""},
        {"{}", "not a data table: it has no \"columns\""},
        {"{\"columns\": {}}", "not a data table: it has no \"columns\""},
        {"{\"columns\": null, \"rows\": []}", "not a data table: it has no \"columns\""},
        {"{\"columns\": []}", nullptr},
        {"{\"columns\": [5]}", "a column without a name"},
        {"{\"columns\": [{\"type\": \"int\"}]}", "a column without a name"},
        {"{\"columns\": [{\"name\": 1}]}", "a column without a name"},
        {"{\"columns\": [{\"name\": \"X\", \"type\": 3}]}", "column X: the type 3 is not a name"},
        {"{\"columns\": [{\"name\": \"X\", \"type\": [\"é\"]}]}", "column X: the type [\"é\"] is not a name"},
        {"{\"columns\": [{\"name\": \"X\", \"table\": 1}]}", "column X: the table 1 is not a file name"},
        {"{\"columns\": [{\"name\": \"X\", \"type\": \"Float\"}]}", "column X: no type called Float"},
        {"{\"columns\": [{\"name\": \"X\"}, {\"name\": \"X\", \"type\": \"int\"}]}", "two columns called X"},
        {"{\"columns\": [], \"rows\": [{}]}", "a row without a name"},
        {"{\"columns\": [], \"rows\": [{\"name\": \"A\"}, [\"B\"]]}", "a row without a name"},
        {"{\"columns\": [], \"rows\": [{\"name\": \"R\"}, {\"name\": \"S\"}, {\"name\": \"R\"}]}",
         "two rows called R"},
        {"{\"columns\": [{\"name\": \"X\"}], \"rows\": [{\"name\": \"R\"}, {\"name\": \"S\"}]}", nullptr, 1, 2},
        {"{\"columns\": [{\"name\": \"X\"}], \"rows\": null}", nullptr, 1, 0},
        {"{\"columns\": [{\"name\": \"X\"}], \"rows\": {\"name\": \"R\"}}", nullptr, 1, 0},
        {"{\"columns\": [{\"name\": \"X\"}], \"rows\": 7}", nullptr, 1, 0},
        {"{\"columns\": [{\"name\": \"X\", \"default\": null, \"table\": \"t.ktable\"}]}", nullptr, 1, 0},
    };
    for (const Case& c : cases) {
        DataTable table;
        std::string error = "untouched";
        const bool read = table.fromJson(Json::parse(c.text), &error);
        EXPECT_EQ(read, c.error == nullptr) << c.text;
        EXPECT_EQ(error, c.error != nullptr ? c.error : "untouched") << c.text;
        if (read) {
            EXPECT_EQ(table.columns().size(), c.columns) << c.text;
            EXPECT_EQ(table.rowNames().size(), c.rows) << c.text;
            EXPECT_EQ(table.rows().size(), c.rows) << c.text;
        }
        // The same through a file, where the rows are taken out of the document.
        DataTable fromFile;
        error = "untouched";
        EXPECT_EQ(fromFile.readFile(write("case.ktable", c.text), &error), read) << c.text;
        EXPECT_EQ(error, c.error != nullptr ? c.error : "untouched") << c.text;
    }
    EXPECT_EQ(TestSupport::countLogged("Data Table"), 0);

    // A document without columns leaves a table as it was.
    DataTable kept = tableOf(R"({"columns": [{"name": "X"}], "rows": [{"name": "R", "X": 2}]})");
    EXPECT_FALSE(kept.fromJson(Json::array()));
    EXPECT_EQ(kept.value("R", "X"), 2);

    // Reading a file: the name the caller gave is in the message.
    write("bad.ktable", "{\"columns\": [");
    write("deep.ktable", std::string(600, '[') + std::string(600, ']'));
    fs::create_directories(dir_.path() / "folder.ktable");
    const std::vector<std::pair<std::string, std::string>> files = {
        {"missing.ktable", "cannot read missing.ktable"},
        {"folder.ktable", "cannot read folder.ktable"},
        {"bad.ktable", "bad.ktable is not JSON"},
        {"deep.ktable", "deep.ktable is not JSON"},
    };
    for (const auto& [name, message] : files) {
        DataTable table;
        std::string error;
        EXPECT_FALSE(table.readFile(name, &error)) << name;
        EXPECT_EQ(error, message);
    }
}

TEST_F(DataTableTest, TypesAndDefaultsAsRead) {
    const DataTable table = tableOf(R"({"columns": [
        {"name": "Plain"},
        {"name": "Words", "type": "string", "default": "hi"},
        {"name": "Count", "type": "int", "default": 3.0},
        {"name": "Tint", "type": "color"},
        {"name": "Flag", "type": "bool"},
        {"name": "Icon", "type": "asset"},
        {"name": "Next", "type": "row"}],
        "rows": [{"name": "A", "Plain": 1.5, "Stray": 4}, {"name": "B", "Count": 7}]})");
    EXPECT_EQ(table.columns()[0].type, Type::Float);
    EXPECT_EQ(table.columns()[1].type, Type::Text);
    EXPECT_EQ(table.value("A", "Plain"), 1.5);
    EXPECT_TRUE(table.value("B", "Plain").is_number_float());
    EXPECT_EQ(table.value("B", "Words"), "hi");
    EXPECT_TRUE(table.value("A", "Count").is_number_float()); // the default 3.0 fits and stays a float
    EXPECT_EQ(table.value("B", "Count"), 7);
    EXPECT_EQ(table.value("A", "Tint"), Json::parse("[1.0, 1.0, 1.0, 1.0]"));
    EXPECT_EQ(table.value("A", "Flag"), false);
    EXPECT_EQ(table.value("A", "Icon"), "");
    EXPECT_EQ(table.value("Nobody", "Count"), 3.0); // a missing row gives the default
    EXPECT_TRUE(table.value("A", "Stray").is_null()); // no such column
    EXPECT_TRUE(table.cell(0, 7).is_null());
    EXPECT_TRUE(table.cell(0, -1).is_null());
    EXPECT_EQ(table.cell(5, 0), 0.0);
    EXPECT_EQ(table.toJson()["columns"][1]["type"], "text");
    EXPECT_FALSE(table.toJson()["rows"][0].contains("Stray"));
}

TEST_F(DataTableTest, DefaultThatDoesNotFitIsSetAside) {
    DataTable table = tableOf(R"({"columns": [{"name": "X", "type": "int", "default": 2.5}, {"name": "Y", "type": "int"}],
                                  "rows": [{"name": "R"}]})");
    EXPECT_EQ(TestSupport::countLogged("Data Table: column X: the default 2.5 is not a int - the column's own default "
                                       "is used"),
              1);
    const std::vector<Log::Entry> log = Log::snapshot();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().category, "LogAsset");
    EXPECT_EQ(log.back().verbosity, 1);
    EXPECT_TRUE(table.columns()[0].defaultValue.is_null());
    EXPECT_EQ(table.columns()[0].rejectedDefault, 2.5);
    EXPECT_TRUE(table.value("R", "X").is_number_integer());
    EXPECT_EQ(table.value("R", "X"), 0);
    EXPECT_EQ(problemTexts(table.validate(dir_.path().string())),
              std::vector<std::string>{"(default) | X | the default is not a int: 2.5"});
    EXPECT_FALSE(table.toJson()["columns"][0].contains("default"));

    ASSERT_TRUE(table.setValue("R", "Y", 3.0));
    EXPECT_TRUE(table.value("R", "Y").is_number_integer());
    EXPECT_EQ(table.toJson()["rows"][0]["Y"].dump(), "3");
    EXPECT_TRUE(table.setValue("R", "Y", Json::parse("9223372036854775807")));
    EXPECT_EQ(table.value("R", "Y").get<std::int64_t>(), INT64_MAX);
    EXPECT_FALSE(table.setValue("R", "Y", 3.5));
    EXPECT_FALSE(table.setValue("R", "Y", "3"));
    EXPECT_EQ(table.value("R", "Y").get<std::int64_t>(), INT64_MAX);
}

TEST_F(DataTableTest, ColumnCalledNameShowsItsDefault) {
    DataTable table = tableOf(R"({"columns": [{"name": "name", "type": "text", "default": "d"}],
                                  "rows": [{"name": "R"}]})");
    EXPECT_EQ(table.value("R", "name"), "d");
    EXPECT_FALSE(table.setValue("R", "name", "other")); // the row's "name" in the file is its name
    EXPECT_EQ(table.toJson()["rows"][0], Json::parse(R"({"name": "R"})"));
}

TEST_F(DataTableTest, EditingKeepsTheTableWellFormed) {
    DataTable table = tableOf(R"({"columns": [{"name": "Damage", "type": "int"}, {"name": "Tag", "type": "text"}],
                                  "rows": [{"name": "Pistol", "Damage": 10, "Tag": "p"}, {"name": "Rifle"}]})");
    // Refusals change nothing.
    const std::string before = table.toText();
    EXPECT_FALSE(table.addColumn("Damage", Type::Float));
    EXPECT_FALSE(table.addColumn("name", Type::Float));
    EXPECT_FALSE(table.addColumn("a.b", Type::Float));
    EXPECT_FALSE(table.removeColumn("Nothing"));
    EXPECT_FALSE(table.renameColumn("Nothing", "Other"));
    EXPECT_FALSE(table.renameColumn("Damage", "a/b"));
    EXPECT_FALSE(table.renameColumn("Damage", "Tag"));
    EXPECT_FALSE(table.renameColumn("Damage", "Damage"));
    EXPECT_FALSE(table.addRow("Pistol"));
    EXPECT_FALSE(table.addRow(""));
    EXPECT_FALSE(table.removeRow("Nothing"));
    EXPECT_FALSE(table.renameRow("Nothing", "Other"));
    EXPECT_FALSE(table.renameRow("Pistol", "Rifle"));
    EXPECT_FALSE(table.renameRow("Pistol", "name"));
    EXPECT_FALSE(table.setValue("Nobody", "Damage", 1));
    EXPECT_FALSE(table.setValue("Pistol", "Nothing", 1));
    EXPECT_FALSE(table.setValue("Pistol", "Tag", 1));
    EXPECT_EQ(table.toText(), before);

    ASSERT_TRUE(table.renameColumn("Damage", "Hit Points"));
    EXPECT_EQ(table.value("Pistol", "Hit Points"), 10);
    EXPECT_FALSE(table.rows()[0].contains("Damage"));
    ASSERT_TRUE(table.addColumn("Fire Rate_2-b", Type::Float));
    ASSERT_TRUE(table.addRow("Shotgun"));
    ASSERT_TRUE(table.setValue("Shotgun", "Fire Rate_2-b", 0.5));
    ASSERT_TRUE(table.removeColumn("Tag"));
    EXPECT_FALSE(table.rows()[0].contains("Tag"));
    ASSERT_TRUE(table.removeRow("Pistol"));
    EXPECT_EQ(table.rowNames(), (std::vector<std::string>{"Rifle", "Shotgun"}));
    EXPECT_EQ(table.value("Shotgun", "Fire Rate_2-b"), 0.5);
    EXPECT_EQ(table.toJson(), Json::parse(R"({"columns": [{"name": "Hit Points", "type": "int"},
                                                          {"name": "Fire Rate_2-b", "type": "float"}],
                                              "rows": [{"name": "Rifle"},
                                                       {"name": "Shotgun", "Fire Rate_2-b": 0.5}]})"));
}

TEST_F(DataTableTest, RenamingARowFollowsThisTablesRowColumns) {
    DataTable table = tableOf(R"({"columns": [
        {"name": "Next", "type": "row", "default": "A"},
        {"name": "Elsewhere", "type": "row", "table": "other.ktable", "default": "A"},
        {"name": "Label", "type": "text", "default": "A"}],
        "rows": [{"name": "A", "Next": "A", "Elsewhere": "A", "Label": "A"},
                 {"name": "B", "Next": "A"}, {"name": "C", "Next": "AA"}]})");
    ASSERT_TRUE(table.renameRow("A", "Z"));
    EXPECT_EQ(table.rowNames(), (std::vector<std::string>{"Z", "B", "C"}));
    EXPECT_EQ(table.value("Z", "Next"), "Z");
    EXPECT_EQ(table.value("B", "Next"), "Z");
    EXPECT_EQ(table.value("C", "Next"), "AA");
    EXPECT_EQ(table.columns()[0].defaultValue, "Z");
    EXPECT_EQ(table.value("Z", "Elsewhere"), "A");
    EXPECT_EQ(table.columns()[1].defaultValue, "A");
    EXPECT_EQ(table.value("Z", "Label"), "A");
    EXPECT_EQ(table.columns()[2].defaultValue, "A");
}

TEST_F(DataTableTest, ValidationReportsInOrder) {
    fs::create_directories(dir_.path() / "proj/Content");
    TestSupport::writeFile(dir_.path() / "proj/Content/icon.png", "x");
    TestSupport::writeFile(dir_.path() / "proj/items.ktable",
                           R"({"columns": [], "rows": [{"name": "Sword"}, {"name": "Shield"}]})");
    TestSupport::writeFile(dir_.path() / "proj/broken.ktable", "{");
    // A table that exists, but outside the project: never read.
    TestSupport::writeFile(dir_.path() / "outside.ktable", R"({"columns": [], "rows": [{"name": "Sword"}]})");
    TestSupport::writeFile(dir_.path() / "outside.png", "x");
    DataTables::setFolder((dir_.path() / "proj").string());
    const DataTable table = tableOf(R"json({"columns": [
        {"name": "Count", "type": "int", "default": "many"},
        {"name": "Icon", "type": "asset", "default": "Content/gone.png"},
        {"name": "Next", "type": "row"},
        {"name": "Item", "type": "row", "table": "items.ktable"},
        {"name": "Bad", "type": "row", "table": "broken.ktable"},
        {"name": "Far", "type": "row", "table": "../outside.ktable"}],
        "rows": [
          {"name": "A", "Count": 1.5, "Icon": "Content/icon.png", "Next": "B", "Item": "Sword", "Bad": "x", "Far": "Sword"},
          {"name": "B", "Icon": "Content/missing.png", "Next": "Q", "Item": "Axe", "Bad": "y"},
          {"name": "(default)", "Icon": "../outside.png", "Next": "", "Item": "", "Bad": 4},
          {"name": "C", "Icon": ")json" + (dir_.path() / "outside.png").string() + R"json(", "Bad": "z"}]})json");
    Log::clear();
    EXPECT_EQ(problemTexts(table.validate((dir_.path() / "proj").string())),
              (std::vector<std::string>{
                  "A | Count | not a int: 1.5",
                  "A | Bad | the table broken.ktable cannot be read",
                  "A | Far | the table ../outside.ktable cannot be read",
                  "B | Icon | no such file in the project: Content/missing.png",
                  "B | Next | no row called Q",
                  "B | Item | no row called Axe in items.ktable",
                  "B | Bad | the table broken.ktable cannot be read",
                  "(default) | Icon | no such file in the project: ../outside.png",
                  "(default) | Bad | not a row: 4",
                  "C | Icon | no such file in the project: " + (dir_.path() / "outside.png").string(),
                  "C | Bad | the table broken.ktable cannot be read",
                  "(default) | Count | the default is not a int: \"many\"",
                  "(default) | Icon | no such file in the project: Content/gone.png",
              }));
    EXPECT_EQ(TestSupport::countLogged("Data Table"), 0);
}

TEST_F(DataTableTest, WritingGivesBackTheSameBytes) {
    const std::string text = R"({
  "columns": [
    {
      "default": [
        1,
        0.5,
        0
      ],
      "name": "Tint",
      "type": "color"
    },
    {
      "name": "Label",
      "table": "x.ktable",
      "type": "text"
    },
    {
      "default": 3.0,
      "name": "Count",
      "type": "int"
    }
  ],
  "rows": [
    {
      "Label": "Grüße ✓",
      "name": "Zed"
    },
    {
      "Count": -7,
      "Tint": [
        0.25,
        1e-07,
        1,
        1
      ],
      "name": "Alpha"
    }
  ]
}
)";
    const std::string path = write("t.ktable", text);
    DataTable first;
    ASSERT_TRUE(first.readFile(path));
    EXPECT_EQ(first.toText(), text);
    const std::string copy = dir_.file("copy/t.ktable");
    ASSERT_TRUE(first.save(copy));
    DataTable second;
    ASSERT_TRUE(second.readFile(copy));
    ASSERT_TRUE(second.save(copy));
    EXPECT_EQ(TestSupport::readFile(copy), text);

    EXPECT_EQ(DataTable().toText(), "{\n  \"columns\": [],\n  \"rows\": []\n}\n");
    // Keys the file gives in another order, and unknown keys, come out sorted and dropped.
    DataTable messy = tableOf(R"({"rows": [{"b": 1, "name": "R", "a": 2, "zz": 3}],
                                  "columns": [{"type": "int", "name": "b"}, {"name": "a", "type": "int"}]})");
    EXPECT_EQ(messy.toJson().dump(), R"({"columns":[{"name":"b","type":"int"},{"name":"a","type":"int"}],)"
                                     R"("rows":[{"a":2,"b":1,"name":"R"}]})");
}

TEST_F(DataTableTest, FailedSaveLeavesTheOldFileWhole) {
    const fs::path folder = dir_.path() / "locked";
    const std::string path = (folder / "t.ktable").string();
    ASSERT_TRUE(TestSupport::writeFile(path, "old"));
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string answer = TestSupport::runWithoutOverride([&] {
        Log::clear();
        const bool saved = tableOf(R"({"columns": [{"name": "X"}]})").save(path);
        const std::vector<Log::Entry> log = Log::snapshot();
        return std::string(saved ? "saved" : "refused") + "\n" + (log.empty() ? "" : log.back().message);
    });
    fs::permissions(folder, fs::perms::owner_all);
    ASSERT_NE(answer, "skip") << "the folder could be written without override rights";
    EXPECT_EQ(answer.substr(0, answer.find("\n")), "refused");
    EXPECT_EQ(answer.find("\nData Table: cannot write "), answer.find('\n')) << answer;
    EXPECT_EQ(TestSupport::readFile(path), "old");
}

} // namespace
