// Save slots.
//
// A write never costs the previous save: the new document goes to name + ".saving", is flushed to the disk and read
// back; only then does the current ".json" (when readable) become the ".bak", and the ".saving" file takes the
// ".json" name in one synced rename. A process stopped at any moment therefore leaves either the old ".json", or
// the old value as ".bak" beside the new one in ".saving", or the new ".json": `read` always finds the last stored
// value or the one being written. A ".json" that cannot be read is dropped at the next write and the ".bak" kept.

#include "tools/saves/SaveGame.h"

#include "core/Files.h"
#include "core/JsonFile.h"
#include "core/JsonParse.h"
#include "core/Log.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace SaveGame {

namespace {

WriteProbe writeProbe = nullptr;

void reachStep(const char* step) {
    if (writeProbe)
        writeProbe(step);
}

std::string slotText(const nlohmann::json& value) {
    nlohmann::json document = {{"data", value}, {"version", 1}};
    return document.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
}

/// Writes the bytes into a fresh or emptied file and syncs them; false on any failure.
bool writeSynced(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    reachStep("opened");
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? size_t(n) : 0;
    }
    reachStep("written");
    ok = ok && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

void removeQuietly(const std::string& path) {
    std::error_code error;
    fs::remove(path, error);
}

bool entryExists(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error)) && !error;
}

bool isSlotFileName(const fs::path& file) {
    std::string extension = file.extension().string();
    return (extension == ".json" || extension == ".bak") && isSlotName(file.stem().string());
}

fs::file_time_type writeTimeOf(const std::string& path) {
    std::error_code error;
    fs::file_time_type time = fs::last_write_time(path, error);
    return error ? fs::file_time_type::min() : time;
}

} // namespace

void setWriteProbe(WriteProbe probe) {
    writeProbe = probe;
}

bool isSlotName(const std::string& slot) {
    if (slot.empty() || slot.size() > 64 || slot.front() == ' ' || slot.back() == ' ')
        return false;
    return std::all_of(slot.begin(), slot.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
               c == '_';
    });
}

std::string slotPath(const std::string& slot, const std::string& extension) {
    return (fs::path(folder()) / (slot + extension)).string();
}

bool readSlotFile(const std::string& path, nlohmann::json& value) {
    std::string bytes;
    if (!Files::readRegularFile(path, bytes, Json::kMaxFileBytes))
        return false;
    nlohmann::json document;
    std::string error;
    if (!Json::parse(bytes, document, error) || !document.is_object())
        return false;
    auto data = document.find("data");
    if (data == document.end())
        return false;
    value = std::move(*data);
    return true;
}

bool write(const std::string& slot, const nlohmann::json& value) {
    if (!isSlotName(slot)) {
        Log::print(1, "LogGame", "Save: '%s' is not a slot name (letters, digits, space, - and _)", slot.c_str());
        return false;
    }
    std::error_code error;
    fs::create_directories(folder(), error);
    writeGameMarker();

    std::string saving = slotPath(slot, ".saving");
    if (!writeSynced(saving, slotText(value))) {
        Log::print(2, "LogGame", "Save: could not write %s", saving.c_str());
        removeQuietly(saving);
        return false;
    }
    nlohmann::json check;
    if (!readSlotFile(saving, check)) {
        Log::print(2, "LogGame", "Save: %s did not read back, the previous save is kept", saving.c_str());
        removeQuietly(saving);
        return false;
    }
    reachStep("read back");

    std::string current = slotPath(slot, ".json");
    if (entryExists(current)) {
        if (readSlotFile(current, check)) {
            // rename replaces the old backup in one step, so a backup exists at every moment
            fs::rename(current, slotPath(slot, ".bak"), error);
        } else {
            Log::print(1, "LogGame", "Save: %s could not be read; the backup is kept as it is", current.c_str());
            removeQuietly(current);
        }
    }
    reachStep("backup kept");

    std::string moveError;
    if (!Files::moveIntoPlace(saving, current, &moveError)) {
        Log::print(2, "LogGame", "Save: %s", moveError.c_str());
        return false;
    }
    reachStep("placed");
    return true;
}

bool read(const std::string& slot, nlohmann::json& value) {
    if (!isSlotName(slot))
        return false;
    if (readSlotFile(slotPath(slot, ".json"), value))
        return true;
    if (!readSlotFile(slotPath(slot, ".bak"), value))
        return false;
    Log::print(1, "LogGame", "Save: slot '%s' could not be read, its previous version is used", slot.c_str());
    return true;
}

bool exists(const std::string& slot) {
    return isSlotName(slot) && (entryExists(slotPath(slot, ".json")) || entryExists(slotPath(slot, ".bak")));
}

bool remove(const std::string& slot) {
    if (!isSlotName(slot))
        return false;
    std::error_code error;
    bool removedJson = fs::remove(slotPath(slot, ".json"), error);
    bool removedBak = fs::remove(slotPath(slot, ".bak"), error);
    fs::remove(slotPath(slot, ".saving"), error);
    return removedJson || removedBak;
}

std::vector<std::string> list() {
    std::map<std::string, fs::file_time_type> newest;
    std::error_code error;
    fs::directory_iterator it(folder(), error), end;
    for (; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        bool regular = !it->is_symlink(typeError) && it->is_regular_file(typeError);
        regular = regular || fs::is_regular_file(fs::status(it->path(), typeError));
        if (!regular || !isSlotFileName(it->path()))
            continue;
        std::string name = it->path().stem().string();
        fs::file_time_type time = std::max(writeTimeOf(slotPath(name, ".json")), writeTimeOf(slotPath(name, ".bak")));
        newest[name] = time;
    }
    std::vector<std::pair<std::string, fs::file_time_type>> slots(newest.begin(), newest.end());
    std::stable_sort(slots.begin(), slots.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> names;
    for (auto& slot : slots)
        names.push_back(std::move(slot.first));
    return names;
}

} // namespace SaveGame
