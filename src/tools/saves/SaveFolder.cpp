// The save folder.
//
// The folder name is the game name kept to ASCII letters, digits, space, "-" and "_" and trimmed of spaces; a name
// that lost anything on the way gets "-" and the FNV-1a hash of the whole name, so two names never share a folder
// by accident. A folder whose game marker names another game is stepped around with up to eight numbered
// alternatives derived from the plain name. On the first choice, the saves under an older form of the folder name
// (the forms earlier engines made) are copied in, never over an existing file, and a migration marker ends the
// copying for good once every file came across.

#include "tools/saves/SaveGame.h"

#include "core/Files.h"
#include "core/Log.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace SaveGame {

namespace {

const char* const kDefaultFolderName = "KelmorEngineGame";
const char* const kGameMarker = ".kelmor-game";
const char* const kMigrationMarker = ".kelmor-migrated";
constexpr uint64_t kMaxMarkerBytes = 64 * 1024;

struct FolderState {
    std::string gameName;
    std::string folderName = kDefaultFolderName;
    std::vector<std::string> olderFolderNames;
    std::string chosenFolder;
};

FolderState& state() {
    static FolderState folderState;
    return folderState;
}

bool isNameByte(unsigned char c) {
    return c < 128 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                       c == '-' || c == '_');
}

std::string hashText(const std::string& bytes) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 16777619u;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%08x", hash);
    return text;
}

/// Removes spaces from the end, then from the start; true when any went.
bool trimSpaces(std::string& text) {
    size_t end = text.find_last_not_of(' ');
    size_t start = end == std::string::npos ? text.size() : text.find_first_not_of(' ');
    bool trimmed = start != 0 || end + 1 != text.size();
    text = end == std::string::npos ? std::string() : text.substr(start, end + 1 - start);
    return trimmed;
}

std::string keptBytes(const std::string& name, bool& changed) {
    std::string kept;
    for (unsigned char c : name) {
        if (isNameByte(c))
            kept += char(c);
        else
            changed = true;
    }
    return kept;
}

std::string olderFormOne(const std::string& name) {
    std::string kept;
    bool high = false;
    for (unsigned char c : name) {
        high = high || c >= 128;
        if (isNameByte(c))
            kept += char(c);
    }
    trimSpaces(kept);
    if (!high)
        return kept.empty() ? kDefaultFolderName : kept;
    return (kept.empty() ? std::string("Game") : kept) + "-" + hashText(name);
}

std::string olderFormTwo(const std::string& name) {
    bool changed = false;
    std::string kept = keptBytes(name, changed);
    return kept.empty() ? kDefaultFolderName : kept;
}

fs::path baseFolder() {
    for (const char* variable : {"APPDATA", "XDG_DATA_HOME"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return fs::path(value);
    }
    const char* home = std::getenv("HOME");
    if (home && *home)
        return fs::path(home) / ".local" / "share";
    std::error_code error;
    return fs::current_path(error);
}

bool isFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool entryExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error)) && !error;
}

void writeRawFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

/// A listed entry that is a regular file, a link to one counting.
bool isRegularEntry(const fs::directory_entry& entry) {
    std::error_code error;
    if (!entry.is_symlink(error) && entry.is_regular_file(error))
        return true;
    return fs::is_regular_file(fs::status(entry.path(), error));
}

fs::path chooseFolder(const fs::path& base) {
    FolderState& s = state();
    std::string name = s.folderName;
    for (char digit = '0';; ++digit) {
        fs::path candidate = base / name / "Saves";
        if (!isFolder(candidate))
            return candidate;
        std::string marker = readGameMarker(candidate.string());
        if (marker.empty() || marker == s.gameName)
            return candidate;
        Log::print(0, "LogGame", "Saves: %s belongs to \"%s\": this game's saves go to another folder",
                   candidate.string().c_str(), marker.c_str());
        name = s.folderName + "-" + hashText(s.gameName + "#" + digit);
        if (digit == '7')
            return base / name / "Saves";
    }
}

void migrate(const fs::path& base, const fs::path& chosen) {
    FolderState& s = state();
    fs::path source;
    for (const std::string& older : s.olderFolderNames) {
        fs::path candidate = base / older / "Saves";
        if (!isFolder(candidate))
            continue;
        std::string marker = readGameMarker(candidate.string());
        if (marker.empty() || marker == s.gameName) {
            source = candidate;
            break;
        }
        Log::print(0, "LogGame", "Saves: %s belongs to \"%s\", not this game: not copied", candidate.string().c_str(),
                   marker.c_str());
    }
    if (source.empty() || entryExists(chosen / kMigrationMarker))
        return;
    std::error_code error;
    fs::create_directories(chosen, error);
    bool complete = true;
    int copied = 0;
    fs::directory_iterator it(source, error), end;
    if (error)
        complete = false;
    for (; !error && it != end; it.increment(error)) {
        std::string extension = it->path().extension().string();
        if (extension != ".json" && extension != ".bak")
            continue;
        if (!isRegularEntry(*it)) {
            complete = false;
            continue;
        }
        fs::path target = chosen / it->path().filename();
        if (entryExists(target))
            continue;
        std::error_code copyError;
        if (fs::copy_file(it->path(), target, fs::copy_options::none, copyError))
            ++copied;
        else
            complete = false;
    }
    if (error)
        complete = false;
    if (copied > 0)
        Log::print(0, "LogGame", "Saves: %d files copied from %s (the folder an older engine used for this game)",
                   copied, source.string().c_str());
    if (complete)
        writeRawFile(chosen / kMigrationMarker, source.generic_string() + "\n");
    else
        Log::print(1, "LogGame", "Saves: not every file of %s could be copied; tried again at the next start",
                   source.string().c_str());
}

} // namespace

std::string folderNameFor(const std::string& name) {
    if (name.empty())
        return kDefaultFolderName;
    bool changed = false;
    std::string kept = keptBytes(name, changed);
    changed = trimSpaces(kept) || changed;
    if (!changed)
        return kept;
    return (kept.empty() ? std::string("Game") : kept) + "-" + hashText(name);
}

void setGame(const std::string& name) {
    FolderState& s = state();
    s.folderName = folderNameFor(name);
    s.gameName = name;
    s.olderFolderNames.clear();
    for (const std::string& older : {olderFormOne(name), olderFormTwo(name)}) {
        bool known = older == s.folderName;
        for (const std::string& listed : s.olderFolderNames)
            known = known || listed == older;
        if (!known)
            s.olderFolderNames.push_back(older);
    }
    s.chosenFolder.clear();
}

void setFolder(const std::string& path) {
    state().chosenFolder = path;
}

const std::vector<std::string>& olderFolderNames() {
    return state().olderFolderNames;
}

std::string readGameMarker(const std::string& folder) {
    std::string bytes;
    if (!Files::readRegularFile((fs::path(folder) / kGameMarker).string(), bytes, kMaxMarkerBytes))
        return {};
    return bytes.substr(0, bytes.find('\n'));
}

void writeGameMarker() {
    FolderState& s = state();
    if (s.gameName.empty() || s.chosenFolder.empty())
        return;
    fs::path folder(s.chosenFolder);
    if (isFolder(folder) && !entryExists(folder / kGameMarker))
        writeRawFile(folder / kGameMarker, s.gameName + "\n");
}

std::string folder() {
    FolderState& s = state();
    if (!s.chosenFolder.empty())
        return s.chosenFolder;
    fs::path base = baseFolder();
    fs::path chosen = chooseFolder(base);
    s.chosenFolder = chosen.string();
    migrate(base, chosen);
    writeGameMarker();
    return s.chosenFolder;
}

} // namespace SaveGame
