// Process queries through /proc: /proc/<pid>/stat gives the state (after the
// command name in parentheses, which may itself hold blanks and parentheses)
// and the start time in clock ticks since boot; /proc/stat's "btime" line
// gives the boot time in seconds since 1970.

#include "platform/Processes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace Platform {
namespace {

int64_t bootSeconds() {
    FILE* file = fopen("/proc/stat", "re");
    if (!file)
        return 0;
    char line[256];
    long long seconds = 0;
    while (fgets(line, sizeof line, file))
        if (strncmp(line, "btime ", 6) == 0) {
            seconds = strtoll(line + 6, nullptr, 10);
            break;
        }
    fclose(file);
    return seconds;
}

} // namespace

long currentProcessId() {
    return long(getpid());
}

ProcessStatus queryProcess(long pid) {
    ProcessStatus status;
    if (pid <= 0)
        return status;
    char path[64];
    snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* file = fopen(path, "re");
    if (!file) {
        status.state = (errno == EACCES || errno == EPERM) ? ProcessStatus::AccessDenied : ProcessStatus::Missing;
        return status;
    }
    char text[1024];
    size_t length = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    text[length] = '\0';
    const char* rest = strrchr(text, ')');
    if (!rest || rest[1] != ' ') {
        status.state = ProcessStatus::Running;
        return status;
    }
    rest += 2;
    char state = rest[0];
    if (state == 'Z' || state == 'X') {
        status.state = ProcessStatus::Ended;
        return status;
    }
    status.state = ProcessStatus::Running;
    // The state is field 3; the start time is field 22.
    const char* field = rest;
    for (int number = 3; number < 22 && field; ++number) {
        field = strchr(field, ' ');
        if (field)
            ++field;
    }
    long ticksPerSecond = sysconf(_SC_CLK_TCK);
    int64_t boot = bootSeconds();
    if (field && ticksPerSecond > 0 && boot > 0)
        status.startSeconds = boot + int64_t(strtoull(field, nullptr, 10) / (unsigned long long)ticksPerSecond);
    return status;
}

} // namespace Platform
