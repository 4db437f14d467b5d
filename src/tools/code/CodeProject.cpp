// Code project services: the process runner.

#include "tools/code/CodeProject.h"

namespace CodeProject {

int runProcess(const std::vector<std::string>& arguments, const std::string& workingFolder,
               const Platform::LineCallback& onLine, const std::atomic<bool>* stop) {
    return Platform::runProcess(arguments, workingFolder, onLine, stop);
}

} // namespace CodeProject
