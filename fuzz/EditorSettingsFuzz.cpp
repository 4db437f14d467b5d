// The editor settings file with any bytes: loading never throws, the object
// stays an object, and every typed reader and the proposed projects folder
// answer. The file lives in a private folder of this process, removed at
// exit.

#include "files/project/Projects.h"
#include "tools/project/EditorSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string& userFolder() {
    static std::string folder;
    return folder;
}

void removeUserFolder() {
    std::error_code error;
    std::filesystem::remove_all(userFolder(), error);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/kelmor-settings-fuzz-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    userFolder() = pattern;
    setenv("KELMOR_USER_DIR", pattern, 1);
    unsetenv("KELMOR_PROJECTS_DIR");
    std::atexit(removeUserFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(EditorSettings::path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    EditorSettings::forget();
    if (!EditorSettings::root().is_object())
        std::abort();
    (void)EditorSettings::recentProjects();
    (void)EditorSettings::lastTemplate();
    (void)EditorSettings::loadLastProjectOnStartup();
    if (Projects::defaultProjectsDir().empty())
        std::abort();
    (void)EditorSettings::get("toolchainFolder");
    return 0;
}
