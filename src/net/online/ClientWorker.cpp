// The client's worker thread: one connection to the services at a time.
//
// Each pass: copy the address and whether frames wait (dropping drop markers that head the queue while there is
// no connection); connect when frames wait and no connection exists; wait in one poll (the waker, the TCP socket,
// the NAT sockets; 250 ms, 20 ms while NAT traversal is under way); finish a connect (10 s at most); read at most
// 64 chunks of 32 KiB and decode frames; write queued frames and, after 30 s without sending, a keep-alive; then
// drive NAT traversal and post its events. The worker never reconnects by itself after a failure: it reports the
// reason and empties the queue, and the next request brings the connection back. Connection states:
//
//   none --frames queued--> connecting --connected--> connected --drop marker--> closing --all written--> none
//   connecting --error, 10 s, new address--> none;   connected --read error, bad frame--> none (reported)

#include "net/online/Client.h"

#include "net/online/NatPackets.h"
#include "net/online/Support.h"

namespace KelmorOnline {
namespace {

constexpr double kConnectSeconds = 10;
constexpr double kKeepAliveSeconds = 30;
constexpr int kTcpReadsPerPass = 64;
constexpr std::size_t kReadChunk = 32768;

const std::string& keepAliveFrame() {
    static const std::string frame = encodeFrame({{"op", "ping"}, {"rid", 0}});
    return frame;
}

} // namespace

/// The worker's own state, alive for the thread's life.
struct Client::Worker {
    Socket tcp;
    bool connecting = false;
    std::string host; ///< host and port of the current connection
    std::uint16_t port = 0;
    Address address;
    double connectStart = 0;
    FrameDecoder decoder{kFrameLimit};
    std::string sendBuffer;
    std::size_t sent = 0; ///< bytes of `sendBuffer` already written
    bool dropPending = false;
    double lastSend = 0;
    std::vector<PollEntry> entries;
    std::vector<std::uint8_t> chunk = std::vector<std::uint8_t>(kReadChunk);
};

void Client::workerLoop() {
    Worker worker;
    while (!stop_.load()) {
        bool shouldConnect = false;
        std::string host;
        std::uint16_t port = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!worker.tcp.isOpen())
                while (!outbound_.empty() && outbound_.front().empty())
                    outbound_.pop_front();
            shouldConnect = wantConnection_ && !outbound_.empty();
            host = host_;
            port = port_;
        }
        double now = steadySeconds();
        if (!worker.tcp.isOpen() && shouldConnect && !connectPass(worker, host, port, now))
            continue;
        if (worker.tcp.isOpen() && worker.connecting && (host != worker.host || port != worker.port)) {
            worker.tcp.close();
            worker.connecting = false;
            continue;
        }

        worker.entries.clear();
        worker.entries.push_back({waker_.socket().handle(), true, false});
        bool hasTcp = worker.tcp.isOpen();
        if (hasTcp)
            worker.entries.push_back({worker.tcp.handle(), !worker.connecting,
                                      worker.connecting || worker.sent < worker.sendBuffer.size()});
        nat_.addPollEntries(worker.entries);
        waitSockets(worker.entries, nat_.busy() ? 20 : 250);
        if (worker.entries[0].readable)
            waker_.drain();
        now = steadySeconds();

        if (hasTcp && worker.connecting) {
            const PollEntry& entry = worker.entries[1];
            if (entry.writable || entry.failed) {
                int code = 0;
                int outcome = worker.tcp.finishConnect(&code);
                if (outcome == 1) {
                    worker.connecting = false;
                    connected_.store(true);
                    worker.lastSend = now;
                    postInbound({0, nullptr, {}, {}});
                } else if (outcome < 0) {
                    failConnection(worker, "cannot reach the services at " + formatAddress(worker.address) +
                                               " (error " + std::to_string(code) +
                                               (entry.failed ? ", poll error" : "") + ")");
                    continue;
                }
            }
            if (worker.connecting && now - worker.connectStart > kConnectSeconds) {
                failConnection(worker, "cannot reach the services at " + formatAddress(worker.address) +
                                           " (no answer in 10 s)");
                continue;
            }
        }
        if (hasTcp && !worker.connecting && worker.entries[1].readable && !readPass(worker))
            continue;
        if (worker.tcp.isOpen() && !worker.connecting)
            sendPass(worker, now);

        nat_.poll();
        nat_.update(now);
        for (nlohmann::json& event : nat_.takeEvents())
            postInbound({3, std::move(event), {}, {}});
    }
    worker.tcp.close();
    nat_.reset();
    connected_.store(false);
}

bool Client::connectPass(Worker& worker, const std::string& host, std::uint16_t port, double now) {
    Address address;
    std::string error;
    if (!resolveAddress(host, port, address, &error)) {
        failConnection(worker, "cannot find the services at " + host + ": " + error);
        return false;
    }
    Socket socket = Socket::connectTcp(address, &error);
    if (!socket.isOpen()) {
        failConnection(worker, "cannot reach the services at " + formatAddress(address) + ": " + error);
        return false;
    }
    worker.tcp = std::move(socket);
    worker.connecting = true;
    worker.host = host;
    worker.port = port;
    worker.address = address;
    worker.decoder.reset();
    worker.sendBuffer.clear();
    worker.sent = 0;
    worker.connectStart = now;
    return true;
}

bool Client::readPass(Worker& worker) {
    Frame frame;
    for (int i = 0; i < kTcpReadsPerPass; ++i) {
        std::int64_t got = worker.tcp.receive(worker.chunk.data(), worker.chunk.size());
        if (got == 0)
            return true;
        bool intact = got > 0 && worker.decoder.append(worker.chunk.data(), std::size_t(got));
        while (intact && worker.decoder.next(frame))
            handleFrame(worker, frame);
        if (got < 0 || worker.decoder.failed()) {
            failConnection(worker, worker.decoder.failed() ? "the services sent something that is not a frame"
                                                           : "the services closed the connection");
            return false;
        }
    }
    return true;
}

void Client::handleFrame(Worker& worker, Frame& frame) {
    const nlohmann::json& json = frame.json;
    if (jsonBool(json, "ok", false) && json.contains("natKey")) {
        std::uint64_t key = readKey(json, "natKey");
        std::int64_t udpPort = jsonInt(json, "udpPort", 0);
        if (key != 0 && udpPort >= 1 && udpPort <= 65535)
            nat_.start(worker.address, int(udpPort), key);
    }
    std::string event = jsonString(json, "ev", 40);
    if (event == "nat.punch")
        nat_.onPunch(json);
    else if (event == "nat.closed")
        nat_.onClosed(std::uint32_t(jsonInt(json, "pair", 0)));
    else if (event == "auth.replaced")
        nat_.reset();
    if (jsonInt(json, "rid", -1) == 0)
        return;
    postInbound({2, std::move(frame.json), std::move(frame.binary), {}});
    frame.json = nullptr;
    frame.binary.clear();
}

void Client::sendPass(Worker& worker, double now) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        while (!worker.dropPending && !outbound_.empty()) {
            std::string next = std::move(outbound_.front());
            outbound_.pop_front();
            if (next.empty())
                worker.dropPending = true;
            else
                worker.sendBuffer += next;
        }
    }
    bool idle = worker.sent == worker.sendBuffer.size();
    if (idle && now - worker.lastSend > kKeepAliveSeconds && connected_.load())
        worker.sendBuffer += keepAliveFrame();
    while (worker.sent < worker.sendBuffer.size()) {
        std::int64_t wrote =
            worker.tcp.send(worker.sendBuffer.data() + worker.sent, worker.sendBuffer.size() - worker.sent);
        if (wrote <= 0)
            break; // would block, or an error the read side will find
        worker.sent += std::size_t(wrote);
        worker.lastSend = now;
    }
    if (worker.sent < worker.sendBuffer.size()) {
        if (worker.sent * 2 >= worker.sendBuffer.size()) {
            worker.sendBuffer.erase(0, worker.sent);
            worker.sent = 0;
        }
        return;
    }
    worker.sendBuffer.clear();
    worker.sent = 0;
    if (!worker.dropPending)
        return;
    worker.dropPending = false;
    worker.tcp.close();
    worker.connecting = false;
    connected_.store(false);
    worker.decoder.reset();
    nat_.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    wantConnection_ = !outbound_.empty();
}

void Client::failConnection(Worker& worker, const std::string& reason) {
    worker.tcp.close();
    worker.connecting = false;
    worker.dropPending = false;
    connected_.store(false);
    worker.sendBuffer.clear();
    worker.sent = 0;
    worker.decoder.reset();
    nat_.reset();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        outbound_.clear();
        wantConnection_ = false;
    }
    postInbound({1, nullptr, {}, reason});
}

} // namespace KelmorOnline
