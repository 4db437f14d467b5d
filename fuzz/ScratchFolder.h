#pragma once
// A fuzz target's scratch folder: "/tmp/<stem>-<process id>", made on the first call and removed with everything
// in it when the process exits.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace FuzzScratch {

inline std::string& scratchPath() {
    static std::string* path = new std::string; // outlives the exit handlers, which read it
    return *path;
}

/// The folder, made on the first call; later calls return the same folder whatever their stem.
inline const std::string& folder(const char* stem) {
    std::string& path = scratchPath();
    if (path.empty()) {
        path = std::string("/tmp/") + stem + "-" + std::to_string(getpid());
        std::error_code error;
        std::filesystem::create_directories(path, error);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchPath(), ignored);
        });
    }
    return path;
}

} // namespace FuzzScratch
