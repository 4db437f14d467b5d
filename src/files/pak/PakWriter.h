#pragma once
/// Writes one .kpak file in a single pass: each file's bytes go out as soon as
/// it is added, only the entry table stays in memory, and `finish` appends the
/// compressed table of contents, writes the real header and puts the pak in
/// place. Until then the bytes go to a temporary file beside the target, which
/// is removed when the pak is not finished cleanly (a failed write, a writer
/// dropped before `finish`); a file already at the target stays as it was.
/// One thread uses a writer; it takes no locks.

#include "files/pak/PakArchive.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace Pak {

class Writer {
public:
    Writer() = default;
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    /// Creates the file (and missing parent folders) and writes the
    /// placeholder header. On failure `error` gets "cannot write " + path.
    bool open(const std::string& path, std::string* error = nullptr);
    /// Adds a file under `path` (normalised, case kept), compressed when asked
    /// and worth it. A path added before (same key) is replaced in its place.
    bool add(const std::string& path, const std::string& bytes, bool compress);
    /// `add` with the whole content of a file on disk.
    bool addFile(const std::string& path, const std::string& diskPath, bool compress);
    /// Records that a patch deletes `path`; replaces an earlier entry of the key.
    bool addDeletion(const std::string& path);
    /// Writes the table of contents and the header, closes the file and moves
    /// it over the target. On failure the temporary file is removed and
    /// `error` says why.
    bool finish(std::string* error = nullptr);

    int level = 6; ///< DEFLATE level for file data; 0 or below stores everything
    int32_t order = 0; ///< header's override order
    int32_t chunk = 0; ///< header's chunk number
    std::string label; ///< written cut to its first 65,535 bytes

    std::string path; ///< as given to open
    std::vector<Entry> entries; ///< one per key, in order of first adding
    std::unordered_map<std::string, size_t> index; ///< key -> position in entries
    uint64_t position = 0; ///< offset of the next stored bytes; after finish the table's offset
    uint64_t totalBytes = 0; ///< sum of the sizes of every file added, replaced ones too
    bool failed = false; ///< a data write failed

private:
    bool fail(std::string* error, const std::string& message);
    bool writeBytes(const void* data, size_t size);
    void record(Entry&& entry);

    std::FILE* stream_ = nullptr;
    std::string tempPath_; ///< where the unfinished pak is written
};

} // namespace Pak
