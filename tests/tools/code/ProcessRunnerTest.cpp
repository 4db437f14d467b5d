// The process runner with real programs: lines with and without line ends, both output streams on one pipe,
// exit codes, the working folder, the null device as input, a program that cannot start, and the stop flag.

#include "tools/code/CodeProject.h"

#include "TestSupport.h"

#include <gtest/gtest.h>


namespace {

struct Output {
    int code = 0;
    std::vector<std::string> lines;
};

Output run(const std::vector<std::string>& arguments, const std::string& folder = "",
        const std::atomic<bool>* stop = nullptr) {
    Output result;
    result.code = CodeProject::runProcess(arguments, folder, [&](const std::string& line) { result.lines.push_back(line); },
                                          stop);
    return result;
}

TEST(ProcessRunner, LinesExitCodesAndFolders) {
    const Output mixed = run({"sh", "-c", "printf 'one\\r\\ntwo\\n\\nthree'; echo err >&2; exit 3"});
    EXPECT_EQ(mixed.code, 3);
    // The error line comes after "three" on the same pipe, so "three" has no line end of its own.
    EXPECT_EQ(mixed.lines, (std::vector<std::string>{"one", "two", "", "threeerr"}));

    const Output last = run({"printf", "a\\nb"});
    EXPECT_EQ(last.code, 0);
    EXPECT_EQ(last.lines, (std::vector<std::string>{"a", "b"}));

    TestSupport::TempDir dir;
    const Output where = run({"pwd"}, dir.path().string());
    ASSERT_EQ(where.lines.size(), 1u);
    EXPECT_EQ(std::filesystem::canonical(where.lines[0]), std::filesystem::canonical(dir.path()));

    const Output input = run({"cat"}); // reads the null device: ends at once
    EXPECT_EQ(input.code, 0);
    EXPECT_TRUE(input.lines.empty());

    // Arguments reach the program as they are: no shell reads them.
    const Output literal = run({"printf", "%s\\n", "$HOME; echo no"});
    EXPECT_EQ(literal.lines, (std::vector<std::string>{"$HOME; echo no"}));

    EXPECT_EQ(run({}).code, -1);
    EXPECT_EQ(run({""}).code, -1);
    EXPECT_EQ(run({"kelmor-no-such-program"}).code, -1);
    EXPECT_EQ(run({"sh", "-c", "kill -TERM $$"}).code, 128 + 15);
    EXPECT_EQ(CodeProject::runProcess({"true"}, "", nullptr), 0); // no callback
}

TEST(ProcessRunner, StopFlagEndsTheProgram) {
    // The flag is raised by the program's first line, while it sleeps.
    std::atomic<bool> stop{false};
    const auto start = std::chrono::steady_clock::now();
    const int code = CodeProject::runProcess({"sh", "-c", "echo started; exec sleep 30"}, "",
                                             [&](const std::string& line) { stop = line == "started"; }, &stop);
    EXPECT_EQ(code, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(ProcessRunner, AProgramThatLeavesAChildHoldingThePipeStillEnds) {
    const auto start = std::chrono::steady_clock::now();
    const Output parent = run({"sh", "-c", "sleep 5 & echo parent; exit 4"});
    EXPECT_EQ(parent.code, 4);
    EXPECT_EQ(parent.lines, (std::vector<std::string>{"parent"}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

} // namespace
