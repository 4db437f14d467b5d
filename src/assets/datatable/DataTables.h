#pragma once
/// The store of data tables: how a table name becomes a file, and one process-wide cache of the tables read so
/// far, keyed by the normal form of the resolved path. A kept table is handed out for as long as its file keeps
/// the same stamp (`Files::stamp`); when the file changes, the next request reads it again, and a file that fails
/// to read is reported on every request and never replaces a table that read well.
///
/// Nothing here is locked: the cache and the base folder belong to the thread that runs the game's scripts.

#include "assets/datatable/DataTable.h"
#include "core/Files.h"

#include <string>

namespace DataTables {

/// One kept table and the stamp its file had when it was read.
struct Entry {
    DataTable table;
    Files::FileStamp stamp;
};

/// The file of a table name: an absolute path as it is; else the base folder joined with the name when anything
/// exists there; else the open project's folder joined with the name when anything exists there; else the name.
std::string resolvePath(const std::string& name);

/// The base folder of `resolvePath` ("." until set).
const std::string& folder();
/// Sets the base folder (empty stands for ".") and empties the cache.
void setFolder(const std::string& folder);
/// Drops every kept table.
void clearCache();

/// The kept table of a name, read again when its file changed; null for a missing file or a folder (nothing
/// logged) and for a file that fails to read (logged as "Data table <name>: <reason>", LogScript). The pointer
/// stays valid until the next `find` of the same file, `clearCache` or `setFolder`: use it at once.
const DataTable* find(const std::string& name);
/// `find` for names that come from scripts and files: a resolved path outside the base folder and the places
/// `Assets::liesInside` allows counts as missing (null, nothing read, nothing logged).
const DataTable* findInside(const std::string& name);

/// Whether a resolved path may be read for a name from a script or a file: it lies (links followed) inside the
/// base folder, inside `extraFolder` when that is not empty, or where `Assets::liesInside` allows.
bool mayRead(const std::string& resolvedPath, const std::string& extraFolder = {});

} // namespace DataTables
