// The match client. Its states follow the server's answers: Connecting until a Welcome, Lobby while the server
// counts down, InMatch from each MatchStart, MatchOver from the MatchOver message, and Failed on a refusal, a
// lost connection or 8 s without an answer (counted from the connect and again from the Hello). Nothing is
// retried; the application shows `status`.
//
// Events that come between a MatchStart and the application's match are kept and applied in order once the
// match exists, so that the client's copy sees every floor item and build piece the server announced.
//
// Input goes out on the unreliable channel. A press (a one-shot flag or one of the four numbers) is repeated in
// three consecutive messages under one press counter; the server takes the first that arrives and drops the
// repeats, so a single lost packet loses no press and movement never waits for a resend.

#include "game/net/MatchClient.h"

#include "game/match/Match.h"

#include "core/Log.h"
#include "core/netcodec/NetCodec.h"

#include <chrono>

namespace tavrok {

std::uint8_t MatchClient::pressCounter = 0;

namespace {

constexpr double kAnswerSeconds = 8.0; // the wait for each of the server's two answers

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

bool carriesPresses(const FighterInput& input) {
    return input.jump || input.crouchPressed || input.sprintPressed || input.firePressed || input.reload ||
           input.interact || input.pressFlag12 || input.deployGlider || input.horn || input.siren || input.keyF5 ||
           input.buildRightClick || input.buildKeyR || input.keyG || input.editRightClick || input.keyH ||
           input.selectSlot != -2 || input.slotScroll != 0 || input.emoteChoice >= 0 || input.buildPiece >= 0;
}

FighterInput withPressesOf(const FighterInput& current, const FighterInput& pressed) {
    FighterInput out = pressed;
    out.moveX = current.moveX;
    out.moveForward = current.moveForward;
    out.yaw = current.yaw;
    out.pitch = current.pitch;
    out.sprint = current.sprint;
    out.crouch = current.crouch;
    out.crouchHeld = current.crouchHeld;
    out.fire = current.fire;
    out.aim = current.aim;
    out.interactHeld = current.interactHeld;
    return out;
}

MatchClient::MatchClient() : entry(std::make_unique<FighterEntry>()), lastPress(std::make_unique<FighterInput>()) {}

MatchClient::~MatchClient() {
    disconnect();
}

double MatchClient::now() const {
    return clock ? clock() : steadySeconds();
}

bool MatchClient::connect(const std::string& host, int port, const FighterEntry& player) {
    if (driver.isOpen()) {
        driver.flush();
        driver.close();
    }
    state = State::Idle;
    match = nullptr;
    Net::initialize();
    *entry = player;
    const bool started = port >= 1 && port <= 65535 && driver.connect(host, static_cast<std::uint16_t>(port));
    if (!started) {
        state = State::Failed;
        status = "Could not reach " + host;
        return false;
    }
    state = State::Connecting;
    status = "Connecting to " + host + "...";
    matchOverReceived = false;
    stateSince = now();
    return true;
}

bool MatchClient::update(MatchSetup& setup) {
    if (!driver.isOpen())
        return false;
    if (state == State::Connecting && now() - stateSince > kAnswerSeconds) {
        Log::print(0, "LogNet", "No answer from the game server in 8 s: %s", status.c_str());
        disconnect();
        state = State::Failed;
        status = "no answer from the game server - try again later";
        return false;
    }
    std::vector<NetDriver::Event> events;
    driver.poll(events);
    bool started = false;
    for (const NetDriver::Event& event : events) {
        switch (event.kind) {
        case NetDriver::EventKind::Connect: {
            HelloMessage hello;
            hello.name = entry->name;
            hello.hero = entry->hero;
            hello.pickaxe = entry->pickaxe;
            hello.glider = entry->glider;
            hello.autoplay = entry->autoplay ? 1 : 0;
            const std::vector<std::uint8_t> bytes = writeHello(hello);
            driver.send(1, bytes.data(), bytes.size(), RELIABLE_CHANNEL);
            status = "Joining...";
            stateSince = now();
            break;
        }
        case NetDriver::EventKind::Disconnect:
            state = State::Failed;
            status = "The server closed the connection";
            match = nullptr;
            break;
        case NetDriver::EventKind::Receive:
            handleMessage(event, setup, started);
            break;
        }
        if (!driver.isOpen())
            break;
    }
    return started;
}

void MatchClient::handleMessage(const NetDriver::Event& event, MatchSetup& setup, bool& started) {
    if (event.data.empty())
        return;
    Net::Reader reader(event.data.data() + 1, event.data.size() - 1);
    switch (static_cast<GameMessage>(event.data[0])) {
    case GameMessage::Welcome: {
        WelcomeMessage welcome;
        readWelcome(reader, welcome);
        status = welcome.text;
        state = welcome.accepted ? State::Lobby : State::Failed;
        break;
    }
    case GameMessage::LobbyStatus: {
        LobbyStatusMessage lobby;
        if (!readLobbyStatus(reader, lobby))
            break;
        lobbyCountdown = lobby.secondsLeft;
        lobbyPeople = lobby.people;
        if (state == State::Connecting || state == State::MatchOver)
            state = State::Lobby;
        break;
    }
    case GameMessage::MatchStart:
        if (takeMatchStart(event, setup))
            started = true;
        break;
    case GameMessage::Snapshot:
        if (match)
            match->applySnapshot(event.data.data(), event.data.size());
        break;
    case GameMessage::MatchOver: {
        MatchOverMessage over;
        if (!readMatchOver(reader, over))
            break;
        placement = static_cast<int>(over.placement);
        eliminations = static_cast<int>(over.eliminations);
        winnerName = over.winner;
        matchOverReceived = true;
        state = State::MatchOver;
        break;
    }
    case GameMessage::ChatLine: {
        std::string text;
        if (!readChatLine(reader, text))
            break;
        status = text;
        chatLines.push_back(std::move(text));
        break;
    }
    case GameMessage::Events:
        if (match)
            match->applyEvent(event.data.data() + 1, event.data.size() - 1);
        else
            pendingEvents.emplace_back(event.data.begin() + 1, event.data.end());
        break;
    default:
        break;
    }
}

bool MatchClient::takeMatchStart(const NetDriver::Event& event, MatchSetup& setup) {
    Net::Reader reader(event.data.data() + 1, event.data.size() - 1);
    MatchStartMessage start;
    if (!readMatchStart(reader, start))
        return false;
    MatchSetup fresh;
    fresh.role = 2;
    fresh.seed = start.seed;
    fresh.startHour = start.startHour;
    fresh.localEntry = static_cast<int>(start.localEntry);
    fresh.mode = start.mode;
    fresh.respawn = start.respawn;
    for (const StartEntry& sent : start.entries) {
        FighterEntry fighter;
        fighter.name = sent.name;
        fighter.hero = sent.hero;
        fighter.pickaxe = sent.pickaxe;
        fighter.glider = sent.glider;
        fighter.human = sent.human;
        fresh.entries.push_back(std::move(fighter));
    }
    setup = std::move(fresh);
    pendingEvents.clear();
    match = nullptr;
    matchOverReceived = false;
    state = State::InMatch;
    return true;
}

void MatchClient::applyStartEvents(Match* clientMatch) {
    match = clientMatch;
    if (!match)
        return;
    for (const std::vector<std::uint8_t>& body : pendingEvents)
        match->applyEvent(body.data(), body.size());
    Log::print(0, "LogNet", "%zu events of the match applied as it started", pendingEvents.size());
    pendingEvents.clear();
}

void MatchClient::sendInput(const FighterInput& input, const glm::vec3& viewPosition, const glm::vec3& viewDirection) {
    if (!driver.isOpen() || state != State::InMatch)
        return;
    FighterInput record = input;
    if (carriesPresses(input)) {
        ++pressCounter;
        *lastPress = input;
        pressRepeats = 1;
    } else if (pressRepeats <= 2) {
        record = withPressesOf(input, *lastPress);
        ++pressRepeats;
    } else {
        ++pressRepeats;
    }
    Net::Writer writer;
    writer.u8(static_cast<std::uint8_t>(GameMessage::Input));
    writer.u32(++inputSequence);
    writer.u8(pressCounter);
    FighterInput::write(writer, record, viewPosition, viewDirection);
    driver.send(1, writer.bytes.data(), writer.bytes.size(), UNRELIABLE_CHANNEL);
}

void MatchClient::sendChat(const std::string& text) {
    if (!driver.isOpen() || text.empty())
        return;
    const std::vector<std::uint8_t> bytes = writeChat(text);
    driver.send(1, bytes.data(), bytes.size(), RELIABLE_CHANNEL);
}

void MatchClient::disconnect() {
    if (driver.isOpen()) {
        driver.disconnectPeer(1); // tells the server at once instead of letting it time the connection out
        driver.flush();
        driver.close();
    }
    match = nullptr;
}

} // namespace tavrok
