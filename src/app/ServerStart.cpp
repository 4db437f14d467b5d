#include "app/ServerStart.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace App {

namespace {

bool isServerSwitch(const std::string& arg, const char* name) {
    return arg == std::string("-") + name || arg == std::string("--") + name;
}

/// An integer as `atoi` reads it, without its undefined overflow: the digits saturate in 64 bits.
long long serverIntegerOf(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

/// Numbers as `atof` reads them, kept as 32-bit floats.
float serverNumberOf(const std::string& text) {
    return static_cast<float>(std::atof(text.c_str()));
}

bool switchGiven(const std::vector<std::string>& args, const char* name) {
    for (size_t i = 1; i < args.size(); ++i)
        if (isServerSwitch(args[i], name))
            return true;
    return false;
}

void applyModeRules(const std::vector<std::string>& args, tavrok::ServerOptions& options) {
    const bool portGiven = switchGiven(args, "port");
    const bool sizeGiven = switchGiven(args, "size");
    const bool lobbyGiven = switchGiven(args, "lobby");
    if (options.mode == "nobuild") {
        if (!portGiven)
            options.port = 7791;
    } else if (options.mode == "arena") {
        if (!portGiven)
            options.port = 7792;
        if (!sizeGiven)
            options.playersPerMatch = 2;
        if (!lobbyGiven)
            options.lobbySeconds = 20.0f;
    } else if (options.mode != "bt") {
        options.mode = "bt";
        if (!portGiven)
            options.port = 7790;
    }
}

} // namespace

ServerStart parseServerStart(const std::vector<std::string>& args, const std::string& gameFolder) {
    ServerStart start;
    tavrok::ServerOptions& options = start.options;
    options.gameFolder = gameFolder;
    start.logPath = (fs::path(gameFolder) / "Saved" / "Logs" / "KelmorTavrokServer.log").string();
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-startempty") {
            options.startEmpty = true;
            continue;
        }
        if (arg == "-local") {
            options.localOnly = true;
            continue;
        }
        const bool takesValue = isServerSwitch(arg, "port") || isServerSwitch(arg, "size") || isServerSwitch(arg, "lobby") ||
                                isServerSwitch(arg, "minlobby") || isServerSwitch(arg, "mode") || isServerSwitch(arg, "seconds") ||
                                isServerSwitch(arg, "log");
        if (!takesValue || i + 1 >= args.size())
            continue;
        const std::string& value = args[++i];
        if (isServerSwitch(arg, "port"))
            options.port = static_cast<std::uint16_t>(serverIntegerOf(value)); // wraps to 16 bits, as documented
        else if (isServerSwitch(arg, "size"))
            options.playersPerMatch = static_cast<int>(std::clamp(serverIntegerOf(value), 1LL, 100LL));
        else if (isServerSwitch(arg, "lobby"))
            options.lobbySeconds = serverNumberOf(value);
        else if (isServerSwitch(arg, "minlobby"))
            options.minLobbySeconds = serverNumberOf(value);
        else if (isServerSwitch(arg, "mode"))
            options.mode = value;
        else if (isServerSwitch(arg, "seconds"))
            options.runSeconds = serverNumberOf(value);
        else
            start.logPath = value;
    }
    applyModeRules(args, options);
    return start;
}

} // namespace App
