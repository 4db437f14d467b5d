#include "RegistryTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace RegistryTest {

void put(const std::string& path, const std::string& bytes, int64_t unixSeconds) {
    ASSERT_TRUE(TestSupport::writeFile(path, bytes)) << path;
    touch(path, unixSeconds);
}

void touch(const std::string& path, int64_t unixSeconds) {
    struct timespec times[2] = {{time_t(unixSeconds), 0}, {time_t(unixSeconds), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

AssetRegistry::Root projectRoot(const std::string& folder, const std::string& ownerFolder) {
    AssetRegistry::Root root;
    root.prefix = "Content";
    root.ownerFolder = ownerFolder;
    root.folder = AssetRegistry::absoluteText(folder);
    return root;
}

std::vector<std::string> pathsOf(const std::vector<const AssetRegistry::Asset*>& records) {
    std::vector<std::string> paths;
    for (const AssetRegistry::Asset* record : records)
        paths.push_back(record->path);
    return paths;
}

} // namespace RegistryTest
