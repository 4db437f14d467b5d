// The dedicated server's pacing clock: the system's monotonic clock in seconds, and an absolute sleep on the
// same clock, so that the time spent in a step is not slept again.

#include "game/net/DedicatedServer.h"

#include <cerrno>
#include <cmath>
#include <ctime>

namespace tavrok {

namespace {

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void sleepUntilMonotonic(double until) {
    if (!std::isfinite(until) || until <= 0.0)
        return;
    timespec target{};
    const double whole = std::floor(until);
    target.tv_sec = static_cast<time_t>(whole);
    target.tv_nsec = static_cast<long>((until - whole) * 1e9);
    if (target.tv_nsec >= 1000000000L)
        target.tv_nsec = 999999999L;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &target, nullptr) == EINTR) {
    }
}

} // namespace

ServerClock ServerClock::system() {
    ServerClock clock;
    clock.now = monotonicSeconds;
    clock.sleepUntil = sleepUntilMonotonic;
    return clock;
}

} // namespace tavrok
