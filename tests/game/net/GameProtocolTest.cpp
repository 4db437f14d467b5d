// The game protocol's plain messages and the input record's wire form: round trips, the readers' refusals
// (short bodies, too many entries, bad look ids, non-finite numbers) and the quantisation rules.

#include "game/match/Match.h"
#include "game/net/GameMessages.h"

#include "core/netcodec/NetCodec.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

using namespace tavrok;

Net::Reader bodyOf(const std::vector<std::uint8_t>& packet) {
    return Net::Reader(packet.data() + 1, packet.size() - 1);
}

std::vector<std::uint8_t> inputBytes(const FighterInput& input, glm::vec3 view = glm::vec3(1.0f, 2.0f, 3.0f),
                                     glm::vec3 direction = glm::vec3(0.0f, 0.0f, 1.0f)) {
    Net::Writer writer;
    FighterInput::write(writer, input, view, direction);
    return writer.bytes;
}

TEST(GameProtocol, MovementBytesAndTheirValues) {
    struct Case {
        float value;
        int byte;
        float readBack;
    };
    const std::array<Case, 6> cases = {{{-3.0f, 0, -1.0f}, {-1.0f, 0, -1.0f}, {0.0f, 100, 0.0f}, {0.5f, 150, 0.5f},
                                        {1.0f, 200, 1.0f}, {7.0f, 200, 1.0f}}};
    for (const Case& c : cases) {
        FighterInput input;
        input.moveX = c.value;
        input.moveForward = -c.value;
        const std::vector<std::uint8_t> bytes = inputBytes(input);
        EXPECT_EQ(bytes[4], c.byte) << c.value;
        EXPECT_EQ(bytes[5], 200 - c.byte) << c.value;
        Net::Reader reader(bytes);
        FighterInput read;
        glm::vec3 view, direction;
        ASSERT_TRUE(FighterInput::read(reader, read, view, direction));
        EXPECT_FLOAT_EQ(read.moveX, c.readBack);
        EXPECT_FLOAT_EQ(read.moveForward, -c.readBack);
    }
}

TEST(GameProtocol, EachFlagHasItsBitAndTheNumbersRoundTrip) {
    std::uint8_t FighterInput::*const flags[22] = {
        &FighterInput::jump,        &FighterInput::sprint,       &FighterInput::crouch,       &FighterInput::crouchPressed,
        &FighterInput::crouchHeld,  &FighterInput::sprintPressed, &FighterInput::fire,        &FighterInput::firePressed,
        &FighterInput::aim,         &FighterInput::reload,       &FighterInput::interact,     &FighterInput::interactHeld,
        &FighterInput::pressFlag12, &FighterInput::deployGlider, &FighterInput::horn,         &FighterInput::siren,
        &FighterInput::keyF5,       &FighterInput::buildRightClick, &FighterInput::buildKeyR, &FighterInput::keyG,
        &FighterInput::editRightClick, &FighterInput::keyH};
    for (int bit = 0; bit < 22; ++bit) {
        FighterInput input;
        input.*flags[bit] = 1;
        const std::vector<std::uint8_t> bytes = inputBytes(input);
        const std::uint32_t field = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
        EXPECT_EQ(field, 1u << bit) << bit;
        Net::Reader reader(bytes);
        FighterInput read;
        glm::vec3 view, direction;
        ASSERT_TRUE(FighterInput::read(reader, read, view, direction));
        EXPECT_EQ(read.*flags[bit], 1) << bit;
    }
    FighterInput input;
    input.selectSlot = 3;
    input.slotScroll = -1;
    input.emoteChoice = 7;
    input.buildPiece = 2;
    input.yaw = 123.5f;
    input.pitch = -20.25f;
    const std::vector<std::uint8_t> bytes = inputBytes(input, glm::vec3(4.0f, 5.0f, 6.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    Net::Reader reader(bytes);
    FighterInput read;
    glm::vec3 view, direction;
    ASSERT_TRUE(FighterInput::read(reader, read, view, direction));
    EXPECT_EQ(read.selectSlot, 3);
    EXPECT_EQ(read.slotScroll, -1);
    EXPECT_EQ(read.emoteChoice, 7);
    EXPECT_EQ(read.buildPiece, 2);
    EXPECT_FLOAT_EQ(read.yaw, 123.5f);
    EXPECT_FLOAT_EQ(read.pitch, -20.25f);
    EXPECT_EQ(view, glm::vec3(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(direction, glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(GameProtocol, InputWithNonFiniteNumbersOrCutShortIsRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    FighterInput badYaw;
    badYaw.yaw = nan;
    FighterInput badPitch;
    badPitch.pitch = inf;
    const std::vector<std::vector<std::uint8_t>> refused = {
        inputBytes(badYaw), inputBytes(badPitch), inputBytes(FighterInput{}, glm::vec3(nan, 0.0f, 0.0f)),
        inputBytes(FighterInput{}, glm::vec3(0.0f), glm::vec3(0.0f, -inf, 0.0f))};
    for (const std::vector<std::uint8_t>& bytes : refused) {
        Net::Reader reader(bytes);
        FighterInput read;
        glm::vec3 view, direction;
        EXPECT_FALSE(FighterInput::read(reader, read, view, direction));
    }
    std::vector<std::uint8_t> whole = inputBytes(FighterInput{});
    whole.pop_back();
    Net::Reader reader(whole);
    FighterInput read;
    glm::vec3 view, direction;
    EXPECT_FALSE(FighterInput::read(reader, read, view, direction));
}

TEST(GameProtocol, MessagesRoundTrip) {
    HelloMessage hello{2, "Ana", "hero_vanguard", "pick_vanguard", "glider_classic", 1};
    std::vector<std::uint8_t> packet = writeHello(hello);
    EXPECT_EQ(packet[0], 1);
    Net::Reader reader = bodyOf(packet);
    HelloMessage readHelloBack;
    ASSERT_TRUE(readHello(reader, readHelloBack));
    EXPECT_EQ(readHelloBack.name, "Ana");
    EXPECT_EQ(readHelloBack.glider, "glider_classic");
    EXPECT_EQ(readHelloBack.autoplay, 1);

    MatchStartMessage start;
    start.seed = 77;
    start.startHour = 9.5f;
    start.localEntry = 1;
    start.mode = "arena";
    start.respawn = 1;
    start.entries = {{"Ana", "hero_a", "pick_a", "glider_a", 1}, {"Bot", "", "", "", 0}};
    packet = writeMatchStart(start);
    EXPECT_EQ(packet[0], 12);
    reader = bodyOf(packet);
    MatchStartMessage back;
    ASSERT_TRUE(readMatchStart(reader, back));
    EXPECT_EQ(back.seed, 77u);
    EXPECT_FLOAT_EQ(back.startHour, 9.5f);
    EXPECT_EQ(back.localEntry, 1u);
    EXPECT_EQ(back.mode, "arena");
    ASSERT_EQ(back.entries.size(), 2u);
    EXPECT_EQ(back.entries[0].hero, "hero_a");
    EXPECT_EQ(back.entries[1].human, 0);

    packet = writeLobbyStatus({0, 12.5f, 3, 50});
    reader = bodyOf(packet);
    LobbyStatusMessage lobby;
    ASSERT_TRUE(readLobbyStatus(reader, lobby));
    EXPECT_FLOAT_EQ(lobby.secondsLeft, 12.5f);
    EXPECT_EQ(lobby.people, 3);
    EXPECT_EQ(lobby.playersPerMatch, 50);

    packet = writeMatchOver({4, 2, "Winner"});
    reader = bodyOf(packet);
    MatchOverMessage over;
    ASSERT_TRUE(readMatchOver(reader, over));
    EXPECT_EQ(over.placement, 4u);
    EXPECT_EQ(over.winner, "Winner");

    EXPECT_EQ(refusalText(), "Update the game: this server plays version 2");
}

TEST(GameProtocol, TextsAreCut) {
    const std::string longText(200, 'x');
    std::vector<std::uint8_t> packet = writeChat(longText);
    Net::Reader reader = bodyOf(packet);
    std::string text;
    ASSERT_TRUE(readChat(reader, text));
    EXPECT_EQ(text.size(), 160u);

    packet = writeHello({2, std::string(30, 'n'), "", "", "", 0});
    reader = bodyOf(packet);
    HelloMessage hello;
    ASSERT_TRUE(readHello(reader, hello));
    EXPECT_EQ(hello.name, std::string(20, 'n'));
}

TEST(GameProtocol, LookIdsOutsideTheRulesReadAsEmpty) {
    struct Case {
        std::string id;
        bool kept;
    };
    const std::vector<Case> cases = {{"hero_vanguard", true},    {"Hero-2", true},   {"", true},
                                     {std::string(64, 'a'), true}, {std::string(65, 'a'), false},
                                     {"../../etc/passwd", false}, {"a/b", false},     {"a b", false},
                                     {"hero.glb", false},         {"h\xc3\xa9ro", false}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> packet = writeHello({2, "n", c.id, c.id, c.id, 0});
        Net::Reader reader = bodyOf(packet);
        HelloMessage hello;
        ASSERT_TRUE(readHello(reader, hello));
        EXPECT_EQ(hello.hero, c.kept ? c.id : "") << c.id;
        EXPECT_EQ(hello.glider, c.kept ? c.id : "") << c.id;

        MatchStartMessage start;
        start.entries = {{"n", c.id, c.id, c.id, 1}};
        packet = writeMatchStart(start);
        reader = bodyOf(packet);
        MatchStartMessage back;
        ASSERT_TRUE(readMatchStart(reader, back));
        EXPECT_EQ(back.entries[0].pickaxe, c.kept ? c.id : "") << c.id;
    }
}

TEST(GameProtocol, MatchStartsBeyondTheCapOrTheirBytesAreRefused) {
    MatchStartMessage start;
    start.entries.resize(100);
    std::vector<std::uint8_t> packet = writeMatchStart(start);
    Net::Reader reader = bodyOf(packet);
    MatchStartMessage back;
    EXPECT_TRUE(readMatchStart(reader, back));
    EXPECT_EQ(back.entries.size(), 100u);

    start.entries.resize(101);
    packet = writeMatchStart(start);
    reader = bodyOf(packet);
    EXPECT_FALSE(readMatchStart(reader, back));

    // A count far beyond the bytes behind it, and a cut entry.
    Net::Writer writer;
    writer.u32(1);
    writer.f32(10.0f);
    writer.varint(0);
    writer.string("bt");
    writer.u8(0);
    writer.varint(90);
    writer.string("only one");
    packet = writer.bytes;
    reader = Net::Reader(packet);
    EXPECT_FALSE(readMatchStart(reader, back));

    start.entries.resize(2);
    packet = writeMatchStart(start);
    packet.pop_back();
    reader = bodyOf(packet);
    EXPECT_FALSE(readMatchStart(reader, back));

    start.startHour = std::numeric_limits<float>::quiet_NaN();
    packet = writeMatchStart(start);
    reader = bodyOf(packet);
    EXPECT_FALSE(readMatchStart(reader, back));
}

} // namespace
