#pragma once
/// Process ids and what the system tells about another process: whether it
/// still runs and when it started. Any thread.

#include <cstdint>

namespace Platform {

/// This process's id.
long currentProcessId();

struct ProcessStatus {
    enum State {
        Running, ///< the process exists and has not ended
        Ended, ///< the process ended (its exit status is waiting to be read)
        Missing, ///< no process has that id
        AccessDenied, ///< the system refused to tell
    };
    State state = Missing;
    /// When the process started, whole seconds since 1970-01-01 00:00 UTC;
    /// 0 when unknown. Set for Running.
    int64_t startSeconds = 0;
};

/// What the system tells about the process `pid` (above 0).
ProcessStatus queryProcess(long pid);

} // namespace Platform
