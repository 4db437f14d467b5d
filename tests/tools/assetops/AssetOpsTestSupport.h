#pragma once
/// A project of the asset operation tests: a temporary folder with a project content root "Content" and a read-only
/// engine root "Engine" (owner folder "assets"), a registry over them, and helpers to write files and read the log.

#include "tools/assetops/AssetOperations.h"

#include "core/Log.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace AssetOpsTest {

struct Project {
    TestSupport::TempDir place;
    AssetRegistry::Registry registry;
    std::string content; ///< disk folder of "Content"
    std::string engine; ///< disk folder of "Engine"

    Project() {
        setenv("TZ", "UTC", 1);
        content = place.file("P/Content");
        engine = place.file("E/assets");
        std::filesystem::create_directories(content);
        std::filesystem::create_directories(engine);
        AssetRegistry::Root project;
        project.prefix = "Content";
        project.ownerFolder = "Content";
        project.folder = content;
        AssetRegistry::Root engineRoot;
        engineRoot.prefix = "Engine";
        engineRoot.ownerFolder = "assets";
        engineRoot.folder = engine;
        engineRoot.kind = AssetRegistry::RootKind::Engine;
        engineRoot.readOnly = true;
        registry.setRoots({project, engineRoot});
        registry.backupFolder = place.file("P/Saved/AssetBackups");
        registry.cachePath = place.file("P/Saved/AssetRegistry.json");
    }

    /// Writes a file under the project's content folder.
    void put(const std::string& relative, const std::string& bytes) {
        ASSERT_TRUE(TestSupport::writeFile(content + "/" + relative, bytes)) << relative;
    }
    std::string read(const std::string& relative) const { return TestSupport::readFile(content + "/" + relative); }
    bool has(const std::string& relative) const { return std::filesystem::exists(content + "/" + relative); }
    void scan() { registry.rescan(true); }

    /// Every file below the project folder (the backups excepted) with its bytes.
    std::map<std::string, std::string> tree() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(content)) {
            if (entry.is_regular_file()) {
                files[entry.path().string()] = TestSupport::readFile(entry.path());
            } else if (entry.is_directory()) {
                files[entry.path().string() + "/"] = "";
            }
        }
        return files;
    }
};

/// The messages logged on "LogAsset" since `from` entries.
inline std::vector<std::string> assetLog(std::size_t from) {
    std::vector<std::string> lines;
    const std::vector<Log::Entry> entries = Log::snapshot();
    for (std::size_t i = from; i < entries.size(); ++i) {
        if (entries[i].category == "LogAsset") {
            lines.push_back(entries[i].message);
        }
    }
    return lines;
}

} // namespace AssetOpsTest
