#pragma once
/// The crash-report service's process-wide state that its three parts share:
/// the report writer (Crash.cpp), the run's bookkeeping (CrashRun.cpp) and the
/// hang watchdog (HangWatch.cpp). Internal to the service.

#include "platform/ThreadSampler.h"

#include <atomic>
#include <string>

namespace Crash::State {

extern char applicationName[128]; ///< initially "The program"
extern char reportPath[1024]; ///< UTF-8; empty: no report file

/// The watchdog thread runs while set; set at start, cleared by the clean-exit mark.
extern std::atomic<bool> running;
/// The thread that armed crash reporting; the watchdog samples it.
extern Platform::SampledThread mainThread;

/// Makes Crash::exceptionFilter the process's fault handler (again).
void installFilter();

/// Sets the report path (cut at 1023 bytes).
void setReportPath(const std::string& path);
/// Sets the application name (cut at 127 bytes).
void setApplicationName(std::string_view name);

/// Opens the report file (for appending after a terminate report, else
/// truncating it); without a report path or when it cannot be opened, the
/// report goes to the standard error stream only. True when the file is open.
bool openReport();
void closeReport();
/// Writes one piece of a report to the standard error stream and the open
/// report file.
void writePiece(const char* text);
/// Writes one line per frame, at most 40, stopping at a null address. Frame 0
/// is an exact instruction address when `firstIsExact`, all others are return
/// addresses. Names are demangled only when `demangle` (it allocates).
void writeStack(void* const* frames, int count, bool firstIsExact, bool demangle);

/// Seconds since 1970 formatted as UTC: "20240131-235959" when compact, else
/// "2024-01-31 23:59:59".
void formatTime(int64_t seconds, char (&text)[32], bool compact);

} // namespace Crash::State
