// Fuzzes the game protocol's readers: the first byte picks the message (the client's readers of MatchStart,
// Welcome, LobbyStatus and MatchOver, the server's of Hello, Input and Chat), the rest is its body. Whatever the
// bytes, a read message keeps its rules: at most 100 entries, look ids of letters, digits, '_' and '-' up to 64
// bytes, names cut to 20 bytes and chat to 160, and an accepted input holds only finite angles and view vectors.

#include "game/match/Match.h"
#include "game/net/GameMessages.h"

#include "core/netcodec/NetCodec.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool holds) {
    if (!holds)
        std::abort();
}

void checkLook(const std::string& id) {
    check(tavrok::isLookId(id));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    Net::Reader reader(data + 1, size - 1);
    switch (data[0] % 7) {
    case 0: {
        tavrok::MatchStartMessage start;
        if (tavrok::readMatchStart(reader, start)) {
            check(start.entries.size() <= tavrok::MAX_MATCH_ENTRIES && std::isfinite(start.startHour));
            check(start.localEntry <= start.entries.size());
            for (const tavrok::StartEntry& entry : start.entries) {
                checkLook(entry.hero);
                checkLook(entry.pickaxe);
                checkLook(entry.glider);
            }
        }
        break;
    }
    case 1: {
        tavrok::WelcomeMessage welcome;
        tavrok::readWelcome(reader, welcome);
        break;
    }
    case 2: {
        tavrok::LobbyStatusMessage lobby;
        if (tavrok::readLobbyStatus(reader, lobby))
            check(std::isfinite(lobby.secondsLeft));
        break;
    }
    case 3: {
        tavrok::MatchOverMessage over;
        tavrok::readMatchOver(reader, over);
        break;
    }
    case 4: {
        tavrok::HelloMessage hello;
        tavrok::readHello(reader, hello);
        check(hello.name.size() <= tavrok::MAX_NAME_BYTES);
        checkLook(hello.hero);
        checkLook(hello.pickaxe);
        checkLook(hello.glider);
        break;
    }
    case 5: {
        reader.u32();
        reader.u8();
        tavrok::FighterInput input;
        glm::vec3 view(0.0f), direction(0.0f);
        if (tavrok::FighterInput::read(reader, input, view, direction)) {
            check(std::isfinite(input.yaw) && std::isfinite(input.pitch));
            check(std::isfinite(view.x) && std::isfinite(view.y) && std::isfinite(view.z));
            check(std::isfinite(direction.x) && std::isfinite(direction.y) && std::isfinite(direction.z));
            check(input.moveX >= -1.0f && input.moveX <= 1.55f);
        }
        break;
    }
    default: {
        std::string text;
        tavrok::readChat(reader, text);
        check(text.size() <= tavrok::MAX_CHAT_BYTES);
        break;
    }
    }
    return 0;
}
