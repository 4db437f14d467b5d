// The program-binary cache.
//
// A build computes its key before compiling anything; a hit costs one file
// read and one glProgramBinary, and the folder is never listed on that road.
// Every file is checked twice: by its header (magic, version, its own key,
// length and a hash of the binary) and by the driver, which may refuse a
// binary after an update even when the strings are unchanged. A file that
// fails either check is deleted at once and the program compiled and saved
// afresh, so a bad file costs one compile, once.
//
// Files are never rewritten in place: a save writes a temporary file named
// after the key, the process id and a counter, then moves it over the cache
// file. Temporary files left by a process that died while writing are deleted
// by a later prune once they are an hour old. The folder's size is counted
// once (at the first save or prune) and then kept up to date through saves,
// refusals and prunes, so a save knows without listing the folder when it has
// to prune; pruning goes down to three quarters of the limit, oldest write
// first, and a loaded file has its write time renewed so it counts as new.

#include "gpu/gl/ProgramCache.h"

#include "core/Files.h"
#include "core/Log.h"
#include "platform/KnownFolders.h"
#include "gpu/gl/ShaderStart.h"
#include "files/pak/Pak.h"

#include <glad/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace ProgramCache {
namespace {

constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
constexpr uint64_t kSecondBasis = 0x9e3779bd8ef1b1deull;
constexpr size_t kHeaderBytes = 64;

uint64_t gFolderBytes = 0;
bool gSizeKnown = false;
uint32_t gTempCounter = 0;

// The two key hashes, fed the same bytes.
struct KeyHasher {
    uint64_t a = kFnvBasis;
    uint64_t b = kSecondBasis;

    void mix() { b ^= b >> 29; }
    void bytes(const void* data, size_t count) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < count; ++i) {
            a = (a ^ p[i]) * kFnvPrime;
            b = (b ^ p[i]) * kFnvPrime;
        }
    }
    void littleEndian(uint64_t value, int count) {
        for (int i = 0; i < count; ++i) {
            const unsigned char byte = static_cast<unsigned char>(value >> (8 * i));
            bytes(&byte, 1);
        }
    }
};

uint64_t fnv1a(const char* data, size_t count) {
    uint64_t h = kFnvBasis;
    for (size_t i = 0; i < count; ++i) {
        h = (h ^ static_cast<unsigned char>(data[i])) * kFnvPrime;
    }
    return h;
}

void putLittleEndian(std::string& out, uint64_t value, int count) {
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<char>(value >> (8 * i)));
    }
}

uint64_t getLittleEndian(const std::string& in, size_t offset, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value |= uint64_t{static_cast<unsigned char>(in[offset + i])} << (8 * i);
    }
    return value;
}

bool isLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool isKey(const std::string& text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), isLowerHex);
}

bool validUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        if (c >= 0x80) {
            if ((c & 0xe0) == 0xc0) {
                extra = 1;
            } else if ((c & 0xf0) == 0xe0) {
                extra = 2;
            } else if ((c & 0xf8) == 0xf0) {
                extra = 3;
            } else {
                return false;
            }
        }
        for (size_t k = 1; k <= extra; ++k) {
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) {
                return false;
            }
        }
        i += extra + 1;
    }
    return true;
}

bool cacheUsable() {
    return GL::shaderSettings().cacheEnabled && GL::detail::driverFacts().binaryFormatCount > 0;
}

void subtractFromFolder(uint64_t bytes) {
    gFolderBytes = gFolderBytes > bytes ? gFolderBytes - bytes : 0;
}

bool formatOffered(uint32_t format) {
    const int count = GL::detail::driverFacts().binaryFormatCount;
    std::vector<GLint> formats(static_cast<size_t>(std::max(count, 0)));
    if (!formats.empty()) {
        glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, formats.data());
    }
    return std::find(formats.begin(), formats.end(), static_cast<GLint>(format)) != formats.end();
}

fs::path underDataFolder(const fs::path& base) {
    return base / "Kelmor Engine" / "ShaderCache";
}

} // namespace

std::string key(const StageList& stages, const std::string& vendor, const std::string& renderer,
                const std::string& version) {
    KeyHasher h;
    static const char kVersionText[] = "Kelmor Engine program binary 1";
    h.bytes(kVersionText, sizeof kVersionText);
    for (const std::string* text : {&vendor, &renderer, &version}) {
        h.mix();
        h.bytes(text->c_str(), text->size() + 1);
    }
    for (const Stage& stage : stages) {
        h.mix();
        h.littleEndian(stage.type, 4);
        h.mix();
        h.littleEndian(stage.source.size(), 8);
        h.mix();
        h.bytes(stage.source.data(), stage.source.size());
    }
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(h.a),
                  static_cast<unsigned long long>(h.b));
    return text;
}

std::string keyFor(const StageList& stages) {
    GL::detail::ensureStarted();
    const GL::detail::DriverFacts& facts = GL::detail::driverFacts();
    return key(stages, facts.vendor, facts.renderer, facts.version);
}

std::string encodeFile(uint32_t format, const std::string& binary, const std::string& key) {
    std::string out;
    out.reserve(kHeaderBytes + binary.size());
    out.append("KELMORPB", 8);
    putLittleEndian(out, 1, 4);
    putLittleEndian(out, format, 4);
    putLittleEndian(out, binary.size(), 8);
    putLittleEndian(out, fnv1a(binary.data(), binary.size()), 8);
    std::string keyField = key.substr(0, 32);
    keyField.resize(32, '\0');
    out += keyField;
    out += binary;
    return out;
}

bool decodeFile(const std::string& file, const std::string& key, uint32_t& format, std::string& binary) {
    if (file.size() < kHeaderBytes || key.size() != 32 || file.compare(0, 8, "KELMORPB") != 0 ||
        getLittleEndian(file, 8, 4) != 1 || file.compare(32, 32, key) != 0) {
        return false;
    }
    const uint64_t length = getLittleEndian(file, 16, 8);
    if (length == 0 || file.size() - kHeaderBytes != length ||
        fnv1a(file.data() + kHeaderBytes, length) != getLittleEndian(file, 24, 8)) {
        return false;
    }
    format = static_cast<uint32_t>(getLittleEndian(file, 12, 4));
    binary.assign(file, kHeaderBytes, std::string::npos);
    return true;
}

bool load(unsigned program, const std::string& key) {
    GL::detail::ensureStarted();
    if (!cacheUsable() || !isKey(key)) {
        return false;
    }
    const fs::path path = folder() / (key + ".bin");
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    if (error) {
        return false;
    }
    const char* reason = nullptr;
    std::string bytes, binary;
    uint32_t format = 0;
    if (size < kHeaderBytes || size > kMaxFileBytes || !Pak::readFile(path.string(), bytes) || bytes.size() < size ||
        !decodeFile(bytes, key, format, binary)) {
        reason = "the file is damaged";
    } else if (!formatOffered(format)) {
        reason = "its format is not this driver's";
    } else {
        GL::detail::clearErrors();
        glProgramBinary(program, format, binary.data(), static_cast<GLsizei>(binary.size()));
        const bool raised = glGetError() != GL_NO_ERROR;
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        GL::detail::clearErrors();
        if (raised || linked != GL_TRUE) {
            reason = "the driver did not take it";
        }
    }
    if (!reason) {
        fs::last_write_time(path, fs::file_time_type::clock::now(), error);
        return true;
    }
    fs::remove(path, error);
    GL::detail::countRefused();
    if (gSizeKnown) {
        subtractFromFolder(size);
    }
    Log::print(1, "LogShader", "Program cache: %s.bin was not used (%s): compiling instead", key.c_str(), reason);
    return false;
}

bool save(unsigned program, const std::string& key) {
    GL::detail::ensureStarted();
    if (!cacheUsable() || !isKey(key)) {
        return false;
    }
    GL::detail::clearErrors();
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (glGetError() != GL_NO_ERROR || length < 1 || static_cast<uint64_t>(length) > kMaxFileBytes - kHeaderBytes) {
        GL::detail::clearErrors();
        return false;
    }
    std::string binary(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    GLenum format = 0;
    glGetProgramBinary(program, length, &written, &format, binary.data());
    if (glGetError() != GL_NO_ERROR || written < 1 || written > length) {
        GL::detail::clearErrors();
        return false;
    }
    binary.resize(static_cast<size_t>(written));
    const std::string file = encodeFile(format, binary, key);

    const fs::path dir = folder();
    std::error_code error;
    fs::create_directories(dir, error);
    if (!gSizeKnown) {
        gFolderBytes = folderBytes();
        gSizeKnown = true;
    }
    const fs::path target = dir / (key + ".bin");
    const fs::path temp =
        dir / (key + ".bin.tmp" + std::to_string(static_cast<long>(getpid())) + "-" + std::to_string(++gTempCounter));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            fs::remove(temp, error);
            return false;
        }
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
        out.flush();
        if (!out) {
            out.close();
            fs::remove(temp, error);
            return false;
        }
    }
    const uintmax_t oldSize = fs::file_size(target, error);
    const bool hadOld = !error;
    if (!Files::moveIntoPlace(temp.string(), target.string())) {
        fs::remove(temp, error);
        return false;
    }
    gFolderBytes += file.size();
    if (hadOld) {
        subtractFromFolder(oldSize);
    }
    const uint64_t limit = GL::shaderSettings().maxBytes;
    if (limit < gFolderBytes) {
        prune(limit - limit / 4);
    }
    return true;
}

fs::path folder() {
    const std::string& dir = GL::shaderSettings().dir;
    if (!dir.empty()) {
        return fs::path(dir);
    }
    const char* local = std::getenv("LOCALAPPDATA");
    if (local && local[0] != '\0') {
        return underDataFolder(local);
    }
    const std::string data = Platform::applicationDataFolder();
    if (!data.empty()) {
        return underDataFolder(data);
    }
    std::error_code error;
    fs::path current = fs::current_path(error);
    return underDataFolder(error ? fs::path(".") : current);
}

std::vector<CacheFile> listFiles() {
    std::vector<CacheFile> files;
    std::error_code error;
    fs::directory_iterator it(folder(), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!validUtf8(name) || name.size() < 36 || !std::all_of(name.begin(), name.begin() + 32, isLowerHex) ||
            name.compare(32, 4, ".bin") != 0) {
            continue;
        }
        CacheFile file;
        if (name.size() == 36) {
            file.kind = 1;
        } else if (name.size() >= 40 && name.compare(36, 4, ".tmp") == 0) {
            file.kind = 2;
        } else {
            continue;
        }
        std::error_code entryError;
        if (!fs::is_regular_file(it->path(), entryError)) {
            continue;
        }
        file.size = fs::file_size(it->path(), entryError);
        if (entryError) {
            continue;
        }
        file.time = fs::last_write_time(it->path(), entryError);
        if (entryError) {
            continue;
        }
        file.path = it->path();
        files.push_back(std::move(file));
    }
    return files;
}

uint64_t folderBytes() {
    uint64_t total = 0;
    for (const CacheFile& file : listFiles()) {
        total += file.size;
    }
    return total;
}

int prune(uint64_t targetBytes) {
    const std::vector<CacheFile> files = listFiles();
    const auto now = fs::file_time_type::clock::now();
    uint64_t total = 0;
    int deleted = 0;
    std::vector<const CacheFile*> candidates;
    for (const CacheFile& file : files) {
        std::error_code error;
        if (file.kind == 2 && now - file.time > std::chrono::seconds(3600)) {
            if (fs::remove(file.path, error) && !error) {
                ++deleted;
            } else {
                total += file.size;
            }
            continue;
        }
        total += file.size;
        if (file.kind == 1) {
            candidates.push_back(&file);
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CacheFile* a, const CacheFile* b) { return a->time < b->time; });
    for (const CacheFile* file : candidates) {
        if (targetBytes >= total) {
            break;
        }
        std::error_code error;
        if (fs::remove(file->path, error) && !error) {
            total = total > file->size ? total - file->size : 0;
            ++deleted;
        }
    }
    gFolderBytes = total;
    gSizeKnown = true;
    if (deleted > 0) {
        Log::print(0, "LogShader", "Program cache: %d old file%s removed (%s is at its limit of %.1f MB)", deleted,
                   deleted == 1 ? "" : "s", folderText().c_str(),
                   static_cast<double>(GL::shaderSettings().maxBytes) / 1048576.0);
    }
    return deleted;
}

int clear() {
    int deleted = 0;
    for (const CacheFile& file : listFiles()) {
        std::error_code error;
        if (fs::remove(file.path, error) && !error) {
            ++deleted;
        }
    }
    gFolderBytes = 0;
    gSizeKnown = false;
    Log::print(0, "LogShader", "Program cache cleared: %d file%s removed from %s", deleted, deleted == 1 ? "" : "s",
               folderText().c_str());
    return deleted;
}

std::string pathText(const fs::path& path) {
    const std::string text = path.string();
    return validUtf8(text) ? text : "(a folder whose name cannot be written here)";
}

std::string folderText() {
    return pathText(folder());
}

std::string fileText(const std::string& key) {
    return pathText(folder() / (key + ".bin"));
}

namespace detail {
void forgetFolderSize() {
    gSizeKnown = false;
}
} // namespace detail

} // namespace ProgramCache
