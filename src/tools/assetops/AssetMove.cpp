// The rename and move engine: carries out a planned operation.
//
// Order of a run: the backup folder (named by local time and the run's operation counter) with a copy of every file
// whose text will change and the manifest "What.json"; the moves on disk; the rewrites of the referring files; the
// manifest completed with each rewritten file's hash and names; the report into the history. A failure before the
// moves leaves the disk as it was; a failure while moving or rewriting puts every moved file and every rewritten
// text back. Names are only replaced where they stand as whole quoted strings, so "A.png.bak" never changes when
// "A.png" moves.

#include "tools/assetops/AssetOperations.h"

#include "core/AsciiText.h"
#include "core/Files.h"
#include "core/Log.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <map>

namespace fs = std::filesystem;

namespace AssetRegistry {

namespace {

using json = nlohmann::json;
using Pairs = std::vector<std::pair<std::string, std::string>>;

constexpr std::size_t kHistoryLength = 32;

struct Needle {
    std::string text;
    std::string replacement;
    bool blocked = false; ///< the replacement would need escaping in Lua: counted, not made
};

std::vector<Needle> needlesOf(const Pairs& pairs, bool luaStyle) {
    std::vector<Needle> needles;
    for (const auto& [from, to] : pairs) {
        if (from.empty() || from == to) {
            continue;
        }
        if (luaStyle) {
            for (const char quote : {'"', '\''}) {
                const bool blocked = to.find(quote) != std::string::npos || to.find('\\') != std::string::npos;
                needles.push_back({quote + from + quote, quote + to + quote, blocked});
            }
        } else {
            needles.push_back({json(from).dump(-1, ' ', false, json::error_handler_t::replace),
                               json(to).dump(-1, ' ', false, json::error_handler_t::replace), false});
        }
    }
    return needles;
}

std::string localTimeName() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

std::string manifestText(const json& manifest) {
    return manifest.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

/// A move whose two names are one file (another letter case, or two links): through "<from>.renaming".
bool moveSameFile(const std::string& from, const std::string& to, std::string* error) {
    const std::string between = from + ".renaming";
    return moveFile(from, between, error) && moveFile(between, to, error);
}

/// One referring file of the plan with its pairs.
struct Referrer {
    std::string path; ///< owner path
    Pairs names;
    std::string before; ///< disk path before the moves
    std::string after; ///< disk path after them
    std::string copy; ///< its copy in the backup folder
};

} // namespace

std::string replaceQuotedNames(const std::string& text, const Pairs& pairs, bool luaStyle, int32_t* count,
                               int32_t* unescapable) {
    const std::vector<Needle> needles = needlesOf(pairs, luaStyle);
    std::string result;
    result.reserve(text.size() + 64);
    int32_t replaced = 0;
    int32_t blocked = 0;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const Needle* hit = nullptr;
        if (c == '"' || c == '\'') {
            for (const Needle& needle : needles) {
                if (needle.text[0] == c && text.compare(at, needle.text.size(), needle.text) == 0) {
                    hit = &needle;
                    break;
                }
            }
        }
        if (hit == nullptr) {
            result += c;
            ++at;
        } else if (hit->blocked) {
            result.append(hit->text);
            at += hit->text.size();
            ++blocked;
        } else {
            result.append(hit->replacement);
            at += hit->text.size();
            ++replaced;
        }
    }
    if (count != nullptr) {
        *count = replaced;
    }
    if (unescapable != nullptr) {
        *unescapable = blocked;
    }
    return result;
}

MoveReport applyPlan(Registry& registry, const RenamePlan& plan) {
    MoveReport report;
    report.what = plan.what;
    if (!plan.problems.empty()) {
        report.error = plan.problems.front();
        return report;
    }
    if (plan.moves.empty() && plan.folderMoves.empty()) {
        report.error = "There is nothing to do.";
        return report;
    }
    std::map<std::string, std::string> moved(plan.moves.begin(), plan.moves.end());

    Pairs diskMoves;
    if (plan.folderMoves.empty()) {
        for (const auto& [from, to] : plan.moves) {
            diskMoves.emplace_back(registry.ownerPathFile(from), registry.ownerPathFile(to));
        }
        diskMoves.insert(diskMoves.end(), plan.companions.begin(), plan.companions.end());
    } else {
        for (const auto& [from, to] : plan.folderMoves) {
            diskMoves.emplace_back(registry.diskPath(from), registry.diskPath(to));
        }
    }

    std::map<std::string, Pairs> byFile;
    for (const RenamePlan::Rewrite& rewrite : plan.rewrites) {
        byFile[rewrite.file].emplace_back(rewrite.oldText, rewrite.newText);
    }

    std::string base = registry.backupFolder;
    if (base.empty()) {
        base = privateTempFolder("KelmorAssetBackups");
    }
    ++registry.operationCount;
    const std::string name = localTimeName() + "-" + std::to_string(registry.operationCount);
    if (base.empty()) {
        report.error = "Cannot make the backup folder " + name + ": there is no temporary folder of your own";
        return report;
    }
    const std::string backup = genericText(base + "/" + name);
    std::error_code code;
    fs::create_directories(backup, code);
    if (code || !fs::is_directory(backup, code)) {
        report.error = "Cannot make the backup folder " + backup + ": " + code.message();
        return report;
    }
    report.backupFolder = backup;

    json manifest = {{"what", plan.what}, {"moves", json::array()}, {"rewritten", json::array()}};
    for (const auto& [from, to] : diskMoves) {
        manifest["moves"].push_back({{"from", from}, {"to", to}});
    }
    std::vector<Referrer> referrers;
    int k = 0;
    for (auto& [file, names] : byFile) {
        Referrer referrer;
        referrer.path = file;
        referrer.names = names;
        referrer.before = registry.ownerPathFile(file);
        const auto movesToo = moved.find(file);
        referrer.after = movesToo != moved.end() ? registry.ownerPathFile(movesToo->second) : referrer.before;
        referrer.copy = backup + "/" + std::to_string(++k) + "_" + baseName(file);
        std::error_code copyCode;
        if (!Files::copyFile(referrer.before, referrer.copy, copyCode)) {
            report.error = "Cannot copy " + file + " to the backup folder: " + copyCode.message();
            fs::remove_all(backup, code);
            return report;
        }
        manifest["rewritten"].push_back(
            {{"file", referrer.after}, {"was", referrer.before}, {"backup", referrer.copy}});
        referrers.push_back(std::move(referrer));
    }
    const std::string manifestPath = backup + "/What.json";
    Files::writeSafely(manifestPath, manifestText(manifest));

    for (const auto& [from, to] : diskMoves) {
        bool done = false;
        std::string error;
        if (from != to && sameFile(from, to)) {
            done = moveSameFile(from, to, &error);
        } else {
            std::vector<std::string> made;
            for (fs::path folder = fs::path(to).parent_path(); !folder.empty() && !pathExists(folder);
                 folder = folder.parent_path()) {
                made.insert(made.begin(), genericText(folder.string()));
                if (folder == folder.parent_path()) {
                    break;
                }
            }
            report.createdFolders.insert(report.createdFolders.begin(), made.begin(), made.end());
            done = moveFile(from, to, &error);
        }
        if (!done) {
            report.error = error;
            rollBackMoves(report.movedFiles, report.createdFolders);
            return report;
        }
        report.movedFiles.emplace_back(from, to);
    }

    for (std::size_t i = 0; i < referrers.size(); ++i) {
        const Referrer& referrer = referrers[i];
        std::string text;
        std::string error;
        bool done = readWholeFile(referrer.after, text);
        if (!done) {
            error = "Cannot read " + referrer.after + ".";
        } else {
            const bool lua = AsciiText::lowerExtension(referrer.after) == ".lua";
            int32_t count = 0;
            const std::string rewritten = replaceQuotedNames(text, referrer.names, lua, &count);
            done = Files::writeSafely(referrer.after, rewritten, &error);
            if (done) {
                report.referencesRewritten += count;
                report.rewrittenFiles.push_back(referrer.after);
                json& entry = manifest["rewritten"][i];
                entry["written"] = writtenHash(rewritten);
                entry["names"] = json::array();
                for (const auto& [from, to] : referrer.names) {
                    entry["names"].push_back({from, to});
                }
            }
        }
        if (!done) {
            for (std::size_t j = 0; j < i; ++j) {
                std::error_code ignored;
                Files::copyFile(referrers[j].copy, referrers[j].after, ignored);
            }
            rollBackMoves(report.movedFiles, report.createdFolders);
            report.rewrittenFiles.clear();
            report.error = error;
            return report;
        }
    }
    Files::writeSafely(manifestPath, manifestText(manifest));
    report.assetMoves = plan.moves;
    report.folderMoves = plan.folderMoves;
    report.ok = true;
    Log::print(0, "LogAsset", "%s: %zu file(s) moved, %d reference(s) rewritten in %zu file(s) (copies in %s)",
               plan.what.c_str(), plan.moves.size(), report.referencesRewritten, report.rewrittenFiles.size(),
               backup.c_str());
    registry.history.push_back(report);
    if (registry.history.size() > kHistoryLength) {
        registry.history.erase(registry.history.begin());
    }
    for (const std::string& file : report.rewrittenFiles) {
        registry.cache.erase(file);
    }
    registry.rescan(false);
    if (registry.renameHook) {
        for (const auto& [from, to] : plan.moves) {
            registry.renameHook(from, to, false);
        }
        for (const auto& [from, to] : plan.folderMoves) {
            registry.renameHook(from, to, true);
        }
    }
    registry.saveIndex();
    return report;
}

} // namespace AssetRegistry
