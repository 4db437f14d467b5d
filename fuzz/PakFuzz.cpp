// Fuzzes opening a pak and reading its entries. The input is served as a file
// from memory. A fuzzer cannot forge the XXH64 hashes that guard the table of
// contents and every entry, so each input is also tried with those hashes
// made to match: that lets the mutations reach the table parser and the
// decoder behind the checks.

#include "files/pak/PakArchive.h"
#include "files/pak/PakHash.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Decoded sizes above this are skipped in the hash-fixed pass, to keep each
// run fast; the size checks themselves are exercised either way.
constexpr uint64_t kMaxFixedSize = 1 << 20;

void readAll(Pak::Archive& archive, bool fixHashes, const std::string& bytes) {
    for (size_t i = 0; i < archive.entries.size(); ++i) {
        Pak::Entry entry = archive.entries[i];
        if (fixHashes) {
            if (entry.size > kMaxFixedSize || entry.offset > bytes.size() ||
                entry.storedSize > bytes.size() - entry.offset)
                continue;
            entry.storedHash = Pak::hash64(bytes.data() + entry.offset, entry.storedSize, 0);
        }
        std::string out, error;
        if (archive.readEntry(entry, out, &error)) {
            if (entry.kind == Pak::EntryKind::Deflated && out.size() != entry.size)
                std::abort();
        } else if (error.empty()) {
            std::abort();
        }
    }
}

void tryPak(int fd, const std::string& path, const std::string& bytes, bool fixHashes) {
    if (ftruncate(fd, 0) != 0 || pwrite(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
        return;
    Pak::Archive archive;
    std::string error;
    if (!archive.open(path, &error)) {
        if (error.compare(0, path.size() + 2, path + ": ") != 0)
            std::abort();
        return;
    }
    readAll(archive, fixHashes, bytes);
    for (const Pak::Entry& entry : archive.entries) {
        if (archive.find(entry.path) == nullptr)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int fd = memfd_create("pak", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0)
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    tryPak(fd, path, bytes, false);

    if (size < Pak::kPakHeaderSize || std::memcmp(data, Pak::kPakMagic, 8) != 0)
        return 0;
    uint64_t tocOffset, tocStoredSize, tocSize;
    std::memcpy(&tocOffset, data + 16, 8);
    std::memcpy(&tocStoredSize, data + 24, 8);
    std::memcpy(&tocSize, data + 32, 8);
    if (tocSize > kMaxFixedSize || tocOffset > size || tocStoredSize > size - tocOffset)
        return 0;
    const uint64_t tocHash = Pak::hash64(data + tocOffset, tocStoredSize, 0);
    std::memcpy(bytes.data() + 48, &tocHash, 8);
    tryPak(fd, path, bytes, true);
    return 0;
}
