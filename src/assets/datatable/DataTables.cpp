// The data-table store: names to files, and the process-wide cache of tables read.
//
// A name resolves against the base folder first (the working folder unless set), then the open project; an
// absolute name stands as it is. The cache keys a table by the lexically normal form of its resolved path, so
// "a/../t" and "./t" share an entry while an absolute path to the same file has its own. Each request takes the
// file's stamp: while the write time and size stay the same (and the content hashes agree when both were taken,
// which `Files::stamp` does for files written moments ago), the kept table is handed out; otherwise the file is
// read again. A failed read logs its reason and leaves any kept table and its old stamp alone, so the next
// request compares against the old stamp, reads again and, while the file stays bad, logs again.
//
// Names from scripts and files may name any path, "/etc/..." or "../../x" among them: `findInside` and the
// validation treat a resolved path outside the base folder and the places assets may be read from as missing,
// before anything there is stamped or read.

#include "assets/datatable/DataTables.h"

#include "assets/Assets.h"
#include "core/Log.h"
#include "files/project/Projects.h"

#include <filesystem>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace DataTables {
namespace {

struct Store {
    std::string folder = ".";
    std::map<std::string, Entry> cache;
};

Store& store() {
    static Store instance;
    return instance;
}

bool existsAt(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

/// The cache key of a resolved path: its lexically normal form, written with "/".
std::string keyOf(const std::string& resolved) {
    return fs::path(resolved).lexically_normal().generic_string();
}

bool sameState(const Files::FileStamp& kept, const Files::FileStamp& now) {
    return kept.writeTime == now.writeTime && kept.size == now.size &&
           (kept.contentHash == now.contentHash || kept.contentHash == 0 || now.contentHash == 0);
}

const DataTable* findResolved(const std::string& name, const std::string& resolved) {
    const Files::FileStamp stamp = Files::stamp(resolved);
    if (!stamp.exists) {
        return nullptr;
    }
    std::map<std::string, Entry>& cache = store().cache;
    const std::string key = keyOf(resolved);
    const auto kept = cache.find(key);
    if (kept != cache.end() && sameState(kept->second.stamp, stamp)) {
        return &kept->second.table;
    }
    DataTable table;
    std::string error;
    if (!table.readFile(resolved, &error)) {
        Log::print(1, "LogScript", "Data table %s: %s", name.c_str(), error.c_str());
        return nullptr;
    }
    Entry& entry = cache[key];
    entry.table = std::move(table);
    entry.stamp = stamp;
    return &entry.table;
}

} // namespace

std::string resolvePath(const std::string& name) {
    const fs::path path(name);
    if (path.is_absolute()) {
        return name;
    }
    const fs::path inFolder = fs::path(store().folder) / path;
    if (existsAt(inFolder)) {
        return inFolder.string();
    }
    const std::string& project = Projects::projectDir();
    if (!project.empty()) {
        const fs::path inProject = fs::path(project) / path;
        if (existsAt(inProject)) {
            return inProject.string();
        }
    }
    return name;
}

const std::string& folder() {
    return store().folder;
}

void setFolder(const std::string& folder) {
    store().folder = folder.empty() ? "." : folder;
    clearCache();
}

void clearCache() {
    store().cache.clear();
}

const DataTable* find(const std::string& name) {
    return findResolved(name, resolvePath(name));
}

const DataTable* findInside(const std::string& name) {
    if (name.find('\0') != std::string::npos) {
        return nullptr; // the file system would see only the part before it
    }
    const std::string resolved = resolvePath(name);
    return mayRead(resolved) ? findResolved(name, resolved) : nullptr;
}

bool mayRead(const std::string& resolvedPath, const std::string& extraFolder) {
    std::string relative;
    return Projects::relativeInside(resolvedPath, store().folder, relative) ||
           (!extraFolder.empty() && Projects::relativeInside(resolvedPath, extraFolder, relative)) ||
           Assets::liesInside(resolvedPath);
}

} // namespace DataTables
