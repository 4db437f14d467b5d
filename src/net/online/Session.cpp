// The signed-in session on the game thread: listeners, sign-out, the loss of the connection and the resumption.
//
// States: 0 signed out, 1 signing in or reconnecting, 2 signed in. A loss of the connection while signed in with
// `autoReconnect` and a token plans an "auth.resume" one back-off later (state 1); `tick` sends it when no request
// is in flight. A resume that fails for a passing reason doubles the back-off (1, 2, 4, 8, 16, 30, 30 ... s) and
// plans the next; one refused with "invalid_token", "expired_token", "wrong_game" or "unsupported_protocol" ends the
// session ("logged_out"). A success resets the back-off to 1 s ("reconnected").

#include "net/online/Client.h"

#include "net/online/Support.h"

#include <algorithm>

namespace KelmorOnline {
namespace {

constexpr double kMaxBackoff = 30;

bool isFinalResumeError(const std::string& error) {
    return error == "invalid_token" || error == "expired_token" || error == "wrong_game" ||
           error == "unsupported_protocol";
}

} // namespace

int Client::addEventListener(EventListener listener) {
    int id = nextListener_++;
    listeners_[id] = std::move(listener);
    return id;
}

void Client::removeEventListener(int id) { listeners_.erase(id); }

void Client::emit(const Event& event) {
    std::map<int, EventListener> listeners = listeners_;
    for (auto& [id, listener] : listeners)
        if (listener)
            listener(event);
}

void Client::logout() {
    if (state_ == State::SignedOut && !resumable_)
        return;
    std::string token = std::move(token_);
    state_ = State::SignedOut;
    token_.clear();
    displayName_.clear();
    userId_ = 0;
    resumable_ = false;
    reconnectTime_ = 0;
    serverId_ = 0;
    if (connected_.load())
        queueFrame(encodeFrame({{"op", "auth.logout"}, {"rid", 0}, {"token", token}}), true);
}

void Client::onConnectionLost(const std::string& reason, double now) {
    std::map<std::int64_t, PendingRequest> pending = std::move(pending_);
    pending_.clear();
    for (auto& [rid, request] : pending)
        fail(request.callback, "disconnected", reason);
    std::map<std::uint32_t, PairWaiter> waiters = std::move(pairWaiters_);
    pairWaiters_.clear();
    for (auto& [pair, waiter] : waiters)
        fail(waiter.callback, "disconnected", reason);
    serverId_ = 0;

    bool canResume = config_.autoReconnect && !token_.empty();
    bool reconnecting = false;
    if (state_ == State::SignedIn || reconnectTime_ > 0 || resumable_) {
        reconnecting = canResume;
        if (reconnecting && reconnectTime_ <= 0)
            reconnectTime_ = now + backoff_;
    }
    state_ = reconnecting ? State::SigningIn : State::SignedOut;
    emit({"disconnected", {{"reason", reason}, {"reconnecting", reconnecting}}});
}

void Client::resumeAnswer(const Result& result) {
    if (result.ok) {
        backoff_ = 1;
        emit({"reconnected", {{"user", userId_}}});
        return;
    }
    if (isFinalResumeError(result.error)) {
        token_.clear();
        resumable_ = false;
        state_ = State::SignedOut;
        emit({"logged_out", {{"reason", result.message}}});
        return;
    }
    state_ = State::SigningIn;
    backoff_ = std::min(kMaxBackoff, backoff_ * 2);
    reconnectTime_ = steadySeconds() + backoff_;
}

void Client::registrationAnswer(const Result& result) {
    if (!result.ok)
        return;
    serverId_ = std::uint64_t(std::max<std::int64_t>(jsonInt(result.data, "server", 0), 0));
    heartbeatInterval_ = std::clamp(jsonNumber(result.data, "heartbeat", 10), 1.0, 600.0);
    lastHeartbeat_ = steadySeconds();
}

} // namespace KelmorOnline
