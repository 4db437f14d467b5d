// The process runner on POSIX: posix_spawnp with the file actions that give the child the null device as its
// standard input and one pipe as its standard output and error (and its working folder), then a loop that
// polls the pipe 30 ms at a time so that a stop request is seen while the program is silent. The pipe's read
// end is close-on-exec, so programs started by other threads at the same time do not hold it open.

#include "platform/ProcessRunner.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Platform {

namespace {

/// Splits the pending bytes into lines and delivers the complete ones.
void deliverLines(std::string& pending, const LineCallback& onLine) {
    size_t start = 0;
    for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
        size_t length = end - start;
        if (length > 0 && pending[end - 1] == '\r')
            --length;
        if (onLine)
            onLine(pending.substr(start, length));
        start = end + 1;
    }
    pending.erase(0, start);
}

int exitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

} // namespace

int runProcess(const std::vector<std::string>& arguments, const std::string& workingFolder,
               const LineCallback& onLine, const std::atomic<bool>* stop) {
    if (arguments.empty() || arguments[0].empty())
        return -1;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (started != 0) {
        close(pipeEnds[0]);
        return -1;
    }

    std::string pending;
    char buffer[4096];
    bool stopped = false;
    bool reaped = false;
    int status = 0;
    for (;;) {
        if (stop != nullptr && stop->load()) {
            kill(child, SIGKILL);
            stopped = true;
            break;
        }
        pollfd entry{pipeEnds[0], POLLIN, 0};
        const int ready = poll(&entry, 1, 30);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            // Nothing within 30 ms. A program that has ended while something it started still holds the pipe
            // open is done: take what waits in the pipe and stop reading.
            if (waitpid(child, &status, WNOHANG) == child) {
                reaped = true;
                fcntl(pipeEnds[0], F_SETFL, fcntl(pipeEnds[0], F_GETFL) | O_NONBLOCK);
                for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
                    pending.append(buffer, size_t(got));
                deliverLines(pending, onLine);
                break;
            }
            continue;
        }
        if (ready < 0)
            continue;
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // every writer has gone
        pending.append(buffer, size_t(got));
        deliverLines(pending, onLine);
    }
    close(pipeEnds[0]);
    while (!reaped && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (stopped)
        return 1;
    if (!pending.empty() && onLine)
        onLine(pending);
    return exitCodeOf(status);
}

} // namespace Platform
