// The hang watchdog.
//
// The main thread marks each frame; the watchdog thread wakes twice a second
// and compares the time since the last mark with a limit: 10 s, or six times
// the worst recent gap between frames when the program is that slow anyway
// (the worst gap decays by a tenth per frame, so one slow frame lifts the
// limit only for a while). Past the limit it writes a hang report with the
// main thread's current stack into the run's report file; when frames come
// again within 2 s it deletes that report, so that a run that was only slow is
// not counted as crashed by the next start.
//
// The two threads share only atomics: the last frame time and the worst gap
// (written by the main thread), the paused, running and reported flags. The
// main thread's stack is sampled through a signal that copies its return
// addresses; it is not stopped while the report is formatted. Until the first
// frame mark (or the end of a pause) the watchdog does nothing.

#include "core/crash/Crash.h"
#include "core/crash/CrashState.h"
#include "platform/ThreadSampler.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace Crash {
namespace {

constexpr int64_t kMinimumHangMs = 10000;
constexpr int64_t kHangGapFactor = 6;
constexpr int64_t kRecoveredGapMs = 1999;
constexpr auto kWakePeriod = std::chrono::nanoseconds(500000000);
constexpr uint32_t kFilterRenewFrames = 600;
constexpr int kSampleFrames = 64;
constexpr int kSampleTimeoutMs = 1000;

std::atomic<int64_t> gLastFrameMs{0};
std::atomic<int64_t> gWorstGapMs{0};
uint32_t gFrameCount = 0; // main thread only
std::atomic<bool> gPaused{false};
std::atomic<bool> gHangReported{false};

int64_t steadyMs() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 1000000);
}

void writeHangReport(int64_t gapMs) {
    if (!State::openReport())
        return;
    char reason[160];
    snprintf(reason, sizeof reason, "it stopped answering (no frame for %lld seconds: a hang)",
             (long long)(gapMs / 1000));
    writeHeader(reason);
    void* frames[kSampleFrames];
    int count = Platform::sampleThreadStack(State::mainThread, frames, kSampleFrames, kSampleTimeoutMs);
    if (count > 0) {
        State::writePiece("    the main thread is in (the newest first):\n");
        State::writeStack(frames, count, true, true);
    }
    State::closeReport();
}

void takeReportBack() {
    gHangReported.store(false);
    if (State::reportPath[0])
        unlink(State::reportPath);
    char line[256];
    snprintf(line, sizeof line, "=== %s answers again: it was slow, not hung (the crash report was taken back)\n",
             State::applicationName);
    fputs(line, stderr);
    fflush(stderr);
}

} // namespace

namespace HangRules {

int64_t nextWorstGap(int64_t worstGapMs, int64_t gapMs) {
    return std::max(worstGapMs * 9 / 10, gapMs);
}

int64_t hangLimit(int64_t worstGapMs) {
    return std::max(kMinimumHangMs, kHangGapFactor * worstGapMs);
}

Verdict check(int64_t gapMs, int64_t worstGapMs, bool reported) {
    if (gapMs >= hangLimit(worstGapMs))
        return reported ? Verdict::Nothing : Verdict::Report;
    if (gapMs <= kRecoveredGapMs && reported)
        return Verdict::TakeBack;
    return Verdict::Nothing;
}

} // namespace HangRules

void markFrame() {
    int64_t now = steadyMs();
    int64_t last = gLastFrameMs.exchange(now);
    if (last > 0)
        gWorstGapMs.exchange(HangRules::nextWorstGap(gWorstGapMs.load(), now - last));
    if (gFrameCount % kFilterRenewFrames == 0)
        State::installFilter();
    ++gFrameCount;
}

void pauseHangWatch(bool paused) {
    gPaused.exchange(paused);
    if (!paused)
        gLastFrameMs.exchange(steadyMs());
}

void watchHangs() {
    while (State::running.load()) {
        std::this_thread::sleep_for(kWakePeriod);
        int64_t last = gLastFrameMs.load();
        if (last == 0 || gPaused.load() || !State::reportPath[0])
            continue;
        int64_t gap = steadyMs() - last;
        switch (HangRules::check(gap, gWorstGapMs.load(), gHangReported.load())) {
        case HangRules::Verdict::Report:
            // Exchanged, so that of two watchdogs (a restart within one wake-up
            // period) only one writes.
            if (!gHangReported.exchange(true))
                writeHangReport(gap);
            break;
        case HangRules::Verdict::TakeBack:
            takeReportBack();
            break;
        case HangRules::Verdict::Nothing:
            break;
        }
    }
}

} // namespace Crash
