// The pak reader. Opening trusts nothing in the file: the table's place is
// checked against the file's size before it is read, its bytes against the
// header's hash before they are inflated, and the inflated table is walked
// with a cursor that never reads past its end. Every record must lie inside
// the data area (before the table), so a later entry read never seeks outside
// the file as it was when opened; a file that shrank since is caught by the
// short read. No size read from the file allocates before it is checked: the
// table's stored bytes against the file's size, its decoded size (and, when
// read, a deflated entry's) against DEFLATE's largest ratio to the bytes
// stored. A record must name a file inside the content (not empty, no NUL,
// not rooted, no ".." part), or the table is damaged.

#include "files/pak/PakArchive.h"

#include "files/pak/PakHash.h"
#include "files/pak/PakPath.h"
#include "files/pak/RawDeflate.h"

#include <cstring>
#include <filesystem>

namespace Pak {
namespace {

uint32_t readU32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint64_t readU64(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Reads fixed-width values and strings from the inflated table. A read that
// does not fit gives 0 or an empty string and clears `ok`.
struct Cursor {
    const unsigned char* data;
    size_t size;
    size_t at = 0;
    bool ok = true;

    uint64_t take(size_t width) {
        if (size - at < width) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        std::memcpy(&v, data + at, width);
        at += width;
        return v;
    }
    std::string takeString() {
        if (size - at < 2) {
            ok = false;
            return {};
        }
        size_t length = size_t(take(2));
        if (size - at < length) {
            ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(data + at), length);
        at += length;
        return s;
    }
};

// Smallest record: 2 bytes of path length, the kind and five 64-bit fields.
constexpr size_t kMinRecordSize = 43;

// A record names a file inside the content: not empty, no NUL byte, not
// rooted, and no ".." part that would climb out of where the pak is mounted.
bool recordPathIsSound(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos || path[0] == '/' || path[0] == '\\')
        return false;
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = path.find_first_of("/\\", begin);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(begin, end - begin, "..") == 0)
            return false;
        begin = end + 1;
    }
    return true;
}

} // namespace

Archive::Archive() : readMutex_(std::make_unique<std::mutex>()) {}

Archive::~Archive() {
    if (stream_)
        std::fclose(stream_);
}

bool Archive::openError(std::string* error, const std::string& reason) {
    if (error)
        *error = path + ": " + reason;
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    return false;
}

bool Archive::entryError(const Entry& entry, std::string* error, const std::string& reason) const {
    if (error)
        *error = path + ": " + entry.path + " " + reason;
    return false;
}

bool Archive::open(const std::string& pakPath, std::string* error) {
    path = pakPath;
    entries.clear();
    index.clear();
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }

    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(std::filesystem::path(path), ec);
    if (ec)
        return openError(error, "cannot be opened");
    fileSize = uint64_t(size);
    stream_ = std::fopen(path.c_str(), "rb");
    if (!stream_)
        return openError(error, "cannot be opened");
    // Unbuffered: every read is one system call straight into its buffer.
    std::setvbuf(stream_, nullptr, _IONBF, 0);

    unsigned char header[kPakHeaderSize];
    if (std::fread(header, 1, kPakHeaderSize, stream_) != kPakHeaderSize)
        return openError(error, "not a pak (too short)");
    if (std::memcmp(header, kPakMagic, 8) != 0)
        return openError(error, "not a pak file");
    order = int32_t(readU32(header + 40));
    chunk = int32_t(readU32(header + 44));
    const uint32_t version = readU32(header + 8);
    if (version != kPakVersion) {
        return openError(error, "a pak of another version (" + std::to_string(version) + "; this engine reads " +
                                    std::to_string(kPakVersion) + ")");
    }
    const uint32_t fileCount = readU32(header + 12);
    const uint64_t tocOffset = readU64(header + 16);
    const uint64_t tocStoredSize = readU64(header + 24);
    const uint64_t tocSize = readU64(header + 32);
    const uint64_t tocHash = readU64(header + 48);
    if (tocOffset < kPakHeaderSize || tocStoredSize > fileSize || tocOffset > fileSize - tocStoredSize ||
        tocSize > kMaxTocSize || tocSize > tocStoredSize * kMaxDeflateRatio)
        return openError(error, "damaged (its table of contents is not where it says)");

    std::string stored(size_t(tocStoredSize), '\0');
    if (fseeko(stream_, off_t(tocOffset), SEEK_SET) != 0 ||
        std::fread(stored.data(), 1, stored.size(), stream_) != stored.size())
        return openError(error, "damaged (cut short)");
    if (hash64(stored.data(), stored.size(), 0) != tocHash)
        return openError(error, "damaged (its table of contents does not match its hash)");
    std::string toc;
    if (!inflate(stored.data(), stored.size(), tocSize, toc))
        return openError(error, "damaged (its table of contents cannot be read)");
    stored = std::string();

    Cursor cursor{reinterpret_cast<const unsigned char*>(toc.data()), toc.size()};
    label = cursor.takeString();
    const uint32_t count = uint32_t(cursor.take(4));
    if (count != fileCount)
        return openError(error, "damaged (the number of files does not match)");
    if (!cursor.ok)
        return openError(error, "damaged (its table of contents is cut short)");
    if (count == 0)
        return true;

    entries.reserve(std::min<size_t>(count, toc.size() / kMinRecordSize));
    for (uint32_t i = 0; i < count; ++i) {
        Entry entry;
        entry.path = cursor.takeString();
        const uint64_t kind = cursor.take(1);
        entry.offset = cursor.take(8);
        entry.storedSize = cursor.take(8);
        entry.size = cursor.take(8);
        entry.hash = cursor.take(8);
        entry.storedHash = cursor.take(8);
        if (!cursor.ok || kind > 2 || entry.storedSize > tocOffset || entry.offset > tocOffset - entry.storedSize)
            return openError(error, "damaged (a file of it is outside it)");
        entry.kind = EntryKind(kind);
        if (!recordPathIsSound(entry.path))
            return openError(error, "damaged (a file of it is outside it)");
        index[normalizeKey(entry.path)] = entries.size();
        entries.push_back(std::move(entry));
    }
    return true;
}

const Entry* Archive::find(std::string_view wanted) const {
    auto it = index.find(normalizeKey(wanted));
    return it == index.end() ? nullptr : &entries[it->second];
}

bool Archive::readEntry(const Entry& entry, std::string& out, std::string* error) {
    if (entry.kind == EntryKind::Deleted)
        return entryError(entry, error, "was deleted by a patch");
    // storedSize is at most the table's offset, so at most the file's size.
    std::string buffer(size_t(entry.storedSize), '\0');
    {
        std::lock_guard<std::mutex> lock(*readMutex_);
        bool good = stream_ != nullptr;
        if (good) {
            std::clearerr(stream_);
            good = fseeko(stream_, off_t(entry.offset), SEEK_SET) == 0;
        }
        if (good && entry.storedSize > 0)
            good = std::fread(buffer.data(), 1, buffer.size(), stream_) == buffer.size();
        if (!good)
            return entryError(entry, error, "cannot be read (the pak is cut short)");
    }
    if (hash64(buffer.data(), buffer.size(), 0) != entry.storedHash)
        return entryError(entry, error, "is damaged in the pak (its bytes do not match their hash)");
    if (entry.kind == EntryKind::Stored) {
        out = std::move(buffer);
        return true;
    }
    if (!inflate(buffer.data(), buffer.size(), entry.size, out))
        return entryError(entry, error, "cannot be inflated");
    return true;
}

bool Archive::read(const std::string& wanted, std::string& out, std::string* error) {
    if (const Entry* entry = find(wanted))
        return readEntry(*entry, out, error);
    if (error)
        *error = path + " has no " + wanted;
    return false;
}

} // namespace Pak
