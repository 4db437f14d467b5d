#include "platform/ReplaceFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Platform {
namespace {

/// fsync of the path opened with `flags`; 0 or the error number.
int syncPath(const char* path, int flags) {
    int fd;
    do {
        fd = open(path, flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    int result = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return result;
}

} // namespace

int replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The data first: a rename that reaches the disk before the data would
    // leave an empty or partial file after a power cut.
    if (int error = syncPath(from.c_str(), O_RDONLY))
        return error;
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return errno;
    // Then the folder entry. A folder that cannot be opened (no read right)
    // or a file system without folder syncs leaves only the rename's own
    // ordering; an input/output error is reported.
    std::filesystem::path folder = to.parent_path();
    int error = syncPath(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (error == EACCES || error == EINVAL)
        return 0;
    return error;
}

} // namespace Platform
