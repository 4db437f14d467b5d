// NAT pairs: registration with the services' UDP endpoint, hole punching, the relay fallback and the loopback
// tunnel.
//
// The engine is disabled until `start` brings a key and a UDP port and the socket opens. While the registration is
// unanswered it is sent every 0.5 s (120 times, then every 15 s); once answered, every 15 s to keep the mapping
// toward the services alive. A pair made by a "nat.punch" notice punches every 0.1 s toward its candidates until a
// punch reply makes it direct or the punch time-out makes it relay; its first decision emits "nat.ready". A relay
// pair keeps answering punches, so a late reply still moves it to the direct path ("nat.path"); a direct pair never
// goes back. Every pair sends an empty relay datagram every 10 s to keep its relay binding, and a direct pair a
// keepalive every 5 s unless data went out. Payloads from the peer go to the tunnel: on the host from a loopback
// socket of the pair's own to the game port, on the joiner to the latest local sender; with nowhere to go they wait
// in a queue of at most 1024.

#include "net/online/NatTraversal.h"

#include "net/online/NatPackets.h"
#include "net/online/Support.h"

#include <algorithm>

namespace KelmorOnline {
namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr int kDatagramReadsPerPass = 512;
constexpr std::size_t kMaxEndpoints = 8;
constexpr std::size_t kMaxWaiting = 1024;

void addEndpoint(std::vector<Address>& list, const Address& endpoint) {
    if (list.size() < kMaxEndpoints && std::find(list.begin(), list.end(), endpoint) == list.end())
        list.push_back(endpoint);
}

bool contains(const std::vector<Address>& list, const Address& endpoint) {
    return std::find(list.begin(), list.end(), endpoint) != list.end();
}

/// A "public" or "local" member of a notice that names a usable endpoint.
bool readEndpoint(const nlohmann::json& notice, const char* member, Address& out) {
    Address parsed;
    if (!parseAddress(jsonString(notice, member, 32), parsed) || parsed.ip == 0 || parsed.port == 0)
        return false;
    out = parsed;
    return true;
}

nlohmann::json closedEvent(std::uint32_t pair) { return {{"ev", "nat.closed"}, {"pair", pair}}; }

} // namespace

void NatTraversal::start(const Address& services, int udpPort, std::uint64_t natKey) {
    std::lock_guard<std::mutex> lock(mutex_);
    services_ = {services.ip, std::uint16_t(udpPort > 0 && udpPort <= 65535 ? udpPort : 0)};
    natKey_ = natKey;
    registeredAt_ = 0;
    registerCount_ = 0;
    enabled_ = services_.port != 0 && natKey != 0;
    if (!enabled_)
        return;
    if (!socket_.isOpen()) {
        std::string error;
        socket_ = Socket::openUdp({isLoopback(services.ip) ? kLoopback : 0, 0}, &error);
        if (!socket_.isOpen()) {
            log(Severity::Warning, "Online: no UDP socket for NAT traversal: %s", error.c_str());
            enabled_ = false;
            return;
        }
    }
    sendRegisterLocked(steadySeconds());
}

void NatTraversal::sendRegisterLocked(double now) {
    Address local = socket_.localAddress();
    if (local.ip == 0)
        local.ip = localAddressFor(services_);
    std::uint8_t datagram[kMaxNatDatagram];
    sendDatagram(datagram, buildRegister(datagram, natKey_, local), services_);
    ++registerCount_;
    lastRegisterSent_ = now;
}

void NatTraversal::sendDatagram(const std::uint8_t* bytes, std::size_t size, const Address& to) {
    socket_.sendTo(bytes, int(size), to); // a lost datagram is covered by the schedules' repetition
}

void NatTraversal::addPollEntries(std::vector<PollEntry>& entries) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (socket_.isOpen())
        entries.push_back({socket_.handle(), true, false});
    for (const auto& [id, pair] : pairs_)
        if (pair.tunnel.isOpen())
            entries.push_back({pair.tunnel.handle(), true, false});
}

bool NatTraversal::busy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return enabled_ && (!pairs_.empty() || registeredAt_ == 0);
}

void NatTraversal::poll() {
    std::lock_guard<std::mutex> lock(mutex_);
    double now = steadySeconds();
    std::uint8_t buffer[kNatReceiveBuffer];
    for (int i = 0; i < kDatagramReadsPerPass && socket_.isOpen(); ++i) {
        Address from;
        int size = socket_.receiveFrom(buffer, sizeof buffer, from);
        if (size <= 0)
            break;
        handleDatagramLocked(from, buffer, std::size_t(size), now);
    }
    for (auto& [id, pair] : pairs_)
        if (pair.tunnel.isOpen())
            pumpTunnelLocked(pair);
}

void NatTraversal::handleDatagram(const Address& from, const std::uint8_t* bytes, std::size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    handleDatagramLocked(from, bytes, size, steadySeconds());
}

void NatTraversal::handleDatagramLocked(const Address& from, const std::uint8_t* bytes, std::size_t size,
                                        double now) {
    NatDatagram datagram;
    if (!readDatagram(bytes, size, datagram))
        return;
    if (datagram.type == NatType::Registered) {
        if (from == services_) {
            publicEndpoint_ = datagram.endpoint;
            registeredAt_ = now > 0 ? now : 1e-9;
        }
        return;
    }
    auto found = pairs_.find(datagram.pair);
    if (found == pairs_.end())
        return;
    Pair& pair = found->second;
    std::uint8_t reply[kMaxNatDatagram];
    switch (datagram.type) {
    case NatType::Punch:
    case NatType::PunchReply:
        if (datagram.token != pair.punchToken || pair.forceRelay)
            return;
        addEndpoint(pair.confirmed, from);
        if (datagram.type == NatType::Punch) {
            sendDatagram(reply, buildPunch(reply, NatType::PunchReply, pair.info.id, pair.punchToken), from);
            addEndpoint(pair.candidates, from);
            return;
        }
        pair.directEndpoint = from;
        pair.info.directText = formatAddress(from);
        if (pair.info.path != 1) {
            bool wasReady = pair.info.ready;
            setPathLocked(pair, 1);
            if (wasReady)
                events_.push_back({{"ev", "nat.path"}, {"pair", pair.info.id}, {"via", "direct"}});
        }
        return;
    case NatType::DirectData:
        if (contains(pair.confirmed, from))
            deliverLocked(pair, datagram.payload, datagram.payloadSize);
        return;
    case NatType::Relayed:
        if (from == services_)
            deliverLocked(pair, datagram.payload, datagram.payloadSize);
        return;
    default:
        return;
    }
}

void NatTraversal::setPathLocked(Pair& pair, int path) {
    pair.info.path = path;
    if (pair.info.ready)
        return;
    pair.info.ready = true;
    events_.push_back({{"ev", "nat.ready"},
                       {"pair", pair.info.id},
                       {"via", path == 1 ? "direct" : "relay"},
                       {"host", pair.info.isHost},
                       {"peer", pair.info.peer},
                       {"peerName", pair.info.peerName},
                       {"session", pair.info.session},
                       {"tunnelPort", pair.info.tunnelPort}});
}

void NatTraversal::pumpTunnelLocked(Pair& pair) {
    std::uint8_t buffer[kNatReceiveBuffer];
    double now = steadySeconds();
    for (int i = 0; i < kDatagramReadsPerPass; ++i) {
        Address from;
        int size = pair.tunnel.receiveFrom(buffer, sizeof buffer, from);
        if (size <= 0)
            return;
        if (!isLoopback(from.ip))
            continue;
        if (pair.info.isHost) {
            if (from.port != gamePort_)
                continue;
        } else {
            pair.localEndpoint = from;
            pair.localKnown = true;
        }
        if (std::size_t(size) <= kMaxNatPayload && socket_.isOpen())
            transmitLocked(pair, buffer, std::size_t(size), now);
    }
}

void NatTraversal::transmitLocked(Pair& pair, const void* payload, std::size_t size, double now) {
    std::uint8_t datagram[kMaxNatDatagram];
    if (pair.info.path == 1) {
        sendDatagram(datagram, buildDirectData(datagram, pair.info.id, payload, size), pair.directEndpoint);
    } else {
        sendDatagram(datagram, buildRelay(datagram, pair.info.id, pair.relayKey, payload, size), services_);
        pair.lastRelaySent = now;
    }
    pair.info.bytesSent += size;
    pair.lastSent = now;
}

void NatTraversal::deliverLocked(Pair& pair, const std::uint8_t* payload, std::size_t size) {
    pair.info.bytesReceived += size;
    if (pair.info.isHost && gamePort_ != 0) {
        if (!pair.tunnel.isOpen())
            pair.tunnel = Socket::openUdp({kLoopback, 0}, nullptr);
        pair.tunnel.sendTo(payload, int(size), {kLoopback, gamePort_});
        return;
    }
    if (!pair.info.isHost && pair.localKnown) {
        pair.tunnel.sendTo(payload, int(size), pair.localEndpoint);
        return;
    }
    if (received_.size() >= kMaxWaiting)
        received_.pop_front();
    received_.emplace_back(pair.info.id, std::string(reinterpret_cast<const char*>(payload), size));
}

void NatTraversal::update(double now) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!enabled_)
        return;
    if (socket_.isOpen()) {
        double sinceRegister = now - lastRegisterSent_;
        bool due = registeredAt_ == 0 ? sinceRegister >= 0.5 && (registerCount_ < 120 || sinceRegister >= 15)
                                      : sinceRegister >= 15;
        if (due)
            sendRegisterLocked(now);
    }
    std::uint8_t datagram[kMaxNatDatagram];
    for (auto& [id, pair] : pairs_) {
        if (pair.info.path == 0) {
            if (now - pair.createdAt >= punchTimeout_) {
                setPathLocked(pair, 2);
            } else if (now - pair.lastPunch >= 0.1) {
                pair.lastPunch = now;
                for (const Address& candidate : pair.candidates)
                    sendDatagram(datagram, buildPunch(datagram, NatType::Punch, id, pair.punchToken), candidate);
            }
        } else if (pair.info.path == 1 && now - pair.lastSent >= 5) {
            sendDatagram(datagram, buildKeepalive(datagram, id), pair.directEndpoint);
            pair.lastSent = now;
        }
        if (now - pair.lastRelaySent >= 10) {
            sendDatagram(datagram, buildRelay(datagram, id, pair.relayKey, nullptr, 0), services_);
            pair.lastRelaySent = now;
        }
    }
}

std::vector<nlohmann::json> NatTraversal::takeEvents() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<nlohmann::json> events;
    events.swap(events_);
    return events;
}

void NatTraversal::onPunch(const nlohmann::json& notice) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::int64_t number = std::min<std::int64_t>(jsonInt(notice, "pair", 0), 0xFFFFFFFF);
    if (number <= 0 || !enabled_ || pairs_.count(std::uint32_t(number)))
        return;
    Pair pair;
    pair.info.id = std::uint32_t(number);
    pair.info.peer = std::uint64_t(std::max<std::int64_t>(jsonInt(notice, "peer", 0), 0));
    pair.info.peerName = jsonString(notice, "peerName", 64);
    pair.info.session = jsonString(notice, "session", 40);
    pair.info.isHost = jsonString(notice, "role", 16) == "host";
    pair.relayKey = readKey(notice, "relayKey");
    pair.punchToken = readKey(notice, "punchToken");
    Address publicEndpoint, localEndpoint;
    bool hasPublic = readEndpoint(notice, "public", publicEndpoint);
    if (hasPublic)
        pair.candidates.push_back(publicEndpoint);
    if (readEndpoint(notice, "local", localEndpoint) && !(hasPublic && localEndpoint == publicEndpoint))
        pair.candidates.push_back(localEndpoint);
    pair.forceRelay = forceRelay_ || jsonBool(notice, "forceRelay", false);
    double now = steadySeconds();
    pair.createdAt = pair.lastSent = pair.lastRelaySent = now;
    if (!pair.info.isHost) {
        pair.tunnel = Socket::openUdp({kLoopback, 0}, nullptr);
        pair.info.tunnelPort = pair.tunnel.localAddress().port;
    }
    Pair& inserted = pairs_.emplace(pair.info.id, std::move(pair)).first->second;
    if (inserted.forceRelay || inserted.candidates.empty())
        setPathLocked(inserted, 2);
}

void NatTraversal::onClosed(std::uint32_t pair) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pairs_.erase(pair))
        events_.push_back(closedEvent(pair));
}

void NatTraversal::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [id, pair] : pairs_)
        events_.push_back(closedEvent(id));
    pairs_.clear();
    received_.clear();
    socket_.close();
    enabled_ = false;
    registeredAt_ = 0;
    natKey_ = 0;
}

bool NatTraversal::pairInfo(std::uint32_t pair, NatPairInfo& out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = pairs_.find(pair);
    if (found == pairs_.end())
        return false;
    out = found->second.info;
    return true;
}

void NatTraversal::setGamePort(std::uint16_t port) {
    std::lock_guard<std::mutex> lock(mutex_);
    gamePort_ = port;
}

void NatTraversal::setForceRelay(bool force) {
    std::lock_guard<std::mutex> lock(mutex_);
    forceRelay_ = force;
}

void NatTraversal::setPunchTimeout(double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    punchTimeout_ = std::clamp(seconds, 0.2, 30.0);
}

bool NatTraversal::send(std::uint32_t pair, const void* bytes, std::size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = pairs_.find(pair);
    if (found == pairs_.end() || size > kMaxNatPayload)
        return false;
    if (socket_.isOpen())
        transmitLocked(found->second, bytes, size, steadySeconds());
    return true;
}

bool NatTraversal::receive(std::uint32_t& pair, std::string& payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (received_.empty())
        return false;
    pair = received_.front().first;
    payload = std::move(received_.front().second);
    received_.pop_front();
    return true;
}

void NatTraversal::closePair(std::uint32_t pair) {
    std::lock_guard<std::mutex> lock(mutex_);
    pairs_.erase(pair);
}

std::vector<NatPairInfo> NatTraversal::pairs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<NatPairInfo> list;
    for (const auto& [id, pair] : pairs_)
        list.push_back(pair.info);
    return list;
}

std::string NatTraversal::publicAddress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return registeredAt_ > 0 ? formatAddress(publicEndpoint_) : std::string();
}

bool NatTraversal::registered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return registeredAt_ > 0;
}

std::uint16_t NatTraversal::gamePort() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gamePort_;
}

double NatTraversal::punchTimeout() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return punchTimeout_;
}

Address NatTraversal::localAddress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return socket_.localAddress();
}

void NatTraversal::registerNow() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (enabled_ && socket_.isOpen())
        sendRegisterLocked(steadySeconds());
}

} // namespace KelmorOnline
