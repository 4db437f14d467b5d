// The dedicated server as a real process (forked from the test, before the test makes any thread or context) on
// a small island written by the test, with a match client and a client-role match in the test process over
// loopback: the join, the warm-up and match starts, snapshots that agree with the client's fighters, chat, the
// end of the match and the exit codes; and the start-up failures (a port in use, no island).

#include "game/data/Catalog.h"
#include "game/match/Match.h"
#include "game/net/DedicatedServer.h"
#include "game/net/GameMessages.h"
#include "game/net/MatchClient.h"

#include "gameplay/GameWorld.h"
#include "net/NetTestSupport.h"
#include "scene/Components.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "scene/WaterComponents.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>

namespace {

using namespace tavrok;

/// A game folder with a small island (a ground slab in an endless sea) and an empty asset folder.
struct GameFolder {
    TestSupport::TempDir dir;

    GameFolder() {
        std::filesystem::create_directories(dir.path() / "Levels");
        std::filesystem::create_directories(dir.path() / "assets" / "sounds");
        Scene island;
        const entt::entity ground = island.createEntity("Ground");
        island.registry.get_or_emplace<TransformComponent>(ground).scale = glm::vec3(400.0f, 1.0f, 400.0f);
        island.registry.get_or_emplace<TransformComponent>(ground).position = glm::vec3(0.0f, -0.5f, 0.0f);
        island.registry.emplace_or_replace<StaticMeshComponent>(ground).mesh = "Cube";
        const entt::entity sea = island.createEntity("Sea"); // the arena platform stands above the sea
        island.registry.get_or_emplace<TransformComponent>(sea).position = glm::vec3(0.0f, -1.0f, 0.0f);
        island.registry.emplace_or_replace<WaterComponent>(sea).infinite = true;
        EXPECT_TRUE(island.saveLevel(island_path()));
    }
    std::string island_path() const { return (dir.path() / "Levels" / "KelmorTavrok_Art.klevel").string(); }
    std::string log() const { return TestSupport::readFile(dir.path() / "server.log"); }
};

/// Forks a dedicated server run; its output goes to the folder's "server.log".
pid_t startServer(const GameFolder& folder, const ServerOptions& options) {
    const std::string logPath = (folder.dir.path() / "server.log").string();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        const int code = dedicatedServerMain(options);
        std::fflush(stdout);
        _exit(code);
    }
    return pid;
}

/// The child's exit code, waiting at most `seconds`; -1 when it had to be killed.
int waitExit(pid_t pid, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(20000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ServerOptions arenaOptions(const GameFolder& folder, std::uint16_t port) {
    ServerOptions options;
    options.port = port;
    options.mode = "arena";
    options.playersPerMatch = 2;
    options.lobbySeconds = 3.0f;
    options.minLobbySeconds = 1.0f;
    options.postMatchSeconds = 1.0f;
    options.runSeconds = 90.0f; // room for a slow arena match: its last two bots may take a while to meet
    options.localOnly = true;
    options.gameFolder = folder.dir.path().string();
    return options;
}

/// A client process's side: the match client and, once a match starts, a client-role match on its own scene.
struct ClientSide {
    Scene scene;
    GameWorld world;
    Catalog catalog;
    MatchClient client;
    std::unique_ptr<Match> match;
    int matchStarts = 0;
    std::uint32_t fighterCount = 0;

    explicit ClientSide(const GameFolder& folder) {
        catalog.load((folder.dir.path() / "assets").string());
        scene.loadLevel(folder.island_path(), 2);
        world.begin(scene);
    }
    ~ClientSide() {
        if (match)
            match->clear();
        client.disconnect();
        world.stop();
    }

    /// One frame: the client's step, a new match on a start, the match's client frame and an input.
    void frame() {
        MatchSetup setup;
        if (client.update(setup)) {
            if (match)
                match->clear();
            match = std::make_unique<Match>(&scene, &world, &catalog);
            match->start(setup);
            client.applyStartEvents(match.get());
            ++matchStarts;
            fighterCount = static_cast<std::uint32_t>(setup.entries.size());
        }
        if (match && client.match) {
            match->clientTick(1.0f / 60.0f, FighterInput{});
            client.sendInput(FighterInput{}, glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
        }
        client.driver.flush();
        usleep(5000);
    }

    bool runUntil(const std::function<bool()>& done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            frame();
        }
        return true;
    }
};

FighterEntry autoplayer(const std::string& name) {
    FighterEntry entry;
    entry.name = name;
    entry.hero = "hero_vanguard";
    entry.autoplay = 1; // the server's bot brain plays this fighter
    return entry;
}

TEST(DedicatedServer, AClientJoinsPlaysAnArenaMatchToItsEndAndTheServerStopsCleanly) {
    GameFolder folder;
    const std::uint16_t port = NetTest::freeUdpPort();
    ServerOptions options = arenaOptions(folder, port);
    const pid_t server = startServer(folder, options);
    ASSERT_GT(server, 0);

    {
        ClientSide side(folder);
        ASSERT_TRUE(side.client.connect("127.0.0.1", port, autoplayer("Ana")));
        ASSERT_TRUE(side.runUntil([&] { return side.client.state == MatchClient::State::Lobby; }, 20.0))
            << side.client.status << "\n" << folder.log();
        EXPECT_EQ(side.client.status, "Welcome to Kelmor Tavrok");

        // The countdown (3 s) leaves no room for a warm-up: the first start is the real match of two.
        side.client.sendChat("hello");
        ASSERT_TRUE(side.runUntil([&] { return !side.client.chatLines.empty(); }, 10.0));
        EXPECT_EQ(side.client.chatLines.front(), "Ana: hello");

        ASSERT_TRUE(side.runUntil([&] { return side.fighterCount == 2 && side.match->lastSnapshotTick > 2; }, 20.0))
            << folder.log();
        EXPECT_EQ(side.match->fighters.size(), 2u);
        EXPECT_EQ(side.match->fighters[side.match->localIndex].name, "Ana");

        ASSERT_TRUE(side.runUntil([&] { return side.client.matchOverReceived; }, 80.0)) << folder.log();
        EXPECT_GE(side.client.placement, 1);
        EXPECT_FALSE(side.client.winnerName.empty());
    }
    EXPECT_EQ(waitExit(server, 100.0), 0) << folder.log();
    const std::string log = folder.log();
    EXPECT_NE(log.find("Listening on UDP " + std::to_string(port)), std::string::npos) << log;
    EXPECT_NE(log.find("Ana joined (1 here)"), std::string::npos) << log;
    EXPECT_NE(log.find("Match 1 (arena): 1 people and 1 bots"), std::string::npos) << log;
    EXPECT_NE(log.find("Match 1 over"), std::string::npos) << log;
    EXPECT_NE(log.find("Server stopped after"), std::string::npos) << log;
}

TEST(DedicatedServer, StartUpFailuresEndWithOne) {
    GameFolder folder;
    const std::uint16_t port = NetTest::freeUdpPort();
    NetDriver holder;
    ASSERT_TRUE(holder.listen(port, 1, true));
    ServerOptions options = arenaOptions(folder, port);
    options.runSeconds = 2.0f;
    EXPECT_EQ(waitExit(startServer(folder, options), 30.0), 1);
    EXPECT_NE(folder.log().find("Port " + std::to_string(port) + " could not be opened"), std::string::npos)
        << folder.log();
    holder.close();

    std::filesystem::remove(folder.island_path());
    EXPECT_EQ(waitExit(startServer(folder, options), 30.0), 1);
    EXPECT_NE(folder.log().find("Could not load the island " + folder.island_path()), std::string::npos)
        << folder.log();
}

TEST(DedicatedServer, ATimedRunWithoutPlayersStopsWithZeroMatches) {
    GameFolder folder;
    ServerOptions options = arenaOptions(folder, NetTest::freeUdpPort());
    options.runSeconds = 1.0f;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(waitExit(startServer(folder, options), 30.0), 0) << folder.log();
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    EXPECT_NE(folder.log().find("Server stopped after 0 matches"), std::string::npos) << folder.log();
}

} // namespace
