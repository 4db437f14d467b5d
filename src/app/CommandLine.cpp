// The program's command line: the client's options and the choice of the server road. Pure functions of the
// arguments; main calls them first, and the fuzz target feeds them arbitrary argument lists.

#include "app/ProgramEntry.h"

#include <cstdio>

namespace App {

ClientOptions parseClientOptions(const std::vector<std::string>& args) {
    ClientOptions options;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--autotest") {
            if (i + 1 >= args.size())
                break;
            options.autotestFolder = args[++i];
        } else if (args[i] == "--size") {
            if (i + 1 >= args.size())
                break;
            // The result is ignored on purpose: a missing number keeps its default.
            (void)sscanf(args[++i].c_str(), "%dx%d", &options.width, &options.height);
        }
    }
    return options;
}

bool wantsServer(const std::vector<std::string>& args) {
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i] == "-server" || args[i] == "--server")
            return true;
    return false;
}

} // namespace App
