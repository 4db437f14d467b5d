#pragma once
/// The dedicated server's road of the program's entry: the server options read from the command line with the
/// rules of the chosen mode, and the server's log path. A pure function of its arguments. main() calls it on the main thread when the command
/// line asks for the server; nothing here opens a window or arms crash reports.

#include "game/net/DedicatedServer.h"

#include <string>
#include <vector>

namespace App {

/// What the server road reads from the command line.
struct ServerStart {
    tavrok::ServerOptions options;
    std::string logPath; ///< "Saved/Logs/KelmorTavrokServer.log" under the game folder unless "-log" names one
};

/// Reads the server's switches ("-port", "-size", "-lobby", "-minlobby", "-mode", "-seconds", "-log", each also
/// with two dashes, "-startempty", "-local") and applies the mode's rules: "nobuild" listens on 7791 and "arena"
/// on 7792 unless a port was given, "arena" also plays 2 a match with a 20 s lobby unless those were given; any
/// other mode becomes "bt". A switch that wants a value but ends the line is ignored, yet counts as given.
ServerStart parseServerStart(const std::vector<std::string>& args, const std::string& gameFolder);

} // namespace App
