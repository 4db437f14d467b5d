// The client library's own log, JSON getters, files and name checks.

#include "net/online/Support.h"

#include "TestSupport.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

using namespace KelmorOnline;

namespace {

/// What `log` writes to standard error while no sink is set.
std::string stderrOf(Severity severity, const char* message) {
    TestSupport::TempDir dir;
    std::string path = dir.file("stderr.txt");
    std::fflush(stderr);
    int saved = ::dup(2);
    std::FILE* file = std::fopen(path.c_str(), "w");
    ::dup2(::fileno(file), 2);
    log(severity, "%s", message);
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(file);
    return TestSupport::readFile(path);
}

std::vector<std::string> filesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(OnlineSupport, LogGoesToTheSinkOrStandardError) {
    EXPECT_EQ(stderrOf(Severity::Warning, "careful"), "Warning: careful\n");
    EXPECT_EQ(stderrOf(Severity::Error, "broken"), "Error: broken\n");
    EXPECT_EQ(stderrOf(Severity::Info, "plain"), "plain\n");

    std::vector<std::pair<Severity, std::string>> lines;
    setLogSink([&](Severity severity, const std::string& text) { lines.emplace_back(severity, text); });
    log(Severity::Warning, "n=%d", 7);
    log(Severity::Info, "%s", std::string(2000, 'x').c_str());
    setLogSink({});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, Severity::Warning);
    EXPECT_EQ(lines[0].second, "n=7");
    EXPECT_EQ(lines[1].second, std::string(1023, 'x'));
}

TEST(OnlineSupport, JsonGettersNeverThrow) {
    nlohmann::json value = {{"int", 42},      {"up", 3.9},         {"down", -3.9},  {"huge", 1e19},
                            {"text", "abcdef"}, {"seven", "7"},     {"flag", true},  {"big", 1e300},
                            {"u64", 18446744073709551615ull},      {"small", -1e299}};
    struct IntCase {
        const char* key;
        std::int64_t expected;
    } ints[] = {{"int", 42}, {"up", 3}, {"down", -3}, {"huge", -1}, {"seven", -1},
                {"flag", -1}, {"u64", -1}, {"missing", -1}};
    for (const IntCase& c : ints)
        EXPECT_EQ(jsonInt(value, c.key, -1), c.expected) << c.key;
    EXPECT_EQ(jsonString(value, "text", 4), "abcd");
    EXPECT_EQ(jsonString(value, "int", 4, "none"), "none");
    EXPECT_TRUE(jsonBool(value, "flag", false));
    EXPECT_TRUE(jsonBool(value, "int", true));
    EXPECT_EQ(jsonNumber(value, "up", 0), 3.9);
    EXPECT_EQ(jsonNumber(value, "big", -2), -2);
    EXPECT_EQ(jsonNumber(value, "small", 0), -1e299);
    EXPECT_TRUE(jsonHasString(value, "seven"));
    EXPECT_FALSE(jsonHasString(value, "int"));
    // Not an object at all.
    nlohmann::json array = nlohmann::json::array({1, 2});
    EXPECT_EQ(jsonInt(array, "int", 5), 5);
    EXPECT_EQ(jsonString(nullptr, "text", 4, "d"), "d");
}

TEST(OnlineSupport, ReadFileWithLimit) {
    TestSupport::TempDir dir;
    ASSERT_TRUE(TestSupport::writeFile(dir.file("ten"), "0123456789"));
    ASSERT_TRUE(TestSupport::writeFile(dir.file("eleven"), "0123456789a"));
    std::string out = "old";
    EXPECT_TRUE(readFile(dir.file("ten"), out, 10));
    EXPECT_EQ(out, "0123456789");
    EXPECT_FALSE(readFile(dir.file("eleven"), out, 10));
    EXPECT_FALSE(readFile(dir.file("missing"), out, 10));
    EXPECT_EQ(out, "");
    std::string big(40000, 'b');
    ASSERT_TRUE(TestSupport::writeFile(dir.file("big"), big));
    EXPECT_TRUE(readFile(dir.file("big"), out, 40000));
    EXPECT_EQ(out, big);
}

TEST(OnlineSupport, AtomicWriteReplacesOrLeavesAllAsItWas) {
    TestSupport::TempDir dir;
    std::string error;
    // A folder that does not exist is made.
    std::string nested = dir.file("a/b/settings.json");
    ASSERT_TRUE(writeFileAtomic(nested, "{\"v\":1}", &error)) << error;
    EXPECT_EQ(TestSupport::readFile(nested), "{\"v\":1}");
    ASSERT_TRUE(writeFileAtomic(nested, "", &error));
    EXPECT_EQ(TestSupport::readFile(nested), "");
    EXPECT_EQ(filesIn(dir.path() / "a" / "b"), std::vector<std::string>{"settings.json"});

    // A parent that is a file cannot become a folder: nothing opens.
    ASSERT_TRUE(TestSupport::writeFile(dir.file("plain"), "x"));
    EXPECT_FALSE(writeFileAtomic(dir.file("plain/sub/x.json"), "data", &error));
    EXPECT_EQ(error.rfind("cannot write " + dir.file("plain/sub/x.json") + ".tmp-" + std::to_string(getpid()) + "-",
                          0),
              0u)
        << error;

    // The target is a folder that holds a file: the rename fails, the temporary file goes, the folder stays.
    ASSERT_TRUE(TestSupport::writeFile(dir.file("taken/inside"), "kept"));
    EXPECT_FALSE(writeFileAtomic(dir.file("taken"), "new", &error));
    EXPECT_EQ(error, "cannot put " + dir.file("taken") + " in place (system error 21)");
    EXPECT_EQ(TestSupport::readFile(dir.file("taken/inside")), "kept");
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a", "plain", "taken"}));
    EXPECT_FALSE(writeFileAtomic(dir.file("taken"), "new")); // without an error string
}

TEST(OnlineSupport, SafeFileNames) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {{"save_1.json", true}, {"COM10", true},   {"a-b.c", true},  {".hidden", false},
                 {"a..b", false},       {"con.txt", false}, {"Com7", false},  {"LPT0.log", false},
                 {"a b", false},        {"", false},        {"nul", false},   {"conout$", false},
                 {"x/y", false},        {"a_name_of_17bytes", false}};
    for (const Case& c : cases)
        EXPECT_EQ(isSafeFileName(c.name, 16), c.safe) << c.name;
    EXPECT_TRUE(isSafeFileName("a_name_of_17bytes", 17));
}

TEST(OnlineSupport, DisplayNamesAreCleaned) {
    struct Case {
        std::string name;
        std::string cleaned;
    } cases[] = {
        {"  Bob  ", "Bob"},
        {"B", ""},
        {"Al\tice", "Alice"},
        {"Bo\xff", ""},
        {std::string(25, 'a'), ""},
        {std::string(24, 'a'), std::string(24, 'a')},
        {"Ren\xc3\xa9", "Ren\xc3\xa9"},
        {"Ren\xc3", ""},         // a missing continuation byte
        {"\xc0\x80xx", ""},      // an overlong lead
        {"\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!"},
        {"  \x01  ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cleanDisplayName(c.name), c.cleaned) << c.name;
}

TEST(OnlineSupport, RandomHexIdAndLowerCase) {
    std::string id = randomHexId();
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(id, randomHexId());
    EXPECT_EQ(toLower("AbC-\xc3\x89"), "abc-\xc3\x89");
}
