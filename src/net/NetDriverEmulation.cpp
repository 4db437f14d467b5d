// The driver's emulated path.
//
// Outgoing packets wait in `delayed` with a due time on the steady clock; the
// queue is sorted again, stably, at every release, so entries with equal due
// times leave in the order they were queued. Reliable packets are never
// reordered: each gets a due time no earlier than the previous reliable one
// (`lastReliableDue`), and a lost reliable packet is delivered late instead
// of dropped, as ENet would resend it. The random source is xorshift32 with a
// fixed seed per driver, so two fresh drivers given the same sends make the
// same choices.

#include "net/NetDriver.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>

namespace {

double steadySeconds() {
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count()) /
           1e9;
}

} // namespace

float NetDriver::nextRandom() {
    std::uint32_t s = randomState;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    randomState = s;
    return float(s & 0xFFFFFFu) * (1.0f / 16777216.0f);
}

void NetDriver::queueEmulated(std::uint32_t peer, const void* data, std::size_t size, std::uint8_t channel) {
    const bool reliable = channel == 0;
    const double now = steadySeconds();
    const double delay = double(nextRandom() * emulation.jitter + emulation.lag) / 1000.0;
    double due = now + delay;
    if (emulation.loss > nextRandom() * 100.0f) {
        ++emulatedLost;
        if (!reliable) {
            return;
        }
        due = std::max(now + double(emulation.lag) / 500.0 + 0.2 + delay, lastReliableDue);
        lastReliableDue = due;
    } else if (reliable) {
        due = std::max(now + delay, lastReliableDue);
        lastReliableDue = due;
    } else if (emulation.out_of_order > nextRandom() * 100.0f) {
        ++emulatedReordered;
        due = now + double(emulation.jitter) / 1000.0 + 0.04 + delay;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    delayed.push_back(DelayedPacket{due, peer, channel, std::vector<std::uint8_t>(bytes, bytes + size)});
    if (!reliable && emulation.duplicate > nextRandom() * 100.0f) {
        ++emulatedDuplicated;
        delayed.push_back(DelayedPacket{due + 0.001, peer, channel, std::vector<std::uint8_t>(bytes, bytes + size)});
    }
}

void NetDriver::releaseDue(bool force) {
    if (delayed.empty()) {
        return;
    }
    const double now = steadySeconds();
    std::stable_sort(delayed.begin(), delayed.end(),
                     [](const DelayedPacket& a, const DelayedPacket& b) { return a.due < b.due; });
    std::size_t released = 0;
    for (; released < delayed.size(); ++released) {
        const DelayedPacket& packet = delayed[released];
        if (!force && packet.due > now) {
            break;
        }
        if (host != nullptr && (packet.peer == 0 || slot(packet.peer) != nullptr)) {
            sendNow(packet.peer, packet.data.data(), packet.data.size(), packet.channel);
        }
    }
    delayed.erase(delayed.begin(), delayed.begin() + long(released));
}

void NetDriver::releaseDueAt(bool force) {
    if (!delayed.empty()) {
        releaseDue(force);
    }
}
