// The pak file layer. Nothing can be mounted yet: every read is a read of the
// loose file.

#include "tools/pak/Pak.h"

#include <filesystem>
#include <fstream>

namespace Pak {

bool readLooseFile(const std::string& path, std::string& out) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    std::streamoff size = in.tellg();
    if (size < 0)
        return false;
    out.assign(size_t(size), '\0');
    in.seekg(0);
    if (size > 0)
        in.read(out.data(), size);
    return bool(in) && in.gcount() == size;
}

bool readFile(const std::string& path, std::string& out) { return readLooseFile(path, out); }

} // namespace Pak
