#pragma once
/// Sampling another thread's call stack while it runs: the hang watchdog's
/// look at a main thread that stopped answering.
///
/// The thread to be sampled makes its handle itself (makeSampledThread); any
/// other thread may then sample it. The sampled thread is interrupted only for
/// the moment it takes to copy its return addresses; it is never left stopped,
/// so the sampler may allocate and take locks while it formats the result.

namespace Platform {

/// A thread that can be sampled. Copyable; valid while that thread lives.
struct SampledThread {
    unsigned long thread = 0; ///< the thread's pthread_t
    bool valid = false;
};

/// Prepares sampling of the calling thread and returns its handle. The first
/// call installs the process's sampling signal handler (a real-time signal).
SampledThread makeSampledThread();

/// The sampled thread's stack, newest first, frame 0 being the instruction it
/// was running. Waits at most `timeoutMs` milliseconds for the thread to
/// answer (a thread blocked with signals masked does not); returns the number
/// of frames, or -1 on time-out or for an invalid handle. One sampler at a
/// time; any thread but the sampled one.
int sampleThreadStack(const SampledThread& thread, void** frames, int capacity, int timeoutMs);

} // namespace Platform
