// One server tick's snapshots for a full match: 100 fighters, each of 100 receivers getting its own snapshot
// written by the match and applied by a client match, beside a bare loop that writes and reads the same fields
// with the engine's byte codec (no quantisation rules, no client-side effects).

#include "BenchRatios.h"

#include "game/data/Catalog.h"
#include "game/match/Match.h"

#include "core/netcodec/NetCodec.h"

#include <memory>

namespace {

using namespace tavrok;

constexpr int kFighters = 100;

struct Matches {
    Catalog catalog;
    std::unique_ptr<Match> server, client;

    Matches() {
        catalog.load("");
        server = std::make_unique<Match>(nullptr, nullptr, &catalog);
        client = std::make_unique<Match>(nullptr, nullptr, &catalog);
        server->setup.role = RoleServer;
        client->setup.role = RoleClient;
        server->fighters.resize(kFighters);
        client->fighters.resize(kFighters);
        for (int i = 0; i < kFighters; ++i) {
            Fighter& f = server->fighters[static_cast<std::size_t>(i)];
            f.id = i;
            f.state = StateOnFoot;
            f.position = glm::vec3(10.0f * i, 30.0f, -5.0f * i);
            f.velocity = glm::vec3(3.0f, -1.0f, 2.0f);
            f.yaw = 3.0f * i;
            f.health = 100.0f;
            f.shield = 50.0f;
            client->fighters[static_cast<std::size_t>(i)].id = i;
            client->fighters[static_cast<std::size_t>(i)].state = StateOnFoot;
        }
    }
};

Matches& matches() {
    static Matches m;
    return m;
}

void SnapshotTick(benchmark::State& state) {
    Matches& m = matches();
    std::uint32_t tick = 0;
    for (auto _ : state) {
        for (int receiver = 0; receiver < kFighters; ++receiver) {
            Net::Writer writer;
            m.server->encodeSnapshot(writer, receiver, ++tick);
            m.client->localIndex = receiver;
            benchmark::DoNotOptimize(m.client->applySnapshot(writer.bytes.data(), writer.bytes.size()));
        }
    }
}
BENCHMARK(SnapshotTick);

/// The same fields through the codec: a header, 100 fighter blocks and an own block, written and read back.
void BareCodecTick(benchmark::State& state) {
    Matches& m = matches();
    std::vector<FighterSnap> frame(kFighters);
    for (auto _ : state) {
        for (int receiver = 0; receiver < kFighters; ++receiver) {
            Net::Writer writer;
            writer.u8(13);
            writer.u32(static_cast<std::uint32_t>(receiver));
            for (int i = 0; i < 12; ++i)
                writer.f32(1.0f);
            writer.varint(kFighters);
            for (const Fighter& f : m.server->fighters) {
                writer.u8(static_cast<std::uint8_t>(f.state));
                writer.u16(0);
                writer.position(f.position);
                writer.signedVarint(static_cast<std::int64_t>(f.velocity.x * 16.0f));
                writer.signedVarint(static_cast<std::int64_t>(f.velocity.y * 16.0f));
                writer.signedVarint(static_cast<std::int64_t>(f.velocity.z * 16.0f));
                writer.u16(static_cast<std::uint16_t>(f.bodyYaw));
                writer.u16(static_cast<std::uint16_t>(f.yaw));
                writer.signedVarint(static_cast<std::int64_t>(f.pitch * 10.0f));
                for (int b = 0; b < 9; ++b)
                    writer.u8(static_cast<std::uint8_t>(b));
                writer.signedVarint(f.car);
                for (int b = 0; b < 4; ++b)
                    writer.u8(static_cast<std::uint8_t>(b));
            }
            Net::Reader reader(writer.bytes);
            reader.u8();
            reader.u32();
            for (int i = 0; i < 12; ++i)
                benchmark::DoNotOptimize(reader.f32());
            const std::uint64_t count = reader.varint();
            for (std::uint64_t i = 0; i < count; ++i) {
                FighterSnap& snap = frame[static_cast<std::size_t>(i)];
                reader.u8();
                reader.u16();
                snap.position = reader.position();
                snap.velocity.x = static_cast<float>(reader.signedVarint()) / 16.0f;
                snap.velocity.y = static_cast<float>(reader.signedVarint()) / 16.0f;
                snap.velocity.z = static_cast<float>(reader.signedVarint()) / 16.0f;
                snap.bodyYaw = reader.u16();
                snap.yaw = reader.u16();
                snap.pitch = static_cast<float>(reader.signedVarint()) / 10.0f;
                for (int b = 0; b < 9; ++b)
                    benchmark::DoNotOptimize(reader.u8());
                benchmark::DoNotOptimize(reader.signedVarint());
                for (int b = 0; b < 4; ++b)
                    benchmark::DoNotOptimize(reader.u8());
            }
            benchmark::DoNotOptimize(frame.data());
        }
    }
}
BENCHMARK(BareCodecTick);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BenchRatios::Reporter reporter(
        {{"100 snapshots written and applied / the same fields through the bare codec", "SnapshotTick",
          "BareCodecTick", ""}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
