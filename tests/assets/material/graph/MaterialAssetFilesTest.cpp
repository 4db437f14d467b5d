// Material instance and parameter collection files: the written text, round trips, and the tolerant readers on a
// table of malformed values (refused whole, or member by member with defaults).

#include "assets/material/graph/MaterialAssetFiles.h"

#include "TestSupport.h"
#include "core/JsonFile.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace MaterialGraph;
using nlohmann::json;

TEST(MaterialInstanceFile, WritesEveryMemberAndReadsBack) {
    MaterialInstance empty;
    EXPECT_EQ(instanceToJson(empty).dump(),
              R"({"kelmorMaterialInstance":1,"parent":"","scalars":{},"textures":{},"vectors":{}})");

    MaterialInstance instance;
    instance.parent = "Materials/Rock.kmat";
    instance.scalars = {{"Roughness", 0.1f}, {"Metal", 1.0f}};
    instance.vectors = {{"Tint", {0.1f, 0.2f, 0.3f, 1.0f}}};
    instance.textures = {{"Albedo", "Textures/rock.png"}};
    TestSupport::TempDir dir;
    ASSERT_TRUE(saveInstance(instance, dir.file("Rock.kmatinst")));
    const std::string text = TestSupport::readFile(dir.file("Rock.kmatinst"));
    EXPECT_NE(text.find("\n\t\"parent\": \"Materials/Rock.kmat\",\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Roughness\": 0.10000000149011612"), std::string::npos) << "the float widened, shortest";
    EXPECT_EQ(text.back(), '\n');

    MaterialInstance read;
    ASSERT_TRUE(instanceFromJson(read, json::parse(text)));
    EXPECT_EQ(read.parent, instance.parent);
    EXPECT_EQ(read.scalars, instance.scalars);
    EXPECT_EQ(read.vectors, instance.vectors);
    EXPECT_EQ(read.textures, instance.textures);
    EXPECT_FALSE(saveInstance(instance, dir.file("Rock.kmatinst/x.kmatinst"))); // its folder is a file
}

TEST(MaterialInstanceFile, ReaderSkipsWhatItCannotUse) {
    struct Case {
        const char* text;
        bool accepted;
        const char* parent;
        size_t scalars, vectors, textures;
    };
    const Case cases[] = {
        {R"({"kelmorMaterialInstance": 1})", false, "", 0, 0, 0},
        {R"([1])", false, "", 0, 0, 0},
        {R"({"parent": 5})", true, "", 0, 0, 0},
        {R"({"parent": "P", "scalars": {"R": 1, "S": "x", "T": 2.5}})", true, "P", 2, 0, 0},
        {R"({"parent": "P", "vectors": {"A": 0.5, "B": [1, 0], "C": "x"}, "textures": {"T": 3, "U": "u.png"}})", true,
         "P", 0, 3, 1},
        {R"({"parent": "P", "scalars": [1], "vectors": 2, "textures": null})", true, "P", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MaterialInstance instance;
        instance.parent = "untouched";
        instance.scalars["Old"] = 1.0f;
        ASSERT_EQ(instanceFromJson(instance, json::parse(c.text)), c.accepted);
        EXPECT_EQ(instance.parent, c.accepted ? c.parent : "untouched");
        EXPECT_EQ(instance.scalars.size(), c.accepted ? c.scalars : 1u);
        EXPECT_EQ(instance.vectors.size(), c.vectors);
        EXPECT_EQ(instance.textures.size(), c.textures);
    }
    MaterialInstance vectors;
    ASSERT_TRUE(
        instanceFromJson(vectors, json::parse(R"({"parent": "", "vectors": {"A": 0.5, "B": [1, 0], "C": "x"}})")));
    EXPECT_EQ(vectors.vectors["A"], (Vec4{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(vectors.vectors["B"], (Vec4{1, 0, 0, 0}));
    EXPECT_EQ(vectors.vectors["C"], (Vec4{0, 0, 0, 0}));
}

TEST(ParameterCollectionFile, RoundTripsAndReadsTolerantly) {
    ParameterCollection collection;
    collection.scalars = {{"Wind", 2.5f}, {"Wind", 3.0f}, {"", 1.0f}};
    collection.vectors = {{"Tint", {1, 0.5f, 0.25f, 1}}};
    TestSupport::TempDir dir;
    ASSERT_TRUE(saveCollection(collection, dir.file("G.kmatcol")));
    ParameterCollection read;
    ASSERT_TRUE(read.fromJson(json::parse(TestSupport::readFile(dir.file("G.kmatcol")))));
    ASSERT_EQ(read.scalars.size(), 3u);
    EXPECT_EQ(read.scalars[1].value, 3.0f);
    EXPECT_EQ(read.vectors[0].value, collection.vectors[0].value);

    // Not a collection: untouched, however well formed the lists.
    EXPECT_FALSE(read.fromJson(json::parse(R"({"scalars": [{"name": "X", "value": 1}]})")));
    EXPECT_EQ(read.scalars.size(), 3u);
    // Elements without name or value take defaults; non-objects are skipped; a missing list empties.
    ASSERT_TRUE(read.fromJson(json::parse(
        R"({"kelmorMaterialCollection": "any", "scalars": [{"value": 2}, {"name": "N", "value": "x"}, 7, {"name": "N"}]})")));
    ASSERT_EQ(read.scalars.size(), 3u);
    EXPECT_EQ(read.scalars[0].name, "");
    EXPECT_EQ(read.scalars[0].value, 2.0f);
    EXPECT_EQ(read.scalars[1].value, 0.0f);
    EXPECT_EQ(read.scalars[2].name, "N");
    EXPECT_TRUE(read.vectors.empty());
    ASSERT_TRUE(read.fromJson(json::parse(R"({"kelmorMaterialCollection": 1, "vectors": [{"name": "V"}]})")));
    ASSERT_EQ(read.vectors.size(), 1u);
    EXPECT_EQ(read.vectors[0].value, (Vec4{0, 0, 0, 0}));

    // A null scalar reads as 0, a null component as 0.
    ParameterCollection odd;
    odd.scalars = {{"Inf", std::numeric_limits<float>::infinity()}};
    odd.vectors = {{"NaN", {std::numeric_limits<float>::quiet_NaN(), 1, 2, 3}}};
    ParameterCollection back;
    ASSERT_TRUE(back.fromJson(json::parse(collectionToJson(odd).dump())));
    EXPECT_EQ(back.scalars[0].value, 0.0f);
    EXPECT_EQ(back.vectors[0].value, (Vec4{0, 1, 2, 3}));
    // The file writer stores no null: an infinity is the largest float of its sign, NaN is 0, a denormal stays.
    odd.scalars = {{"Inf", std::numeric_limits<float>::infinity()},
                   {"Low", -std::numeric_limits<float>::infinity()},
                   {"Tiny", 1e-40f}};
    ASSERT_TRUE(saveCollection(odd, dir.file("odd.kmatcol")));
    json file;
    std::string error;
    ASSERT_TRUE(Json::readFile(dir.file("odd.kmatcol"), file, error)) << error;
    ASSERT_TRUE(back.fromJson(file));
    EXPECT_EQ(back.scalars[0].value, std::numeric_limits<float>::max());
    EXPECT_EQ(back.scalars[1].value, -std::numeric_limits<float>::max());
    EXPECT_EQ(back.scalars[2].value, 1e-40f);
    EXPECT_EQ(back.vectors[0].value, (Vec4{0, 1, 2, 3}));
}

TEST(ParameterCollectionFile, KindOfSearchesScalarsFirstAndIsCaseSensitive) {
    ParameterCollection collection;
    collection.vectors = {{"Both", {}}, {"Tint", {}}};
    collection.scalars = {{"Both", 0}, {"Wind", 0}};
    EXPECT_EQ(collection.kindOf("Both"), 1);
    EXPECT_EQ(collection.kindOf("Wind"), 1);
    EXPECT_EQ(collection.kindOf("Tint"), 2);
    EXPECT_EQ(collection.kindOf("tint"), 0);
    EXPECT_EQ(collection.kindOf(""), 0);
    collection.vectors.push_back({"", {}});
    EXPECT_EQ(collection.kindOf(""), 2);
}

} // namespace
