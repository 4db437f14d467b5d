// The match client against a bare transport server on loopback: the join, the states the server's messages
// lead to, the press triple of the input, chat cutting and the answer time-out on an injected clock.

#include "game/match/Match.h"
#include "game/net/GameMessages.h"
#include "game/net/MatchClient.h"

#include "core/Log.h"
#include "core/netcodec/NetCodec.h"
#include "LogSupport.h"
#include "net/NetTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace tavrok;

/// A bare server: a listening driver and what it received.
struct BareServer {
    NetDriver driver;
    std::vector<NetDriver::Event> events;
    std::uint16_t port = 0;
    std::uint32_t peer = 0;

    bool open() {
        port = NetTest::freeUdpPort();
        return driver.listen(port, 4, true);
    }
    void send(const std::vector<std::uint8_t>& bytes, std::uint8_t channel = RELIABLE_CHANNEL) {
        driver.send(peer, bytes.data(), bytes.size(), channel);
        driver.flush();
    }
    /// The received messages of one type, in order.
    std::vector<std::vector<std::uint8_t>> received(GameMessage type) const {
        std::vector<std::vector<std::uint8_t>> out;
        for (const NetDriver::Event& event : events)
            if (event.kind == NetDriver::EventKind::Receive && !event.data.empty() &&
                event.data[0] == static_cast<std::uint8_t>(type))
                out.push_back(event.data);
        return out;
    }
};

/// Steps client and server until `done` holds (at most 10 s of waiting on the sockets).
bool pump(MatchClient& client, BareServer& server, MatchSetup& setup, const std::function<bool()>& done,
          bool* started = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        const std::size_t before = server.events.size();
        server.driver.poll(server.events, 1);
        for (std::size_t i = before; i < server.events.size(); ++i)
            if (server.events[i].kind == NetDriver::EventKind::Connect)
                server.peer = server.events[i].peer;
        const bool got = client.update(setup);
        if (started && got)
            *started = true;
    }
    return true;
}

FighterEntry player(const std::string& name) {
    FighterEntry entry;
    entry.name = name;
    entry.hero = "hero_vanguard";
    entry.pickaxe = "pick_vanguard";
    entry.glider = "glider_classic";
    return entry;
}

struct Joined : ::testing::Test {
    BareServer server;
    MatchClient client;
    MatchSetup setup;

    void SetUp() override {
        ASSERT_TRUE(server.open());
        ASSERT_TRUE(client.connect("127.0.0.1", server.port, player("Ana")));
        EXPECT_EQ(client.state, MatchClient::State::Connecting);
        EXPECT_EQ(client.status, "Connecting to 127.0.0.1...");
        ASSERT_TRUE(pump(client, server, setup, [&] { return !server.received(GameMessage::Hello).empty(); }));
        EXPECT_EQ(client.status, "Joining...");
    }

    void welcome(bool accepted) {
        server.send(writeWelcome({PROTOCOL_VERSION, accepted, accepted ? WELCOME_TEXT : refusalText()}));
        ASSERT_TRUE(pump(client, server, setup, [&] { return client.state != MatchClient::State::Connecting; }));
    }

    void startMatch() {
        MatchStartMessage start;
        start.seed = 99;
        start.startHour = 8.0f;
        start.localEntry = 1;
        start.mode = "arena";
        start.entries = {{"Bot", "", "", "", 0}, {"Ana", "hero_vanguard", "", "", 1}};
        server.send(writeMatchStart(start));
        bool started = false;
        ASSERT_TRUE(pump(client, server, setup, [&] { return started; }, &started));
    }

    std::vector<std::vector<std::uint8_t>> inputsAfter(std::size_t count) {
        pump(client, server, setup, [&] { return server.received(GameMessage::Input).size() >= count; });
        return server.received(GameMessage::Input);
    }
};

TEST_F(Joined, HelloCarriesThePlayerAndTheWelcomeDecidesTheState) {
    const std::vector<std::uint8_t> hello = server.received(GameMessage::Hello).front();
    Net::Reader reader(hello.data() + 1, hello.size() - 1);
    HelloMessage read;
    ASSERT_TRUE(readHello(reader, read));
    EXPECT_EQ(read.protocol, 2u);
    EXPECT_EQ(read.name, "Ana");
    EXPECT_EQ(read.hero, "hero_vanguard");
    welcome(true);
    EXPECT_EQ(client.state, MatchClient::State::Lobby);
    EXPECT_EQ(client.status, "Welcome to Kelmor Tavrok");
}

TEST_F(Joined, RefusalFailsWithTheServersText) {
    welcome(false);
    EXPECT_EQ(client.state, MatchClient::State::Failed);
    EXPECT_EQ(client.status, "Update the game: this server plays version 2");
}

TEST_F(Joined, StatesFollowMatchStartLobbyStatusAndMatchOver) {
    welcome(true);
    server.send(writeLobbyStatus({0, 42.0f, 1, 2}));
    ASSERT_TRUE(pump(client, server, setup, [&] { return client.lobbyCountdown == 42.0f; }));
    EXPECT_EQ(client.lobbyPeople, 1);

    startMatch();
    EXPECT_EQ(client.state, MatchClient::State::InMatch);
    EXPECT_EQ(setup.role, RoleClient);
    EXPECT_EQ(setup.seed, 99u);
    EXPECT_EQ(setup.localEntry, 1);
    EXPECT_EQ(setup.mode, "arena");
    ASSERT_EQ(setup.entries.size(), 2u);
    EXPECT_EQ(setup.entries[1].name, "Ana");
    EXPECT_EQ(setup.entries[1].human, 1);

    // Events before the match exists wait; the start applies them.
    server.send(writeEvents({static_cast<std::uint8_t>(MatchEvent::ItemGone), 5}));
    ASSERT_TRUE(pump(client, server, setup, [&] { return client.pendingEvents.size() == 1; }));

    server.send(writeLobbyStatus({1, -1.0f, 1, 2}));
    ASSERT_TRUE(pump(client, server, setup, [&] { return client.lobbyCountdown < 0.0f; }));
    EXPECT_EQ(client.state, MatchClient::State::InMatch);

    server.send(writeMatchOver({2, 3, "Bot"}));
    ASSERT_TRUE(pump(client, server, setup, [&] { return client.matchOverReceived; }));
    EXPECT_EQ(client.state, MatchClient::State::MatchOver);
    EXPECT_EQ(client.placement, 2);
    EXPECT_EQ(client.eliminations, 3);
    EXPECT_EQ(client.winnerName, "Bot");

    server.send(writeLobbyStatus({0, 30.0f, 1, 2}));
    ASSERT_TRUE(pump(client, server, setup, [&] { return client.state == MatchClient::State::Lobby; }));

    server.send(writeChatLine("Bot: hi"));
    ASSERT_TRUE(pump(client, server, setup, [&] { return !client.chatLines.empty(); }));
    EXPECT_EQ(client.chatLines.back(), "Bot: hi");
    EXPECT_EQ(client.status, "Bot: hi");
}

TEST_F(Joined, APressGoesOutInThreeMessagesUnderOneCounter) {
    welcome(true);
    client.sendInput(FighterInput{}, glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f)); // not in a match: nothing
    startMatch();
    FighterInput press;
    press.jump = 1;
    press.moveForward = 1.0f;
    FighterInput plain;
    plain.moveForward = 0.5f;
    plain.fire = 1;
    client.sendInput(press, glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    for (int i = 0; i < 3; ++i)
        client.sendInput(plain, glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    FighterInput slot;
    slot.selectSlot = 2;
    client.sendInput(plain, glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f)); // a fresh plain message: no repeat left
    client.sendInput(slot, glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    client.sendInput(plain, glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    FighterInput reload;
    reload.reload = 1;
    client.sendInput(reload, glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f)); // a new press inside the triple
    client.sendInput(plain, glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    const std::vector<std::vector<std::uint8_t>> inputs = inputsAfter(9);
    ASSERT_EQ(inputs.size(), 9u);

    struct Seen {
        std::uint32_t sequence;
        std::uint8_t counter;
        FighterInput input;
    };
    std::vector<Seen> seen;
    for (const std::vector<std::uint8_t>& bytes : inputs) {
        Net::Reader reader(bytes.data() + 1, bytes.size() - 1);
        Seen s;
        s.sequence = reader.u32();
        s.counter = reader.u8();
        glm::vec3 view, direction;
        ASSERT_TRUE(FighterInput::read(reader, s.input, view, direction));
        seen.push_back(s);
    }
    // Unreliable messages may arrive out of order on a real network; on loopback they keep their order.
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].sequence, seen.front().sequence + i);
    const std::uint8_t first = seen[0].counter;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].input.jump, 1) << i;
        EXPECT_EQ(seen[i].counter, first) << i;
    }
    EXPECT_FLOAT_EQ(seen[1].input.moveForward, 0.5f); // repeats keep the current movement and held controls
    EXPECT_EQ(seen[1].input.fire, 1);
    EXPECT_EQ(seen[3].input.jump, 0);
    EXPECT_EQ(seen[4].input.jump, 0);
    EXPECT_EQ(seen[5].input.selectSlot, 2);
    EXPECT_EQ(seen[5].counter, static_cast<std::uint8_t>(first + 1));
    EXPECT_EQ(seen[6].input.selectSlot, 2);
    EXPECT_EQ(seen[7].input.reload, 1);
    EXPECT_EQ(seen[7].input.selectSlot, -2);
    EXPECT_EQ(seen[7].counter, static_cast<std::uint8_t>(first + 2));
    EXPECT_EQ(seen[8].input.reload, 1);
    EXPECT_EQ(seen[8].counter, seen[7].counter);
}

TEST_F(Joined, ChatIsCutAndEmptyChatSendsNothing) {
    welcome(true);
    client.sendChat("");
    client.sendChat(std::string(200, 'c'));
    ASSERT_TRUE(pump(client, server, setup, [&] { return !server.received(GameMessage::Chat).empty(); }));
    const std::vector<std::vector<std::uint8_t>> chats = server.received(GameMessage::Chat);
    ASSERT_EQ(chats.size(), 1u);
    Net::Reader reader(chats[0].data() + 1, chats[0].size() - 1);
    EXPECT_EQ(reader.string().size(), 160u);
}

TEST(MatchClientWait, NoAnswerFailsAfterEightSecondsOfEachWait) {
    BareServer server;
    ASSERT_TRUE(server.open());
    MatchClient client;
    double now = 100.0;
    client.clock = [&] { return now; };
    MatchSetup setup;
    ASSERT_TRUE(client.connect("127.0.0.1", server.port, player("Ana")));
    ASSERT_TRUE(pump(client, server, setup, [&] { return !server.received(GameMessage::Hello).empty(); }));
    EXPECT_EQ(client.stateSince, 100.0);
    now = 107.9;
    client.update(setup);
    EXPECT_EQ(client.state, MatchClient::State::Connecting);
    Log::clear();
    now = 108.1;
    client.update(setup);
    EXPECT_EQ(client.state, MatchClient::State::Failed);
    EXPECT_EQ(client.status, "no answer from the game server - try again later");
    EXPECT_EQ(TestSupport::countLogged("No answer from the game server in 8 s: Joining..."), 1);
    EXPECT_FALSE(client.driver.isOpen());
}

} // namespace
