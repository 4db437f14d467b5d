#include "app/ServerStart.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace App {

namespace {

bool isSwitch(const std::string& arg, const char* name) {
    return arg == std::string("-") + name || arg == std::string("--") + name;
}

/// An integer as `atoi` reads it, without its undefined overflow: the digits saturate in 64 bits.
long long integerOf(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

/// Numbers as `atof` reads them, kept as 32-bit floats.
float numberOf(const std::string& text) {
    return static_cast<float>(std::atof(text.c_str()));
}

bool given(const std::vector<std::string>& args, const char* name) {
    for (size_t i = 1; i < args.size(); ++i)
        if (isSwitch(args[i], name))
            return true;
    return false;
}

void applyModeRules(const std::vector<std::string>& args, tavrok::ServerOptions& options) {
    const bool portGiven = given(args, "port");
    const bool sizeGiven = given(args, "size");
    const bool lobbyGiven = given(args, "lobby");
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
        const bool takesValue = isSwitch(arg, "port") || isSwitch(arg, "size") || isSwitch(arg, "lobby") ||
                                isSwitch(arg, "minlobby") || isSwitch(arg, "mode") || isSwitch(arg, "seconds") ||
                                isSwitch(arg, "log");
        if (!takesValue || i + 1 >= args.size())
            continue;
        const std::string& value = args[++i];
        if (isSwitch(arg, "port"))
            options.port = static_cast<std::uint16_t>(integerOf(value)); // wraps to 16 bits, as documented
        else if (isSwitch(arg, "size"))
            options.playersPerMatch = static_cast<int>(std::clamp(integerOf(value), 1LL, 100LL));
        else if (isSwitch(arg, "lobby"))
            options.lobbySeconds = numberOf(value);
        else if (isSwitch(arg, "minlobby"))
            options.minLobbySeconds = numberOf(value);
        else if (isSwitch(arg, "mode"))
            options.mode = value;
        else if (isSwitch(arg, "seconds"))
            options.runSeconds = numberOf(value);
        else
            start.logPath = value;
    }
    applyModeRules(args, options);
    return start;
}

} // namespace App
