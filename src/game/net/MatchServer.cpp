// The match server. The dedicated server's loop hands it every transport event, then calls `stepPhase` once per
// iteration; the phases are Lobby (a countdown, with a warm-up match for the people already joined), Running
// (the real match, filled up with bots, stepped at 1/30 s with its events and snapshots sent) and Over (a pause
// in which the finished match keeps ticking but sends nothing, then back to the lobby).
//
// The countdown rule: it starts at `lobbySeconds` from the first moment someone is there (or at once with
// `startEmpty`), never ends sooner than `minLobbySeconds` after the latest join while the match is not full, and
// ends at most 3 s after the moment the match is full. A warm-up is replaced at most every 5 s by a newer one that takes in the latecomers, and never in the
// last 4 s of the countdown.
//
// Everything a peer sends is checked before it touches a match: Input only from a joined peer with a fighter of
// the running match, a press counter seen before turns the repeated presses off, and a record with a non-finite
// angle or view vector is dropped whole.

#include "game/net/MatchServer.h"

#include "game/match/Match.h"
#include "game/net/GameMessages.h"
#include "game/net/MatchClient.h"

#include "core/Log.h"
#include "core/netcodec/NetCodec.h"
#include "gameplay/GameWorld.h"
#include "scene/Scene.h"

#include <algorithm>

namespace tavrok {

namespace {

constexpr double kFullLobbySeconds = 3.0; // the countdown once the match is full
constexpr double kNoWarmupSeconds = 4.0; // no new warm-up this close to the match
constexpr double kWarmupRenewSeconds = 5.0; // a warm-up is replaced at most this often
constexpr double kStatusSeconds = 1.0; // the lobby status goes out about once a second
constexpr std::uint32_t kStatusLineTicks = 600; // the running match's status line: every 20 s of match time

} // namespace

MatchServer::MatchServer(const ServerOptions& options_, Scene* scene_, GameWorld* world_, Catalog* catalog_,
                         NetDriver* driver_)
    : options(options_), scene(scene_), world(world_), catalog(catalog_), driver(driver_) {}

MatchServer::~MatchServer() {
    clearMatch();
}

int MatchServer::people() const {
    int count = 0;
    for (const auto& [peer, client] : clients)
        count += client.joined ? 1 : 0;
    return count;
}

MatchServer::ClientRecord& MatchServer::recordFor(std::uint32_t peer) {
    ClientRecord& client = clients[peer];
    client.peerId = peer;
    if (!client.entry)
        client.entry = std::make_unique<FighterEntry>();
    return client;
}

void MatchServer::sendTo(std::uint32_t peer, const std::vector<std::uint8_t>& bytes, std::uint8_t channel) {
    if (!driver)
        return;
    if (peer == 0)
        driver->broadcast(bytes.data(), bytes.size(), channel);
    else
        driver->send(peer, bytes.data(), bytes.size(), channel);
}

void MatchServer::handleNetEvent(const NetDriver::Event& event, double now) {
    switch (event.kind) {
    case NetDriver::EventKind::Connect:
        recordFor(event.peer);
        Log::print(0, "LogNet", "Client %u connected", event.peer);
        return;
    case NetDriver::EventKind::Disconnect: {
        auto found = clients.find(event.peer);
        if (found == clients.end())
            return;
        Log::print(0, "LogNet", "%s left", found->second.entry ? found->second.entry->name.c_str() : "");
        handToBotBrain(found->second.fighterIndex);
        clients.erase(found);
        return;
    }
    case NetDriver::EventKind::Receive:
        break;
    }
    if (event.data.empty())
        return;
    ClientRecord& client = recordFor(event.peer);
    switch (static_cast<GameMessage>(event.data[0])) {
    case GameMessage::Hello:
        readHello(client, event, now);
        break;
    case GameMessage::Input:
        readInput(client, event);
        break;
    case GameMessage::Chat:
        readChat(client, event);
        break;
    default:
        break;
    }
}

void MatchServer::readHello(ClientRecord& client, const NetDriver::Event& event, double now) {
    Net::Reader reader(event.data.data() + 1, event.data.size() - 1);
    HelloMessage hello;
    const bool whole = tavrok::readHello(reader, hello);
    client.entry->name = hello.name;
    client.entry->hero = hello.hero;
    client.entry->pickaxe = hello.pickaxe;
    client.entry->glider = hello.glider;
    client.entry->autoplay = hello.autoplay;
    WelcomeMessage welcome;
    welcome.accepted = whole && hello.protocol == PROTOCOL_VERSION;
    if (!welcome.accepted) {
        welcome.text = refusalText();
        sendTo(client.peerId, writeWelcome(welcome), RELIABLE_CHANNEL);
        if (driver) {
            driver->flush();
            driver->disconnectPeer(client.peerId);
        }
        return;
    }
    welcome.text = WELCOME_TEXT;
    if (client.entry->name.empty())
        client.entry->name = "Player";
    client.joined = true;
    sendTo(client.peerId, writeWelcome(welcome), RELIABLE_CHANNEL);
    Log::print(0, "LogNet", "%s joined (%d here)", client.entry->name.c_str(), people());
    sendLobbyStatus(client.peerId, now);
    lastJoin = now;
}

void MatchServer::readInput(ClientRecord& client, const NetDriver::Event& event) {
    if (!client.joined || !match || client.fighterIndex < 0)
        return;
    Net::Reader reader(event.data.data() + 1, event.data.size() - 1);
    reader.u32(); // the client's sequence number: not used
    const std::uint8_t counter = reader.u8();
    FighterInput input;
    glm::vec3 viewPosition(0.0f);
    glm::vec3 viewDirection(0.0f, 0.0f, 1.0f);
    if (!FighterInput::read(reader, input, viewPosition, viewDirection))
        return;
    if (client.hasPressCounter && counter == client.lastPressCounter)
        input = withPressesOf(input, FighterInput{}); // the presses were taken already
    client.lastPressCounter = counter;
    client.hasPressCounter = true;
    match->setRemoteInput(client.fighterIndex, input, viewPosition, viewDirection);
}

void MatchServer::readChat(ClientRecord& client, const NetDriver::Event& event) {
    if (!client.joined)
        return;
    Net::Reader reader(event.data.data() + 1, event.data.size() - 1);
    std::string text;
    if (!tavrok::readChat(reader, text))
        return;
    sendTo(0, writeChatLine(client.entry->name + ": " + text), RELIABLE_CHANNEL);
}

void MatchServer::handToBotBrain(int fighterIndex) {
    if (!match || fighterIndex < 0 || fighterIndex >= static_cast<int>(match->fighters.size()))
        return;
    match->fighters[static_cast<std::size_t>(fighterIndex)].human = 0;
    match->resetBotBrain(match->fighters[static_cast<std::size_t>(fighterIndex)]);
}

void MatchServer::stepPhase(double now) {
    switch (phase) {
    case Phase::Lobby:
        stepLobby(now);
        break;
    case Phase::Running:
        stepRunning(now);
        break;
    case Phase::Over:
        if (match) {
            match->tick(FighterInput{}, static_cast<float>(step));
            match->takeEvents(); // nothing is sent after the match is over
        }
        if (now >= overUntil)
            endMatch();
        break;
    }
}

void MatchServer::stepLobby(double now) {
    const int here = people();
    if (here == 0 && !options.startEmpty) {
        countdownEnd = -1.0;
        if (now - lastStatus > kStatusSeconds) {
            sendLobbyStatus(0, now);
            lastStatus = now;
        }
        if (match && warmup)
            endMatch();
        return;
    }
    if (countdownEnd < 0.0)
        countdownEnd = now + options.lobbySeconds;
    // A full lobby starts within 3 s; otherwise every join leaves at least the minimum lobby time. (Applying
    // the minimum to a full lobby too would push its 3 s forward on every step until that minimum ran out.)
    if (here >= options.playersPerMatch)
        countdownEnd = std::min(countdownEnd, now + kFullLobbySeconds);
    else
        countdownEnd = std::max(countdownEnd, lastJoin + options.minLobbySeconds);
    if (now - lastStatus > kStatusSeconds) {
        sendLobbyStatus(0, now);
        lastStatus = now;
    }
    if (countdownEnd - now > kNoWarmupSeconds) {
        if (here > 0) {
            bool due = !(match && warmup);
            for (const auto& [peer, client] : clients)
                due = due || (client.joined && client.fighterIndex < 0);
            if (due && (!(match && warmup) || now - warmupStart > kWarmupRenewSeconds))
                manageMatches(true, now);
        } else if (match && warmup) {
            clearMatch();
            warmup = false;
            for (auto& [peer, client] : clients)
                client.fighterIndex = -1;
        }
    }
    if (match && warmup)
        tick();
    if (countdownEnd > 0.0 && now >= countdownEnd)
        manageMatches(false, now);
}

void MatchServer::stepRunning(double now) {
    if (!match) {
        endMatch();
        return;
    }
    tick();
    if (tickCounter % kStatusLineTicks == 0)
        Log::print(0, "LogGame", "server t %.0f: %s", static_cast<double>(match->matchTime),
                   match->statusLine().c_str());
    if (!match->matchOver)
        return;
    announceMatchOver();
    phase = Phase::Over;
    overUntil = now + options.postMatchSeconds;
    Log::print(0, "LogGame", "Match %d over", matchesStarted);
}

void MatchServer::announceMatchOver() {
    MatchOverMessage over;
    for (const Fighter& fighter : match->fighters)
        if (fighter.state != StateEliminated)
            over.winner = fighter.name;
    for (const auto& [peer, client] : clients) {
        if (client.fighterIndex < 0 || client.fighterIndex >= static_cast<int>(match->fighters.size()))
            continue;
        const Fighter& fighter = match->fighters[static_cast<std::size_t>(client.fighterIndex)];
        over.placement = fighter.state != StateEliminated ? 1u
                                                             : static_cast<std::uint32_t>(std::max(1, fighter.placement));
        over.eliminations = static_cast<std::uint32_t>(std::max(0, fighter.eliminations));
        sendTo(peer, writeMatchOver(over), RELIABLE_CHANNEL);
    }
}

void MatchServer::clearMatch() {
    if (!match)
        return;
    match->clear();
    match.reset();
}

void MatchServer::manageMatches(bool warmupMatch, double now) {
    clearMatch();
    MatchSetup setup;
    setup.role = 1;
    setup.mode = options.mode;
    setup.respawn = warmupMatch ? 1 : 0;
    setup.seed = static_cast<std::uint32_t>(rng()) | 1u;
    const std::size_t perMatch = static_cast<std::size_t>(std::max(1, options.playersPerMatch));
    int inMatch = 0;
    for (auto& [peer, client] : clients) {
        client.fighterIndex = -1;
        if (!client.joined || setup.entries.size() >= perMatch)
            continue;
        FighterEntry entry = *client.entry;
        entry.human = 1;
        entry.peer = static_cast<int>(peer);
        client.fighterIndex = static_cast<int>(setup.entries.size());
        client.hasPressCounter = false;
        setup.entries.push_back(std::move(entry));
        ++inMatch;
    }
    if (!warmupMatch)
        while (setup.entries.size() < perMatch)
            setup.entries.push_back(FighterEntry{});
    const double u = static_cast<double>(rng()) / 4294967296.0;
    setup.startHour = u >= 1.0 ? 16.5f : static_cast<float>(6.5 + 10.0 * u);

    if (world && scene) {
        world->stop();
        world->begin(*scene);
    }
    match = std::make_unique<Match>(scene, world, catalog);
    match->start(setup);
    for (const auto& [peer, client] : clients)
        if (client.fighterIndex >= 0 && client.entry->autoplay)
            handToBotBrain(client.fighterIndex);

    MatchStartMessage start;
    start.seed = setup.seed;
    start.startHour = setup.startHour;
    start.mode = options.mode;
    start.respawn = setup.respawn;
    for (const Fighter& fighter : match->fighters) {
        StartEntry entry;
        entry.name = fighter.name;
        entry.hero = fighter.hero;
        entry.pickaxe = fighter.pickaxe;
        entry.glider = fighter.glider;
        entry.human = fighter.human ? 1 : 0;
        start.entries.push_back(std::move(entry));
    }
    for (const auto& [peer, client] : clients) {
        if (client.fighterIndex < 0)
            continue;
        start.localEntry = static_cast<std::uint32_t>(client.fighterIndex);
        sendTo(peer, writeMatchStart(start), RELIABLE_CHANNEL);
    }
    tickCounter = 0;
    warmup = warmupMatch;
    if (warmupMatch) {
        warmupStart = now;
        Log::print(0, "LogGame", "Warm-up on the island: %d people", inMatch);
        return;
    }
    phase = Phase::Running;
    ++matchesStarted;
    Log::print(0, "LogGame", "Match %d (%s): %d people and %d bots", matchesStarted, options.mode.c_str(), inMatch,
               options.playersPerMatch - inMatch);
}

void MatchServer::tick() {
    if (!match)
        return;
    match->tick(FighterInput{}, static_cast<float>(step));
    if (scene)
        scene->tickTimeOfDay(static_cast<float>(step), true);
    ++tickCounter;
    const std::vector<std::vector<std::uint8_t>> events = match->takeEvents();
    for (const std::vector<std::uint8_t>& record : events) {
        const std::vector<std::uint8_t> message = writeEvents(record);
        for (const auto& [peer, client] : clients)
            if (client.fighterIndex >= 0)
                sendTo(peer, message, RELIABLE_CHANNEL);
    }
    if (tickCounter % 3 == 1)
        return;
    for (const auto& [peer, client] : clients) {
        if (client.fighterIndex < 0)
            continue;
        Net::Writer writer;
        match->encodeSnapshot(writer, client.fighterIndex, tickCounter);
        sendTo(peer, writer.bytes, UNRELIABLE_CHANNEL);
    }
}

void MatchServer::sendLobbyStatus(std::uint32_t peer, double now) {
    LobbyStatusMessage status;
    status.phase = static_cast<std::uint8_t>(phase);
    status.secondsLeft = countdownEnd < 0.0 ? -1.0f : static_cast<float>(std::max(0.0, countdownEnd - now));
    status.people = static_cast<std::uint8_t>(people() & 0xff);
    status.playersPerMatch = static_cast<std::uint8_t>(options.playersPerMatch & 0xff);
    sendTo(peer, writeLobbyStatus(status), RELIABLE_CHANNEL);
}

void MatchServer::endMatch() {
    clearMatch();
    for (auto& [peer, client] : clients)
        client.fighterIndex = -1;
    phase = Phase::Lobby;
    countdownEnd = -1.0;
    warmup = false;
}

} // namespace tavrok
