// The game protocol's plain messages. Every writer produces the whole packet with its type byte; every reader
// starts after the type byte and reports a short or out-of-rule body as false, so that the caller drops the
// message whole. Texts from the network that later name files (the look ids) are checked here, once, for both
// sides: the server never passes a bad id into a match and a client never loads one from a match start.

#include "game/net/GameMessages.h"

#include "core/netcodec/NetCodec.h"

#include <cmath>

namespace tavrok {

const char* const WELCOME_TEXT = "Welcome to Kelmor Tavrok";

std::string refusalText() {
    return "Update the game: this server plays version " + std::to_string(PROTOCOL_VERSION);
}

bool isLookId(std::string_view id) {
    if (id.size() > MAX_LOOK_ID_BYTES)
        return false;
    for (char c : id) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '_' && c != '-')
            return false;
    }
    return true;
}

std::string lookIdOrEmpty(std::string id) {
    return isLookId(id) ? std::move(id) : std::string();
}

std::string cutText(std::string text, std::size_t maxBytes) {
    if (text.size() > maxBytes)
        text.resize(maxBytes);
    return text;
}

namespace {

Net::Writer startMessage(GameMessage type) {
    Net::Writer writer;
    writer.u8(static_cast<std::uint8_t>(type));
    return writer;
}

} // namespace

std::vector<std::uint8_t> writeHello(const HelloMessage& message) {
    Net::Writer writer = startMessage(GameMessage::Hello);
    writer.u32(message.protocol);
    writer.string(message.name);
    writer.string(message.hero);
    writer.string(message.pickaxe);
    writer.string(message.glider);
    writer.u8(message.autoplay);
    return std::move(writer.bytes);
}

std::vector<std::uint8_t> writeWelcome(const WelcomeMessage& message) {
    Net::Writer writer = startMessage(GameMessage::Welcome);
    writer.u32(message.protocol);
    writer.u8(message.accepted ? 1 : 0);
    writer.string(message.text);
    return std::move(writer.bytes);
}

std::vector<std::uint8_t> writeLobbyStatus(const LobbyStatusMessage& message) {
    Net::Writer writer = startMessage(GameMessage::LobbyStatus);
    writer.u8(message.phase);
    writer.f32(message.secondsLeft);
    writer.u8(message.people);
    writer.u8(message.playersPerMatch);
    return std::move(writer.bytes);
}

std::vector<std::uint8_t> writeMatchStart(const MatchStartMessage& message) {
    Net::Writer writer = startMessage(GameMessage::MatchStart);
    writer.u32(message.seed);
    writer.f32(message.startHour);
    writer.varint(message.localEntry);
    writer.string(message.mode);
    writer.u8(message.respawn);
    writer.varint(message.entries.size());
    for (const StartEntry& entry : message.entries) {
        writer.string(entry.name);
        writer.string(entry.hero);
        writer.string(entry.pickaxe);
        writer.string(entry.glider);
        writer.u8(entry.human);
    }
    return std::move(writer.bytes);
}

std::vector<std::uint8_t> writeMatchOver(const MatchOverMessage& message) {
    Net::Writer writer = startMessage(GameMessage::MatchOver);
    writer.varint(message.placement);
    writer.varint(message.eliminations);
    writer.string(message.winner);
    return std::move(writer.bytes);
}

std::vector<std::uint8_t> writeChat(std::string_view text) {
    Net::Writer writer = startMessage(GameMessage::Chat);
    writer.string(text.substr(0, MAX_CHAT_BYTES));
    return std::move(writer.bytes);
}

std::vector<std::uint8_t> writeChatLine(std::string_view text) {
    Net::Writer writer = startMessage(GameMessage::ChatLine);
    writer.string(text);
    return std::move(writer.bytes);
}

std::vector<std::uint8_t> writeEvents(const std::vector<std::uint8_t>& record) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(record.size() + 1);
    bytes.push_back(static_cast<std::uint8_t>(GameMessage::Events));
    bytes.insert(bytes.end(), record.begin(), record.end());
    return bytes;
}

bool readHello(Net::Reader& reader, HelloMessage& out) {
    out.protocol = reader.u32();
    out.name = cutText(reader.string(), MAX_NAME_BYTES);
    out.hero = lookIdOrEmpty(reader.string());
    out.pickaxe = lookIdOrEmpty(reader.string());
    out.glider = lookIdOrEmpty(reader.string());
    out.autoplay = reader.u8() != 0 ? 1 : 0;
    return !reader.error;
}

bool readWelcome(Net::Reader& reader, WelcomeMessage& out) {
    out.protocol = reader.u32();
    out.accepted = reader.u8() != 0;
    out.text = reader.string();
    return !reader.error;
}

bool readLobbyStatus(Net::Reader& reader, LobbyStatusMessage& out) {
    out.phase = reader.u8();
    out.secondsLeft = reader.f32();
    out.people = reader.u8();
    if (reader.error || !std::isfinite(out.secondsLeft))
        return false;
    if (reader.remaining() > 0)
        out.playersPerMatch = reader.u8();
    return true;
}

bool readMatchStart(Net::Reader& reader, MatchStartMessage& out) {
    out = MatchStartMessage{};
    out.seed = reader.u32();
    out.startHour = reader.f32();
    const std::uint64_t local = reader.varint();
    out.mode = reader.string();
    out.respawn = reader.u8() != 0 ? 1 : 0;
    const std::uint64_t count = reader.varint();
    // Each entry takes at least five bytes (four string lengths and the human byte).
    if (reader.error || !std::isfinite(out.startHour) || count > MAX_MATCH_ENTRIES || count > reader.remaining() / 5)
        return false;
    out.localEntry = static_cast<std::uint32_t>(local > count ? count : local);
    out.entries.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count && !reader.error; ++i) {
        StartEntry entry;
        entry.name = cutText(reader.string(), 64);
        entry.hero = lookIdOrEmpty(reader.string());
        entry.pickaxe = lookIdOrEmpty(reader.string());
        entry.glider = lookIdOrEmpty(reader.string());
        entry.human = reader.u8() != 0 ? 1 : 0;
        out.entries.push_back(std::move(entry));
    }
    return !reader.error;
}

bool readMatchOver(Net::Reader& reader, MatchOverMessage& out) {
    const std::uint64_t placement = reader.varint();
    const std::uint64_t eliminations = reader.varint();
    out.winner = reader.string();
    if (reader.error || placement > 1000000 || eliminations > 1000000)
        return false;
    out.placement = static_cast<std::uint32_t>(placement);
    out.eliminations = static_cast<std::uint32_t>(eliminations);
    return true;
}

bool readChat(Net::Reader& reader, std::string& text) {
    text = cutText(reader.string(), MAX_CHAT_BYTES);
    return !reader.error;
}

bool readChatLine(Net::Reader& reader, std::string& text) {
    text = reader.string();
    return !reader.error;
}

} // namespace tavrok
