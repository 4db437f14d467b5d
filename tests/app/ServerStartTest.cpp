#include "app/ServerStart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ServerCase {
    std::vector<std::string> args;
    int port;
    int players;
    float lobby;
    float minLobby;
    std::string mode;
};

TEST(ServerStart, SwitchesAndModeRules) {
    const ServerCase cases[] = {
        {{"p", "-server"}, 7790, 50, 60.0f, 10.0f, "bt"},
        {{"p", "-server", "-mode", "arena"}, 7792, 2, 20.0f, 10.0f, "arena"},
        {{"p", "-server", "-mode", "arena", "-port", "9000", "-size", "8", "-lobby", "45"}, 9000, 8, 45.0f, 10.0f,
         "arena"},
        {{"p", "-server", "-mode", "nobuild"}, 7791, 50, 60.0f, 10.0f, "nobuild"},
        {{"p", "--server", "--mode", "nobuild", "--port", "7000"}, 7000, 50, 60.0f, 10.0f, "nobuild"},
        {{"p", "-server", "-mode", "Arena"}, 7790, 50, 60.0f, 10.0f, "bt"},
        {{"p", "-server", "-mode", "duel", "-port", "7001"}, 7001, 50, 60.0f, 10.0f, "bt"},
        {{"p", "-server", "-size", "0"}, 7790, 1, 60.0f, 10.0f, "bt"},
        {{"p", "-server", "-size", "500"}, 7790, 100, 60.0f, 10.0f, "bt"},
        {{"p", "-server", "--size", "1280x720"}, 7790, 100, 60.0f, 10.0f, "bt"},
        {{"p", "-server", "-size", "99999999999999999999"}, 7790, 100, 60.0f, 10.0f, "bt"},
        {{"p", "-server", "-mode", "arena", "-port"}, 7790, 2, 20.0f, 10.0f, "arena"},
        {{"p", "-server", "-port", "65537"}, 1, 50, 60.0f, 10.0f, "bt"},
        {{"p", "-server", "-lobby", "soon", "-minlobby", "2.5"}, 7790, 50, 0.0f, 2.5f, "bt"},
    };
    for (const ServerCase& c : cases) {
        const App::ServerStart start = App::parseServerStart(c.args, "/games/kt");
        const tavrok::ServerOptions& options = start.options;
        const std::string label = testing::PrintToString(c.args);
        EXPECT_EQ(options.port, c.port) << label;
        EXPECT_EQ(options.playersPerMatch, c.players) << label;
        EXPECT_FLOAT_EQ(options.lobbySeconds, c.lobby) << label;
        EXPECT_FLOAT_EQ(options.minLobbySeconds, c.minLobby) << label;
        EXPECT_EQ(options.mode, c.mode) << label;
        EXPECT_EQ(options.gameFolder, "/games/kt") << label;
    }
}

TEST(ServerStart, FlagsSecondsAndLogPath) {
    const App::ServerStart defaults = App::parseServerStart({"p", "-server"}, "/g");
    EXPECT_EQ(defaults.logPath, "/g/Saved/Logs/KelmorTavrokServer.log");
    EXPECT_FALSE(defaults.options.startEmpty);
    EXPECT_FALSE(defaults.options.localOnly);
    EXPECT_FLOAT_EQ(defaults.options.runSeconds, 0.0f);
    EXPECT_FLOAT_EQ(defaults.options.postMatchSeconds, 12.0f);

    const App::ServerStart given = App::parseServerStart(
        {"p", "-server", "-startempty", "-local", "-seconds", "300", "--log", "logs/s.log"}, "/g");
    EXPECT_TRUE(given.options.startEmpty);
    EXPECT_TRUE(given.options.localOnly);
    EXPECT_FLOAT_EQ(given.options.runSeconds, 300.0f);
    EXPECT_EQ(given.logPath, "logs/s.log");

    // Only the single-dash forms of the two flags are switches; a value switch swallows the next argument.
    const App::ServerStart doubled = App::parseServerStart({"p", "--startempty", "--local", "-mode", "-local"}, "/g");
    EXPECT_FALSE(doubled.options.startEmpty);
    EXPECT_FALSE(doubled.options.localOnly);
    EXPECT_EQ(doubled.options.mode, "bt");
}

} // namespace
