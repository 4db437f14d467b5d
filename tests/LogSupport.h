#pragma once
/// Counting the log's recorded messages in tests (those since the last `Log::clear`).

#include "core/Log.h"

#include <cstddef>
#include <string>

namespace TestSupport {

/// The recorded messages that contain `text`.
inline int countLogged(const std::string& text) {
    int count = 0;
    for (const Log::Entry& entry : Log::snapshot()) {
        count += entry.message.find(text) != std::string::npos;
    }
    return count;
}

/// The recorded messages that begin with `start`.
inline std::size_t countLoggedStarting(const std::string& start) {
    std::size_t count = 0;
    for (const Log::Entry& entry : Log::snapshot()) {
        count += entry.message.compare(0, start.size(), start) == 0;
    }
    return count;
}

} // namespace TestSupport
