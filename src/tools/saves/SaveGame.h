#pragma once
/// Save slots: named JSON values in a per-game folder of the user's data.
///
/// The folder is chosen once per process on the first `folder` call: base / folder name / "Saves", where the base
/// is `APPDATA`, else `XDG_DATA_HOME`, else `HOME`/.local/share, else the working folder. A folder another game
/// marked is stepped around, and saves under an older form of the folder name are copied in once.
///
/// A slot "name" is the file name + ".json" (the current save), name + ".bak" (the previous one) and, only during a
/// write or after a failed one, name + ".saving". A write goes to ".saving", is synced and read back, turns the
/// previous readable save into ".bak", and only then takes the ".json" name in one rename, so a write that fails or
/// a process killed at any moment leaves the last stored value (or the one being written) readable.
///
/// Process-wide state without a lock: call from one thread at a time.

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace SaveGame {

/// The UTF-8 path of the save folder, chosen (with migration and marker) on the first call after start or
/// `setGame`.
std::string folder();
/// Sets the game's name; the next `folder` chooses again.
void setGame(const std::string& name);
/// Uses `path` as the save folder unchanged (no test, marker or migration).
void setFolder(const std::string& path);
/// The current form of the folder name for a game name.
std::string folderNameFor(const std::string& name);
/// Older forms of the folder name for the current game, without repeats.
const std::vector<std::string>& olderFolderNames();
/// The first line of `folder`/".kelmor-game", or empty.
std::string readGameMarker(const std::string& folder);
/// Writes the game marker into the chosen folder when a game name is set and the folder exists without one.
void writeGameMarker();

/// 1 to 64 bytes of ASCII letters, digits, space, "-" and "_", neither starting nor ending with a space.
bool isSlotName(const std::string& slot);
/// `folder()` / (slot + extension).
std::string slotPath(const std::string& slot, const std::string& extension);
/// True and `value` set to the file's "data" when the file is a readable slot file; `value` untouched otherwise.
bool readSlotFile(const std::string& path, nlohmann::json& value);
/// Stores `value` as the slot's current save; false (with a log line) when it could not.
bool write(const std::string& slot, const nlohmann::json& value);
/// The current save, or the previous one when the current cannot be read; false with `value` untouched otherwise.
bool read(const std::string& slot, nlohmann::json& value);
/// Whether the slot has a ".json" or a ".bak" entry.
bool exists(const std::string& slot);
/// Deletes the slot's three files; true when the ".json" or the ".bak" was deleted.
bool remove(const std::string& slot);
/// The slots present in the folder, newest first.
std::vector<std::string> list();

/// Called at each step of a write ("opened", "written", "read back", "backup kept", "placed") when set; lets crash
/// tests stop a writer at a chosen step. Null by default.
using WriteProbe = void (*)(const char* step);
void setWriteProbe(WriteProbe probe);

} // namespace SaveGame
