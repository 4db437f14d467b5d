// Sign-in: by device, by e-mail and password, by registering, or by resuming with a token. Every one goes through
// `login`, which stamps the protocol version and the game id, and keeps the user id, display name and token of an
// ok answer. A failure never touches those three; it only settles the state of a first sign-in.

#include "net/online/Client.h"

#include "net/online/Support.h"

#include <algorithm>

namespace KelmorOnline {

void Client::login(const std::string& op, nlohmann::json payload, ResultCallback callback) {
    if (state_ != State::SignedIn)
        state_ = State::SigningIn;
    if (!payload.is_object())
        payload = nlohmann::json::object();
    payload["proto"] = 1u;
    payload["game"] = config_.game;
    request(op, std::move(payload), [this, callback = std::move(callback)](const Result& result) {
        signInAnswer(result);
        if (callback)
            callback(result);
    });
}

void Client::signInAnswer(const Result& result) {
    if (result.ok) {
        applySignIn(result);
        return;
    }
    if (state_ == State::SigningIn && reconnectTime_ <= 0)
        state_ = userId_ != 0 && resumable_ ? State::SigningIn : State::SignedOut;
}

void Client::applySignIn(const Result& result) {
    userId_ = std::uint64_t(std::max<std::int64_t>(jsonInt(result.data, "user", 0), 0));
    displayName_ = jsonString(result.data, "name", 64);
    token_ = jsonString(result.data, "token", 128);
    state_ = State::SignedIn;
    resumable_ = true;
    reconnectTime_ = 0;
}

void Client::loginDevice(const std::string& device, const std::string& name, ResultCallback callback) {
    login("auth.device", {{"device", device}, {"name", name}}, std::move(callback));
}

void Client::loginEmail(const std::string& email, const std::string& password, ResultCallback callback) {
    login("auth.login", {{"email", email}, {"password", password}}, std::move(callback));
}

void Client::registerAccount(const std::string& email, const std::string& password, const std::string& name,
                             ResultCallback callback) {
    login("auth.register", {{"email", email}, {"password", password}, {"name", name}}, std::move(callback));
}

void Client::resume(const std::string& token, ResultCallback callback) {
    login("auth.resume", {{"token", token}}, std::move(callback));
}

} // namespace KelmorOnline
