#pragma once
/// Reports of unreachable ports on UDP sockets. Some systems deliver an ICMP port-unreachable to a later read of an
/// unconnected UDP socket, which breaks a server's receive loop when one client vanishes; the transport turns that
/// off on every host it opens. On this system only connected UDP sockets receive such reports and the transport's
/// sockets are never connected, so the call has nothing to change. Any thread.

namespace Platform {

/// Stops `socket` (a UDP socket descriptor) from reporting connection resets; false when the system refused.
bool ignoreUdpConnectionResets(int socket);

} // namespace Platform
