// UDP connection-reset reports: nothing to switch off on this system (see the header).

#include "platform/UdpResets.h"

namespace Platform {

bool ignoreUdpConnectionResets(int socket) {
    return socket >= 0;
}

} // namespace Platform
