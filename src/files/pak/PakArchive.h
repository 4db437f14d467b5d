#pragma once
/// One open .kpak file and the format's entry record.
///
/// File layout (little-endian, no padding): a 64-byte header ("KELMORPK",
/// version 1, file count, table offset, stored and raw table sizes, order,
/// chunk, table hash, 8 reserved bytes), the entries' stored bytes back to
/// back, then the raw-DEFLATE table of contents (label, count, records).
///
/// `Archive::open` reads and checks the header and the whole table once; after
/// a successful open the entries and the index are fixed and `find` may run on
/// any number of threads. `readEntry` reads an entry's bytes on demand, checks
/// them against their hash and inflates them; several threads may read the
/// same archive at once (only the seek-and-read is serialised). Pointers to
/// entries stay valid while the archive lives. Users hold archives by owning
/// pointer and open each once.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Pak {

enum class EntryKind : uint8_t {
    Stored = 0, ///< the file's bytes as they are
    Deflated = 1, ///< raw DEFLATE of the file's bytes
    Deleted = 2, ///< no bytes: a patch deletes the path
};

/// One file of a pak, as its table-of-contents record holds it.
struct Entry {
    std::string path; ///< normalised (Pak::normalizePath), case kept
    EntryKind kind = EntryKind::Stored;
    uint64_t offset = 0; ///< bytes from the start of the pak file to the stored bytes
    uint64_t storedSize = 0; ///< bytes stored in the pak
    uint64_t size = 0; ///< bytes of the file itself
    uint64_t hash = 0; ///< XXH64 (seed 0) of the file's own bytes
    uint64_t storedHash = 0; ///< XXH64 (seed 0) of the stored bytes
};

constexpr char kPakMagic[8] = {'K', 'E', 'L', 'M', 'O', 'R', 'P', 'K'};
constexpr uint32_t kPakVersion = 1;
constexpr size_t kPakHeaderSize = 64;
/// The largest raw table of contents a reader accepts, in bytes. Below this
/// cap, the table and every deflated entry decode to at most
/// kMaxDeflateRatio (RawDeflate.h) times their stored bytes; a larger claim is
/// refused before anything is allocated for it.
constexpr uint64_t kMaxTocSize = 0x10000000;

class Archive {
public:
    Archive();
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    /// Opens the pak and reads its table. On failure `error` (when given)
    /// becomes the path, ": " and the reason, and the file is closed.
    bool open(const std::string& path, std::string* error = nullptr);
    /// The entry whose key (Pak::normalizeKey) matches the path's, or null.
    const Entry* find(std::string_view path) const;
    /// The entry's file bytes into `out`, checked against the stored hash.
    bool readEntry(const Entry& entry, std::string& out, std::string* error = nullptr);
    /// `find`, then `readEntry`.
    bool read(const std::string& path, std::string& out, std::string* error = nullptr);

    std::string path; ///< as given to open; prefixes every error
    std::string label; ///< from the table of contents
    std::vector<Entry> entries; ///< in table order, deleted ones included
    std::unordered_map<std::string, size_t> index; ///< key -> position; the later of equal keys
    int32_t order = 0; ///< override order among mounted paks
    int32_t chunk = 0; ///< chunk number
    uint64_t fileSize = 0; ///< bytes, when opened

private:
    bool openError(std::string* error, const std::string& reason);
    bool entryError(const Entry& entry, std::string* error, const std::string& reason) const;

    std::FILE* stream_ = nullptr;
    std::unique_ptr<std::mutex> readMutex_;
};

} // namespace Pak
