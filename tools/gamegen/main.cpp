// gamegen <folder>: writes the default game folder. The build runs it after building it; it prints one summary
// line and exits with 1 when a step failed.

#include "gamegen/GameGen.h"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gamegen <game folder>\n");
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    std::string error;
    if (!GameGen::generate(argv[1], &error)) {
        std::fprintf(stderr, "gamegen: %s\n", error.c_str());
        return 1;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("gamegen: wrote %s in %.1f s\n", argv[1], seconds);
    return 0;
}
