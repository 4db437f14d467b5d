// Undo of renames and moves, newest first, from the operation's backup folder.
//
// Everything is checked before anything changes: the moved files must stand where the operation put them and
// nothing new may stand in their old places; every rewritten file must be readable and, unless it was saved again
// since (its bytes no longer have the hash the operation wrote), its copy must exist. The manifest is only trusted
// as far as the report confirms it: an entry's "file" must be one the operation rewrote and its "backup" must lie
// in the operation's backup folder, so an edited manifest cannot make undo copy one file over another. A file saved
// again since keeps its new work and only gets its names turned back.

#include "tools/assetops/AssetOperations.h"

#include "core/AsciiText.h"
#include "core/Files.h"
#include "core/JsonParse.h"
#include "core/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace fs = std::filesystem;

namespace AssetRegistry {

namespace {

using json = nlohmann::json;

bool refuse(std::string* error, const std::string& message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

std::string textOf(const json& entry, const char* key) {
    const auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
}

/// One rewritten file as the undo will put it back.
struct Restore {
    std::string file;
    std::string was;
    std::string backup;
    bool namesOnly = false;
    std::string text; ///< the new text of a names-only entry
};

/// Whether a manifest entry names a file of this operation and a copy inside its backup folder.
bool trusted(const MoveReport& report, const std::string& file, const std::string& backup) {
    if (std::find(report.rewrittenFiles.begin(), report.rewrittenFiles.end(), file) == report.rewrittenFiles.end()) {
        return false;
    }
    const std::string folder = genericText(report.backupFolder);
    const std::string copy = genericText(backup);
    return copy.size() > folder.size() + 1 && copy.compare(0, folder.size() + 1, folder + "/") == 0 &&
           copy.find("/..") == std::string::npos;
}

/// Steps 2 to 4: the checks. False with the reason; nothing has changed.
bool planUndo(const MoveReport& report, std::vector<Restore>& restores, std::string* error) {
    const std::string manifestPath = report.backupFolder + "/What.json";
    const std::string gone = "The backup folder " + report.backupFolder + " is gone: it cannot be undone.";
    std::string text;
    json manifest;
    std::string parseError;
    if (!readWholeFile(manifestPath, text) || !Json::parse(text, manifest, parseError) || !manifest.is_object()) {
        return refuse(error, gone);
    }
    for (auto it = report.movedFiles.rbegin(); it != report.movedFiles.rend(); ++it) {
        if (pathExists(it->first) && !sameFile(it->first, it->second)) {
            return refuse(error, "There is a file at " + it->first + " again: it cannot be undone.");
        }
        if (!pathExists(it->second)) {
            return refuse(error, it->second + " is not there any more: it cannot be undone.");
        }
    }
    const auto rewritten = manifest.find("rewritten");
    if (rewritten == manifest.end() || !rewritten->is_array()) {
        return report.rewrittenFiles.empty() ? true : refuse(error, gone);
    }
    for (const json& entry : *rewritten) {
        if (!entry.is_object()) {
            return refuse(error, gone);
        }
        Restore restore{textOf(entry, "file"), textOf(entry, "was"), textOf(entry, "backup")};
        if (!trusted(report, restore.file, restore.backup)) {
            return refuse(error, gone);
        }
        std::string present;
        if (!readWholeFile(restore.file, present)) {
            return refuse(error, "Cannot read " + restore.file + ": it cannot be undone.");
        }
        const std::string written = textOf(entry, "written");
        if (!written.empty() && written != writtenHash(present)) {
            std::vector<std::pair<std::string, std::string>> back;
            const auto names = entry.find("names");
            if (names != entry.end() && names->is_array()) {
                for (const json& pair : *names) {
                    if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
                        back.emplace_back(pair[1].get<std::string>(), pair[0].get<std::string>());
                    }
                }
            }
            restore.namesOnly = true;
            restore.text =
                replaceQuotedNames(present, back, AsciiText::lowerExtension(restore.file) == ".lua", nullptr);
        } else {
            std::error_code code;
            if (!fs::is_regular_file(restore.backup, code)) {
                return refuse(error, "The copy of " + restore.file + " is gone (" + restore.backup +
                                         "): it cannot be undone.");
            }
        }
        restores.push_back(std::move(restore));
    }
    return true;
}

} // namespace

bool undo(Registry& registry, const MoveReport& report, std::string* error) {
    if (!report.ok) {
        return refuse(error, "There is nothing to undo.");
    }
    std::vector<Restore> restores;
    if (!planUndo(report, restores, error)) {
        return false;
    }
    for (const Restore& restore : restores) {
        if (restore.namesOnly) {
            std::string writeError;
            if (!Files::writeSafely(restore.file, restore.text, &writeError)) {
                return refuse(error, writeError);
            }
            Log::print(0, "LogAsset",
                       "Undo: %s was saved again since - only the names were turned back, its new work stays",
                       restore.file.c_str());
        } else {
            std::error_code code;
            if (!Files::copyFile(restore.backup, restore.file, code)) {
                return refuse(error, "Cannot put back " + restore.file + ": " + code.message());
            }
        }
    }
    bool ok = true;
    for (auto it = report.movedFiles.rbegin(); it != report.movedFiles.rend(); ++it) {
        std::string moveError;
        bool done;
        if (sameFile(it->first, it->second)) {
            const std::string between = it->second + ".renaming";
            done = moveFile(it->second, between, &moveError) && moveFile(between, it->first, &moveError);
        } else {
            done = moveFile(it->second, it->first, &moveError);
        }
        if (!done) {
            ok = false;
            refuse(error, moveError);
        }
    }
    for (auto it = report.createdFolders.rbegin(); it != report.createdFolders.rend(); ++it) {
        std::error_code code;
        if (fs::is_directory(*it, code) && fs::is_empty(*it, code)) {
            fs::remove(*it, code);
        }
    }
    Log::print(0, "LogAsset", "Undo: %s", report.what.c_str());
    for (const Restore& restore : restores) {
        registry.cache.erase(restore.file);
        registry.cache.erase(restore.was);
    }
    registry.rescan(false);
    if (registry.renameHook) {
        for (const auto& [from, to] : report.assetMoves) {
            registry.renameHook(to, from, false);
        }
        for (const auto& [from, to] : report.folderMoves) {
            registry.renameHook(to, from, true);
        }
    }
    registry.saveIndex();
    return ok;
}

bool undoLast(Registry& registry, std::string* error) {
    if (registry.history.empty()) {
        return refuse(error, "There is nothing to undo.");
    }
    const MoveReport report = registry.history.back();
    if (!undo(registry, report, error)) {
        return false;
    }
    registry.history.pop_back();
    return true;
}

std::string undoCommand(Registry& registry) {
    if (registry.history.empty()) {
        return "There is nothing to undo.";
    }
    const std::string what = registry.history.back().what;
    std::string error;
    return undoLast(registry, &error) ? "Undone: " + what : "Failed: " + error;
}

} // namespace AssetRegistry
