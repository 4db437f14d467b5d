// The client object and the queues between the game thread and the worker.
//
// The game thread encodes every frame itself and pushes it onto the outbound queue under the client mutex, sets
// want-connection and wakes the worker through its loopback waker; an empty entry in the queue is a drop marker
// (sign-out, a new address): the worker writes the frames before it, then closes the connection. The worker hands
// back what it receives through the inbox, which `tick` swaps out whole under the same mutex. Nothing else is
// shared: the session, the pending requests and the listeners belong to the game thread.

#include "net/online/Client.h"

#include "net/online/Support.h"

namespace KelmorOnline {

Client::Client() : Client(Config{}) {}

Client::Client(const Config& config) : config_(config), host_(config.host), port_(config.port) {
    nat_.setForceRelay(config.forceRelay);
    nat_.setPunchTimeout(config.natPunchTimeout);
}

Client::~Client() {
    stop_.store(true);
    if (thread_.joinable()) {
        waker_.wake();
        thread_.join();
    }
}

void Client::configure(const Config& config) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if ((config.host != host_ || config.port != port_) && connected_.load())
            outbound_.push_back({});
        host_ = config.host;
        port_ = config.port;
    }
    config_ = config;
    nat_.setForceRelay(config.forceRelay);
    nat_.setPunchTimeout(config.natPunchTimeout);
}

void Client::ensureThread() {
    if (thread_.joinable())
        return;
    waker_.open();
    nat_.setForceRelay(config_.forceRelay);
    nat_.setPunchTimeout(config_.natPunchTimeout);
    thread_ = std::thread([this] { workerLoop(); });
}

void Client::postInbound(Inbound item) {
    std::lock_guard<std::mutex> lock(mutex_);
    inbox_.push_back(std::move(item));
}

void Client::queueFrame(std::string frame, bool dropAfter) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        outbound_.push_back(std::move(frame));
        if (dropAfter)
            outbound_.push_back({});
        wantConnection_ = true;
    }
    waker_.wake();
}

void Client::fail(const ResultCallback& callback, const std::string& error, const std::string& message) {
    if (!callback)
        return;
    Result result;
    result.error = error;
    result.message = message;
    callback(result);
}

} // namespace KelmorOnline
