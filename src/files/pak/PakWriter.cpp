// The pak writer. The pak is written to a temporary file beside its target
// and moved over the target only once it is complete, so an existing pak at
// that path (perhaps mounted and being read) is never truncated under its
// readers, and a failed or abandoned write leaves the old file as it was. The
// stream is open exactly while the pak is unfinished; the destructor and
// every failure of `finish` remove the temporary file. Should the process die
// mid-way, the leftover temporary file still begins with the zero placeholder
// header that readers refuse. Paths and the label are limited by their 16-bit
// length fields: a longer path is refused, a longer label cut.

#include "files/pak/PakWriter.h"

#include "core/Files.h"
#include "files/pak/PakHash.h"
#include "files/pak/PakPath.h"
#include "files/pak/RawDeflate.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace Pak {
namespace {

constexpr size_t kMaxPathLength = 65535;

void put16(std::string& out, uint16_t v) {
    out.append(reinterpret_cast<const char*>(&v), 2);
}
void put32(std::string& out, uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), 4);
}
void put64(std::string& out, uint64_t v) {
    out.append(reinterpret_cast<const char*>(&v), 8);
}

void removeFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(path), ec);
}

} // namespace

Writer::~Writer() {
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
        removeFile(tempPath_);
    }
}

bool Writer::open(const std::string& pakPath, std::string* error) {
    path = pakPath;
    std::filesystem::path target(path);
    if (target.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
    }
    if (stream_) {
        std::fclose(stream_);
        removeFile(tempPath_);
    }
    tempPath_ = Files::tempPathFor(path, "writing");
    stream_ = std::fopen(tempPath_.c_str(), "wb");
    if (!stream_) {
        if (error)
            *error = "cannot write " + path;
        return false;
    }
    const unsigned char placeholder[kPakHeaderSize] = {};
    position = kPakHeaderSize;
    entries.clear();
    index.clear();
    totalBytes = 0;
    failed = false;
    return std::fwrite(placeholder, 1, kPakHeaderSize, stream_) == kPakHeaderSize;
}

bool Writer::writeBytes(const void* data, size_t size) {
    return size == 0 || std::fwrite(data, 1, size, stream_) == size;
}

void Writer::record(Entry&& entry) {
    std::string key = normalizeKey(entry.path);
    auto it = index.find(key);
    if (it != index.end()) {
        entries[it->second] = std::move(entry);
        return;
    }
    index.emplace(std::move(key), entries.size());
    entries.push_back(std::move(entry));
}

bool Writer::add(const std::string& filePath, const std::string& bytes, bool compress) {
    if (!stream_ || failed)
        return false;
    Entry entry;
    entry.path = normalizePath(filePath);
    if (entry.path.size() > kMaxPathLength)
        return false;
    entry.kind = EntryKind::Stored;
    entry.size = bytes.size();
    entry.hash = hash64(bytes.data(), bytes.size(), 0);

    std::string compressed;
    const std::string* stored = &bytes;
    if (compress && bytes.size() >= 64 && level > 0 && deflate(bytes, compressed, level) &&
        compressed.size() < bytes.size() - bytes.size() / 32) {
        stored = &compressed;
        entry.kind = EntryKind::Deflated;
    }
    entry.offset = position;
    entry.storedSize = stored->size();
    entry.storedHash = hash64(stored->data(), stored->size(), 0);
    if (!writeBytes(stored->data(), stored->size())) {
        failed = true;
        return false;
    }
    position += entry.storedSize;
    totalBytes += entry.size;
    record(std::move(entry));
    return true;
}

bool Writer::addFile(const std::string& filePath, const std::string& diskPath, bool compress) {
    std::ifstream in(std::filesystem::path(diskPath), std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    std::streamoff size = in.tellg();
    if (size < 0)
        return false;
    std::string bytes(size_t(size), '\0');
    in.seekg(0);
    if (size > 0 && !in.read(bytes.data(), size))
        return false;
    return add(filePath, bytes, compress);
}

bool Writer::addDeletion(const std::string& filePath) {
    if (!stream_ || failed)
        return false;
    Entry entry;
    entry.path = normalizePath(filePath);
    if (entry.path.size() > kMaxPathLength)
        return false;
    entry.kind = EntryKind::Deleted;
    entry.offset = position;
    entry.storedHash = kEmptyHash;
    record(std::move(entry));
    return true;
}

bool Writer::fail(std::string* error, const std::string& message) {
    if (error)
        *error = message;
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    removeFile(tempPath_);
    return false;
}

bool Writer::finish(std::string* error) {
    if (!stream_) {
        if (error)
            *error = "the pak is not open";
        return false;
    }
    const std::string diskFull = "cannot write " + path + " (is the disk full?)";
    if (failed)
        return fail(error, diskFull);

    std::string toc;
    const size_t labelLength = std::min(label.size(), kMaxPathLength);
    put16(toc, uint16_t(labelLength));
    toc.append(label, 0, labelLength);
    put32(toc, uint32_t(entries.size()));
    for (const Entry& entry : entries) {
        put16(toc, uint16_t(entry.path.size()));
        toc += entry.path;
        toc += char(entry.kind);
        put64(toc, entry.offset);
        put64(toc, entry.storedSize);
        put64(toc, entry.size);
        put64(toc, entry.hash);
        put64(toc, entry.storedHash);
    }
    std::string compressed;
    if (!deflate(toc, compressed, 6))
        return fail(error, "the table of contents could not be compressed");

    bool good = writeBytes(compressed.data(), compressed.size());
    std::string header;
    header.append(kPakMagic, 8);
    put32(header, kPakVersion);
    put32(header, uint32_t(entries.size()));
    put64(header, position);
    put64(header, compressed.size());
    put64(header, toc.size());
    put32(header, uint32_t(order));
    put32(header, uint32_t(chunk));
    put64(header, hash64(compressed.data(), compressed.size(), 0));
    header.resize(kPakHeaderSize, '\0');
    good = good && std::fseek(stream_, 0, SEEK_SET) == 0 && writeBytes(header.data(), header.size());
    good = good && std::fflush(stream_) == 0;
    good = (std::fclose(stream_) == 0) && good;
    stream_ = nullptr;
    if (!good)
        return fail(error, diskFull);
    std::string moveError;
    if (!Files::moveIntoPlace(tempPath_, path, &moveError))
        return fail(error, moveError);
    return true;
}

} // namespace Pak
