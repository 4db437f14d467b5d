#pragma once
/// The program's one log: every subsystem writes lines through Log::print,
/// from any thread, with a verbosity (0 Display, 1 Warning, else Error), a
/// category ("LogGame", "LogRender", ...) and a printf format.
///
/// Each line goes at once to the standard output and, once Log::open named a
/// file, to that file; it is also kept in a list of recent entries (at most
/// 4000; the oldest 1000 go at once when the list overflows), so a file opened
/// late still starts with everything logged before. The process-wide state is
/// made during static initialisation, so printing works before main runs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Log {

/// One kept line.
struct Entry {
    int verbosity = 0;
    std::string category;
    std::string message; ///< formatted, without prefix or line end, at most 2047 bytes
    double seconds = 0;  ///< seconds since the log's start instant
};

/// Formats and records one line. Any thread.
void print(int verbosity, const char* category, const char* format, ...) __attribute__((format(printf, 3, 4)));

/// Opens (or re-opens, truncating) the log file and writes the back-log into
/// it. A file that cannot be opened leaves the log without a file, silently.
void open(const std::string& path);

/// Number of kept entries.
size_t count();

/// Grows by one with every print and every clear.
uint64_t generation();

/// Empties the kept list; the file and the standard output are untouched.
void clear();

/// A copy of the kept list, oldest first.
std::vector<Entry> snapshot();

/// The printed name of a verbosity: "Display", "Warning", else "Error".
const char* verbosityName(int verbosity);

} // namespace Log
