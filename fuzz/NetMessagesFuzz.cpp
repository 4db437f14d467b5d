// The play session's readers of network bytes: tagged values, positions and
// rotations, snapshot sections (alone and against a baseline), moves
// messages, remote calls, variables, and every gameplay message kind of both
// directions. The first byte picks the reader (and, for gameplay messages,
// the second the kind); nothing may crash or read past the end, and a section
// that reads clean writes back to the same states.

#include "core/netcodec/NetCodec.h"
#include "core/netcodec/NetValue.h"
#include "net/session/ActorStates.h"
#include "net/session/GameplayMessages.h"
#include "net/session/MovesMessage.h"
#include "net/session/Remote.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    Net::Reader reader(data + 2, size - 2);
    switch (data[0] % 7) {
    case 0:
        while (!reader.error && reader.remaining() > 0) {
            Net::valueText(reader.value());
            reader.position();
            reader.rotation();
        }
        break;
    case 1: {
        GameNet::StateMap baseline;
        for (std::uint64_t uid = 1; uid <= data[1] % 8; ++uid) {
            baseline[uid] = GameNet::makeCharacterState({float(uid), 0, 0}, {1, 0, 0}, 90.0f, true, 0x0C);
        }
        GameNet::StateMap out;
        std::vector<std::uint64_t> changed;
        if (GameNet::readSnapshotSection(reader, data[1] & 8 ? &baseline : nullptr, out, &changed)) {
            // A yaw-only state carries 16 rotation bits; a hostile section may leave more in a state whose flags
            // turned yaw-only later, and those do not travel.
            for (auto& entry : out) {
                if (entry.second.flags & 2) {
                    entry.second.rotation &= 0xFFFFu;
                }
            }
            Net::Writer again;
            GameNet::writeSnapshotSection(again, nullptr, out);
            Net::Reader back(again.bytes);
            GameNet::StateMap copy;
            if (!GameNet::readSnapshotSection(back, nullptr, copy, nullptr) || copy != out) {
                std::abort();
            }
        }
        break;
    }
    case 2: {
        GameNet::MovesMessage moves;
        GameNet::readMovesMessage(reader, moves);
        break;
    }
    case 3: {
        GameNet::Rpc call;
        GameNet::readRpc(reader, call);
        break;
    }
    case 4: {
        std::uint64_t uid = 0;
        std::vector<std::pair<std::string, Net::Value>> variables;
        GameNet::readVariables(reader, uid, variables);
        break;
    }
    case 5:
        GameNet::readAnyRequest(data[1], reader);
        break;
    default:
        GameNet::readAnyUpdate(data[1], reader);
        break;
    }
    return 0;
}
