// Thread sampling through a real-time signal.
//
// The sampler moves a small state machine from idle to "requested" and sends
// the signal to the thread; the thread's handler moves it on to "capturing"
// only from "requested", copies its stack into the shared buffer, marks it
// "done" and posts a semaphore (sem_post may be called in a handler). On a
// time-out the sampler takes the request back (requested -> idle); if the
// handler won that race it is already capturing, and the sampler waits the
// moment it takes. So a late signal never writes into a buffer that a later
// sample is reading.
//
// The handler is installed with SA_RESTART, so most system calls of the
// sampled thread go on after the interruption; a sleep ends early with EINTR
// and the standard library's sleeps go on for the time that remained.

#include "platform/ThreadSampler.h"
#include "platform/CallStack.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <semaphore.h>

namespace Platform {
namespace {

constexpr int kMaxFrames = 64;

enum SampleState : int { Idle, Requested, Capturing, Done };

struct Sampling {
    std::atomic<int> state{Idle};
    void* frames[kMaxFrames] = {};
    int count = 0;
    sem_t done;
};

static_assert(sizeof(pthread_t) == sizeof(unsigned long), "a pthread_t fits the handle");

Sampling gSampling;
std::once_flag gInstalled;

int samplingSignal() {
    return SIGRTMIN + 4;
}

void onSampleSignal(int, siginfo_t*, void* context) {
    int savedErrno = errno;
    int expected = Requested;
    if (gSampling.state.compare_exchange_strong(expected, Capturing)) {
        gSampling.count = captureStackFromContext(context, gSampling.frames, kMaxFrames);
        gSampling.state.store(Done);
        sem_post(&gSampling.done);
    }
    errno = savedErrno;
}

void install() {
    sem_init(&gSampling.done, 0, 0);
    struct sigaction action = {};
    action.sa_sigaction = &onSampleSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(samplingSignal(), &action, nullptr);
}

// Waits for the semaphore until `deadline` (CLOCK_REALTIME); false on time-out.
bool waitUntil(const timespec& deadline) {
    for (;;) {
        if (sem_timedwait(&gSampling.done, &deadline) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

SampledThread makeSampledThread() {
    std::call_once(gInstalled, install);
    SampledThread thread;
    thread.thread = static_cast<unsigned long>(pthread_self());
    thread.valid = true;
    return thread;
}

int sampleThreadStack(const SampledThread& thread, void** frames, int capacity, int timeoutMs) {
    if (!thread.valid || static_cast<pthread_t>(thread.thread) == pthread_self())
        return -1;
    int expected = Idle;
    if (!gSampling.state.compare_exchange_strong(expected, Requested))
        return -1;
    if (pthread_kill(static_cast<pthread_t>(thread.thread), samplingSignal()) != 0) {
        gSampling.state.store(Idle);
        return -1;
    }
    timespec deadline = {};
    clock_gettime(CLOCK_REALTIME, &deadline);
    long long nanoseconds = deadline.tv_nsec + (long long)timeoutMs * 1000000LL;
    deadline.tv_sec += time_t(nanoseconds / 1000000000LL);
    deadline.tv_nsec = long(nanoseconds % 1000000000LL);
    if (!waitUntil(deadline)) {
        expected = Requested;
        if (gSampling.state.compare_exchange_strong(expected, Idle))
            return -1;
        // The handler is copying right now: it posts in a moment.
        while (sem_wait(&gSampling.done) != 0 && errno == EINTR) {
        }
    }
    int count = gSampling.count < capacity ? gSampling.count : capacity;
    for (int i = 0; i < count; ++i)
        frames[i] = gSampling.frames[i];
    gSampling.state.store(Idle);
    return count;
}

} // namespace Platform
