#pragma once
/// The call stack: capturing a thread's return addresses and naming the code
/// at an address (its module, and its function when the module exports it).
///
/// Capturing and looking up allocate nothing and may be used in a fault
/// handler; demangling allocates and is for ordinary code (see
/// demangleSymbol). Functions of the program itself are named only when it is
/// linked with its symbols exported (-rdynamic); functions local to a file are
/// not named.

#include <cstddef>
#include <cstdint>

namespace Platform {

/// The calling thread's stack, newest first: the return address into the
/// caller of captureCallStack, then that caller's caller, and so on.
/// Returns the number of frames written (at most `capacity`). Any thread.
int captureCallStack(void** frames, int capacity);

/// The stack of a thread stopped by a signal, newest first, read on that
/// thread inside the handler: frame 0 is the interrupted instruction itself
/// (`context` is the handler's ucontext_t), the later frames are return
/// addresses. When the instruction lies where no function can be unwound
/// (a jump to a bad address), the word at the stack pointer is taken as the
/// return address of a function that had no frame of its own.
int captureStackFromContext(void* context, void** frames, int capacity);

/// Where a code address lies. The texts point into the loader's tables and
/// stay valid while the module stays loaded.
struct CodeAddress {
    const char* modulePath = nullptr; ///< the module's file as the loader named it
    uintptr_t moduleBase = 0; ///< the address the module was loaded at
    const char* symbol = nullptr; ///< the exported function around it (mangled); null when unknown
    uintptr_t symbolAddress = 0; ///< that function's first byte
};

/// Fills `where` for an address inside a loaded module; false for an address
/// outside every module. Does not allocate. Any thread.
bool lookUpCodeAddress(const void* address, CodeAddress& where);

/// Writes the readable form of a mangled C++ name into `out` (cut to fit,
/// always terminated); false when `symbol` is not a mangled name. Allocates:
/// not for a handler that may have interrupted the allocator. Any thread.
bool demangleSymbol(const char* symbol, char* out, size_t size);

} // namespace Platform
