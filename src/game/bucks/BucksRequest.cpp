// One store request through the curl program.
//
// curl runs from an argument list (never a shell) with the answer written to a file and the HTTP status printed
// last on standard output ("-w %{http_code}"); curl ends with 0 on any HTTP status, so a 401 or a 500 reaches
// the caller with the server's body. The body and the authorization header go through files, so that the
// token is never in an argument list: the files lie in one private folder of the process (made with mkdtemp,
// mode 0700) and are each created new (O_EXCL, O_NOFOLLOW, mode 0600), so nobody else can read them or put a
// link in their place. Every file of a request is removed when the request ends.

#include "game/bucks/BucksClient.h"

#include "core/JsonParse.h"
#include "platform/ProcessRunner.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tavrok {

namespace {

/// The process's private folder for request files, made on first use and removed at exit; empty when it
/// cannot be made.
class RequestFolder {
public:
    const std::string& path() {
        std::call_once(once_, [this] {
            const char* base = std::getenv("TMPDIR");
            std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                                  "/kelmor-tavrok-bucks-XXXXXX";
            if (mkdtemp(pattern.data()) != nullptr)
                path_ = pattern;
        });
        return path_;
    }
    ~RequestFolder() {
        if (!path_.empty()) {
            std::error_code error;
            std::filesystem::remove_all(path_, error);
        }
    }

private:
    std::once_flag once_;
    std::string path_;
};

RequestFolder& requestFolder() {
    static RequestFolder folder;
    return folder;
}

/// Creates a new private file holding the bytes; false when it cannot.
bool writePrivate(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            close(fd);
            return false;
        }
        written += size_t(n);
    }
    return close(fd) == 0;
}

std::string readWhole(const std::string& path) {
    std::string bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[8192];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, size_t(n));
    close(fd);
    return bytes;
}

std::string serverBase() {
    const char* chosen = std::getenv("KELMOR_STORE_SERVER");
    return chosen != nullptr && *chosen != '\0' ? chosen : kBucksServer;
}

int32_t statusOf(const std::string& output) {
    const std::string last = output.size() < 3 ? output : output.substr(output.size() - 3);
    int32_t status = 0;
    for (const char c : last) {
        if (c < '0' || c > '9')
            return 0;
        status = status * 10 + (c - '0');
    }
    return status;
}

} // namespace

BucksReply bucksRequest(const std::string& method, const std::string& path, const nlohmann::json* body,
                        const std::string& token) {
    static std::atomic<uint64_t> counter{0};
    const uint64_t k = ++counter;
    const auto t = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string folder = requestFolder().path();
    const std::string base = (folder.empty() ? std::string(".") : folder) + "/kelmor-tavrok-bucks-" +
                             std::to_string(t) + "-" + std::to_string(k);
    const std::string answerFile = base + ".out";
    const std::string bodyFile = base + ".in";
    const std::string headerFile = base + ".hdr";

    std::vector<std::string> arguments = {"curl", "-sS", "--max-time", "30", "--connect-timeout", "10",
                                          "-X",   method, "-o", answerFile, "-w", "%{http_code}",
                                          "-H",   "accept: application/json"};
    bool ready = true;
    if (body != nullptr) {
        ready = writePrivate(bodyFile, body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        arguments.insert(arguments.end(),
                         {"-H", "content-type: application/json", "--data-binary", "@" + bodyFile});
    }
    if (!token.empty()) {
        ready = ready && writePrivate(headerFile, "authorization: Bearer " + token + "\n");
        arguments.insert(arguments.end(), {"-H", "@" + headerFile});
    }
    arguments.push_back(serverBase() + path);

    std::string output;
    int code = -1;
    if (ready)
        code = Platform::runProcess(arguments, "", [&](const std::string& line) {
            if (output.size() < 2000)
                output += line;
        });
    BucksReply reply;
    reply.body = readWhole(answerFile);
    for (const std::string& file : {answerFile, bodyFile, headerFile})
        unlink(file.c_str());
    if (code != 0)
        return {};
    reply.status = statusOf(output);
    return reply;
}

std::string bucksErrorText(int32_t status, const std::string& body) {
    if (status == 0)
        return "No connection to the Kelmor Store - check the internet";
    const std::string fallback = "the server answered " + std::to_string(status);
    nlohmann::json document;
    std::string error;
    if (!Json::parse(body, document, error) || !document.is_object())
        return fallback;
    for (const char* key : {"message", "error"}) {
        const auto found = document.find(key);
        if (found != document.end())
            return found->is_string() ? found->get<std::string>() : fallback;
    }
    return "the server refused it";
}

bool bucksAddressAllowed(const std::string& address) {
    static const std::regex rule(
        R"(https://(checkout\.kelmor\.example|store\.kelmor\.example|billing\.kelmor\.example)/[A-Za-z0-9_\-./?=&%#~+]*)");
    return std::regex_match(address, rule);
}

bool bucksTestAddressAllowed(const std::string& address) {
    static const std::regex rule(R"(https?://[A-Za-z0-9.\-]+(:[0-9]{1,5})?(/[A-Za-z0-9_\-./?=&%#~+]*)?)");
    return std::regex_match(address, rule);
}

void openInBrowser(const std::string& address) {
    std::thread([address] { Platform::runProcess({"xdg-open", address}, "", nullptr); }).detach();
}

} // namespace tavrok
