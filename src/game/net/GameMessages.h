#pragma once
/// The game protocol's messages between the game client and the dedicated server: one message per transport
/// packet, its first byte the type, the body in the engine's byte codec (`Net::Writer` / `Net::Reader`). Channel 0
/// is reliable and ordered, channel 1 unreliable. The snapshot (type 13) and the input record are written by the
/// match itself; the rest are the plain records below with a writer and a reader each.
///
/// A reader returns false when the body is short or holds a value outside its rules; the record is then to be
/// dropped whole. Plain values, any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Net {
class Writer;
class Reader;
} // namespace Net

namespace tavrok {

/// Message types (first byte of every game packet). Match event types are a separate space: events travel
/// behind the type `Events`.
enum class GameMessage : std::uint8_t {
    Hello = 1,
    Input = 2,
    Chat = 3,
    Welcome = 10,
    LobbyStatus = 11,
    MatchStart = 12,
    Snapshot = 13,
    MatchOver = 14,
    ChatLine = 15,
    Events = 16,
};

/// The protocol both sides speak.
constexpr std::uint32_t PROTOCOL_VERSION = 2;
/// The most fighters a client accepts in one match start (a server never sends more).
constexpr std::size_t MAX_MATCH_ENTRIES = 100;
/// Chat texts are cut to this many bytes.
constexpr std::size_t MAX_CHAT_BYTES = 160;
/// Player names are cut to this many bytes on the server.
constexpr std::size_t MAX_NAME_BYTES = 20;
/// The longest look id (hero, pickaxe, glider) taken from the network.
constexpr std::size_t MAX_LOOK_ID_BYTES = 64;
/// Transport channels.
constexpr std::uint8_t RELIABLE_CHANNEL = 0;
constexpr std::uint8_t UNRELIABLE_CHANNEL = 1;

/// The welcome texts.
extern const char* const WELCOME_TEXT; ///< "Welcome to Kelmor Tavrok"
/// "Update the game: this server plays version " and the server's protocol number.
std::string refusalText();

/// True when `id` is a look id taken from the network: 1..64 bytes of ASCII letters, digits, '_' and '-'. The
/// empty id (the default look) is accepted too. Such ids name model files, so anything else (a "../" among them)
/// is read as empty.
bool isLookId(std::string_view id);
/// `id` when it is a look id, else empty.
std::string lookIdOrEmpty(std::string id);
/// The first `maxBytes` bytes of `text`.
std::string cutText(std::string text, std::size_t maxBytes);

/// Hello (client to server): who joins and how it looks.
struct HelloMessage {
    std::uint32_t protocol = PROTOCOL_VERSION;
    std::string name;
    std::string hero;
    std::string pickaxe;
    std::string glider;
    std::uint8_t autoplay = 0;
};

/// Welcome (server to client): accepted or refused, with a text to show.
struct WelcomeMessage {
    std::uint32_t protocol = PROTOCOL_VERSION;
    bool accepted = false;
    std::string text;
};

/// LobbyStatus (server to client).
struct LobbyStatusMessage {
    std::uint8_t phase = 0; ///< 0 lobby, 1 running, 2 over
    float secondsLeft = -1.0f; ///< -1 when no countdown runs, else at least 0
    std::uint8_t people = 0; ///< joined people (low 8 bits)
    std::uint8_t playersPerMatch = 0; ///< low 8 bits
};

/// One fighter of a MatchStart.
struct StartEntry {
    std::string name;
    std::string hero;
    std::string pickaxe;
    std::string glider;
    std::uint8_t human = 0;
};

/// MatchStart (server to client).
struct MatchStartMessage {
    std::uint32_t seed = 0;
    float startHour = 12.0f;
    std::uint32_t localEntry = 0; ///< the recipient's entry index
    std::string mode;
    std::uint8_t respawn = 0; ///< 1: the warm-up match
    std::vector<StartEntry> entries;
};

/// MatchOver (server to client).
struct MatchOverMessage {
    std::uint32_t placement = 1;
    std::uint32_t eliminations = 0;
    std::string winner;
};

/// Writers: the whole packet, type byte first.
std::vector<std::uint8_t> writeHello(const HelloMessage& message);
std::vector<std::uint8_t> writeWelcome(const WelcomeMessage& message);
std::vector<std::uint8_t> writeLobbyStatus(const LobbyStatusMessage& message);
std::vector<std::uint8_t> writeMatchStart(const MatchStartMessage& message);
std::vector<std::uint8_t> writeMatchOver(const MatchOverMessage& message);
/// Chat (client to server): the text cut to 160 bytes.
std::vector<std::uint8_t> writeChat(std::string_view text);
/// ChatLine (server to client): the text as given.
std::vector<std::uint8_t> writeChatLine(std::string_view text);
/// Events: the type byte and one event record as the match produced it.
std::vector<std::uint8_t> writeEvents(const std::vector<std::uint8_t>& record);

/// Readers: `reader` stands just after the type byte. Hello: the name is cut to 20 bytes and look ids outside
/// the rules read as empty; false when the body is short.
bool readHello(Net::Reader& reader, HelloMessage& out);
bool readWelcome(Net::Reader& reader, WelcomeMessage& out);
/// Reads phase, countdown and people; the last byte is optional (old servers).
bool readLobbyStatus(Net::Reader& reader, LobbyStatusMessage& out);
/// False when short, when the entry count exceeds `MAX_MATCH_ENTRIES` or the bytes behind it, or when the start
/// hour is not finite; look ids outside the rules read as empty.
bool readMatchStart(Net::Reader& reader, MatchStartMessage& out);
bool readMatchOver(Net::Reader& reader, MatchOverMessage& out);
/// Chat and ChatLine: one string (Chat cut to 160 bytes).
bool readChat(Net::Reader& reader, std::string& text);
bool readChatLine(Net::Reader& reader, std::string& text);

} // namespace tavrok
