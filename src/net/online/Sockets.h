#pragma once
/// The online-services client's thin socket layer over POSIX sockets, IPv4 only: addresses and their texts, one
/// owning move-only `Socket` with openers for a listening TCP socket, an outgoing non-blocking TCP connection and a
/// bound UDP socket, non-blocking transfers with one result convention, a `poll`-based wait over any number of
/// sockets, and a loopback `Waker` with which another thread ends that wait early.
///
/// Every socket is non-blocking; nothing here blocks but `waitSockets` and the name look-up of `resolveAddress`.
/// A socket is used by one thread at a time, except `Waker::wake`, which any thread may call.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace KelmorOnline {

/// An IPv4 endpoint in host byte order: 127.0.0.1 is ip 0x7F000001. 0 means none for either field.
struct Address {
    std::uint32_t ip = 0;
    std::uint16_t port = 0;

    bool operator==(const Address&) const = default;
};

/// Always true on this system (no socket library to start); kept for the callers that ask.
bool networkAvailable();
/// 127.0.0.0/8.
bool isLoopback(std::uint32_t ip);
/// 10/8, 172.16/12, 192.168/16, 100.64/10, 169.254/16.
bool isPrivate(std::uint32_t ip);
/// "a.b.c.d" or "a.b.c.d:port" (decimal parts of 1 to 3 digits up to 255, a port of 1 to 5 digits, 1 to 65535).
/// Without a port the address keeps the port it held. On failure the address is left unchanged.
bool parseAddress(const std::string& text, Address& address);
std::string formatIp(const Address& address);
/// "a.b.c.d:port".
std::string formatAddress(const Address& address);
/// A dotted address (with an optional port), "localhost", or a name asked of the resolver for IPv4; the port is
/// `defaultPort` unless a dotted text gave one. False with `error` set on failure.
bool resolveAddress(const std::string& host, std::uint16_t defaultPort, Address& out, std::string* error);
/// The local interface address the system would use toward the destination; 0 when unknown.
std::uint32_t localAddressFor(const Address& destination);
/// "socket error " + errno.
std::string socketErrorText();

class Socket {
public:
    Socket() = default;
    ~Socket() { close(); }
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    /// Each opener returns an open socket, or a closed one with `error` (when given) set.
    static Socket listenTcp(const Address& local, int backlog, std::string* error);
    /// Starts a non-blocking connect (no delay on small writes); it completes later (`finishConnect`).
    static Socket connectTcp(const Address& remote, std::string* error);
    /// Port 0 lets the system choose.
    static Socket openUdp(const Address& local, std::string* error);
    /// A waiting connection, non-blocking, or a closed socket when none waits.
    Socket accept(Address* peer = nullptr);

    /// 1 connected, 0 still connecting, -1 failed (with the socket's error code in `code`, 0 when none).
    int finishConnect(int* code = nullptr);
    /// Bytes sent (at most 1 GiB a call); 0 when the call would block; -1 on error.
    std::int64_t send(const void* data, std::uint64_t size);
    /// Bytes read (more than 0); 0 when nothing is there; -1 on error or when the peer closed the stream.
    std::int64_t receive(void* buffer, std::uint64_t size);
    /// Bytes sent; 0 when the call would block; -1 on error.
    int sendTo(const void* data, int size, const Address& to);
    /// Bytes read with the sender filled in; 0 when nothing usable arrived (nothing there, an empty datagram, one
    /// larger than the buffer, which is dropped, or a reset caused by an earlier send); -1 on error.
    int receiveFrom(void* buffer, int size, Address& from);
    /// The bound local address; the zero address on failure.
    Address localAddress() const;
    void close();

    bool isOpen() const { return handle_ >= 0; }
    int handle() const { return handle_; }
    bool datagram() const { return datagram_; }

private:
    Socket(int handle, bool datagram) : handle_(handle), datagram_(datagram) {}

    int handle_ = -1;
    bool datagram_ = false;
};

/// One line of a wait list; it does not own its socket.
struct PollEntry {
    int socket = -1; ///< entries with -1 are skipped
    bool wantRead = false;
    bool wantWrite = false; ///< also reports failure (a non-blocking connect says either way)
    bool readable = false;
    bool writable = false;
    bool failed = false; ///< an error condition on a socket watched for writing
};

/// Waits at most `timeoutMs` (negative as 0) for any entry; returns the number of entries with an answer, 0 when
/// nothing happened, -1 when the wait failed. A list without open sockets just sleeps for the time-out.
int waitSockets(std::vector<PollEntry>& entries, int timeoutMs);

/// A UDP socket bound to 127.0.0.1 that other threads send one byte to, to end a wait that includes it.
class Waker {
public:
    bool open();
    void wake();
    /// Reads and drops what arrived, at most 256 datagrams.
    void drain();

    const Socket& socket() const { return socket_; }

private:
    Socket socket_;
    Address address_;
};

} // namespace KelmorOnline
