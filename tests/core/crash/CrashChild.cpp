// A small program that the crash tests start and let die: it arms crash
// reporting in the folder it is given and then fails in the way its first
// argument names.
//
//   crash_child <mode> <folder>
//
// The failing functions have external linkage and are never inlined, so the
// report's call stack can name them.

#include "core/crash/Crash.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

volatile uintptr_t gNearNull = 16;
volatile int gZero = 0;
volatile bool gKeepGoing = true;
unsigned char gNotCode[16] = {0xc3}; // a return instruction, in memory that may not run

__attribute__((noinline)) void crashByNullWrite() {
    *reinterpret_cast<volatile int*>(gNearNull) = 1;
}

__attribute__((noinline)) void crashByAbort() {
    abort();
}

__attribute__((noinline)) void throwUncaught() {
    throw std::runtime_error("the test threw this");
}

__attribute__((noinline)) void throwInteger() {
    throw 7;
}

__attribute__((noinline)) void callTerminate() {
    std::terminate();
}

__attribute__((noinline, no_sanitize("undefined"))) int crashByDivision() {
    return 100 / gZero;
}

__attribute__((noinline)) void crashByRunningData() {
    using Function = void (*)();
    Function volatile function = reinterpret_cast<Function>(reinterpret_cast<void*>(gNotCode));
    function();
    gKeepGoing = true; // no tail call: this frame stays on the stack
}

__attribute__((noinline)) int recurseForever(int depth) {
    volatile char pad[512];
    pad[0] = char(depth);
    if (!gKeepGoing)
        return pad[0];
    return recurseForever(depth + 1) + pad[0];
}

__attribute__((noinline)) void stallMainThread(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    gKeepGoing = true;
}

void markFramesFor(int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        Crash::markFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    std::string mode = argv[1];
    Crash::install("Crash Child", argv[2], "");
    Crash::Activity activity("testing " + mode);
    if (mode == "null-write")
        crashByNullWrite();
    else if (mode == "abort")
        crashByAbort();
    else if (mode == "throw")
        throwUncaught();
    else if (mode == "throw-int")
        throwInteger();
    else if (mode == "terminate")
        callTerminate();
    else if (mode == "divide")
        return crashByDivision();
    else if (mode == "run-data")
        crashByRunningData();
    else if (mode == "overflow")
        return recurseForever(0);
    else if (mode == "vanish")
        _exit(0); // ends without the clean-exit mark, as if ended from outside
    else if (mode == "hang") {
        // Frames, a stall past the watchdog's limit, frames again.
        markFramesFor(300);
        stallMainThread(argc > 3 ? atoi(argv[3]) : 11500);
        markFramesFor(1500);
    } else if (mode != "clean") {
        return 3;
    }
    Crash::markCleanExit();
    return 0;
}
