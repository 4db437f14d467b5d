#pragma once
/// One generation of the game folder shared by the folder tests: the real generator runs once per test program
/// into a temporary folder; helpers run it again and list a folder's files with their hashes.

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <map>
#include <string>

namespace GameFolder {

/// Runs the generator into `folder` with `workingFolder` as its current folder; its exit code (-1: it did not
/// run or did not exit). Its output goes to gamegen.log beside the working folder.
inline int run(const std::string& folder, const std::string& workingFolder) {
    std::string log = workingFolder + "/../gamegen.log";
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        if (chdir(workingFolder.c_str()) == 0)
            execl(KELMOR_GAMEGEN, KELMOR_GAMEGEN, folder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    if (WEXITSTATUS(status) != 0)
        ADD_FAILURE() << TestSupport::readFile(log);
    return WEXITSTATUS(status);
}

/// 64-bit FNV-1a of the bytes, in hex.
inline std::string hashOf(const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes)
        h = (h ^ c) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

/// Every regular file under `folder` ("/"-separated relative path) with the hash of its bytes.
inline std::map<std::string, std::string> hashList(const std::filesystem::path& folder) {
    std::map<std::string, std::string> list;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            list[entry.path().lexically_relative(folder).generic_string()] =
                hashOf(TestSupport::readFile(entry.path()));
    return list;
}

/// The items of the generated store catalogue.
inline nlohmann::json storeItems(const std::filesystem::path& folder) {
    return nlohmann::json::parse(TestSupport::readFile(folder / "Config/Store.json"))["items"];
}

} // namespace GameFolder

/// Tests of one generated folder, made once for the whole program.
class GameFolderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TestSupport::TempDir;
        std::filesystem::create_directories(dir_->path() / "cwd");
        ASSERT_EQ(GameFolder::run((dir_->path() / "game").string(), (dir_->path() / "cwd").string()), 0);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::filesystem::path folder() { return dir_->path() / "game"; }

private:
    static inline TestSupport::TempDir* dir_ = nullptr;
};
