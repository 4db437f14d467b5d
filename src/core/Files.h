#pragma once
/// Whole-file writing that never leaves a half-written file, the two steps it
/// is made of (a free temporary name beside a target, and the replacing move)
/// for writers that build a file in several steps, a copy made the same way,
/// and the file stamp by which caches notice that a file changed on disk.
///
/// Paths are UTF-8 text or std::filesystem::path. Every function may run on
/// any thread; the only shared state is the temporary-name counter. Error
/// texts are lower case without a final period, made to be embedded in a
/// caller's sentence ("Could not save %s: %s").

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace Files {

/// What Files::stamp saw of a file. Two stamps describe the same state of a
/// file when exists, writeTime and size are equal and, only when both hashes
/// were taken (non-zero), the hashes are equal too.
struct FileStamp {
    bool exists = false; ///< the path names a regular file (a folder does not count)
    int64_t writeTime = 0; ///< last write time, nanoseconds of the file clock; 0 when absent
    uint64_t size = 0; ///< bytes; 0 when absent
    uint64_t contentHash = 0; ///< hash of the contents with its lowest bit set; 0 when not taken
};

/// Writes `bytes` to a fresh temporary file beside `path` and moves it over
/// `path` (creating missing folders first). True when the target now holds
/// exactly the bytes. On false the old target is untouched, the temporary
/// file is gone and `error` (when given) says why. The new file takes an
/// existing target's permission bits; a target without the owner's write bit
/// fails with "cannot put <path> in place (system error 13)".
bool writeSafely(const std::string& path, const std::string& bytes, std::string* error = nullptr);

/// Moves the finished temporary file over the target in one durable step. On
/// false `error` says why; the temporary file is left for the caller.
bool moveIntoPlace(const std::string& tempPath, const std::string& targetPath, std::string* error = nullptr);

/// A path beside `target` that does not exist yet: the target's path followed
/// by ".<hex>.<purpose>". When `avoid` is not empty the result never names
/// the same file as `avoid`. After 1000 taken names it falls back to
/// "<target>.<purpose>", which may exist.
std::filesystem::path tempPathBeside(const std::filesystem::path& target, const char* purpose,
                                     const std::filesystem::path& avoid = {});

/// tempPathBeside with nothing to avoid, as UTF-8 text.
std::string tempPathFor(const std::string& target, const char* purpose);

/// Copies `from` over `to` through a temporary file. A file copied onto
/// itself is left alone (true). On false `error` holds the reason and `to` is
/// untouched.
bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error);

/// copyFile that throws std::filesystem::filesystem_error ("copy_file", both
/// paths, the error) on failure.
bool copyFileOrThrow(const std::filesystem::path& from, const std::filesystem::path& to);

/// Reads a whole regular file of at most `limit` bytes into `bytes`. The file
/// is opened without blocking and checked to be a regular file before a byte
/// is read, so a FIFO, a device or a folder named in a file's place is refused
/// at once instead of hanging or flooding the reader. False when it cannot be
/// opened, is no regular file, holds more than `limit` bytes (`tooLarge` set,
/// when given) or a read fails; `bytes` is then unspecified.
bool readRegularFile(const std::string& path, std::string& bytes, uint64_t limit = UINT64_MAX,
                     bool* tooLarge = nullptr);

/// The file's stamp. Metadata only, except for files of at most 16 MiB whose
/// write time is within 3 seconds of now: those are read and hashed too.
FileStamp stamp(const std::string& path);

} // namespace Files
