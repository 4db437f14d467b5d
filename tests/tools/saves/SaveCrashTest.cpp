// A writer process killed with SIGKILL while it rewrites one slot, at random moments and at each step of a write:
// afterwards `read` gives the last value the writer saw stored, or the one it was writing, and never fails.

#include "tools/saves/SaveGame.h"

#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <random>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

const char* killStep = nullptr;

void killAtStep(const char* step) {
    if (killStep && std::string(step) == killStep)
        raise(SIGKILL);
}

/// Forks a writer that stores start + 1, start + 2, ... in "slot" and sends each stored value down the pipe.
/// With `once` it writes a single value. Returns the child's id and the pipe's reading end.
pid_t startWriter(int64_t start, bool once, int& readEnd) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        for (int64_t value = start + 1;; ++value) {
            if (!SaveGame::write("slot", value))
                _exit(3);
            if (::write(fds[1], &value, sizeof value) != sizeof value || once)
                _exit(0);
        }
    }
    close(fds[1]);
    readEnd = fds[0];
    return child;
}

/// The last value the writer acknowledged, or `fallback` when it sent none.
int64_t lastAcknowledged(int readEnd, int64_t fallback) {
    int64_t value = 0;
    while (::read(readEnd, &value, sizeof value) == sizeof value)
        fallback = value;
    close(readEnd);
    return fallback;
}

class SaveCrash : public ::testing::Test {
protected:
    void SetUp() override { SaveGame::setFolder(temp.file("Saves")); }
    int64_t stored() const {
        nlohmann::json value;
        EXPECT_TRUE(SaveGame::read("slot", value));
        return value.is_number_integer() ? value.get<int64_t>() : -1;
    }
    TestSupport::TempDir temp;
};

TEST_F(SaveCrash, AKilledWriterNeverCostsTheLastSave) {
    ASSERT_TRUE(SaveGame::write("slot", int64_t(0)));
    std::mt19937 random(54);
    std::uniform_int_distribution<long> pause(0, 1500); // microseconds after the writer's first stored value
    int64_t current = 0;
    for (int kill = 0; kill < 200; ++kill) {
        int readEnd = -1;
        pid_t child = startWriter(current, false, readEnd);
        ASSERT_GT(child, 0);
        int64_t first = 0;
        ASSERT_EQ(::read(readEnd, &first, sizeof first), ssize_t(sizeof first));
        timespec wait{0, pause(random) * 1000};
        nanosleep(&wait, nullptr);
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own";
        int64_t acknowledged = lastAcknowledged(readEnd, first);
        int64_t now = stored();
        ASSERT_TRUE(now == acknowledged || now == acknowledged + 1)
            << "kill " << kill << ": read " << now << ", last acknowledged " << acknowledged;
        current = now;
    }
}

TEST_F(SaveCrash, AWriterKilledAtEachStep) {
    ASSERT_TRUE(SaveGame::write("slot", int64_t(10)));
    ASSERT_TRUE(SaveGame::write("slot", int64_t(11)));
    SaveGame::setWriteProbe(killAtStep);
    struct Case {
        const char* step;
        bool newValue;
    };
    for (const Case& c : {Case{"opened", false}, Case{"written", false}, Case{"read back", false},
                          Case{"backup kept", false}, Case{"placed", true}}) {
        int64_t before = stored();
        killStep = c.step;
        int readEnd = -1;
        pid_t child = startWriter(before, true, readEnd);
        ASSERT_GT(child, 0);
        int status = 0;
        waitpid(child, &status, 0);
        close(readEnd);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.step;
        EXPECT_EQ(stored(), c.newValue ? before + 1 : before) << c.step;
        // The next write goes through whatever the killed one left.
        killStep = nullptr;
        ASSERT_TRUE(SaveGame::write("slot", before + 2)) << c.step;
        EXPECT_EQ(stored(), before + 2);
    }
    SaveGame::setWriteProbe(nullptr);
}

} // namespace
