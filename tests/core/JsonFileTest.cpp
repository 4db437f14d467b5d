// The one JSON-file reader on a real disk (what it refuses and with which message, a FIFO in a file's place
// refused at once), the regular-file read under it, and the engine's number rules on a table of values.

#include "core/JsonFile.h"
#include "core/Files.h"
#include "core/JsonNumbers.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cfloat>
#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace {

TEST(JsonFile, ReadsAFileAndSaysWhyOneDoesNotRead) {
    TestSupport::TempDir dir;
    const std::string good = dir.file("good.json"), bad = dir.file("bad.json"), deep = dir.file("deep.json");
    TestSupport::writeFile(good, "\xEF\xBB\xBF{\"a\": [1, 2.5]}");
    TestSupport::writeFile(bad, "{\"a\": ");
    TestSupport::writeFile(deep, std::string(100000, '[') + std::string(100000, ']'));
    std::filesystem::create_directories(dir.path() / "folder.json");

    nlohmann::json document;
    std::string error;
    ASSERT_TRUE(Json::readFile(good, document, error)) << error;
    EXPECT_EQ(document["a"][1].get<double>(), 2.5);

    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {bad, bad + " is not valid JSON"},
        {deep, deep + " is nested deeper than 512 levels"},
        {dir.file("missing.json"), "cannot open " + dir.file("missing.json")},
        {dir.file("folder.json"), "cannot open " + dir.file("folder.json")},
    };
    for (const Case& c : cases) {
        error.clear();
        EXPECT_FALSE(Json::readFile(c.path, document, error)) << c.path;
        EXPECT_EQ(error, c.message);
    }
}

// Files people write by hand may hold comments when the reader says so; the depth sentence still counts only
// brackets outside comments, and a file of a comment alone is no document.
TEST(JsonFile, CommentsReadOnlyWhenTheReaderTakesThem) {
    TestSupport::TempDir dir;
    const std::string commented = dir.file("commented.json"), deep = dir.file("deep.json"),
                      only = dir.file("only.json");
    TestSupport::writeFile(commented, "// head\n{\"a\": /* [[[ */ 1}\n");
    TestSupport::writeFile(deep, "/* [[[ */" + std::string(600, '[') + std::string(600, ']'));
    TestSupport::writeFile(only, "// nothing else");
    nlohmann::json document;
    std::string error;
    EXPECT_FALSE(Json::readFile(commented, document, error));
    EXPECT_EQ(error, commented + " is not valid JSON");
    ASSERT_TRUE(Json::readFile(commented, document, error, nullptr, Json::Comments::Skipped)) << error;
    EXPECT_EQ(document["a"], 1);
    EXPECT_FALSE(Json::readFile(deep, document, error, nullptr, Json::Comments::Skipped));
    EXPECT_EQ(error, deep + " is nested deeper than 512 levels");
    EXPECT_FALSE(Json::readFile(only, document, error, nullptr, Json::Comments::Skipped));
    EXPECT_EQ(error, only + " is not valid JSON");
}

// The writer's text: two-blank indents, UTF-8 as it is (bad bytes replaced), finite numbers, one final line feed;
// it reads back.
TEST(JsonFile, WritesTextThatReadsBack) {
    TestSupport::TempDir dir;
    const std::string path = dir.file("out/written.json");
    nlohmann::json document = {{"name", "caf\xC3\xA9 \xFF"}, {"far", std::numeric_limits<double>::infinity()}};
    std::string error;
    ASSERT_TRUE(Json::writeFile(path, document, &error)) << error;
    EXPECT_EQ(TestSupport::readFile(path),
              "{\n  \"far\": 3.4028234663852886e+38,\n  \"name\": \"caf\xC3\xA9 \xEF\xBF\xBD\"\n}\n");
    nlohmann::json read;
    EXPECT_TRUE(Json::readFile(path, read, error)) << error;
}

// A FIFO named where a file was expected has no writer: a reader that opened it blocking would wait for ever.
TEST(JsonFile, AFifoInAFilesPlaceIsRefusedAtOnce) {
    TestSupport::TempDir dir;
    const std::string fifo = dir.file("pipe.json");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string bytes = "kept";
    EXPECT_FALSE(Files::readRegularFile(fifo, bytes));
    nlohmann::json document;
    std::string error;
    EXPECT_FALSE(Json::readFile(fifo, document, error));
    EXPECT_EQ(error, "cannot open " + fifo);
}

TEST(JsonFile, RegularFilesAreReadWholeUpToTheirLimit) {
    TestSupport::TempDir dir;
    const std::string path = dir.file("data.bin");
    const std::string written(100000, 'x');
    TestSupport::writeFile(path, written);
    std::string bytes;
    bool tooLarge = true;
    ASSERT_TRUE(Files::readRegularFile(path, bytes, written.size(), &tooLarge));
    EXPECT_EQ(bytes, written);
    EXPECT_FALSE(tooLarge);
    EXPECT_FALSE(Files::readRegularFile(path, bytes, written.size() - 1, &tooLarge));
    EXPECT_TRUE(tooLarge);
    TestSupport::writeFile(dir.file("empty"), "");
    ASSERT_TRUE(Files::readRegularFile(dir.file("empty"), bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST(JsonNumbers, FloatsSaturateAndWrittenNumbersStayFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    const float denormal = 1e-40f;
    struct Case {
        double read;
        float asFloat;
    };
    const Case reads[] = {{1e39, FLT_MAX},      {-1e39, -FLT_MAX},
                          {1e300, FLT_MAX},     {double(FLT_MAX), FLT_MAX},
                          {std::nan(""), 0.0f}, {double(denormal), denormal},
                          {-2.5, -2.5f},        {0.0, 0.0f}};
    for (const Case& c : reads)
        EXPECT_EQ(Json::toFloat(c.read), c.asFloat) << c.read;

    // What a writer stores for each float reads back as the same float.
    const float stored[] = {inf, -inf, std::numeric_limits<float>::quiet_NaN(), denormal, -denormal, 1.5f};
    const float back[] = {FLT_MAX, -FLT_MAX, 0.0f, denormal, -denormal, 1.5f};
    nlohmann::json document = nlohmann::json::array();
    for (float value : stored)
        document.push_back({{"v", double(value)}});
    Json::storeFiniteNumbers(document);
    const nlohmann::json reread = nlohmann::json::parse(document.dump());
    for (size_t i = 0; i < std::size(stored); ++i) {
        EXPECT_EQ(Json::toFloat(reread[i]["v"].get<double>()), back[i]) << i;
        EXPECT_EQ(Json::toFloat(Json::storedNumber(stored[i])), back[i]) << i;
    }
}

TEST(JsonNumbers, IntegersAreCutTowardZeroAndSaturate) {
    struct Case {
        double value;
        int32_t int32;
        int64_t int64;
        uint64_t uint64;
    };
    const Case cases[] = {
        {1e30, INT32_MAX, INT64_MAX, UINT64_MAX},
        {-1e30, INT32_MIN, INT64_MIN, 0},
        {std::nan(""), 0, 0, 0},
        {std::numeric_limits<double>::infinity(), INT32_MAX, INT64_MAX, UINT64_MAX},
        {2147483647.9, INT32_MAX, 2147483647, 2147483647},
        {2147483648.0, INT32_MAX, 2147483648, 2147483648},
        {-2147483648.9, INT32_MIN, -2147483648, 0},
        {9.3e18, INT32_MAX, INT64_MAX, 9300000000000000000u},
        {-7.9, -7, -7, 0},
        {7.9, 7, 7, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Json::saturated<int32_t>(c.value), c.int32) << c.value;
        EXPECT_EQ(Json::saturated<int64_t>(c.value), c.int64) << c.value;
        EXPECT_EQ(Json::saturated<uint64_t>(c.value), c.uint64) << c.value;
    }
}

} // namespace
