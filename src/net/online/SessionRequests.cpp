// Game sessions and dedicated servers: announcing a hosted session, registering a server, and joining, which
// reaches the host either at the address the services give ("via" "direct") or through a NAT pair whose loopback
// tunnel stands in for the host ("via" "punched" or "relay").

#include "net/online/Client.h"

#include "net/online/Support.h"

namespace KelmorOnline {
namespace {

constexpr double kPairRetrySeconds = 0.5;
constexpr int kLastPairRetry = 7;     // attempts 0 to 8: at most 9 "nat.connect" requests
constexpr double kPairGraceSeconds = 12; // beyond the punch time-out, for the relay to come up

} // namespace

void Client::createSession(const SessionInfo& info, ResultCallback callback) {
    nlohmann::json payload = {{"name", info.name},
                              {"mode", info.mode},
                              {"map", info.map},
                              {"region", info.region},
                              {"maxPlayers", info.maxPlayers},
                              {"players", info.players},
                              {"public", info.isPublic},
                              {"nat", info.nat},
                              {"attributes", info.attributes.is_object() ? info.attributes
                                                                         : nlohmann::json::object()}};
    if (info.port != 0)
        payload["port"] = info.port;
    if (!info.address.empty())
        payload["address"] = info.address;
    if (info.nat && info.port != 0)
        nat_.setGamePort(info.port);
    request("session.create", std::move(payload), std::move(callback));
}

void Client::registerServer(const ServerInfo& info, ResultCallback callback) {
    nlohmann::json payload = {{"key", info.key},         {"name", info.name},
                              {"region", info.region},   {"version", info.version},
                              {"modes", info.modes},     {"port", info.port},
                              {"maxPlayers", info.maxPlayers}};
    if (!info.address.empty())
        payload["address"] = info.address;
    request("server.register", std::move(payload), [this, callback = std::move(callback)](const Result& result) {
        registrationAnswer(result);
        if (callback)
            callback(result);
    });
}

void Client::joinSession(const std::string& session, ResultCallback callback) {
    request("session.join", {{"session", session}},
            [this, session, callback = std::move(callback)](const Result& result) {
                if (result.ok && jsonBool(result.data, "nat", false)) {
                    connectPair(session, result.data, callback, 0);
                    return;
                }
                Result copy = result;
                if (copy.ok)
                    copy.data["via"] = "direct";
                if (callback)
                    callback(copy);
            });
}

void Client::connectPair(const std::string& session, const nlohmann::json& data, ResultCallback callback,
                         int attempt) {
    request("nat.connect", {{"session", session}},
            [this, session, data, callback = std::move(callback), attempt](const Result& result) {
                if (result.ok) {
                    auto pair = std::uint32_t(jsonInt(result.data, "pair", 0));
                    NatPairInfo info;
                    if (nat_.pairInfo(pair, info) && info.ready) {
                        Result ready;
                        ready.ok = true;
                        ready.data = tunnelData(data, info.tunnelPort, info.path == 1, pair);
                        if (callback)
                            callback(ready);
                        return;
                    }
                    double deadline = steadySeconds() + config_.natPunchTimeout + kPairGraceSeconds;
                    pairWaiters_[pair] = {callback, deadline, data};
                    return;
                }
                bool unregistered = result.error == "not_registered" || result.error == "host_not_registered";
                if (unregistered && attempt <= kLastPairRetry) {
                    timedCalls_.push_back({steadySeconds() + kPairRetrySeconds, [this, session, data, callback,
                                                                                attempt] {
                                               connectPair(session, data, callback, attempt + 1);
                                           }});
                    return;
                }
                if (callback)
                    callback(result);
            });
}

nlohmann::json Client::tunnelData(const nlohmann::json& saved, std::uint16_t port, bool direct, std::uint32_t pair) {
    nlohmann::json data = saved.is_object() ? saved : nlohmann::json::object();
    data["address"] = "127.0.0.1";
    data["port"] = port;
    data["via"] = direct ? "punched" : "relay";
    data["pair"] = pair;
    return data;
}

} // namespace KelmorOnline
