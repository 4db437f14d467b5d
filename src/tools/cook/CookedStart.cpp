#include "tools/cook/CookedStart.h"

#include "core/JsonParse.h"
#include "files/cook/CookedContent.h"
#include "tools/cook/CookFiles.h"
#include "files/pak/Pak.h"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace Cook {

namespace {

namespace fs = std::filesystem;

/// The game folder joined with a patch entry, or empty when the entry is
/// empty, rooted, climbs out, or passes through a symbolic link on the way.
fs::path containedTarget(const fs::path& game, const std::string& entry) {
    const fs::path relative = fs::path(entry).lexically_normal();
    if (relative.empty() || relative.has_root_name() || relative.has_root_directory())
        return {};
    if (*relative.begin() == ".." || relative == ".")
        return {};
    fs::path walked = game;
    std::error_code error;
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        if (std::next(part) == relative.end())
            break;
        walked /= *part;
        // A symbolic link among the folders could lead anywhere.
        if (fs::is_symlink(fs::symlink_status(walked, error)))
            return {};
    }
    return game / relative;
}

int removePatchedFiles(const fs::path& game) {
    std::string bytes;
    if (!readWholeFile(game / "patch.json", bytes))
        return 0;
    nlohmann::json patch;
    std::string error;
    if (!Json::parse(bytes, patch, error) || !patch.is_object())
        return 0;
    const auto removed = patch.find("looseRemoved");
    if (removed == patch.end() || !removed->is_array())
        return 0;
    int count = 0;
    for (const auto& entry : *removed) {
        if (!entry.is_string())
            continue;
        const fs::path target = containedTarget(game, entry.get<std::string>());
        std::error_code removeError;
        if (!target.empty() && fs::remove(target, removeError))
            ++count;
    }
    return count;
}

} // namespace

std::vector<std::string> mountGameContent(const std::string& gameFolder, bool cookedContent) {
    std::vector<std::string> lines;
    Pak::setContentRoot(gameFolder);
    setCookedContentEnabled(cookedContent);
    const fs::path game(gameFolder);
    const int removed = removePatchedFiles(game);
    if (removed > 0)
        lines.push_back("Patch: " + std::to_string(removed) + " file(s) the new version no longer has were removed");

    const fs::path paks = game / "Paks";
    std::error_code error;
    if (fs::is_directory(paks, error)) {
        std::vector<std::string> errors;
        const int mounted = Pak::mountFolder(paks.string(), &errors);
        for (const Pak::PakInfo& pak : Pak::mountedPaks()) {
            std::string line = "Mounted " + fs::path(pak.path).filename().string() + " (" + std::to_string(pak.files) +
                               " files, chunk " + std::to_string(pak.chunk) + ", order " + std::to_string(pak.order);
            if (!pak.label.empty())
                line += ", " + pak.label;
            lines.push_back(line + ")");
        }
        for (const std::string& text : errors)
            lines.push_back("ERROR: pak not mounted: " + text);
        if (mounted == 0 && errors.empty())
            lines.push_back("No paks in " + paks.generic_string() + ": the game's loose files are read");
    }
    if (cookedContent)
        lines.push_back("Cooked content: on (cooked textures, models, levels and scripts are read first)");
    return lines;
}

} // namespace Cook
