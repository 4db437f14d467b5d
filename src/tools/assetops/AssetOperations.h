#pragma once
/// The asset operations over the asset registry: the console's "assets." commands and their reports, delete to the
/// trash, new assets, folders and duplicates, importing files, and renames and moves that rewrite every reference
/// with a backup and undo.
///
/// Everything runs synchronously on the thread that owns the registry (the console's, a script's, the editor's)
/// and takes no lock. Refusals and failures are whole sentences returned as text (commands) or put into an optional
/// error text; nothing throws for bad input. Each change logs one line at Display on "LogAsset".
///
/// Three path forms: an owner path (what files write, the key of a record: "Content/Props/crate.glb"), a registry
/// folder path ("Content/Props", "Engine", "Plugins/Trees/...") and a disk path (absolute, "/" separators).

#include "tools/registry/AssetRegistry.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Console {
class Registry;
} // namespace Console

namespace AssetRegistry {

// ---- Shared functions (AssetFiles.cpp) ---------------------------------------------------------------------------

/// The text after the last "/" (the whole text without one).
std::string baseName(const std::string& path);
/// Whether the extension, lowered, is ".glb" or ".gltf".
bool isGltfPath(const std::string& path);
/// Whether both exist and are one file (same device and inode). Never throws.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);
/// The file's bytes; false (out unchanged) when it cannot be opened.
bool readWholeFile(const std::filesystem::path& path, std::string& out);
/// The lines joined by "\n" (empty lines at the start leave no trace); `whenEmpty` for an empty list.
std::string joinLines(const std::vector<std::string>& lines, const std::string& whenEmpty);
/// Moves a file or folder (rename, else copy and remove). A file replaces a file; a folder never replaces
/// anything. False with "Cannot move <from> to <to>: <reason>" in `error` when asked.
bool moveFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error = nullptr);
/// Puts a failed operation's moves back, newest first, then removes its created folders that are empty.
void rollBackMoves(std::vector<std::pair<std::string, std::string>>& movedFiles,
                   const std::vector<std::string>& createdFolders);
/// Whether anything (a file, folder or link) stands at the path. Never throws.
bool pathExists(const std::filesystem::path& path);
/// The asset's file name without its extension.
std::string assetStem(const Asset& asset);
/// The 64-bit hash of written bytes kept in a backup manifest, in decimal.
std::string writtenHash(const std::string& bytes);
/// A folder of the user's own under the temporary folder ("<name>-<uid>", made 0700); empty when it cannot be
/// made or is not the user's own plain folder (another user's, or a link).
std::string privateTempFolder(const std::string& name);

// ---- Console (AssetConsole.cpp) ------------------------------------------------------------------------------------

/// Adds the fifteen "assets." commands to the console.
void registerConsole(Console::Registry& console);
/// The listing of `assets.list` and `assets.find`.
std::string listText(Registry& registry, const std::vector<std::string>& words);
std::string typesText();
std::string rescanText(Registry& registry);

// ---- Lookup and reports (AssetReports.cpp) -------------------------------------------------------------------------

/// The record a user's text names (exact path, reference, then name with or without extension).
const Asset* findForUser(const Registry& registry, const std::string& text, std::string* error);
std::string infoText(const Registry& registry, const Asset& asset);
std::string infoCommand(Registry& registry, const std::vector<std::string>& words);
std::string depsCommand(Registry& registry, const std::vector<std::string>& words);
std::string refsCommand(Registry& registry, const std::vector<std::string>& words);
std::string folderCommand(Registry& registry, const std::vector<std::string>& words);
std::string collectionsCommand(const std::vector<std::string>& words);

// ---- Deleting (AssetDelete.cpp) ------------------------------------------------------------------------------------

/// Moves a file or folder to the trash; true when it is gone from its place (or never was there).
bool moveToTrash(const Registry& registry, const std::string& diskPath, std::string* error = nullptr);
/// Moves the item into a folder under a free name ("crate (2).glb").
bool moveIntoFolder(const std::string& item, const std::string& folder, std::string* error = nullptr);
/// The users of any of the assets that are not in the list, sorted, each once.
std::vector<std::string> usersOutside(Registry& registry, const std::vector<std::string>& paths);
int32_t deleteAssets(Registry& registry, const std::vector<std::string>& paths, bool force,
                     std::vector<std::string>* users = nullptr, std::string* error = nullptr);
bool deleteFolder(Registry& registry, const std::string& folder, bool force, std::vector<std::string>* users = nullptr,
                  std::string* error = nullptr);
std::string deleteCommand(Registry& registry, const std::vector<std::string>& words);

// ---- New assets, folders, duplicates and imports (AssetCreate.cpp) -------------------------------------------------

std::string newAsset(Registry& registry, const std::string& kind, const std::string& folder, const std::string& name,
                     std::string* error = nullptr);
bool newFolder(Registry& registry, const std::string& parent, const std::string& name, std::string* made = nullptr,
               std::string* error = nullptr);
std::string duplicate(Registry& registry, const std::string& path, std::string* error = nullptr);
std::string newCommand(Registry& registry, const std::vector<std::string>& words);
std::string duplicateCommand(Registry& registry, const std::vector<std::string>& words);
/// Brings a file from anywhere into a project folder (converted by an importer, or copied with its companions).
std::string importFile(Registry& registry, const std::string& source, const std::string& folder, bool replace,
                       std::string* error = nullptr);

// ---- Renames and moves (AssetMove.cpp, AssetPlans.cpp, AssetUndo.cpp) ----------------------------------------------

/// Replaces whole quoted names: JSON string literals, or Lua strings in double quotes or apostrophes. A Lua
/// replacement that would need escaping (its new text holds its own quote or a backslash) is not made; such
/// places are counted in `unescapable`.
std::string replaceQuotedNames(const std::string& text, const std::vector<std::pair<std::string, std::string>>& pairs,
                               bool luaStyle, int32_t* count = nullptr, int32_t* unescapable = nullptr);
/// Carries out a plan: backups and manifest, moves, rewrites; everything put back on failure.
MoveReport applyPlan(Registry& registry, const RenamePlan& plan);
RenamePlan planRename(Registry& registry, const std::string& path, const std::string& newName);
RenamePlan planMove(Registry& registry, const std::vector<std::string>& paths, const std::string& folder);
RenamePlan planFolderMove(Registry& registry, const std::string& folder, const std::string& destination);
RenamePlan planFolderRename(Registry& registry, const std::string& folder, const std::string& newName);
/// Adds the rewrites, companions, problems and notes of a plan whose moves are known.
void planReferences(Registry& registry, RenamePlan& plan);
std::string planText(const RenamePlan& plan);
std::string renameCommand(Registry& registry, const std::vector<std::string>& words);
std::string moveCommand(Registry& registry, const std::vector<std::string>& words);
/// Reverses a carried-out operation from its backup folder; false with the reason.
bool undo(Registry& registry, const MoveReport& report, std::string* error = nullptr);
bool undoLast(Registry& registry, std::string* error = nullptr);
std::string undoCommand(Registry& registry);

} // namespace AssetRegistry
