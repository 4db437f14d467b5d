// Fuzzes the program's option readers: the input, split at zero bytes, is an argument list for the client's and
// the server's command-line readers; its pieces are also read as TAVROK_ values (numbers, probe lists, looks,
// ground points, build letters, join addresses). Every reader must return without a crash or undefined
// behaviour, and their results must keep the documented bounds.

#include "app/ProgramEntry.h"
#include "app/ServerStart.h"
#include "app/automation/Automation.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"KelmorTavrok"};
    std::string piece;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(piece);
            piece.clear();
        } else {
            piece.push_back(static_cast<char>(data[i]));
        }
    }
    args.push_back(piece);

    (void)App::parseClientOptions(args);
    (void)App::wantsServer(args);
    const App::ServerStart server = App::parseServerStart(args, "/game");
    const tavrok::ServerOptions& options = server.options;
    if (options.playersPerMatch < 1 || options.playersPerMatch > 100)
        std::abort();
    if (options.mode != "bt" && options.mode != "nobuild" && options.mode != "arena")
        std::abort();

    for (const std::string& text : args) {
        if (auto number = tavrok::automation::parseNumber(text); number && !std::isfinite(*number))
            std::abort();
        for (const glm::vec2& point : tavrok::automation::parseProbeList(text))
            if (!std::isfinite(point.x) || !std::isfinite(point.y))
                std::abort();
        for (const glm::vec2& look : tavrok::automation::parseLooks(text))
            if (!std::isfinite(look.x) || !std::isfinite(look.y))
                std::abort();
        if (auto ground = tavrok::automation::parseGround(text))
            if (!std::isfinite(ground->x) || !std::isfinite(ground->z) || !std::isfinite(ground->top))
                std::abort();
        for (int look = 0; look < 4; ++look) {
            const int piece = tavrok::automation::buildPieceOf(text, look);
            if (piece < 0 || piece > 3)
                std::abort();
        }
        (void)tavrok::onlineTarget("host", 2147483647, text, text.c_str());
    }
    return 0;
}
