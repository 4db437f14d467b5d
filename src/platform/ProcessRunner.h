#pragma once
/// Runs an outside program from a list of arguments and hands its output to the caller line by line while it
/// runs. The program is found on PATH when its name holds no "/" and is started directly (never through a
/// shell); its standard input is the null device, its standard output and standard error share one pipe, so the
/// lines arrive in the order the program wrote them. Blocks the calling thread; the callback runs on it. Any
/// thread.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace Platform {

/// One line of output: bytes as written, without the line feed and without a carriage return before it.
using LineCallback = std::function<void(const std::string& line)>;

/// Runs `arguments` (the first names the program) in `workingFolder` (empty: the current one). Returns the
/// program's exit code (128 + the signal's number when a signal ended it), 1 when `stop` became true (the
/// program is killed), and -1 when nothing was started (an empty list or first argument, no pipe, or a
/// program that cannot be started). A last line without a line feed is delivered as it is. `onLine` may be
/// empty.
int runProcess(const std::vector<std::string>& arguments, const std::string& workingFolder,
               const LineCallback& onLine, const std::atomic<bool>* stop = nullptr);

} // namespace Platform
