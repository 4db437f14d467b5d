#include "platform/ExecutablePath.h"

#include <climits>
#include <unistd.h>

namespace Platform {

std::string executablePath() {
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || size_t(length) >= sizeof buffer)
        return {};
    return std::string(buffer, size_t(length));
}

} // namespace Platform
