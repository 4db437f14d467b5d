#include "core/Log.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class LogTest : public testing::Test {
protected:
    void SetUp() override { Log::clear(); }
};

TEST_F(LogTest, VerbosityNames) {
    EXPECT_STREQ(Log::verbosityName(0), "Display");
    EXPECT_STREQ(Log::verbosityName(1), "Warning");
    EXPECT_STREQ(Log::verbosityName(2), "Error");
    EXPECT_STREQ(Log::verbosityName(5), "Error");
    EXPECT_STREQ(Log::verbosityName(-1), "Error");
}

TEST_F(LogTest, ListTrimsInBatchesOfAThousand) {
    for (int i = 1; i <= 4000; ++i)
        Log::print(0, "LogTest", "line %d", i);
    EXPECT_EQ(Log::count(), 4000u);
    Log::print(0, "LogTest", "line %d", 4001);
    auto entries = Log::snapshot();
    ASSERT_EQ(entries.size(), 3001u);
    EXPECT_EQ(entries.front().message, "line 1001");
    EXPECT_EQ(entries.back().message, "line 4001");
}

TEST_F(LogTest, GenerationCountsPrintsAndClears) {
    uint64_t before = Log::generation();
    for (int i = 0; i < 7; ++i)
        Log::print(1, "LogTest", "x");
    Log::clear();
    Log::clear();
    EXPECT_EQ(Log::generation(), before + 9);
    EXPECT_TRUE(Log::snapshot().empty());
}

TEST_F(LogTest, LongMessageIsCutAt2047Bytes) {
    TestSupport::TempDir dir;
    Log::open(dir.file("long.log"));
    std::string text(3000, 'a');
    Log::print(0, "LogTest", "%s", text.c_str());
    auto entries = Log::snapshot();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message.size(), 2047u);
    std::string file = TestSupport::readFile(dir.file("long.log"));
    EXPECT_NE(file.find("] LogTest: Display: " + std::string(2047, 'a') + "\n"), std::string::npos);
    EXPECT_EQ(file.find(std::string(2048, 'a')), std::string::npos);
    Log::open(dir.file("other.log")); // release the folder's file before it goes
}

TEST_F(LogTest, OpenWritesBackLogThenLiveLines) {
    TestSupport::TempDir dir;
    for (int i = 0; i < 10; ++i)
        Log::print(i % 3, "LogEarly", "early %d", i);
    std::string path = dir.file("game.log");
    Log::open(path);
    Log::print(1, "LogLate", "late");
    std::string file = TestSupport::readFile(path);
    // Back-log lines have no verbosity name; live lines have one.
    EXPECT_NE(file.find("] LogEarly: early 0\n"), std::string::npos);
    EXPECT_NE(file.find("] LogEarly: early 9\n"), std::string::npos);
    EXPECT_EQ(file.find("LogEarly: Display"), std::string::npos);
    EXPECT_NE(file.find("] LogLate: Warning: late\n"), std::string::npos);
    EXPECT_LT(file.find("early 9"), file.find("late"));

    // Opening the same path again truncates it and rewrites the back-log once.
    Log::open(path);
    Log::print(0, "LogTest", "flush"); // the back-log is written unflushed
    file = TestSupport::readFile(path);
    size_t first = file.find("early 3");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(file.find("early 3", first + 1), std::string::npos);
    EXPECT_NE(file.find("] LogLate: late\n"), std::string::npos);
    Log::open(dir.file("other.log"));
}

TEST_F(LogTest, OpenInMissingFolderKeepsLogging) {
    TestSupport::TempDir dir;
    Log::open((dir.path() / "no" / "such" / "x.log").string());
    Log::print(0, "LogTest", "still here");
    EXPECT_EQ(Log::count(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "no"));
}

TEST_F(LogTest, SecondsAreRightAlignedInEightCharacters) {
    TestSupport::TempDir dir;
    Log::open(dir.file("s.log"));
    Log::print(0, "LogTest", "when");
    Log::open(dir.file("other.log"));
    std::string file = TestSupport::readFile(dir.file("s.log"));
    ASSERT_GE(file.size(), 11u);
    EXPECT_EQ(file[0], '[');
    size_t close = file.find(']');
    EXPECT_GE(close, 9u);
    EXPECT_EQ(file[close - 4], '.'); // three decimals, a point, never a comma
    auto entries = Log::snapshot();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_GT(entries[0].seconds, 0.0);
}

TEST_F(LogTest, ThreadsKeepFileAndListInOneOrder) {
    TestSupport::TempDir dir;
    Log::open(dir.file("t.log"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                Log::print(0, "LogTest", "t%d-%d", t, i);
        });
    for (auto& thread : threads)
        thread.join();
    Log::open(dir.file("other.log"));
    auto entries = Log::snapshot();
    ASSERT_EQ(entries.size(), 800u);
    std::string file = TestSupport::readFile(dir.file("t.log"));
    size_t at = 0;
    for (const auto& entry : entries) {
        at = file.find(": " + entry.message + "\n", at);
        ASSERT_NE(at, std::string::npos) << entry.message;
    }
}

} // namespace
