#pragma once
/// The hook for faults nothing else handled: the last thing that runs when a
/// thread touches unmapped memory, divides by zero, runs an illegal
/// instruction or calls abort().
///
/// One process-wide handler is called on the faulting thread, on the
/// reserved fault stack when that thread reserved one. The handler must stay
/// within what a dying process can do safely (fixed buffers, no locks). When it
/// returns, the fault is passed on to the system, which ends the process the
/// way it would have without the hook (so the exit status still names the
/// signal). While the handler runs, a second fault of the same thread ends the
/// process at once, and a report that hangs is ended after 10 seconds.

#include <cstdint>

namespace Platform {

/// What the system tells about a fault. Filled on the faulting thread; valid
/// only during the handler call.
struct FaultInfo {
    int signal = 0; ///< SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT
    int code = 0; ///< the signal's si_code; above 0 when raised by the processor
    const char* signalName = ""; ///< "SIGSEGV", ...
    const void* faultAddress = nullptr; ///< the address accessed (memory faults) or the faulting instruction
    const void* instructionPointer = nullptr; ///< where the thread was
    const void* stackPointer = nullptr;
    /// The kind of memory access of a memory fault: 0 read, 1 write, 8 instruction
    /// fetch; -1 when the processor did not tell.
    int accessKind = -1;
    /// True for a memory fault next to the stack pointer: the stack ran out.
    bool stackOverflow = false;
    void* context = nullptr; ///< the thread's saved machine context (ucontext_t)
};

using FaultHandler = void (*)(const FaultInfo& fault);

/// Makes `handler` the process-wide fault handler for SIGSEGV, SIGBUS,
/// SIGFPE, SIGILL and SIGABRT, replacing whatever handler is in place. May be
/// called again (the frame mark of the hang watchdog does). Any thread.
void installFaultHook(FaultHandler handler);

/// Gives the calling thread an alternate stack of `bytes` for the fault
/// handler, so that it still runs after the thread's own stack overflowed.
/// The memory is static: only one thread (the main thread) can hold it.
void reserveFaultStack(unsigned bytes);

} // namespace Platform
