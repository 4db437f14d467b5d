// 100,000 unreliable 200-byte messages from a client to a server on loopback,
// through two `NetDriver`s and through the same bare ENet calls. Both sides
// send in batches of 100, flush, and let the server take what arrived (waits
// of at most 1 ms on its socket; a batch ends when all of it arrived or the
// socket stays quiet), so the ratio shows what the driver adds: the peer
// table, the counting and the copy of each payload into its event.

#include "BenchRatios.h"

#include "net/NetDriver.h"

#include <enet/enet.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int messageCount = 100000;
constexpr int batch = 100;
const std::vector<std::uint8_t> payload(200, 0x5A);

void DriverMessages(benchmark::State& state) {
    NetDriver server, client;
    std::vector<NetDriver::Event> events;
    if (!server.listen(0, 4, true) || !client.connect("127.0.0.1", server.boundPort())) {
        state.SkipWithError("no loopback host");
        return;
    }
    while (client.connectedPeerCount() == 0 || server.connectedPeerCount() == 0) {
        server.poll(events, 1);
        client.poll(events, 1);
    }
    std::int64_t received = 0;
    for (auto _ : state) {
        for (int sent = 0; sent < messageCount; sent += batch) {
            for (int i = 0; i < batch; ++i) {
                client.send(1, payload.data(), payload.size(), 1);
            }
            client.flush();
            std::size_t got = 0;
            while (got < batch) {
                events.clear();
                server.poll(events, 1);
                if (events.empty()) {
                    break;
                }
                got += events.size();
            }
            received += std::int64_t(got);
        }
    }
    state.counters["received"] = double(received) / double(state.iterations());
}

void BareEnetMessages(benchmark::State& state) {
    enet_initialize();
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    ENetHost* server = enet_host_create(&address, 4, 2, 0, 0);
    ENetAddress local{};
    enet_address_set_host_ip(&local, "127.0.0.1");
    ENetHost* client = enet_host_create(&local, 1, 2, 0, 0);
    if (server == nullptr || client == nullptr) {
        state.SkipWithError("no loopback host");
        return;
    }
    ENetPeer* peer = enet_host_connect(client, &server->address, 2, 0);
    ENetEvent event;
    bool up = false, accepted = false;
    while (!up || !accepted) {
        if (enet_host_service(server, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT) {
            accepted = true;
        }
        if (enet_host_service(client, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT) {
            up = true;
        }
    }
    std::int64_t received = 0;
    for (auto _ : state) {
        for (int sent = 0; sent < messageCount; sent += batch) {
            for (int i = 0; i < batch; ++i) {
                enet_peer_send(peer, 1, enet_packet_create(payload.data(), payload.size(), 0));
            }
            enet_host_flush(client);
            std::size_t got = 0;
            while (got < batch) {
                std::size_t now = 0;
                int wait = 1;
                while (enet_host_service(server, &event, std::uint32_t(wait)) > 0) {
                    wait = 0;
                    if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                        enet_packet_destroy(event.packet);
                        ++now;
                    }
                }
                if (now == 0) {
                    break;
                }
                got += now;
            }
            received += std::int64_t(got);
        }
    }
    state.counters["received"] = double(received) / double(state.iterations());
    enet_peer_disconnect_now(peer, 0);
    enet_host_destroy(client);
    enet_host_destroy(server);
}

} // namespace

BENCHMARK(DriverMessages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BareEnetMessages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BenchRatios::Reporter reporter({{"100,000 unreliable messages: NetDriver / bare ENet", "DriverMessages",
                                     "BareEnetMessages", ""}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
