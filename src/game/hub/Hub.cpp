// The hub. It starts on the first frame the settings allow (a game server named, and in an automated run only
// with TAVROK_HUB), signs in with the installation's device id (made once and saved), and from then on turns the
// services' answers and notices into the friends list, the party and the chat log. Answers and events run inside
// the client's `tick`, called from `updatePresence` on the main thread, so nothing here takes a lock.
//
// The services' JSON is read through getters that never throw: a missing key, or one of another JSON kind than
// expected, gives the key's default, so a malformed notice cannot stop the frame.
//
// Presence: the in-match flag is sent when it changes (and once right after the sign-in); the party's "play"
// attribute makes the members who wait in the lobby follow their leader into a match, each start acted on once.

#include "game/hub/Hub.h"

#include "game/data/Settings.h"
#include "game/net/MatchClient.h"

#include "audio/engine/AudioVoices.h"
#include "core/Log.h"
#include "net/online/Client.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace tavrok {

namespace {

using Json = nlohmann::json;

const Json& emptyObject() {
    static const Json object = Json::object();
    return object;
}

std::string textOf(const Json& object, const char* key, const std::string& fallback = {}) {
    if (!object.is_object())
        return fallback;
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : fallback;
}

std::uint64_t idOf(const Json& object, const char* key) {
    if (!object.is_object())
        return 0;
    const auto found = object.find(key);
    if (found == object.end())
        return 0;
    if (found->is_number_unsigned())
        return found->get<std::uint64_t>();
    if (found->is_number_integer()) {
        const std::int64_t value = found->get<std::int64_t>();
        return value < 0 ? 0 : static_cast<std::uint64_t>(value);
    }
    return 0;
}

std::int64_t integerOf(const Json& object, const char* key) {
    if (!object.is_object())
        return 0;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return 0;
    if (found->is_number_unsigned())
        return static_cast<std::int64_t>(std::min<std::uint64_t>(found->get<std::uint64_t>(), INT64_MAX));
    if (found->is_number_integer())
        return found->get<std::int64_t>();
    const double value = found->get<double>();
    return value >= 9.2e18 ? INT64_MAX : value <= -9.2e18 ? INT64_MIN : static_cast<std::int64_t>(value);
}

bool flagOf(const Json& object, const char* key) {
    if (!object.is_object())
        return false;
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

const Json& arrayOf(const Json& object, const char* key) {
    static const Json empty = Json::array();
    if (!object.is_object())
        return empty;
    const auto found = object.find(key);
    return found != object.end() && found->is_array() ? *found : empty;
}

int friendRank(const Friend& entry) {
    if (entry.state == "incoming")
        return 0;
    if (entry.state == "friend")
        return entry.status != "offline" ? 1 : 2;
    return 3;
}

std::string modeTitle(const std::string& mode) {
    if (mode == "arena")
        return "1v1 Arena";
    if (mode == "nobuild")
        return "No Build";
    return "Battle Tavrok";
}

} // namespace

bool splitHubAddress(const std::string& text, std::string& host, std::uint16_t& port) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    host = text.substr(0, colon);
    const std::string digits = text.substr(colon + 1);
    unsigned long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<unsigned>(c - '0');
        value &= 0xffffffffull;
    }
    port = static_cast<std::uint16_t>(value & 0xffff);
    return true;
}

std::uint16_t clampHubPort(int port) {
    return static_cast<std::uint16_t>(std::clamp(port, 1, 65535));
}

void sortFriends(std::vector<Friend>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const Friend& a, const Friend& b) { return friendRank(a) < friendRank(b); });
}

Hub::Hub(HubHost host_) : host(std::move(host_)) {}

Hub::~Hub() = default;

const char* Hub::env(const char* name) const {
    return host.environment ? host.environment(name) : std::getenv(name);
}

bool Hub::signedIn() const {
    return client && client->state() == KelmorOnline::Client::State::SignedIn;
}

std::string Hub::makeDeviceId() {
    std::random_device device("default");
    const std::uint64_t a = device();
    const std::uint64_t b = device();
    std::mt19937_64 generator((a << 32) ^ b);
    const unsigned long long r1 = generator();
    const unsigned long long r2 = generator();
    char text[40];
    std::snprintf(text, sizeof text, "kt-%016llx%016llx", r2, r1);
    return text;
}

void Hub::start() {
    if (client || !host.settings || host.settings->server.empty())
        return;
    const char* hubAddress = env("TAVROK_HUB");
    if (host.automatedRun && !hubAddress)
        return;
    Settings& settings = *host.settings;
    if (settings.deviceId.empty()) {
        settings.deviceId = makeDeviceId();
        if (!host.settingsPath.empty())
            settings.save(host.settingsPath);
    }
    KelmorOnline::Client::Config config;
    config.host = settings.server;
    config.port = clampHubPort(settings.hubPort);
    config.game.clear();
    config.requestTimeout = 15.0;
    config.autoReconnect = true;
    config.forceRelay = false;
    config.natPunchTimeout = 3.0;
    if (hubAddress)
        splitHubAddress(hubAddress, config.host, config.port);
    client = std::make_unique<KelmorOnline::Client>(config);
    hubStatus = "Connecting to the hub...";
    std::string device = settings.deviceId;
    std::string name = settings.name;
    if (const char* value = env("TAVROK_DEVICE"))
        device = value;
    if (const char* value = env("TAVROK_NAME"))
        name = value;
    client->addEventListener([this](const KelmorOnline::Event& event) { onEvent(event); });
    client->loginDevice(device, name, [this](const KelmorOnline::Result& result) { onLogin(result); });
}

void Hub::onLogin(const KelmorOnline::Result& result) {
    if (!result.ok) {
        hubStatus = "Hub: " + (result.message.empty() ? result.error : result.message);
        Log::print(0, "LogNet", "Hub login failed: %s", hubStatus.c_str());
        return;
    }
    hubStatus.clear();
    if (!client)
        return;
    Log::print(0, "LogNet", "Hub: logged in as %s (%llu)", client->displayName().c_str(),
               static_cast<unsigned long long>(client->userId()));
    client->setPresence("online", "In the lobby", {});
    refresh();
}

void Hub::updatePresence(float dt) {
    if (!client)
        start();
    if (client)
        client->tick();
    if (MatchClient* match = host.matchClient ? host.matchClient() : nullptr) {
        for (std::string& line : match->chatLines)
            addLine(line);
        match->chatLines.clear();
    }
    for (ChatEntry& entry : chatLog)
        entry.age += dt;
    trimChat();
    if (!signedIn())
        return;
    const int inMatch = host.inMatch && host.inMatch() ? 1 : 0;
    if (inMatch == presenceSent)
        return;
    presenceSent = inMatch;
    client->setPresence("online", inMatch ? "In a match" : "In the lobby", {});
}

void Hub::refresh() {
    if (!signedIn())
        return;
    client->listFriends([this](const KelmorOnline::Result& result) { onFriends(result); });
    client->getParty([this](const KelmorOnline::Result& result) { onParty(result); });
}

void Hub::onFriends(const KelmorOnline::Result& result) {
    if (!result.ok || !result.data.is_object() || !result.data.contains("friends"))
        return;
    friends.clear();
    for (const Json& item : arrayOf(result.data, "friends")) {
        Friend entry;
        entry.user = idOf(item, "user");
        entry.name = textOf(item, "name");
        entry.state = textOf(item, "state", "friend");
        entry.status = textOf(item, "status", "offline");
        entry.activity = textOf(item, "activity");
        friends.push_back(std::move(entry));
    }
    sortFriends(friends);
}

namespace {

void readParty(Hub& hub, const Json& data) {
    hub.partyId = idOf(data, "party");
    hub.partyLeader = idOf(data, "leader");
    hub.partyMembers.clear();
    for (const Json& item : arrayOf(data, "members")) {
        PartyMember member;
        if (item.is_number_unsigned() || item.is_number_integer()) { // a bare user id
            member.user = item.is_number_unsigned() ? item.get<std::uint64_t>()
                                                    : static_cast<std::uint64_t>(std::max<std::int64_t>(0, item.get<std::int64_t>()));
            member.leader = member.user == hub.partyLeader;
            hub.partyMembers.push_back(std::move(member));
            continue;
        }
        member.user = idOf(item, "user");
        member.name = textOf(item, "name");
        member.leader = flagOf(item, "leader");
        hub.partyMembers.push_back(std::move(member));
    }
}

} // namespace

void Hub::onParty(const KelmorOnline::Result& result) {
    if (!result.ok)
        return;
    readParty(*this, result.data);
}

void Hub::onEvent(const KelmorOnline::Event& event) {
    const Json& data = event.data;
    const std::string& name = event.name;
    if (name == "party.update") {
        readParty(*this, data);
        const Json* attributes = &emptyObject();
        if (data.is_object()) {
            const auto found = data.find("attributes");
            if (found != data.end() && found->is_object())
                attributes = &*found;
        }
        const std::int64_t play = integerOf(*attributes, "play");
        if (lastPartyPlay < play) {
            lastPartyPlay = play;
            const bool lobby = !host.inLobby || host.inLobby();
            if (client && client->userId() != partyLeader && lobby && host.settings) {
                host.settings->mode = textOf(*attributes, "mode", host.settings->mode);
                MatchClient* match = host.matchClient ? host.matchClient() : nullptr;
                if (!match || match->state == MatchClient::State::Idle || match->state == MatchClient::State::Failed) {
                    if (host.startOnline)
                        host.startOnline();
                }
                addLine("Your party leader started " + modeTitle(host.settings->mode));
            }
        }
    } else if (name == "party.kicked") {
        partyId = 0;
        partyLeader = 0;
        partyMembers.clear();
        addLine("You left the party");
    } else if (name == "party.invite") {
        partyInvites.push_back({idOf(data, "party"), textOf(data, "name")});
        addLine(textOf(data, "name") + " invited you to their party");
        Audio::playSound("ui_toggle", 0.7f, 1.0f);
    } else if (name == "party.chat") {
        addLine("[Party] " + textOf(data, "name") + ": " + textOf(data, "text"));
    } else if (name == "friends.chat") {
        addLine("[" + textOf(data, "name") + "] " + textOf(data, "text"));
        Audio::playSound("ui_toggle", 0.5f, 1.0f);
    } else if (name == "friends.request") {
        addLine(textOf(data, "name") + " wants to be your friend");
        refresh();
    } else if (name.rfind("friends.", 0) == 0 || name == "presence" || name == "reconnected") {
        refresh();
    } else if (name == "disconnected") {
        if (hubStatus.rfind("Hub: ", 0) != 0) // a refused sign-in keeps its reason
            hubStatus = "The hub is out of reach";
    }
    trimChat();
}

void Hub::sendChat(const std::string& text) {
    if (text.empty())
        return;
    MatchClient* match = host.matchClient ? host.matchClient() : nullptr;
    if (host.inMatch && host.inMatch() && match && match->state == MatchClient::State::InMatch && chatTarget == 0) {
        match->sendChat(text);
        return;
    }
    if (!signedIn()) {
        addLine("Nobody to talk to: add a friend or start a party");
        return;
    }
    if (chatTarget != 0) {
        std::string name;
        for (const Friend& entry : friends)
            if (entry.user == chatTarget)
                name = entry.name;
        client->sendFriendChat(chatTarget, text, {});
        addLine("[to " + name + "] " + text);
    } else if (partyId != 0) {
        client->sendPartyChat(text, {});
    } else {
        addLine("Nobody to talk to: add a friend or start a party");
    }
}

void Hub::addLine(const std::string& text) {
    chatLog.push_front({text, 0.0f});
}

void Hub::trimChat() {
    while (chatLog.size() > kChatLines)
        chatLog.pop_back();
}

} // namespace tavrok
