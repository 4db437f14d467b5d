#pragma once
/// Helpers shared by the tests: a fresh temporary folder per test and whole
/// file reading and writing.

#include <filesystem>
#include <functional>
#include <string>

namespace TestSupport {

/// A new empty folder under the system's temporary folder, removed with its
/// contents when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    /// The path of `name` inside the folder, as UTF-8 text.
    std::string file(const std::string& name) const;

private:
    std::filesystem::path path_;
};

/// The whole file, or empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
/// Writes the bytes (creating parent folders); false on failure.
bool writeFile(const std::filesystem::path& path, const std::string& bytes);

/// Runs `body` in a forked child and returns the text it produced. The tests
/// run as root in CI, where permission bits stop nothing: the child first
/// gives up the rights to override them, so a read-only folder is read-only.
/// `body` must not use gtest macros; it reports through its text.
std::string runWithoutOverride(const std::function<std::string()>& body);

} // namespace TestSupport
