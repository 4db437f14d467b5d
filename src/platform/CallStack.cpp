// The call stack on glibc: backtrace() walks the unwind tables (through the
// signal trampoline when called in a handler), dladdr() names the module and
// the nearest exported symbol, and the C++ runtime demangles.
//
// backtrace() loads the unwinder library on its first call, which allocates;
// the first capture is therefore made at once during static initialisation,
// so that a capture in a fault handler later allocates nothing.

#include "platform/CallStack.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

namespace Platform {
namespace {

constexpr int kRawFrames = 160;

// Loads the unwinder before anything can fault.
const bool kUnwinderLoaded = [] {
    void* frames[4];
    return backtrace(frames, 4) > 0;
}();

// Copies the frames of `raw` from the one equal to `instruction` on; 0 when
// it is not among them.
int copyFrom(void* const* raw, int count, const void* instruction, void** frames, int capacity) {
    for (int i = 0; i < count; ++i) {
        if (raw[i] != instruction)
            continue;
        int written = 0;
        for (int j = i; j < count && written < capacity; ++j)
            frames[written++] = raw[j];
        return written;
    }
    return 0;
}

// Reads one word of this process's memory without faulting.
bool readWord(uintptr_t address, uintptr_t& value) {
    struct iovec local = {&value, sizeof value};
    struct iovec remote = {reinterpret_cast<void*>(address), sizeof value};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == ssize_t(sizeof value);
}

} // namespace

int captureCallStack(void** frames, int capacity) {
    (void)kUnwinderLoaded;
    void* raw[kRawFrames];
    int count = backtrace(raw, kRawFrames);
    // raw[0] is inside this function.
    int written = 0;
    for (int i = 1; i < count && written < capacity; ++i)
        frames[written++] = raw[i];
    return written;
}

int captureStackFromContext(void* context, void** frames, int capacity) {
    if (!context || capacity <= 0)
        return 0;
#if defined(__x86_64__)
    greg_t* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    const void* instruction = reinterpret_cast<const void*>(registers[REG_RIP]);
    void* raw[kRawFrames];
    int count = backtrace(raw, kRawFrames);
    int written = copyFrom(raw, count, instruction, frames, capacity);
    if (written == 0)
        frames[written++] = const_cast<void*>(instruction);
    if (written > 1 || capacity == 1)
        return written;

    // Nothing could be unwound past the instruction: take the word at the
    // stack pointer as a return address and unwind again from there. The
    // unwinder reads the interrupted registers from the signal frame, which is
    // this very context, so they are changed for the walk and put back.
    uintptr_t returnAddress = 0;
    if (!readWord(uintptr_t(registers[REG_RSP]), returnAddress) || returnAddress == 0)
        return written;
    greg_t savedIp = registers[REG_RIP];
    greg_t savedSp = registers[REG_RSP];
    registers[REG_RIP] = greg_t(returnAddress);
    registers[REG_RSP] = savedSp + greg_t(sizeof(uintptr_t));
    count = backtrace(raw, kRawFrames);
    registers[REG_RIP] = savedIp;
    registers[REG_RSP] = savedSp;
    int more = copyFrom(raw, count, reinterpret_cast<void*>(returnAddress), frames + written, capacity - written);
    if (more == 0)
        frames[written + more++] = reinterpret_cast<void*>(returnAddress);
    return written + more;
#else
    (void)frames;
    return 0;
#endif
}

bool lookUpCodeAddress(const void* address, CodeAddress& where) {
    Dl_info info = {};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname || !info.dli_fname[0])
        return false;
    where.modulePath = info.dli_fname;
    where.moduleBase = reinterpret_cast<uintptr_t>(info.dli_fbase);
    where.symbol = info.dli_sname;
    where.symbolAddress = reinterpret_cast<uintptr_t>(info.dli_saddr);
    return true;
}

bool demangleSymbol(const char* symbol, char* out, size_t size) {
    if (!symbol || !out || size == 0)
        return false;
    int status = 0;
    char* readable = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
    if (status != 0 || !readable) {
        free(readable);
        return false;
    }
    size_t length = strlen(readable);
    if (length >= size)
        length = size - 1;
    memcpy(out, readable, length);
    out[length] = '\0';
    free(readable);
    return true;
}

} // namespace Platform
