// The per-frame step on the game thread: everything a user of the client sees happens here.
//
// Order: the inbox (losses, answers, notices, NAT events, in the order the worker posted them), request
// time-outs, pair time-outs, the planned resumption, due timed calls, the server heartbeat. Every callback is
// called at most once because its entry leaves its map before the call; maps are moved out or their keys collected
// and looked up again, so callbacks may send requests, add listeners and plan calls while the step runs.

#include "net/online/Client.h"

#include "net/online/Support.h"

namespace KelmorOnline {

void Client::tick() {
    std::deque<Inbound> items;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items.swap(inbox_);
    }
    double now = steadySeconds();
    for (Inbound& item : items) {
        if (item.kind == 1)
            onConnectionLost(item.text, now);
        else if (item.kind == 2)
            onFrame(item);
        else if (item.kind == 3)
            onNatEvent(item);
    }
    expireRequests(now);
    expirePairs(now);
    if (reconnectTime_ > 0 && now >= reconnectTime_ && pending_.empty()) {
        reconnectTime_ = 0;
        login("auth.resume", {{"token", token_}}, [this](const Result& result) { resumeAnswer(result); });
    }
    runTimedCalls(now);
    if (serverId_ != 0 && now - lastHeartbeat_ >= heartbeatInterval_) {
        lastHeartbeat_ = now;
        request("server.heartbeat", {{"players", serverPlayers_.load()}});
    }
}

void Client::onFrame(Inbound& item) {
    nlohmann::json& json = item.json;
    std::int64_t rid = jsonInt(json, "rid", 0);
    if (rid < 1) {
        std::string name = jsonString(json, "ev", 40);
        if (name.empty())
            return;
        if (name == "auth.replaced") {
            state_ = State::SignedOut;
            token_.clear();
            resumable_ = false;
            reconnectTime_ = 0;
        }
        json.erase("ev");
        emit({name, std::move(json)});
        return;
    }
    auto found = pending_.find(rid);
    if (found == pending_.end())
        return;
    ResultCallback callback = std::move(found->second.callback);
    pending_.erase(found);
    Result result;
    result.ok = jsonBool(json, "ok", false);
    result.error = jsonString(json, "error", 64);
    result.message = jsonString(json, "message", 512);
    json.erase("rid");
    json.erase("ok");
    result.data = std::move(json);
    result.binary = std::move(item.binary);
    if (callback)
        callback(result);
}

void Client::onNatEvent(Inbound& item) {
    nlohmann::json& json = item.json;
    std::string name = jsonString(json, "ev", 40);
    if (name == "nat.ready") {
        auto pair = std::uint32_t(jsonInt(json, "pair", 0));
        auto found = pairWaiters_.find(pair);
        if (found != pairWaiters_.end()) {
            PairWaiter waiter = std::move(found->second);
            pairWaiters_.erase(found);
            Result ready;
            ready.ok = true;
            ready.data = tunnelData(waiter.data, std::uint16_t(jsonInt(json, "tunnelPort", 0)),
                                    jsonString(json, "via", 256) == "direct", pair);
            if (waiter.callback)
                waiter.callback(ready);
        }
    }
    if (json.is_object())
        json.erase("ev");
    emit({name, std::move(json)});
}

void Client::expireRequests(double now) {
    std::vector<std::int64_t> expired;
    for (const auto& [rid, request] : pending_)
        if (request.deadline < now)
            expired.push_back(rid);
    for (std::int64_t rid : expired) {
        auto found = pending_.find(rid);
        if (found == pending_.end())
            continue;
        PendingRequest request = std::move(found->second);
        pending_.erase(found);
        fail(request.callback, "timeout", "the services did not answer " + request.op + " in time");
    }
}

void Client::expirePairs(double now) {
    std::vector<std::uint32_t> expired;
    for (const auto& [pair, waiter] : pairWaiters_)
        if (waiter.deadline < now)
            expired.push_back(pair);
    for (std::uint32_t pair : expired) {
        auto found = pairWaiters_.find(pair);
        if (found == pairWaiters_.end())
            continue;
        PairWaiter waiter = std::move(found->second);
        pairWaiters_.erase(found);
        fail(waiter.callback, "nat_timeout", "no path to the host was found");
    }
}

void Client::runTimedCalls(double now) {
    std::vector<TimedCall> due;
    std::vector<TimedCall> later;
    for (TimedCall& call : timedCalls_)
        (call.due <= now ? due : later).push_back(std::move(call));
    timedCalls_ = std::move(later);
    for (TimedCall& call : due)
        call.call();
}

} // namespace KelmorOnline
