#pragma once
/// The stand-in store server (store.py beside this file) for tests and benchmarks: a certificate made for the
/// run, a recording "curl" first on PATH (every argument list goes to curl.log before the real curl runs), a
/// private temporary folder (TMPDIR), and the server on 127.0.0.1 at `base` ("https://127.0.0.1:<port>"), which
/// stops when the object goes. `control` steers it (see store.py). Used on the main thread.

#include "TestSupport.h"
#include "core/JsonParse.h"
#include "platform/ProcessRunner.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace StorePeer {

using nlohmann::json;

/// The store server, its certificate, the recording curl and a temporary folder, for the whole program.
class StoreServer {
public:
    explicit StoreServer(const std::string& sourceDir) {
        const std::string root = dir.path().string();
        const int made = Platform::runProcess({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                               root + "/key.pem", "-out", root + "/cert.pem", "-days", "2", "-subj",
                                               "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                                              "", nullptr);
        if (made != 0)
            return;
        TestSupport::writeFile(dir.path() / "bin/curl",
                               "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" + root + "/curl.log\"\nexec /usr/bin/curl \"$@\"\n");
        chmod((root + "/bin/curl").c_str(), 0755);
        std::filesystem::create_directories(dir.path() / "tmp");
        setenv("PATH", (root + "/bin:" + std::getenv("PATH")).c_str(), 1);
        setenv("CURL_CA_BUNDLE", (root + "/cert.pem").c_str(), 1);
        setenv("TMPDIR", (root + "/tmp").c_str(), 1);

        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string script = sourceDir + "/tests/peers/store.py";
        std::vector<std::string> args = {"python3", script, root + "/cert.pem", root + "/key.pem"};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        if (spawned != 0) {
            pid_ = -1;
            close(out[0]);
            return;
        }
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        if (line.rfind("PORT ", 0) == 0)
            base = "https://127.0.0.1:" + line.substr(5);
    }
    ~StoreServer() {
        if (input_ >= 0)
            close(input_); // the server stops when its input closes
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }

    /// A control request; the answer as JSON.
    json control(const std::string& method, const std::string& path, const json& body = nullptr) const {
        std::vector<std::string> args = {"/usr/bin/curl", "-sS", "-X", method};
        if (!body.is_null())
            args.insert(args.end(), {"--data-binary", body.dump()});
        args.push_back(base + path);
        std::string output;
        Platform::runProcess(args, "", [&](const std::string& line) { output += line; });
        json answer;
        std::string error;
        Json::parse(output, answer, error);
        return answer;
    }
    std::string curlLog() const { return TestSupport::readFile(dir.path() / "curl.log"); }
    std::filesystem::path tmp() const { return dir.path() / "tmp"; }

    TestSupport::TempDir dir;
    std::string base;

private:
    pid_t pid_ = -1;
    int input_ = -1;
};

} // namespace StorePeer
