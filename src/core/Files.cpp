// Safe file writing.
//
// A saver never writes its target in place. The bytes go to a temporary file
// beside the target (same folder, so the same file system), and only a
// complete temporary file replaces the target, in one move of the operating
// system that also forces the data and the folder entry to the disk. Until
// that move the target is untouched; after it the target is the whole new
// file. Whatever fails on the way, the writer removes its own temporary file
// and reports why; the only thing a crash can leave behind is a stray
// temporary file, never a damaged target. The new file takes the old one's
// permission bits (a private file stays private), and a target whose owner
// may not write it is refused as the move of a read-only file would be.
//
// Temporary names are "<target>.<hex>.<purpose>". The number mixes a
// process-wide counter (each attempt of each thread draws its own value) with
// the low bits of the monotonic clock, so two processes writing the same
// target rarely pick the same name; a name already on disk is skipped.
//
// File stamps are the cheap change test of the parsed-file caches: existence,
// write time and size, plus a hash of the contents for small files written
// within the last few seconds, where the file clock's resolution could hide a
// same-size rewrite.

#include "core/Files.h"

#include "platform/ReplaceFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Files {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxNameAttempts = 1000;
constexpr uint64_t kMaxHashedBytes = 16ull * 1024 * 1024;
constexpr auto kHashWindow = std::chrono::seconds(3);

std::atomic<uint32_t> nameCounter{0};

uint32_t nextNameNumber() {
    uint32_t count = nameCounter.fetch_add(1);
    auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return count ^ uint32_t(uint64_t(nanoseconds.count()) & 0xffffu);
}

fs::path weaklyCanonical(const fs::path& path) {
    std::error_code error;
    fs::path result = fs::weakly_canonical(path, error);
    return error ? fs::path() : result;
}

/// True when the name is taken on disk, a dangling link included. A name whose
/// state cannot be read counts as free.
bool nameTaken(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

/// Writes every byte to a new file at `path`; false when creating it failed
/// (`created` false) or any write, flush or close failed.
// Creates the file and writes the bytes. With a mode (a target's permission
// bits) the file is made private first and then given exactly that mode, so
// it is never more open than the target it replaces.
bool writeNewFile(const fs::path& path, const std::string& bytes, bool& created, int mode = -1) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode >= 0 ? 0600 : 0666);
    created = fd >= 0;
    if (fd < 0)
        return false;
    if (mode >= 0 && ::fchmod(fd, mode_t(mode)) != 0) {
        ::close(fd);
        return false;
    }
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

} // namespace

bool writeSafely(const std::string& path, const std::string& bytes, std::string* error) {
    fs::path target(path);
    if (target.has_parent_path()) {
        std::error_code ignored; // a folder that cannot be made fails the next step
        fs::create_directories(target.parent_path(), ignored);
    }
    // An existing target keeps its permissions; one its owner may not write
    // (read-only) is not replaced.
    int mode = -1;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        if (!(info.st_mode & S_IWUSR)) {
            if (error)
                *error = "cannot put " + path + " in place (system error " + std::to_string(EACCES) + ")";
            return false;
        }
        mode = int(info.st_mode & 07777);
    }
    fs::path temp = tempPathBeside(target, "saving");
    bool created = false;
    if (!writeNewFile(temp, bytes, created, mode)) {
        if (!created) {
            if (error)
                *error = "cannot write " + temp.string();
            return false;
        }
        removeQuietly(temp);
        if (error)
            *error = "could not write all of " + path + " (is the disk full?)";
        return false;
    }
    if (!moveIntoPlace(temp.string(), path, error)) {
        removeQuietly(temp);
        return false;
    }
    return true;
}

bool moveIntoPlace(const std::string& tempPath, const std::string& targetPath, std::string* error) {
    int code = Platform::replaceFile(fs::path(tempPath), fs::path(targetPath));
    if (code == 0)
        return true;
    if (error)
        *error = "cannot put " + targetPath + " in place (system error " + std::to_string(code) + ")";
    return false;
}

fs::path tempPathBeside(const fs::path& target, const char* purpose, const fs::path& avoid) {
    fs::path avoidCanonical = avoid.empty() ? fs::path() : weaklyCanonical(avoid);
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%x.%s", nextNameNumber(), purpose);
        fs::path candidate = target.native() + suffix;
        if (nameTaken(candidate))
            continue;
        if (!avoid.empty() && weaklyCanonical(candidate) == avoidCanonical)
            continue;
        return candidate;
    }
    return target.native() + "." + purpose;
}

std::string tempPathFor(const std::string& target, const char* purpose) {
    return tempPathBeside(fs::path(target), purpose).string();
}

bool copyFile(const fs::path& from, const fs::path& to, std::error_code& error) {
    error.clear();
    fs::path source = weaklyCanonical(from);
    if (!source.empty() && source == weaklyCanonical(to))
        return true; // a file copied onto itself
    fs::file_status status = fs::status(from, error);
    if (!fs::is_regular_file(status)) {
        if (!error)
            error = std::error_code(2, std::generic_category());
        return false;
    }
    fs::path temp = tempPathBeside(to, "copying", from);
    if (!fs::copy_file(from, temp, error) || error) {
        removeQuietly(temp);
        if (!error)
            error = std::error_code(5, std::generic_category());
        return false;
    }
    std::string moveError;
    if (!moveIntoPlace(temp.string(), to.string(), &moveError)) {
        removeQuietly(temp);
        error = std::error_code(13, std::generic_category());
        return false;
    }
    return true;
}

bool copyFileOrThrow(const fs::path& from, const fs::path& to) {
    std::error_code error;
    bool result = copyFile(from, to, error);
    if (error)
        throw fs::filesystem_error("copy_file", from, to, error);
    return result;
}

bool readRegularFile(const std::string& path, std::string& bytes, uint64_t limit, bool* tooLarge) {
    if (tooLarge)
        *tooLarge = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0;
    if (ok && uint64_t(info.st_size) > limit) {
        ok = false;
        if (tooLarge)
            *tooLarge = true;
    }
    if (ok) {
        // A regular file never blocks; the flag only kept a FIFO from holding the open.
        const int flags = ::fcntl(fd, F_GETFL);
        ok = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    }
    if (ok) {
        try {
            bytes.assign(size_t(info.st_size), '\0');
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += size_t(n);
    }
    ::close(fd);
    return ok;
}

FileStamp stamp(const std::string& path) {
    FileStamp result;
    std::error_code error;
    fs::path file(path);
    if (!fs::is_regular_file(fs::status(file, error)))
        return result;
    result.exists = true;
    fs::file_time_type written = fs::last_write_time(file, error);
    bool dated = !error;
    if (dated)
        result.writeTime = std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch()).count();
    uint64_t size = fs::file_size(file, error);
    if (!error)
        result.size = size;

    if (!dated)
        return result;
    auto age = std::chrono::duration_cast<std::chrono::nanoseconds>(fs::file_time_type::clock::now() - written);
    if (age > -kHashWindow && age < kHashWindow && result.size <= kMaxHashedBytes) {
        if (FILE* in = std::fopen(file.c_str(), "rb")) {
            std::string bytes;
            bytes.reserve(result.size);
            char buffer[64 * 1024];
            size_t got;
            while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
                bytes.append(buffer, got);
            bool read = std::ferror(in) == 0;
            std::fclose(in);
            if (read)
                result.contentHash = uint64_t(std::hash<std::string>{}(bytes)) | 1u;
        }
    }
    return result;
}

} // namespace Files
