// The crash-report run: report folder, markers of earlier runs, previous-run
// record, pruning, report names and the clean-exit mark, on real folders in
// this process.

#include "TestSupport.h"
#include "TextPattern.h"
#include "core/crash/Crash.h"
#include "core/Log.h"
#include "files/project/Projects.h"
#include "platform/Processes.h"

#include <gtest/gtest.h>

#include <ctime>
#include <unistd.h>

namespace fs = std::filesystem;
using TestSupport::readFile;
using TestSupport::TempDir;
using TestSupport::writeFile;

namespace {

constexpr const char* kApp = "Kelmor Tavrok";
constexpr const char* kName = "Kelmor-Tavrok";

std::string utcText(int64_t seconds, bool compact) {
    time_t t = time_t(seconds);
    tm parts = {};
    gmtime_r(&t, &parts);
    char text[32];
    strftime(text, sizeof text, compact ? "%Y%m%d-%H%M%S" : "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

std::string markerText(const std::string& started, int64_t epoch, const std::string& report) {
    return "program=Kelmor Tavrok\nstarted=" + started + "\nepoch=" + std::to_string(epoch) + "\nreport=" + report +
           "\n";
}

std::string ownMarker() {
    return std::string(kName) + "-" + std::to_string(getpid()) + ".running";
}

class CrashRun : public testing::Test {
protected:
    void TearDown() override { Crash::markCleanExit(); }
    TempDir dir;
};

} // namespace

TEST_F(CrashRun, FirstStartWritesMarkerAndLogsOnlyWhereReportsGo) {
    Log::clear();
    int64_t before = time(nullptr);
    Crash::install(kApp, dir.path().string(), "");
    int64_t after = time(nullptr);

    std::vector<Log::Entry> lines = Log::snapshot();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].category, "LogInit");
    EXPECT_EQ(lines[0].message, "Crash reports of Kelmor Tavrok go to " + dir.path().string());
    EXPECT_FALSE(Crash::previousRun().crashed);
    EXPECT_EQ(Crash::reportFolder(), dir.path().string());

    std::string marker = readFile(dir.path() / ownMarker());
    size_t epochAt = marker.find("\nepoch=");
    ASSERT_NE(epochAt, std::string::npos) << marker;
    int64_t epoch = std::stoll(marker.substr(epochAt + 7));
    EXPECT_GE(epoch, before);
    EXPECT_LE(epoch, after);
    EXPECT_EQ(marker, markerText(utcText(epoch, false), epoch, "Crash-" + utcText(epoch, true) + "-" + kName + ".txt"));
    // The report is only named; no file until something goes wrong.
    EXPECT_EQ(Crash::currentReport(), "");
    EXPECT_EQ(Crash::latestReport(), "");

    Crash::markCleanExit();
    EXPECT_FALSE(fs::exists(dir.path() / ownMarker()));
}

TEST_F(CrashRun, MarkerLivenessFollowsProcessIdAndStartTime) {
    long self = getpid();
    long parent = getppid();
    Platform::ProcessStatus parentStatus = Platform::queryProcess(parent);
    ASSERT_EQ(parentStatus.state, Platform::ProcessStatus::Running);
    ASSERT_GT(parentStatus.startSeconds, 0);
    int64_t now = time(nullptr);
    int64_t parentStart = parentStatus.startSeconds;

    // A process that ran and was reaped: its id names no process now.
    pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);

    struct Case {
        const char* what;
        long pid;
        int64_t epoch;
        bool dead;
    } cases[] = {
        {"this process, this start", self, now, false},
        {"this process, an older start", self, now - 10, true},
        {"process id 0", 0, now, true},
        {"a live process, no epoch", parent, 0, false},
        {"a live process started 5 s after the marker", parent, parentStart - 5, false},
        {"a live process started later: a stranger", parent, parentStart - 30, true},
        {"a process that is gone", gone, now, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        std::string name = std::string(kName) + "-" + std::to_string(c.pid) + ".running";
        ASSERT_TRUE(writeFile(folder.path() / name, markerText("2024-01-02 03:04:05", c.epoch, "")));
        Crash::PreviousRun previous = Crash::start(kApp, folder.path().string(), 10);
        EXPECT_EQ(previous.crashed, c.dead);
        if (c.pid != self) {
            EXPECT_EQ(fs::exists(folder.path() / name), !c.dead);
        }
        Crash::markCleanExit();
    }
}

TEST_F(CrashRun, NewestDeadRunIsReportedAndAllDeadMarkersGo) {
    writeFile(dir.path() / "Kelmor-Tavrok-999999991.running",
              markerText("2024-01-01 00:00:00", 1704067200, "Crash-20240101-000000-Kelmor-Tavrok.txt"));
    writeFile(dir.path() / "Kelmor-Tavrok-999999992.running",
              "program=Kelmor Tavrok\r\nstarted=2024-02-01 00:00:00\r\nepoch=1706745600\r\n"
              "report=../elsewhere/Crash-20240201-000000-Kelmor-Tavrok.txt\r\n");
    writeFile(dir.path() / "Crash-20240201-000000-Kelmor-Tavrok.txt", std::string("boom\0here", 9));
    // Not markers: ten digits, no digits, another application.
    for (const char* other : {"Kelmor-Tavrok-1234567890.running", "Kelmor-Tavrok-.running", "Other-12.running"})
        writeFile(dir.path() / other, markerText("2024-01-01 00:00:00", 1, ""));

    Crash::PreviousRun previous = Crash::start(kApp, dir.path().string(), 10);
    EXPECT_TRUE(previous.crashed);
    EXPECT_EQ(previous.started, "2024-02-01 00:00:00");
    EXPECT_TRUE(previous.hasReport);
    std::string report = (dir.path() / "Crash-20240201-000000-Kelmor-Tavrok.txt").string();
    EXPECT_EQ(previous.reportPath, report);
    EXPECT_EQ(previous.reportText, "boom here");
    EXPECT_EQ(Crash::previousRun().reportPath, report);

    EXPECT_FALSE(fs::exists(dir.path() / "Kelmor-Tavrok-999999991.running"));
    EXPECT_FALSE(fs::exists(dir.path() / "Kelmor-Tavrok-999999992.running"));
    for (const char* other : {"Kelmor-Tavrok-1234567890.running", "Kelmor-Tavrok-.running", "Other-12.running"})
        EXPECT_TRUE(fs::exists(dir.path() / other)) << other;
}

TEST_F(CrashRun, EmptyReportIsNeitherListedNorThePreviousRunsReport) {
    writeFile(dir.path() / "Kelmor-Tavrok-999999991.running",
              markerText("2024-01-01 00:00:00", 1704067200, "Crash-20240101-000000-Kelmor-Tavrok.txt"));
    writeFile(dir.path() / "Crash-20240101-000000-Kelmor-Tavrok.txt", "");
    Crash::PreviousRun previous = Crash::start(kApp, dir.path().string(), 10);
    EXPECT_TRUE(previous.crashed);
    EXPECT_FALSE(previous.hasReport);
    EXPECT_EQ(previous.reportPath, "");
    EXPECT_EQ(previous.reportText.rfind("No crash report was written: the program was ended from outside", 0), 0u);
    EXPECT_TRUE(Crash::listReports(dir.path().string()).empty());
}

TEST_F(CrashRun, PruningKeepsTheNewestAndThePreviousRunsReport) {
    // Twelve reports of two applications, the oldest being the previous run's.
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        char name[64];
        snprintf(name, sizeof name, "Crash-202401%02d-120000-%s.txt", i + 1, i % 2 ? "Other" : kName);
        names.push_back(name);
        writeFile(dir.path() / name, "report");
    }
    writeFile(dir.path() / "Kelmor-Tavrok-999999991.running", markerText("2024-01-01 12:00:00", 1704110400, names[0]));

    Crash::start(kApp, dir.path().string(), 10);
    // The two oldest go, except the previous run's report.
    EXPECT_TRUE(fs::exists(dir.path() / names[0]));
    EXPECT_FALSE(fs::exists(dir.path() / names[1]));
    std::vector<std::string> left = Crash::listReports(dir.path().string());
    ASSERT_EQ(left.size(), 11u);
    EXPECT_EQ(left.front(), (dir.path() / names[11]).string()); // newest first
    EXPECT_EQ(left.back(), (dir.path() / names[0]).string());
    EXPECT_EQ(Crash::latestReport(), left.front());
}

TEST_F(CrashRun, ReportNameCarriesProcessIdWhenTaken) {
    // The start takes its time stamp now or a second later: both names are taken.
    int64_t now = time(nullptr);
    for (int64_t t : {now, now + 1})
        writeFile(dir.path() / ("Crash-" + utcText(t, true) + "-" + kName + ".txt"), "");
    Crash::start(kApp, dir.path().string(), 10);
    std::string marker = readFile(dir.path() / ownMarker());
    EXPECT_TRUE(
        matchesPattern(marker, "*\nreport=Crash-########-######-Kelmor-Tavrok-" + std::to_string(getpid()) + ".txt\n"))
        << marker;
}

TEST_F(CrashRun, CleanExitLeavesWrittenReportInPlace) {
    Crash::start(kApp, dir.path().string(), 10);
    std::string marker = readFile(dir.path() / ownMarker());
    std::string reportName = marker.substr(marker.find("report=") + 7);
    reportName.pop_back();
    writeFile(dir.path() / reportName, "a hang report");
    EXPECT_EQ(Crash::currentReport(), (dir.path() / reportName).string());
    Crash::markCleanExit();
    EXPECT_FALSE(fs::exists(dir.path() / ownMarker()));
    EXPECT_EQ(readFile(dir.path() / reportName), "a hang report");
    Crash::markCleanExit(); // a second mark does nothing
}

TEST_F(CrashRun, ReportFolderIsTheFirstWritableCandidate) {
    writeFile(dir.path() / "file", "not a folder");
    std::string blocked = (dir.path() / "file" / "logs").string();
    std::string first = (dir.path() / "first").string();
    std::string second = (dir.path() / "second").string();
    std::string user = (dir.path() / "user").string();
    const char* savedUser = getenv("KELMOR_USER_DIR");
    std::string saved = savedUser ? savedUser : "";
    setenv("KELMOR_USER_DIR", user.c_str(), 1);
    Crash::setUserFolder(Projects::userDir);

    EXPECT_EQ(Crash::pickReportFolder(first, second), first);
    EXPECT_EQ(Crash::pickReportFolder(blocked, second), second);
    EXPECT_EQ(Crash::pickReportFolder("", blocked), user + "/Logs");
    EXPECT_TRUE(fs::is_directory(user + "/Logs"));
    EXPECT_TRUE(fs::is_empty(first)); // the write test leaves nothing behind

    // Nothing writable: the first candidate, else the user folder's Logs.
    setenv("KELMOR_USER_DIR", (dir.path() / "file").c_str(), 1);
    EXPECT_EQ(Crash::pickReportFolder(blocked, ""), blocked);
    EXPECT_EQ(Crash::pickReportFolder("", ""), (dir.path() / "file" / "Logs").string());

    if (savedUser)
        setenv("KELMOR_USER_DIR", saved.c_str(), 1);
    else
        unsetenv("KELMOR_USER_DIR");
}

TEST_F(CrashRun, ReadFilePrefixStopsAtLimitAndBlanksNul) {
    writeFile(dir.path() / "a.txt", std::string("ab\0cdef", 7));
    EXPECT_EQ(Crash::readFilePrefix(dir.file("a.txt"), 4), "ab c");
    EXPECT_EQ(Crash::readFilePrefix(dir.file("a.txt"), 100), "ab cdef");
    EXPECT_EQ(Crash::readFilePrefix(dir.file("missing.txt"), 100), "");
}
