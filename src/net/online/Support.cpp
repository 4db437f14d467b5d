// The client library's own log, clocks, JSON getters and file helpers.

#include "net/online/Support.h"

#include "net/online/Crypto.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace KelmorOnline {
namespace {

struct LogState {
    std::mutex mutex;
    std::function<void(Severity, const std::string&)> sink;
};

LogState& logState() {
    static LogState state;
    return state;
}

std::atomic<double (*)()> steadyClock{nullptr};
std::atomic<std::uint32_t> atomicWriteCounter{0};

const nlohmann::json* member(const nlohmann::json& value, const char* key) {
    if (!value.is_object())
        return nullptr;
    auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

/// Writes all bytes to the descriptor; false on an error.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += std::size_t(wrote);
    }
    return true;
}

/// Commits a folder's entries (a rename inside it) to disk; failures are ignored.
void syncFolder(const std::string& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

/// How many continuation bytes follow a UTF-8 lead byte; -1 for a byte that cannot lead.
int continuationBytes(unsigned char lead) {
    if (lead < 0x80)
        return 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 1;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 2;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 3;
    return -1;
}

} // namespace

void log(Severity severity, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    LogState& state = logState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.sink) {
        state.sink(severity, message);
        return;
    }
    const char* prefix = severity == Severity::Warning ? "Warning: " : severity == Severity::Error ? "Error: " : "";
    std::fprintf(stderr, "%s%s\n", prefix, message);
}

void setLogSink(std::function<void(Severity, const std::string&)> sink) {
    LogState& state = logState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.sink = std::move(sink);
}

double steadySeconds() {
    if (double (*clock)() = steadyClock.load())
        return clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void setSteadyClock(double (*clock)()) { steadyClock.store(clock); }

std::int64_t unixSeconds() { return std::int64_t(std::time(nullptr)); }

std::string toLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::string jsonString(const nlohmann::json& value, const char* key, std::size_t maxBytes,
                       const std::string& fallback) {
    const nlohmann::json* found = member(value, key);
    if (!found || !found->is_string())
        return fallback;
    const std::string& text = found->get_ref<const std::string&>();
    return text.substr(0, maxBytes);
}

bool jsonBool(const nlohmann::json& value, const char* key, bool fallback) {
    const nlohmann::json* found = member(value, key);
    return found && found->is_boolean() ? found->get<bool>() : fallback;
}

std::int64_t jsonInt(const nlohmann::json& value, const char* key, std::int64_t fallback) {
    const nlohmann::json* found = member(value, key);
    if (!found)
        return fallback;
    if (found->is_number_unsigned()) {
        std::uint64_t number = found->get<std::uint64_t>();
        return number > std::uint64_t(INT64_MAX) ? fallback : std::int64_t(number);
    }
    if (found->is_number_integer())
        return found->get<std::int64_t>();
    if (found->is_number_float()) {
        double number = found->get<double>();
        if (std::isnan(number) || number < -9e18 || number > 9e18)
            return fallback;
        return std::int64_t(number);
    }
    return fallback;
}

double jsonNumber(const nlohmann::json& value, const char* key, double fallback) {
    const nlohmann::json* found = member(value, key);
    if (!found || !found->is_number())
        return fallback;
    double number = found->get<double>();
    return std::isnan(number) || number <= -1e300 || number >= 1e300 ? fallback : number;
}

bool jsonHasString(const nlohmann::json& value, const char* key) {
    const nlohmann::json* found = member(value, key);
    return found && found->is_string();
}

bool readFile(const std::string& path, std::string& out, std::uint64_t maxBytes) {
    out.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char block[16384];
    bool ok = true;
    for (;;) {
        std::size_t got = std::fread(block, 1, sizeof block, file);
        if (got > 0) {
            if (out.size() + got > maxBytes) {
                ok = false;
                break;
            }
            out.append(block, got);
        }
        if (got < sizeof block) {
            ok = !std::ferror(file);
            break;
        }
    }
    std::fclose(file);
    return ok;
}

bool writeFileAtomic(const std::string& path, const std::string& bytes, std::string* error) {
    namespace fs = std::filesystem;
    std::string folder = fs::path(path).parent_path().string();
    if (!folder.empty()) {
        std::error_code ignored;
        fs::create_directories(folder, ignored);
    }
    std::string temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++atomicWriteCounter);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error)
            *error = "cannot write " + temporary;
        return false;
    }
    bool written = writeAll(fd, bytes);
    bool committed = written && ::fsync(fd) == 0;
    bool closed = ::close(fd) == 0;
    if (!written || !committed || !closed) {
        ::unlink(temporary.c_str());
        if (error)
            *error = "could not write all of " + path + " (is the disk full?)";
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        if (error)
            *error = "cannot put " + path + " in place (system error " + std::to_string(code) + ")";
        return false;
    }
    syncFolder(folder);
    return true;
}

bool isSafeFileName(const std::string& name, std::size_t maxLength) {
    if (name.empty() || name.size() > maxLength || name[0] == '.' || name.find("..") != std::string::npos)
        return false;
    for (char c : name) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '.' && c != '_')
            return false;
    }
    std::string stem = name.substr(0, name.find('.'));
    for (char& c : stem)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (stem == device)
            return false;
    bool numbered = stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
                    stem[3] >= '0' && stem[3] <= '9';
    return !numbered;
}

std::string cleanDisplayName(const std::string& name) {
    std::size_t size = name.size();
    for (std::size_t i = 0; i < size;) {
        auto lead = static_cast<unsigned char>(name[i]);
        int follow = continuationBytes(lead);
        if (follow < 0 || i + std::size_t(follow) >= size)
            return {};
        for (std::size_t k = 1; k <= std::size_t(follow); ++k) {
            auto next = static_cast<unsigned char>(name[i + k]);
            if (next < 0x80 || next > 0xBF)
                return {};
        }
        i += std::size_t(follow) + 1;
    }
    std::string kept;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F)
            kept += c;
    }
    std::size_t first = kept.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    std::size_t last = kept.find_last_not_of(' ');
    kept = kept.substr(first, last - first + 1);
    return kept.size() >= 2 && kept.size() <= 24 ? kept : std::string();
}

std::string randomHexId() {
    std::string bytes = randomBytes(16);
    return bytes.empty() ? std::string() : toHex(bytes.data(), bytes.size());
}

} // namespace KelmorOnline
