#pragma once
/// The program-binary cache: linked GL program binaries kept in a folder on
/// disk, one file per program, so that the next start on the same driver
/// loads programs instead of compiling them. A program is found by a
/// 32-character key over the driver's strings and the exact prepared source
/// of every stage. Files the driver no longer takes are deleted; the folder
/// is held under its size limit by deleting the least recently used files.
///
/// File layout (little-endian), named "<key>.bin":
///
///   offset  size  field
///        0     8  magic "KELMORPB"
///        8     4  version 1
///       12     4  binary format (GL enum)
///       16     8  binary length n
///       24     8  FNV-1a 64 of the binary
///       32    32  key
///       64     n  binary
///
/// Only the GL context thread calls in. Several processes may share one
/// folder: files are written under names carrying the process id and a
/// counter and moved into place whole.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ProgramCache {

/// One stage of a program: GL shader type and prepared source.
struct Stage {
    uint32_t type = 0;
    std::string source;
};
using StageList = std::vector<Stage>;

/// One file of a folder listing.
struct CacheFile {
    std::filesystem::path path;
    uint64_t size = 0; ///< bytes
    std::filesystem::file_time_type time; ///< last write
    int kind = 0; ///< 1 cache file, 2 temporary file
};

inline constexpr uint64_t kMaxFileBytes = 64ull << 20;

/// 32 lowercase hex digits over the driver strings and the stages.
std::string key(const StageList& stages, const std::string& vendor, const std::string& renderer,
                const std::string& version);
/// key() with this context's driver strings (runs the shader start-up if needed).
std::string keyFor(const StageList& stages);
/// The 64-byte header followed by the binary.
std::string encodeFile(uint32_t format, const std::string& binary, const std::string& key);
/// Checks a file's bytes against `key`; on success the format and binary.
bool decodeFile(const std::string& file, const std::string& key, uint32_t& format, std::string& binary);
/// Loads the cached binary of `key` into a freshly created program. A file
/// that cannot be used is deleted and reported.
bool load(unsigned program, const std::string& key);
/// Saves a linked program's binary under `key`, pruning the folder when it
/// outgrows its limit.
bool save(unsigned program, const std::string& key);
/// The cache folder: KELMOR_SHADER_CACHE_DIR, else the per-user data folder
/// (LOCALAPPDATA when set, else the platform's) or the working folder, then
/// "Kelmor Engine/ShaderCache".
std::filesystem::path folder();
std::vector<CacheFile> listFiles();
uint64_t folderBytes();
/// Deletes temporary files older than an hour, then the oldest cache files
/// until the folder is within `targetBytes`; returns the number deleted.
int prune(uint64_t targetBytes);
/// Deletes every cache and temporary file; returns the number deleted.
int clear();
std::string pathText(const std::filesystem::path& path);
std::string folderText();
std::string fileText(const std::string& key);

namespace detail {
/// Forgets the cached folder size (the start-up calls this).
void forgetFolderSize();
} // namespace detail

} // namespace ProgramCache
