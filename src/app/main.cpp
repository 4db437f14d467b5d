// The program's entry: command line, game folder, the road (dedicated server
// or game client), the log file and the first log line. The roads beyond that
// are not built yet; each ends with a log line saying so and exit code 1.

#include "app/ProgramEntry.h"
#include "core/Log.h"
#include "platform/ExecutablePath.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kEngineVersion = "0.95";

std::string executableOf(const char* argv0) {
    std::string path = Platform::executablePath();
    if (!path.empty() || !argv0)
        return path;
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(argv0), error);
    return error ? std::string() : absolute.string();
}

std::string workingFolder() {
    std::error_code error;
    fs::path current = fs::current_path(error);
    return error ? std::string(".") : current.string();
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args = App::argumentsOf(argc, argv);
    App::ClientOptions options = App::parseClientOptions(args);
    std::string gameFolder = App::findGameFolder(executableOf(argc > 0 ? argv[0] : nullptr), workingFolder());

    if (App::wantsServer(args)) {
        Log::print(2, "LogInit", "The dedicated server is not available yet");
        return 1;
    }

    if (options.isAutomatedRun()) {
        std::error_code error;
        fs::create_directories(fs::path(options.autotestFolder), error);
    }
    fs::path logFolder = fs::path(options.isAutomatedRun() ? options.autotestFolder : gameFolder);
    Log::open((logFolder / "KelmorTavrok.log").string());
    Log::print(0, "LogInit", "Kelmor Tavrok (Kelmor Engine %s) - game folder: %s", kEngineVersion,
               gameFolder.c_str());

    Log::print(2, "LogInit", "The game client is not available yet");
    return 1;
}
