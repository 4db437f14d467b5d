// The hang watchdog for real: a child process marks frames, stalls its main
// thread past the 10 s limit, then marks frames again. The hang report must
// appear during the stall with the main thread's stack, and go once the child
// answers again. Takes about 13 seconds.

#include "ChildProcess.h"
#include "TestSupport.h"
#include "core/crash/Crash.h"

#include <gtest/gtest.h>

using TestSupport::TempDir;

TEST(HangWatch, StalledMainThreadIsReportedAndTakenBack) {
    TempDir dir;
    std::string folder = dir.file("reports");
    std::string out = dir.file("hang.out"), err = dir.file("hang.err");
    pid_t pid = ChildProcess::start(KELMOR_CRASH_CHILD, {"hang", folder}, out, err);
    ASSERT_GT(pid, 0);

    // Wait for the report of the stall, complete with the main thread's stack.
    std::string report, reportPath;
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(14);
    while (std::chrono::steady_clock::now() < giveUp) {
        std::vector<std::string> reports = Crash::listReports(folder);
        if (!reports.empty()) {
            reportPath = reports[0];
            report = TestSupport::readFile(reportPath);
            if (report.find("stallMainThread") != std::string::npos)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(report.rfind("\n=== Crash Child crashed: it stopped answering (no frame for 10 seconds: a hang)\n"
                           "    while: testing hang\n",
                           0),
              0u)
        << report;
    size_t stack = report.find("\n    the main thread is in (the newest first):\n");
    ASSERT_NE(stack, std::string::npos) << report;
    EXPECT_NE(report.find("(stallMainThread(int)+0x", stack), std::string::npos) << report;
    EXPECT_NE(report.find("(main+0x", stack), std::string::npos) << report;

    int status = ChildProcess::wait(pid, std::chrono::seconds(10));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string errors = TestSupport::readFile(err);
    EXPECT_NE(errors.find("it stopped answering"), std::string::npos) << errors;
    EXPECT_NE(errors.find("=== Crash Child answers again: it was slow, not hung (the crash report was taken back)\n"),
              std::string::npos)
        << errors;
    EXPECT_FALSE(std::filesystem::exists(reportPath));
    EXPECT_TRUE(Crash::listReports(folder).empty());
}
