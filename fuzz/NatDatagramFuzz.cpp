// Fuzzes the NAT datagram reader with a live engine: a joiner pair and a host pair exist, and the first input
// byte chooses the sender (the services' endpoint, the peer, or a stranger), so that every check past the header
// is reached. Replies and deliveries go to loopback sockets of this program.

#include "net/online/NatTraversal.h"
#include "net/online/Sockets.h"

#include <cstdint>
#include <nlohmann/json.hpp>

namespace {

struct Stage {
    KelmorOnline::Socket services = KelmorOnline::Socket::openUdp({0x7F000001, 0}, nullptr);
    KelmorOnline::Socket peer = KelmorOnline::Socket::openUdp({0x7F000001, 0}, nullptr);
    KelmorOnline::Socket game = KelmorOnline::Socket::openUdp({0x7F000001, 0}, nullptr);
    KelmorOnline::NatTraversal nat;

    Stage() {
        nat.start(services.localAddress(), services.localAddress().port, 0x1122334455667788ull);
        nat.setGamePort(game.localAddress().port);
        std::string peerText = KelmorOnline::formatAddress(peer.localAddress());
        for (int pair : {1, 2})
            nat.onPunch({{"pair", pair}, {"role", pair == 1 ? "joiner" : "host"}, {"punchToken", "0001020304050607"},
                         {"relayKey", "08090a0b0c0d0e0f"}, {"public", peerText}});
    }

    /// Empties the sockets the engine sends to, so that they never fill up.
    void drain() {
        char buffer[2048];
        KelmorOnline::Address from;
        for (KelmorOnline::Socket* socket : {&services, &peer, &game})
            while (socket->receiveFrom(buffer, sizeof buffer, from) > 0) {
            }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Stage stage;
    if (size < 1)
        return 0;
    KelmorOnline::Address from = data[0] % 3 == 0   ? stage.services.localAddress()
                                 : data[0] % 3 == 1 ? stage.peer.localAddress()
                                                    : KelmorOnline::Address{0x0A000001, 4000};
    stage.nat.handleDatagram(from, data + 1, size - 1);
    stage.nat.takeEvents();
    std::uint32_t pair;
    std::string payload;
    while (stage.nat.receive(pair, payload)) {
    }
    stage.drain();
    return 0;
}
