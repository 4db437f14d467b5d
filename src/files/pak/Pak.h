#pragma once
/// The file layer every content read goes through: Pak::readFile serves a
/// path from the mounted pak archives, else from the loose file on disk.
///
/// One process-wide registry holds the content root, the mounted paks in
/// mount order and the mounted-file index (content key -> the entry that
/// serves it: the pak with the highest `order`, among equals the one mounted
/// last). A reader-writer lock guards it: shared for lookups, listings and pak
/// reads, exclusive for setting the root and for mounting and unmounting.
/// Every function may be called from any thread; the lookups and reads report
/// no text, their callers word their own messages.
///
/// Content keys: a relative path is looked up as a path below the content
/// root, an absolute one only when it lies inside the root; keys are
/// Pak::normalizeKey forms ("/" or "\", "." and ".." resolved, A-Z lowered). A
/// path that climbs out of the root is never served from a pak. Loose files
/// below the root answer to the same case-blind keys: when the exact path is
/// missing, each element is matched without regard to A-Z case (folder
/// listings cached), so content behaves alike packaged and loose.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Pak {

class Archive;
struct Entry;

/// One element of the mounted list: an open pak, owned.
struct MountedPak {
    std::unique_ptr<Archive> pak;
    uint64_t sequence = 0; ///< the mount sequence number it received
};

/// The value of the mounted-file index. Valid only while the registry lock is
/// held: an unmount destroys paks as soon as it gets the lock.
struct MountedFile {
    Archive* pak = nullptr; ///< the serving pak (not owned)
    const Entry* entry = nullptr; ///< its entry for the key (not owned)
};

/// Read statistics since start or the last resetStats.
struct ReadStats {
    uint64_t pakReads = 0; ///< reads served from a pak entry, failed ones too
    uint64_t pakBytes = 0; ///< bytes output by those reads
    uint64_t looseReads = 0; ///< successful reads of loose files
    double pakMilliseconds = 0; ///< wall time of the pak reads, milliseconds
};

/// One record of mountedPaks.
struct PakInfo {
    std::string path; ///< as given to mount
    std::string label;
    int32_t order = 0;
    int32_t chunk = 0;
    uint64_t files = 0; ///< records in the pak, deleted ones included
};

/// Sets the content root: made absolute, lexically normal, "/" separators, no
/// trailing "/"; empty stays empty (and so does a root that cannot be made
/// absolute). Mounted paks are not touched.
void setContentRoot(const std::string& root);
/// The stored root. Takes no lock: it is set at start, before other threads read.
const std::string& contentRoot();
/// The content key of a path (empty: never served from a pak). Takes no lock;
/// for this layer's operations that already hold the registry lock.
std::string contentKey(const std::string& path);
/// contentKey under the shared registry lock.
std::string contentKeyLocked(const std::string& path);
/// The index element serving the path, or null. Takes no lock; for this
/// layer's operations that already hold the registry lock.
const MountedFile* findMounted(const std::string& path);

/// True when a mounted pak serves the path with bytes (not a deletion).
bool isPacked(const std::string& path);
/// The serving pak's path when isPacked, else empty.
std::string archiveOf(const std::string& path);
/// True when a pak serves the path, or, when no pak knows it, anything exists
/// there on disk. A path a patch deleted does not exist.
bool exists(const std::string& path);
/// True when any pak is mounted.
bool anyMounted();

/// The whole file into `out`: from the pak that serves the path, else from
/// disk. A path a patch deleted gives false with `out` empty.
bool readFile(const std::string& path, std::string& out);
/// The whole file from disk into `out`: regular files only (a FIFO or a device
/// in a file's place is refused at once, never waited on); on failure `out` is
/// unchanged.
bool readLooseFile(const std::string& path, std::string& out);

ReadStats readStats();
void resetStats();

/// Opens the pak and mounts it; a pak of the same file (the same real path,
/// links followed, letter case as the file system has it) mounted before is
/// replaced. On
/// failure `error` gets the pak's path, ": " and the reason; nothing changes.
bool mount(const std::string& path, std::string* error = nullptr);
/// Removes every pak of that file; true when one was removed.
bool unmount(const std::string& path);
/// Removes every pak; sequence numbers carry on.
void unmountAll();
/// Rebuilds the mounted-file index. The caller holds the registry lock
/// exclusively (this layer's own mount and unmount).
void rebuildIndex();
/// Mounts every "*.kpak" file directly in the folder, by order, then path.
/// Returns the number mounted; the texts of those that fail are appended.
int mountFolder(const std::string& folder, std::vector<std::string>* errors = nullptr);
/// The mounted paks in override order (later overrides earlier).
std::vector<PakInfo> mountedPaks();
/// The paths of the mounted files below `folder` (at any depth) whose keys end
/// in `suffix` (both case-blind), sorted; deleted ones left out.
std::vector<std::string> listFolder(const std::string& folder, const std::string& suffix);

} // namespace Pak
