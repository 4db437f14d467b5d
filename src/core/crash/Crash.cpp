// The crash report writer.
//
// A report is written at the worst moment: on a thread that just touched bad
// memory, possibly with a smashed stack or a broken heap, possibly while it
// held the allocator's lock. So the writer keeps everything it needs in static
// storage and fixed buffers, formats each piece into a buffer on the stack and
// hands it to write(2) at once, first to the standard error stream and then to
// the report file, so that what was written survives a second failure. The
// report file is a plain descriptor opened with open(2), not a buffered stream.
// Nothing on the fault path takes a lock of ours.
//
// What a fault handler does that is not strictly async-signal-safe: snprintf
// for formatting (glibc's formats of integers, pointers and strings neither
// allocate nor lock), dladdr for module and function names (it takes the
// loader's lock: a fault inside the loader would wait, and the fault hook's
// 10-second alarm then ends the process) and the demangler, which allocates.
// The demangler is skipped for SIGABRT, the signal the allocator raises when
// it finds its heap broken; there the report shows the mangled names.
//
// The terminate handler runs in ordinary code (the thrower's thread, with the
// thrower's frames still on the stack, since nothing unwound them), so it may
// rethrow the current exception to read it and may demangle freely. It marks
// the fault report as done before it aborts, so that the abort's SIGABRT does
// not write a second report over the first.
//
// The activity text is published without a lock: two buffers take turns, and
// the current pointer moves to a buffer only after the copy into it finished,
// so a reader on another thread always finds a complete text.

#include "core/crash/Crash.h"
#include "core/EngineVersion.h"
#include "core/crash/CrashState.h"
#include "platform/CallStack.h"
#include "platform/FaultHook.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <typeinfo>
#include <unistd.h>

namespace Crash {

namespace State {

char applicationName[128] = "The program";
char reportPath[1024] = "";
std::atomic<bool> running{false};
Platform::SampledThread mainThread;

} // namespace State

namespace {

constexpr int kMaxStackLines = 40;
constexpr size_t kFaultStackBytes = 65536;
constexpr int kCaptureFrames = 64;

int gReportFile = -1; // the report stream while a report is written
bool gReportWritten = false; // set after a terminate report: later writers append
std::atomic<int> gExceptionReported{0};

std::atomic<const char*> gActivity{""};
char gActivityBuffers[2][256];
std::atomic<int> gActivityIndex{0};

void copyCut(char* to, size_t size, std::string_view text) {
    size_t length = std::min(text.size(), size - 1);
    memcpy(to, text.data(), length);
    to[length] = '\0';
}

void writeAll(int file, const char* text, size_t length) {
    while (length > 0) {
        ssize_t written = write(file, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

void describe(const void* address, bool isReturnAddress, bool demangle, char* text, size_t size) {
    // A return address may lie just past the end of its caller (a call to a
    // function that never returns), so the function is looked up one byte
    // before it.
    const void* probe = isReturnAddress ? static_cast<const char*>(address) - 1 : address;
    Platform::CodeAddress where;
    if (!Platform::lookUpCodeAddress(probe, where)) {
        snprintf(text, size, "%p (in no module)", address);
        return;
    }
    const char* module = strrchr(where.modulePath, '/');
    module = module ? module + 1 : where.modulePath;
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    int length = snprintf(text, size, "%s+0x%llx", module, (unsigned long long)(at - where.moduleBase));
    if (!where.symbol || length < 0 || size_t(length) >= size)
        return;
    char readable[200];
    const char* name = where.symbol;
    if (demangle && Platform::demangleSymbol(where.symbol, readable, sizeof readable))
        name = readable;
    snprintf(text + length, size - size_t(length), " (%s+0x%llx)", name,
             (unsigned long long)(at - where.symbolAddress));
}

const char* faultName(const Platform::FaultInfo& fault) {
    switch (fault.signal) {
    case SIGSEGV:
        return fault.stackOverflow ? "a stack overflow" : "an access violation";
    case SIGBUS:
        return "a page that could not be read in";
    case SIGFPE:
        return fault.code == FPE_INTDIV ? "an integer division by zero" : "an exception";
    case SIGILL:
        return (fault.code == ILL_PRVOPC || fault.code == ILL_PRVREG) ? "a privileged instruction"
                                                                      : "an illegal instruction";
    case SIGABRT:
        return "an abort";
    default:
        return "an exception";
    }
}

void onFault(const Platform::FaultInfo& fault) {
    exceptionFilter(fault);
}

} // namespace

// ---- Shared state ---------------------------------------------------------

namespace State {

void installFilter() {
    Platform::installFaultHook(&onFault);
}

void setReportPath(const std::string& path) {
    copyCut(reportPath, sizeof reportPath, path);
}

void setApplicationName(std::string_view name) {
    copyCut(applicationName, sizeof applicationName, name);
}

bool openReport() {
    gReportFile = -1;
    if (!reportPath[0])
        return false;
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (gReportWritten ? O_APPEND : O_TRUNC);
    gReportFile = open(reportPath, flags, 0644);
    return gReportFile >= 0;
}

void closeReport() {
    if (gReportFile >= 0)
        close(gReportFile);
    gReportFile = -1;
}

void writePiece(const char* text) {
    size_t length = strlen(text);
    writeAll(STDERR_FILENO, text, length);
    if (gReportFile >= 0)
        writeAll(gReportFile, text, length);
}

void writeStack(void* const* frames, int count, bool firstIsExact, bool demangle) {
    for (int i = 0; i < count && i < kMaxStackLines && frames[i]; ++i) {
        char where[256];
        describe(frames[i], !(i == 0 && firstIsExact), demangle, where, sizeof where);
        char line[300];
        snprintf(line, sizeof line, "      %s\n", where);
        writePiece(line);
    }
}

void formatTime(int64_t seconds, char (&text)[32], bool compact) {
    int64_t days = seconds / 86400;
    int64_t ofDay = seconds % 86400;
    if (ofDay < 0) {
        ofDay += 86400;
        --days;
    }
    // Days since 1970-01-01 to a proleptic Gregorian date, counted in eras
    // of 400 years that start on March 1st.
    int64_t z = days + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t dayOfEra = z - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    int day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    int month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    int year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    int hour = int(ofDay / 3600), minute = int(ofDay / 60 % 60), second = int(ofDay % 60);
    snprintf(text, sizeof text, compact ? "%04d%02d%02d-%02d%02d%02d" : "%04d-%02d-%02d %02d:%02d:%02d", year, month,
             day, hour, minute, second);
}

} // namespace State

// ---- Handlers -------------------------------------------------------------

void installHandlers(std::string_view applicationName, const std::string& folder) {
    State::setApplicationName(applicationName);
    State::reportPath[0] = '\0';
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(folder), error);
        State::setReportPath((std::filesystem::path(folder) / "Crash.txt").string());
    }
    std::set_terminate(&onTerminate);
    Platform::reserveFaultStack(kFaultStackBytes);
    State::installFilter();
}

int exceptionFilter(const Platform::FaultInfo& fault) {
    if (gExceptionReported.exchange(1) == 0)
        onUnhandledException(fault);
    return 0;
}

void onUnhandledException(const Platform::FaultInfo& fault) {
    bool demangle = fault.signal != SIGABRT;
    State::openReport();
    char where[256];
    describe(fault.instructionPointer, false, demangle, where, sizeof where);
    char reason[512];
    snprintf(reason, sizeof reason, "%s (%s) in %s", faultName(fault), fault.signalName, where);
    writeHeader(reason);
    if (fault.signal == SIGSEGV && !fault.stackOverflow && fault.accessKind >= 0) {
        const char* kind = fault.accessKind == 0 ? "read" : fault.accessKind == 1 ? "wrote" : "ran";
        char line[128];
        snprintf(line, sizeof line, "    it %s address %p\n", kind, fault.faultAddress);
        State::writePiece(line);
    }
    State::writePiece("    calls (the newest first):\n");
    void* frames[kCaptureFrames];
    int count = Platform::captureStackFromContext(fault.context, frames, kCaptureFrames);
    State::writeStack(frames, count, true, demangle);
    State::closeReport();
}

void onTerminate() {
    char reason[600] = "std::terminate (no exception)";
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            const char* type = typeid(error).name();
            if (*type == '*')
                ++type;
            char readable[256];
            if (Platform::demangleSymbol(type, readable, sizeof readable))
                type = readable;
            snprintf(reason, sizeof reason, "an exception nobody caught: %s (%s)", error.what(), type);
        } catch (...) {
            snprintf(reason, sizeof reason, "an exception nobody caught (not a std::exception)");
        }
    }
    gExceptionReported.store(1);
    State::openReport();
    writeHeader(reason);
    // More than the bare header: the calls. The C++ runtime calls terminate
    // for an exception nobody catches before it unwinds anything, so this
    // thread's calls still show where the exception escaped, which the
    // reason alone cannot tell.
    State::writePiece("    calls (the newest first):\n");
    void* frames[kCaptureFrames];
    int count = Platform::captureCallStack(frames, kCaptureFrames);
    // Frame 0 is this handler's own call into the runtime's terminate.
    State::writeStack(frames + 1, count - 1, false, true);
    State::closeReport();
    gReportWritten = true;
    abort();
}

void writeHeader(const char* reason) {
    const char* what = gActivity.load();
    if (!what || !what[0])
        what = "(nothing said)";
    char when[32];
    timeStamp(when, false);
    char header[1024];
    snprintf(header, sizeof header, "\n=== %s crashed: %s\n    while: %s\n    when: %s UTC (Kelmor Engine %s)\n",
             State::applicationName, reason, what, when, Engine::kVersion);
    State::writePiece(header);
}

void describeAddress(const void* address, char (&text)[256]) {
    describe(address, false, true, text, sizeof text);
}

void timeStamp(char (&text)[32], bool compact) {
    State::formatTime(int64_t(time(nullptr)), text, compact);
}

// ---- Activity -------------------------------------------------------------

Activity::Activity(std::string_view text) : saved_(activity()) {
    setActivityText(text);
}

Activity::~Activity() {
    setActivityText(saved_);
}

void setActivity(const char* text) {
    gActivity.store(text ? text : "");
}

const char* setActivityText(std::string_view text) {
    int next = gActivityIndex.load() ^ 1;
    gActivityIndex.store(next);
    copyCut(gActivityBuffers[next], sizeof gActivityBuffers[next], text);
    gActivity.store(gActivityBuffers[next]);
    return gActivityBuffers[next];
}

std::string activity() {
    const char* text = gActivity.load();
    return text ? std::string(text) : std::string();
}

} // namespace Crash
