#pragma once
/// Asset paths against the content root: the folder that holds the running
/// game's content. `resolvePath` turns the path a component, a file or a
/// script names into the path to open: a file under the content root wins,
/// everything else goes to the project's resolution (Projects::resolvePath).
///
/// The content root is set once at start-up, before other threads use the
/// resolver; after that every thread may call `resolvePath` and
/// `Materials::findAsset`, which keep no state and query the disk each time.

#include <string>

namespace Assets {

/// The content root becomes a copy of `folder`, stored as given.
void setContentRoot(const std::string& folder);
/// The current content root ("." until set). Valid until the next set.
const std::string& contentRoot();
/// The path to open for an asset path (UTF-8); an empty path gives an empty
/// string. A relative path that would climb out of the content root is not
/// looked for there.
std::string resolvePath(const std::string& path);
/// True when the disk path (links followed) lies inside the content root, the
/// open project, an enabled plugin or the engine folder: the places a path
/// named by a file, a level or a script may read from (Projects::liesWithin
/// decides for each).
bool liesInside(const std::string& path);
/// The one step of every cached loader between a name from a file, a level or
/// a script and the file it opens: true with `resolvePath`'s result in `out`
/// when that lies inside (liesInside) or names nothing (its reader then says
/// it cannot open it); else false, `out` untouched, and a sentence naming the
/// path in `error` (when given).
bool resolveContained(const std::string& path, std::string& out, std::string* error = nullptr);

} // namespace Assets

namespace Materials {

/// The material asset (".kmaterial") a surface or material name refers to:
/// the name, "Content/" + name or "Content/Materials/" + name (with the
/// extension added when missing), the first that resolves to a non-empty
/// file. Empty when none does.
std::string findAsset(const std::string& name);

} // namespace Materials
