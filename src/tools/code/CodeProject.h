#pragma once
/// The services of code projects that other areas use: the process runner through which builds and the game's
/// store client run outside programs. Any thread.

#include "platform/ProcessRunner.h"

namespace CodeProject {

/// Runs a program and hands its output line by line to `onLine` (see Platform::runProcess): the exit code, 1
/// when `stop` ended it, -1 when nothing was started.
int runProcess(const std::vector<std::string>& arguments, const std::string& workingFolder,
               const Platform::LineCallback& onLine, const std::atomic<bool>* stop = nullptr);

} // namespace CodeProject
