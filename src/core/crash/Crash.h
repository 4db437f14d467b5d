#pragma once
/// Crash reports: what the program writes when it dies (a fault nothing
/// handled, an exception nobody caught) or when its main thread stops
/// answering, and the run's bookkeeping around them.
///
/// The service is process-wide and lives in static storage; one process has
/// one crash-report run. `main` arms it once on the main thread (install, or a
/// `Reporting` scope) right after opening the log and makes the clean-exit
/// mark last. A report goes to the standard error stream and into the run's
/// report file ("Crash-<UTC time>-<Name>.txt" in the report folder); a marker
/// file ("<Name>-<pid>.running") tells the next start whether this run ended
/// without its clean-exit mark.
///
/// Threads: install, start and the clean-exit mark on the main thread;
/// markFrame and pauseHangWatch on the thread that produces frames (the main
/// thread); the activity functions and the queries on any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {
struct FaultInfo;
}

namespace Crash {

// ---- The report writer ----------------------------------------------------

/// Stores the application name (at most 127 bytes), empties the report path
/// and, when `folder` is not empty, creates it and points the report path at
/// "Crash.txt" in it; then installs the terminate handler and the fault
/// handler and reserves 64 KiB of stack for the fault handler on the calling
/// thread.
void installHandlers(std::string_view applicationName, const std::string& folder);

/// The process-wide fault handler: reports the first fault of the process
/// (later ones, on any thread, write nothing). Returns 0: the fault is then
/// passed on to the system, which ends the process.
int exceptionFilter(const Platform::FaultInfo& fault);

/// Writes the report of a fault: header, access line, calls.
void onUnhandledException(const Platform::FaultInfo& fault);

/// The terminate handler: writes the report of an exception nobody caught (or
/// of a direct std::terminate) and aborts the process.
[[noreturn]] void onTerminate();

/// Writes the report's header with `reason` to the standard error stream and
/// to the open report file.
void writeHeader(const char* reason);

/// Writes where `address` lies into `text`: "<module file>+0x<offset>", with
/// " (<function>+0x<offset>)" added when the function is known, or
/// "<address> (in no module)". At most 255 characters.
void describeAddress(const void* address, char (&text)[256]);

/// Writes the current UTC time into `text`: "20240131-235959" when `compact`
/// (for file names), else "2024-01-31 23:59:59".
void timeStamp(char (&text)[32], bool compact);

/// A scope that names what the program is doing: while it lives, crash and
/// hang reports show its text after "while:". Scopes nest; the text current
/// when a scope was made is current again when it ends. Any thread, but a
/// scope must end on the thread that made it.
class Activity {
public:
    explicit Activity(std::string_view text);
    ~Activity();
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;

private:
    std::string saved_;
};

/// Makes `text` the activity text without copying it (null: the empty text).
/// The caller keeps the text alive while it is current.
void setActivity(const char* text);

/// Publishes a copy of `text` (at most 255 bytes) as the activity text and
/// returns the buffer that holds it; the previous text is not saved.
const char* setActivityText(std::string_view text);

/// A copy of the current activity text; empty when there is none.
std::string activity();

// ---- Arming, marker and previous run --------------------------------------

/// What the start found of the previous run of the same application.
struct PreviousRun {
    bool crashed = false; ///< an earlier run ended without its clean-exit mark
    bool hasReport = false; ///< that run's report exists in the report folder and is not empty
    std::string started; ///< that run's start time, UTC, "2024-01-31 23:59:59"
    std::string reportPath; ///< that run's report (UTF-8); empty unless hasReport
    std::string reportText; ///< its first 256 KiB (NUL bytes as blanks), or a sentence saying there is none
};

/// Names the user folder whose "Logs" is the last candidate for the report
/// folder (the program passes the projects' user folder at start-up, before
/// `install`). Until then that candidate is left out.
void setUserFolder(std::string (*userFolder)());

/// Arms crash reporting: picks the report folder of the two candidates,
/// starts the run there keeping 10 reports, and logs where reports go and
/// what became of the previous run.
void install(std::string_view applicationName, const std::string& first, const std::string& second);

/// The clean-exit mark: stops the hang watchdog and deletes this run's
/// marker. Leaves handlers, report path and report files alone. Never throws.
void markCleanExit() noexcept;

/// The same as markCleanExit, as a call that may pass exceptions on.
void stop();

/// Arms crash reporting for its lifetime: install on construction, the
/// clean-exit mark on destruction (also when an exception unwinds `main`).
class Reporting {
public:
    Reporting(std::string_view applicationName, const std::string& first, const std::string& second) {
        install(applicationName, first, second);
    }
    ~Reporting() { markCleanExit(); }
    Reporting(const Reporting&) = delete;
    Reporting& operator=(const Reporting&) = delete;
};

/// The report folder: the first candidate of `first`, `second` and the user
/// folder's "Logs" that can be created and written; else `first` when not
/// empty, else the user folder's "Logs".
std::string pickReportFolder(const std::string& first, const std::string& second);

/// The run's start in `folder`: finds and removes the markers of dead earlier
/// runs, prunes old reports down to `keep` (at least 1), names this run's
/// report, writes its marker, installs the handlers and starts the hang
/// watchdog. Returns the previous-run record.
PreviousRun start(std::string_view applicationName, const std::string& folder, int keep);

/// The previous-run record of the last start. Main thread.
const PreviousRun& previousRun();

/// The report folder of the last start; empty before.
std::string reportFolder();

/// This run's report path when a file exists there, else empty.
std::string currentReport();

/// The newest report of the report folder, or empty.
std::string latestReport();

/// The reports in `folder` (non-empty regular files "Crash-....txt"), full
/// paths, newest first.
std::vector<std::string> listReports(const std::string& folder);

/// At most `limit` bytes from the start of the file, NUL bytes as blanks;
/// empty when it cannot be opened.
std::string readFilePrefix(const std::string& path, size_t limit);

// ---- Hang watchdog --------------------------------------------------------

/// Marks a frame: one call per frame on the thread that produces them.
void markFrame();

/// While paused, no hang is reported; ending the pause restarts the gap from
/// that moment. Main thread.
void pauseHangWatch(bool paused);

/// The body of the watchdog thread: checks twice a second until the
/// clean-exit mark. Started by `start`.
void watchHangs();

/// The watchdog's arithmetic, apart from clocks and threads.
namespace HangRules {
/// The worst recent frame gap after a frame `gapMs` apart: the old worst
/// decays to nine tenths, a larger gap replaces it. Milliseconds.
int64_t nextWorstGap(int64_t worstGapMs, int64_t gapMs);
/// How long the main thread may go without a frame: 10 s, or 6 times the
/// worst recent gap when that is longer. Milliseconds.
int64_t hangLimit(int64_t worstGapMs);

enum class Verdict { Nothing, Report, TakeBack };
/// What a check `gapMs` after the last frame does.
Verdict check(int64_t gapMs, int64_t worstGapMs, bool reported);
} // namespace HangRules

} // namespace Crash
