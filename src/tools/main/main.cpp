// KelmorEngine, the engine's tools program. Today it runs one command, the
// cook of a project:
//
//   KelmorEngine --cook <project> [--platform Windows|Linux] [--log <file>]
//
// The arguments are read here and handed to the command; the command prints
// its own lines and chooses the exit code (0 cooked, 1 cooked with errors,
// 2 arguments refused).

#include "assets/model/CookedModel.h"
#include "tools/cook/CookCommand.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char* kUsage = "usage: KelmorEngine --cook <project> [--platform Windows|Linux]";

int refuse(const std::string& reason) {
    std::printf("COOK FAILED: %s\n%s\n", reason.c_str(), kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Cook::cookHooks().writeCookedModel = [](const std::string& path, const Cook::Settings& settings, bool keepOrder,
                                            std::string* error, std::vector<std::string>* notes) {
        return Cook::writeCookedModel(path, settings, keepOrder, error, notes);
    };
    bool cook = false;
    std::string project;
    std::string platform;
    std::string logFile;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--cook") {
            cook = true;
            if (hasValue && std::string(argv[i + 1]).rfind("--", 0) != 0)
                project = argv[++i];
        } else if (argument == "--platform" && hasValue) {
            platform = argv[++i];
        } else if (argument == "--log" && hasValue) {
            logFile = argv[++i];
        } else {
            return refuse("unknown argument \"" + argument + "\"");
        }
    }
    if (!cook)
        return refuse("no command given");
    return Cook::cookCommand(project, platform, logFile);
}
