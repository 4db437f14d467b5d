// The crash report writer: reports of real crashes in a child process, the
// activity text, address descriptions and time stamps.

#include "ChildProcess.h"
#include "TestSupport.h"
#include "TextPattern.h"
#include "core/crash/Crash.h"

#include <gtest/gtest.h>

#include <sstream>

using TestSupport::TempDir;

namespace {

struct ChildRun {
    int status = -1;
    std::string out;
    std::string err;
};

ChildRun runChild(const TempDir& dir, const std::string& mode) {
    std::string out = dir.file(mode + ".out"), err = dir.file(mode + ".err");
    pid_t pid = ChildProcess::start(KELMOR_CRASH_CHILD, {mode, dir.file("reports")}, out, err);
    ChildRun run;
    if (pid > 0)
        run.status = ChildProcess::wait(pid, std::chrono::seconds(20));
    run.out = TestSupport::readFile(out);
    run.err = TestSupport::readFile(err);
    return run;
}

int countLinesStartingWith(const std::string& text, const std::string& prefix) {
    std::istringstream in(text);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        count += line.rfind(prefix, 0) == 0;
    return count;
}

} // namespace

__attribute__((noinline)) void describedFunction() {
    asm volatile("");
}

struct CrashCase {
    const char* mode;
    int signal;
    const char* reason; // the header's text after "crashed: "
    const char* accessLine; // empty: none
    const char* function; // a function the call stack must name
};

TEST(CrashReport, ChildCrashesLeaveAReportWithReasonActivityAndCalls) {
    const CrashCase cases[] = {
        {"null-write", SIGSEGV, "an access violation (SIGSEGV) in crash_child+0x", "    it wrote address 0x10\n",
         "crashByNullWrite()"},
        {"run-data", SIGSEGV, "an access violation (SIGSEGV) in crash_child+0x", "    it ran address 0x",
         "crashByRunningData()"},
        {"abort", SIGABRT, "an abort (SIGABRT) in ", "", "crashByAbort"},
        {"divide", SIGFPE, "an integer division by zero (SIGFPE) in crash_child+0x", "", "crashByDivision()"},
        {"overflow", SIGSEGV, "a stack overflow (SIGSEGV) in crash_child+0x", "", "recurseForever(int)"},
        {"throw", SIGABRT, "an exception nobody caught: the test threw this (std::runtime_error)\n", "",
         "throwUncaught()"},
        {"throw-int", SIGABRT, "an exception nobody caught (not a std::exception)\n", "", "throwInteger()"},
        {"terminate", SIGABRT, "std::terminate (no exception)\n", "", "callTerminate()"},
    };
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        ChildRun run = runChild(dir, c.mode);
        ASSERT_TRUE(WIFSIGNALED(run.status)) << run.err;
        EXPECT_EQ(WTERMSIG(run.status), c.signal);

        std::vector<std::string> reports = Crash::listReports(dir.file("reports"));
        ASSERT_EQ(reports.size(), 1u) << run.err;
        std::string report = TestSupport::readFile(reports[0]);
        EXPECT_EQ(report.rfind(std::string("\n=== Crash Child crashed: ") + c.reason, 0), 0u) << report;
        EXPECT_NE(report.find(std::string("\n    while: testing ") + c.mode + "\n"), std::string::npos) << report;
        EXPECT_TRUE(matchesPattern(report, "*\n    when: ####-##-## ##:##:## UTC (Kelmor Engine 0.95)\n*")) << report;
        if (c.accessLine[0])
            EXPECT_NE(report.find(c.accessLine), std::string::npos) << report;
        else
            EXPECT_EQ(report.find("    it "), std::string::npos) << report;
        size_t calls = report.find("\n    calls (the newest first):\n");
        ASSERT_NE(calls, std::string::npos) << report;
        EXPECT_NE(report.find(c.function, calls), std::string::npos) << report;
        int lines = countLinesStartingWith(report, "      ");
        EXPECT_GE(lines, 2) << report;
        EXPECT_LE(lines, 40) << report;
        if (std::string(c.mode) == "overflow") {
            EXPECT_EQ(lines, 40) << report; // the stack list stops at 40 lines
        }
        // Every report is echoed to the standard error stream.
        EXPECT_NE(run.err.find(report), std::string::npos) << run.err;
    }
}

TEST(CrashReport, MarkerTellsTheNextStartHowThePreviousRunEnded) {
    TempDir dir;
    std::string folder = dir.file("reports");

    ChildRun crashed = runChild(dir, "null-write");
    ASSERT_TRUE(WIFSIGNALED(crashed.status));
    std::vector<std::string> reports = Crash::listReports(folder);
    ASSERT_EQ(reports.size(), 1u);

    ChildRun next = runChild(dir, "clean");
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_NE(next.out.find("closed unexpectedly. Its crash report: " + reports[0] + "\n"), std::string::npos)
        << next.out;

    ChildRun afterClean = runChild(dir, "clean");
    EXPECT_EQ(afterClean.out.find("closed unexpectedly"), std::string::npos) << afterClean.out;

    ChildRun vanished = runChild(dir, "vanish");
    EXPECT_EQ(vanished.status, 0);
    ChildRun afterVanish = runChild(dir, "clean");
    EXPECT_TRUE(matchesPattern(afterVanish.out, "*Warning: The previous session (started ####-##-## ##:##:## UTC) "
                                                "closed unexpectedly and left no crash report\n*"))
        << afterVanish.out;

    // Only markers of live runs stay: none here.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_NE(entry.path().extension(), ".running") << entry.path();
}

TEST(CrashReport, ActivityScopesNestAndRestore) {
    EXPECT_EQ(Crash::activity(), "");
    {
        Crash::Activity outer("loading the level Levels/a.klevel");
        EXPECT_EQ(Crash::activity(), "loading the level Levels/a.klevel");
        {
            Crash::Activity inner("importing the model meshes/b.glb");
            EXPECT_EQ(Crash::activity(), "importing the model meshes/b.glb");
        }
        EXPECT_EQ(Crash::activity(), "loading the level Levels/a.klevel");
    }
    EXPECT_EQ(Crash::activity(), "");

    std::string longText(300, 'x');
    const char* published = Crash::setActivityText(longText);
    EXPECT_EQ(std::string(published), std::string(255, 'x'));
    EXPECT_EQ(Crash::activity(), std::string(255, 'x'));

    static const char kOwnText[] = "compiling the program sky";
    Crash::setActivity(kOwnText);
    EXPECT_EQ(Crash::activity(), kOwnText);
    Crash::setActivity(nullptr);
    EXPECT_EQ(Crash::activity(), "");
}

TEST(CrashReport, AddressesNameModuleAndFunction) {
    char text[256];
    Crash::describeAddress(reinterpret_cast<const void*>(&describedFunction), text);
    EXPECT_TRUE(matchesPattern(text, "crash_tests+0x% (describedFunction()+0x0)")) << text;

    std::unique_ptr<int> heap = std::make_unique<int>(1);
    Crash::describeAddress(heap.get(), text);
    EXPECT_TRUE(matchesPattern(text, "0x% (in no module)")) << text;
}

TEST(CrashReport, TimeStampsInBothForms) {
    char text[32];
    Crash::timeStamp(text, true);
    EXPECT_TRUE(matchesPattern(text, "########-######")) << text;
    Crash::timeStamp(text, false);
    EXPECT_TRUE(matchesPattern(text, "####-##-## ##:##:##")) << text;
}
