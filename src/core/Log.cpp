// The log.
//
// One process-wide state holds the mutex, the open file, the kept entries and
// the generation counter. A print formats into a fixed stack buffer (no heap
// for the text), writes the console line before taking the mutex, then under
// the mutex writes the file line, appends the entry, trims the list and bumps
// the generation. So the file and the list always agree on the order of lines,
// while the console may show lines of two threads the other way round.
//
// The start instant is read during static initialisation, before main. The
// state is a function-local static reached first from that initialiser, so a
// print from another module's static initialiser still finds it built.

#include "core/Log.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace Log {
namespace {

constexpr size_t kMessageBuffer = 2048;
constexpr size_t kMaxEntries = 4000;
constexpr size_t kTrimBatch = 1000;

struct State {
    std::mutex mutex;
    FILE* file = nullptr;
    std::vector<Entry> entries;
    uint64_t generation = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

State& state() {
    static State instance;
    return instance;
}

// Reaches the state during static initialisation so its start instant is
// taken before main runs.
const bool kStateBuilt = (state(), true);

double secondsSinceStart() {
    auto elapsed = std::chrono::steady_clock::now() - state().start;
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1e9;
}

} // namespace

const char* verbosityName(int verbosity) {
    if (verbosity == 0)
        return "Display";
    if (verbosity == 1)
        return "Warning";
    return "Error";
}

void print(int verbosity, const char* category, const char* format, ...) {
    (void)kStateBuilt;
    char message[kMessageBuffer];
    va_list args;
    va_start(args, format);
    int written = vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (written < 0)
        message[0] = '\0';

    double seconds = secondsSinceStart();
    const char* name = verbosityName(verbosity);
    fprintf(stdout, "[%8.3f] %s: %s: %s\n", seconds, category, name, message);
    fflush(stdout);

    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file) {
        fprintf(s.file, "[%8.3f] %s: %s: %s\n", seconds, category, name, message);
        fflush(s.file);
    }
    s.entries.push_back(Entry{verbosity, category, message, seconds});
    if (s.entries.size() > kMaxEntries)
        s.entries.erase(s.entries.begin(), s.entries.begin() + kTrimBatch);
    ++s.generation;
}

void open(const std::string& path) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file) {
        fclose(s.file);
        s.file = nullptr;
    }
    s.file = fopen(path.c_str(), "w");
    if (!s.file)
        return;
    for (const Entry& entry : s.entries)
        fprintf(s.file, "[%8.3f] %s: %s\n", entry.seconds, entry.category.c_str(), entry.message.c_str());
}

size_t count() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.entries.size();
}

uint64_t generation() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.generation;
}

void clear() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.entries.clear();
    ++s.generation;
}

std::vector<Entry> snapshot() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.entries;
}

} // namespace Log
