#pragma once
/// The dedicated game server's run: `dedicatedServerMain` sets up a headless engine (a window-less OpenGL
/// context, content folders, offline audio, the catalogue, the island scene and the game world), opens the UDP
/// port and runs the match server at a fixed 30 steps a second until `runSeconds` have passed (or forever).
///
/// The program's entry fills `ServerOptions` from the command line and calls `dedicatedServerMain` on the main
/// thread; the whole run stays on that thread.

#include <cstdint>
#include <functional>
#include <string>

namespace tavrok {

/// What the dedicated server runs with (filled by the program's entry; read only by the server).
struct ServerOptions {
    std::uint16_t port = 7790; ///< UDP port (7791 for "nobuild", 7792 for "arena" unless given)
    int playersPerMatch = 50; ///< fighters of a real match, 1..100 (2 for "arena" unless given)
    float lobbySeconds = 60.0f; ///< the lobby countdown, seconds (20 for "arena" unless given)
    float minLobbySeconds = 10.0f; ///< the least countdown left after a join, seconds
    float postMatchSeconds = 12.0f; ///< the pause after a match before the lobby, seconds
    std::string gameFolder; ///< the game folder: content roots and the island's path
    std::string mode = "bt"; ///< "bt", "nobuild" or "arena"
    float runSeconds = 0.0f; ///< above 0: the loop stops after this many seconds
    bool startEmpty = false; ///< the lobby counts down and plays bots-only matches without people
    bool localOnly = false; ///< listen on the loopback address only
};

/// The clock and sleep the server loop paces itself with. The defaults are the system's steady clock and an
/// absolute high-resolution sleep; tests put their own in.
struct ServerClock {
    std::function<double()> now; ///< seconds on a steady clock
    std::function<void(double until)> sleepUntil; ///< returns at `until` (seconds on `now`'s clock) or later

    /// The system's steady clock with `clock_nanosleep` (absolute time, retried when a signal interrupts it).
    static ServerClock system();
};

/// The whole dedicated server run: 0 after a run limited by `runSeconds`, 1 when start-up fails.
int dedicatedServerMain(const ServerOptions& options);
/// The same on a given clock.
int dedicatedServerMain(const ServerOptions& options, const ServerClock& clock);

} // namespace tavrok
