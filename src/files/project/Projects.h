#pragma once
/// The project layer: the one open project (or plain folder), the engine
/// folder, the plugin mount table, and the path rules every subsystem uses to
/// find content. `resolvePath` turns an engine path ("Content/Levels/A.klevel",
/// "Plugins/Foo/Content/x.kmat") into a path on disk; `virtualPath` turns a
/// disk path back. All path texts are UTF-8; input may use "/" or "\" as
/// separator; paths the layer stores and returns are in normal form
/// (`normalPath`).
///
/// Threads: the state has no lock. It is changed only on the main thread (by
/// setEngineDir, open, openFolder, close and Plugins::reload); every function
/// here is meant for that thread, and texts returned by reference stay valid
/// until the next of those calls.
///
/// On this platform a path is absolute when it begins with "/"; there are no
/// drive or share names.

#include <string>
#include <utility>
#include <vector>

struct ProjectDescriptor;

namespace Projects {

/// One plugin's place in the engine path space.
struct PluginMount {
    std::string prefix; ///< "Plugins/" + the plugin's name, no trailing separator
    std::string folder; ///< the plugin's folder when it is enabled; empty when it is not
};

// ---- State ----------------------------------------------------------------

const std::string& engineDir(); ///< absolute, normal form; empty until set
const std::string& projectDir(); ///< absolute, normal form; empty when nothing is open
const std::string& projectFile(); ///< empty when nothing or a plain folder is open
bool isOpen(); ///< a project or a plain folder is open
const ProjectDescriptor& descriptor();
/// The current descriptor for changing; write it out with save().
ProjectDescriptor& editDescriptor();
/// The mount table; Plugins::reload replaces it whole, nothing else writes it.
std::vector<PluginMount>& pluginMounts();

/// Sets the engine folder to the normal form of `path` made absolute against
/// the working folder; an empty text clears it. False (folder unchanged, the
/// reason in `error`) when the working folder cannot be asked.
bool setEngineDir(const std::string& path, std::string* error = nullptr);

// ---- Opening, closing, saving ------------------------------------------------

/// Opens the project file at `path` (relative: against the working folder).
/// On failure the previous state stays as it was, whole, and `error` gets the
/// reader's message. Ends with Plugins::reload.
bool open(const std::string& path, std::string* error = nullptr);
/// Opens a plain folder as a project: default descriptor named after the
/// folder's last element, no project file; the folder need not exist. Ends
/// with Plugins::reload. False, with nothing changed, for an empty text or
/// when the working folder cannot be asked.
bool openFolder(const std::string& folder);
/// Closes whatever is open; the descriptor returns to its defaults.
void close();
/// Writes the current descriptor to the project file (EngineVersion "0.95")
/// through the safe write. False when no project file is open or writing fails.
bool save();
/// The project files one level below `folder` (findProjectFile of each
/// sub-folder), sorted by byte; empty when the folder cannot be listed.
std::vector<std::string> findProjects(const std::string& folder);

// ---- Paths -----------------------------------------------------------------

/// The project's name: the descriptor's Name, else the project folder's last
/// element, else empty.
std::string projectName();

/// The disk path of an engine path: enabled plugin mounts, the project folder,
/// the mounted paks, the working folder, the engine folder, in that order. An
/// absolute path comes back as it is; a path no rule finds comes back
/// unchanged. Never fails; keeps no cache.
std::string resolvePath(const std::string& path);

/// resolvePath for a path that comes from outside the program (a project
/// file, a script, a level): true with the result in `out` when it lies inside
/// the open project, an enabled plugin's folder or the engine folder (links
/// followed); otherwise false with a sentence naming the path in `error`.
bool resolveContained(const std::string& path, std::string& out, std::string* error = nullptr);

/// True when the disk path (links followed) lies inside the open project, an
/// enabled plugin's folder or the engine folder.
bool isContained(const std::string& path);

/// The engine's one rule for a path that must stay inside a folder: true when
/// `path` is `folder` or lies below it, both made absolute against the working
/// folder and with their links followed as far as they exist, so that neither
/// ".." steps nor a link inside the folder to a file elsewhere lead out. False
/// for an empty text on either side. Any thread (reads no state).
bool liesWithin(const std::string& path, const std::string& folder);

/// The engine path of a disk path: "Plugins/<Name>/..." inside an enabled
/// plugin, relative inside the project or the engine folder, else the normal
/// form of the path.
std::string virtualPath(const std::string& path);

/// The normal form: "/" and "\" both separate, runs of separators count as
/// one, "." elements go, "x/.." pairs go, ".." right after the root goes,
/// written with "/"; a trailing separator stays; a non-empty path that
/// becomes empty is ".".
std::string normalPath(const std::string& path);

/// True with `relative` set when `target` lies inside `folder` (both made
/// absolute and canonical as far as they exist). Refuses a relative text that
/// begins with "..".
bool relativeInside(const std::string& target, const std::string& folder, std::string& relative);

/// A comparison key: absolute, canonical, normal form, ASCII lower case.
std::string pathKey(const std::string& path);

std::string engineAssetsDir(); ///< engine folder + "assets"
std::string templatesDir(); ///< engine folder + "Templates"
std::string projectConfigDir(); ///< project folder + "Config"
std::string projectContentDir(); ///< project folder + "Content"
/// Project folder + "Saved", made (with its parents) when missing; an error
/// while making it is ignored.
std::string savedDir();
std::string levelsDir(); ///< contentPath(project folder, "Levels")

/// The level the game starts with, inside the project folder; empty when the
/// descriptor names none, or when the named level lies outside the project
/// (the reason then goes to `error`).
std::string startupLevelPath(std::string* error = nullptr);
/// The editor's first level (EditorStartupLevel, else StartupLevel), checked
/// like startupLevelPath.
std::string editorStartupLevelPath(std::string* error = nullptr);

/// root + "Content" + name when root/Content is a folder, else root + name.
std::string contentPath(const std::string& root, const std::string& name);
/// The project file of a folder: <folder>/<last element>.kelmorproject when
/// anything is there, else the first listed "*.kelmorproject"; empty if none.
std::string findProjectFile(const std::string& folder);
/// The level file that `level` names below `root` (a few candidate folders,
/// with and without ".klevel"); a file served by a mounted pak counts. Empty
/// when no candidate is there.
std::string findLevelFile(const std::string& root, const std::string& level);

/// The per-user folder: KELMOR_USER_DIR when set and not empty, else the
/// user's data folder + "Kelmor Engine", else the working folder +
/// "KelmorEngineUser". Not created here.
std::string userDir();

} // namespace Projects

namespace EditorSettings {
/// userDir() + "EditorSettings.json".
std::string path();
} // namespace EditorSettings
