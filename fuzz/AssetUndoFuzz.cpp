// Fuzzes the undo of a rename: the input is the operation's manifest "What.json" in its backup folder. However the
// manifest is edited, undo may only change the file the operation rewrote (from a copy inside its own backup
// folder, or by turning names back): a file outside the operation (its neighbour, the file the manifest points a
// copy at, the copy itself) never changes. The tokens "@LEVEL", "@BACKUP" and "@BASE" in the input stand for the
// run's paths.

#include "tools/assetops/AssetOperations.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

namespace fs = std::filesystem;

const std::string& folder() {
    static const std::string path = [] {
        char pattern[] = "/tmp/kelmor-undo-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) {
            std::abort();
        }
        return std::string(made);
    }();
    return path;
}

void write(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

/// The input with "@LEVEL", "@BACKUP" and "@BASE" standing for this run's paths, so that seeds can name them.
std::string withPaths(std::string text, const std::string& level, const std::string& backup, const std::string& base) {
    for (const auto& [token, value] :
         {std::pair<std::string, std::string>{"@LEVEL", level}, {"@BACKUP", backup}, {"@BASE", base}}) {
        for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
            text.replace(at, token.size(), value);
        }
    }
    return text;
}

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string base = folder();
    const std::string level = base + "/P/Content/level.json";
    const std::string neighbour = base + "/P/Content/other.json";
    const std::string backup = base + "/backup";
    write(level, "{\"a\": \"Content/B.png\"}");
    write(neighbour, "neighbour");
    write(backup + "/1_level.json", "{\"a\": \"Content/A.png\"}");
    write(base + "/elsewhere.json", "elsewhere");
    write(backup + "/What.json",
          withPaths(std::string(reinterpret_cast<const char*>(data), size), level, backup, base));

    AssetRegistry::Registry registry;
    AssetRegistry::MoveReport report;
    report.ok = true;
    report.what = "Rename A to B";
    report.backupFolder = backup;
    report.rewrittenFiles = {level};
    std::string error;
    AssetRegistry::undo(registry, report, &error);

    // The rewritten file itself may take its copy back or have names turned back (the manifest's names); nothing
    // else may change, the copy in the backup folder included.
    if (read(neighbour) != "neighbour" || read(base + "/elsewhere.json") != "elsewhere" ||
        read(backup + "/1_level.json") != "{\"a\": \"Content/A.png\"}") {
        std::abort();
    }
    return 0;
}
