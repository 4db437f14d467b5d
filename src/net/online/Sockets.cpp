// POSIX sockets for the online-services client. A call "would block" when errno is EAGAIN (EWOULDBLOCK),
// EINPROGRESS or EINTR; writes use MSG_NOSIGNAL so that a closed peer is an error result, never a signal.

#include "net/online/Sockets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace KelmorOnline {
namespace {

constexpr std::uint64_t kMaxTransfer = 1ull << 30; // bytes per send or recv call
constexpr int kDatagramBuffers = 1 << 20;          // UDP send and receive buffers

bool wouldBlock(int code) { return code == EAGAIN || code == EWOULDBLOCK || code == EINPROGRESS || code == EINTR; }

sockaddr_in toSockaddr(const Address& address) {
    sockaddr_in native{};
    native.sin_family = AF_INET;
    native.sin_addr.s_addr = htonl(address.ip);
    native.sin_port = htons(address.port);
    return native;
}

Address fromSockaddr(const sockaddr_in& native) { return {ntohl(native.sin_addr.s_addr), ntohs(native.sin_port)}; }

bool setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void setOption(int fd, int level, int name, int value) { ::setsockopt(fd, level, name, &value, sizeof value); }

/// Reads 1 to `maxDigits` decimal digits as a number; false for anything else.
bool readNumber(const std::string& text, std::size_t maxDigits, unsigned& out) {
    if (text.empty() || text.size() > maxDigits)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + unsigned(c - '0');
    }
    out = value;
    return true;
}

void assign(std::string* error, const std::string& text) {
    if (error)
        *error = text;
}

} // namespace

bool networkAvailable() { return true; }

bool isLoopback(std::uint32_t ip) { return (ip >> 24) == 127; }

bool isPrivate(std::uint32_t ip) {
    return (ip & 0xFF000000) == 0x0A000000 || (ip & 0xFFF00000) == 0xAC100000 || (ip & 0xFFFF0000) == 0xC0A80000 ||
           (ip & 0xFFC00000) == 0x64400000 || (ip & 0xFFFF0000) == 0xA9FE0000;
}

bool parseAddress(const std::string& text, Address& address) {
    std::string host = text;
    unsigned port = address.port;
    std::size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        if (!readNumber(text.substr(colon + 1), 5, port) || port < 1 || port > 65535)
            return false;
        host = text.substr(0, colon);
    }
    std::uint32_t ip = 0;
    std::size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        std::size_t dot = part < 3 ? host.find('.', start) : host.size();
        if (dot == std::string::npos)
            return false;
        unsigned value = 0;
        if (!readNumber(host.substr(start, dot - start), 3, value) || value > 255)
            return false;
        ip = ip << 8 | value;
        start = dot + 1;
    }
    address.ip = ip;
    address.port = std::uint16_t(port);
    return true;
}

std::string formatIp(const Address& address) {
    return std::to_string(address.ip >> 24) + "." + std::to_string((address.ip >> 16) & 255) + "." +
           std::to_string((address.ip >> 8) & 255) + "." + std::to_string(address.ip & 255);
}

std::string formatAddress(const Address& address) { return formatIp(address) + ":" + std::to_string(address.port); }

bool resolveAddress(const std::string& host, std::uint16_t defaultPort, Address& out, std::string* error) {
    Address parsed{0, defaultPort};
    if (parseAddress(host, parsed)) {
        out = parsed;
        return true;
    }
    if (host == "localhost") {
        out = {0x7F000001, defaultPort};
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) {
        assign(error, "unknown host " + host);
        return false;
    }
    for (addrinfo* item = list; item; item = item->ai_next) {
        if (item->ai_family == AF_INET && item->ai_addrlen >= sizeof(sockaddr_in)) {
            out = {fromSockaddr(*reinterpret_cast<const sockaddr_in*>(item->ai_addr)).ip, defaultPort};
            ::freeaddrinfo(list);
            return true;
        }
    }
    ::freeaddrinfo(list);
    assign(error, "no IPv4 address for " + host);
    return false;
}

std::uint32_t localAddressFor(const Address& destination) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0)
        return 0;
    std::uint32_t ip = 0;
    sockaddr_in remote = toSockaddr(destination);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0) {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
            ip = fromSockaddr(local).ip;
    }
    ::close(fd);
    return ip;
}

std::string socketErrorText() { return "socket error " + std::to_string(errno); }

Socket::Socket(Socket&& other) noexcept : handle_(other.handle_), datagram_(other.datagram_) { other.handle_ = -1; }

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        datagram_ = other.datagram_;
        other.handle_ = -1;
    }
    return *this;
}

Socket Socket::listenTcp(const Address& local, int backlog, std::string* error) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        assign(error, socketErrorText());
        return {};
    }
    Socket socket(fd, false);
    sockaddr_in native = toSockaddr(local);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&native), sizeof native) != 0 || ::listen(fd, backlog) != 0 ||
        !setNonBlocking(fd)) {
        assign(error, "cannot listen on TCP " + formatAddress(local) + ": " + socketErrorText());
        return {};
    }
    return socket;
}

Socket Socket::connectTcp(const Address& remote, std::string* error) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        assign(error, socketErrorText());
        return {};
    }
    Socket socket(fd, false);
    setOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
    if (!setNonBlocking(fd)) {
        assign(error, socketErrorText());
        return {};
    }
    sockaddr_in native = toSockaddr(remote);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&native), sizeof native) != 0 && !wouldBlock(errno)) {
        assign(error, "cannot connect to " + formatAddress(remote) + ": " + socketErrorText());
        return {};
    }
    return socket;
}

Socket Socket::openUdp(const Address& local, std::string* error) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        assign(error, socketErrorText());
        return {};
    }
    Socket socket(fd, true);
    setOption(fd, SOL_SOCKET, SO_RCVBUF, kDatagramBuffers);
    setOption(fd, SOL_SOCKET, SO_SNDBUF, kDatagramBuffers);
    sockaddr_in native = toSockaddr(local);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&native), sizeof native) != 0 || !setNonBlocking(fd)) {
        assign(error, "cannot use UDP " + formatAddress(local) + ": " + socketErrorText());
        return {};
    }
    return socket;
}

Socket Socket::accept(Address* peer) {
    if (!isOpen())
        return {};
    sockaddr_in native{};
    socklen_t length = sizeof native;
    int fd = ::accept4(handle_, reinterpret_cast<sockaddr*>(&native), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return {};
    setOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
    if (peer)
        *peer = fromSockaddr(native);
    return Socket(fd, false);
}

int Socket::finishConnect(int* code) {
    if (code)
        *code = 0;
    if (!isOpen())
        return -1;
    int value = 0;
    socklen_t length = sizeof value;
    if (::getsockopt(handle_, SOL_SOCKET, SO_ERROR, &value, &length) != 0)
        return -1;
    if (value != 0) {
        if (code)
            *code = value;
        return -1;
    }
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    if (::getpeername(handle_, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0)
        return 1;
    return errno == ENOTCONN ? 0 : -1;
}

std::int64_t Socket::send(const void* data, std::uint64_t size) {
    if (!isOpen())
        return -1;
    ssize_t sent = ::send(handle_, data, std::size_t(std::min(size, kMaxTransfer)), MSG_NOSIGNAL);
    if (sent >= 0)
        return sent;
    return wouldBlock(errno) ? 0 : -1;
}

std::int64_t Socket::receive(void* buffer, std::uint64_t size) {
    if (!isOpen())
        return -1;
    ssize_t got = ::recv(handle_, buffer, std::size_t(std::min(size, kMaxTransfer)), 0);
    if (got > 0)
        return got;
    if (got == 0)
        return -1;
    return wouldBlock(errno) ? 0 : -1;
}

int Socket::sendTo(const void* data, int size, const Address& to) {
    if (!isOpen() || size < 0)
        return -1;
    sockaddr_in native = toSockaddr(to);
    ssize_t sent = ::sendto(handle_, data, std::size_t(size), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&native),
                            sizeof native);
    if (sent >= 0)
        return int(sent);
    return wouldBlock(errno) ? 0 : -1;
}

int Socket::receiveFrom(void* buffer, int size, Address& from) {
    if (!isOpen() || size < 0)
        return -1;
    sockaddr_in native{};
    socklen_t length = sizeof native;
    // MSG_TRUNC reports a datagram's real length, so one that did not fit is told apart and dropped.
    ssize_t got = ::recvfrom(handle_, buffer, std::size_t(size), MSG_TRUNC, reinterpret_cast<sockaddr*>(&native),
                             &length);
    if (got > size)
        return 0;
    if (got > 0) {
        from = fromSockaddr(native);
        return int(got);
    }
    if (got == 0)
        return 0;
    int code = errno;
    if (wouldBlock(code) || code == ECONNREFUSED || code == ECONNRESET || code == ENETRESET || code == EMSGSIZE)
        return 0;
    return -1;
}

Address Socket::localAddress() const {
    sockaddr_in native{};
    socklen_t length = sizeof native;
    if (!isOpen() || ::getsockname(handle_, reinterpret_cast<sockaddr*>(&native), &length) != 0)
        return {};
    return fromSockaddr(native);
}

void Socket::close() {
    if (handle_ >= 0)
        ::close(handle_);
    handle_ = -1;
}

int waitSockets(std::vector<PollEntry>& entries, int timeoutMs) {
    timeoutMs = std::max(timeoutMs, 0);
    std::vector<pollfd> fds;
    fds.reserve(entries.size());
    for (PollEntry& entry : entries) {
        entry.readable = entry.writable = entry.failed = false;
        short events = short((entry.wantRead ? POLLIN : 0) | (entry.wantWrite ? POLLOUT : 0));
        fds.push_back({entry.socket, events, 0}); // poll skips negative descriptors
    }
    int result = ::poll(fds.data(), fds.size(), timeoutMs);
    if (result < 0)
        return errno == EINTR ? 0 : -1;
    int count = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        PollEntry& entry = entries[i];
        short got = entry.socket >= 0 ? fds[i].revents : 0;
        bool problem = got & (POLLERR | POLLHUP | POLLNVAL);
        entry.readable = entry.wantRead && (got & (POLLIN | POLLHUP | POLLERR));
        entry.writable = entry.wantWrite && (got & POLLOUT);
        entry.failed = entry.wantWrite && problem;
        count += entry.readable || entry.writable || entry.failed;
    }
    return count;
}

bool Waker::open() {
    std::string ignored;
    Socket fresh = Socket::openUdp({0x7F000001, 0}, &ignored);
    socket_ = std::move(fresh);
    if (!socket_.isOpen()) {
        address_ = {};
        return false;
    }
    address_ = socket_.localAddress();
    return address_.port != 0;
}

void Waker::wake() {
    std::uint8_t one = 1;
    if (socket_.isOpen())
        socket_.sendTo(&one, 1, address_);
}

void Waker::drain() {
    std::uint8_t buffer[64];
    Address from;
    for (int i = 0; i < 256; ++i)
        if (socket_.receiveFrom(buffer, sizeof buffer, from) <= 0)
            break;
}

} // namespace KelmorOnline
