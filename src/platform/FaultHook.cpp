// The fault hook on POSIX signals.
//
// Each fault signal gets one sigaction handler with SA_SIGINFO (to read the
// fault address and the saved registers) and SA_ONSTACK (to run on the
// reserved stack after a stack overflow). All fault signals are blocked while
// the handler runs, so a second fault of the reporting thread is delivered
// blocked and the kernel ends the process with it. Before the handler is
// called an alarm of 10 seconds is set with its default action, so a report
// that waits forever on a lock the faulting code held still ends the process.
//
// Passing a fault on: the signal's action goes back to the default and the
// signal is raised again. It stays pending while the handler returns and is
// delivered on the way out, ending the process as if no hook had been there.

#include "platform/FaultHook.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace Platform {
namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr unsigned kReportAlarmSeconds = 10;
constexpr intptr_t kStackOverflowReach = 65536; // bytes around the stack pointer

std::atomic<FaultHandler> gHandler{nullptr};

const char* nameOf(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "a signal";
    }
}

void passOn(int signal) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

void onFault(int signal, siginfo_t* info, void* context) {
    int savedErrno = errno;
    struct sigaction alarmAction = {};
    alarmAction.sa_handler = SIG_DFL;
    sigemptyset(&alarmAction.sa_mask);
    sigaction(SIGALRM, &alarmAction, nullptr);
    alarm(kReportAlarmSeconds);

    FaultInfo fault;
    fault.signal = signal;
    fault.code = info ? info->si_code : 0;
    fault.signalName = nameOf(signal);
    fault.context = context;
    if (info && info->si_code > 0)
        fault.faultAddress = info->si_addr;
#if defined(__x86_64__)
    if (context) {
        auto* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
        fault.instructionPointer = reinterpret_cast<const void*>(registers[REG_RIP]);
        fault.stackPointer = reinterpret_cast<const void*>(registers[REG_RSP]);
        // The page-fault error code: bit 1 a write, bit 4 an instruction fetch.
        if (signal == SIGSEGV && info && info->si_code > 0 && registers[REG_TRAPNO] == 14) {
            greg_t error = registers[REG_ERR];
            fault.accessKind = (error & 0x10) ? 8 : (error & 0x2) ? 1 : 0;
        }
    }
#endif
    if (signal == SIGSEGV && fault.faultAddress && fault.stackPointer) {
        intptr_t distance =
            reinterpret_cast<intptr_t>(fault.faultAddress) - reinterpret_cast<intptr_t>(fault.stackPointer);
        fault.stackOverflow = distance > -kStackOverflowReach && distance < kStackOverflowReach;
    }

    if (FaultHandler handler = gHandler.load())
        handler(fault);
    errno = savedErrno;
    passOn(signal);
}

} // namespace

void installFaultHook(FaultHandler handler) {
    gHandler.store(handler);
    struct sigaction action = {};
    action.sa_sigaction = &onFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kFaultSignals)
        sigaddset(&action.sa_mask, signal);
    for (int signal : kFaultSignals)
        sigaction(signal, &action, nullptr);
}

void reserveFaultStack(unsigned bytes) {
    // One region for the process, made on the first call and kept for good.
    static void* region = MAP_FAILED;
    static size_t regionBytes = 0;
    if (region == MAP_FAILED) {
        size_t page = size_t(sysconf(_SC_PAGESIZE));
        regionBytes = (size_t(bytes) + page - 1) / page * page;
        if (regionBytes < size_t(MINSIGSTKSZ))
            regionBytes = size_t(MINSIGSTKSZ);
        region = mmap(nullptr, regionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (region == MAP_FAILED)
            return;
    }
    stack_t stack = {};
    stack.ss_sp = region;
    stack.ss_size = regionBytes;
    stack.ss_flags = 0;
    sigaltstack(&stack, nullptr);
}

} // namespace Platform
