// Every glTF file of Debian's assimp-testmodels package: real exports and
// deliberately broken files that nobody here wrote. Each one either loads
// with the counts its document declares or is refused with a clear message;
// none may crash.

#include "TestSupport.h"
#include "core/Log.h"
#include "assets/model/Model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

const char* const ModelsRoot = "/usr/share/assimp/models";

struct Expected {
    bool loads;
    size_t nodes, meshes, skins, clips; // when it loads
    const char* message; // a logged line that must appear
};

// Outcomes by path under ModelsRoot.
const std::map<std::string, Expected>& expectations() {
    static const std::map<std::string, Expected> table = {
#include "AssimpModelsTable.inc"
    };
    return table;
}

TEST(AssimpModelsTest, EveryFileLoadsOrIsRefusedClearly) {
    if (!std::filesystem::is_directory(ModelsRoot))
        GTEST_SKIP() << "the test models are not installed (Debian package assimp-testmodels)";
    size_t seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ModelsRoot)) {
        std::string extension = entry.path().extension().string();
        if (extension != ".gltf" && extension != ".glb")
            continue;
        std::string relative = entry.path().lexically_relative(ModelsRoot).generic_string();
        auto found = expectations().find(relative);
        Log::clear();
        ModelAsset model;
        bool loaded = model.loadGltf(entry.path().string(), 0);
        std::string lines;
        bool error = false;
        for (const Log::Entry& line : Log::snapshot()) {
            lines += line.message + "\n";
            error = error || line.verbosity >= 2;
        }
        if (found == expectations().end()) {
            ADD_FAILURE() << relative << " is not in the table: loaded " << loaded << "\n" << lines;
            continue;
        }
        ++seen;
        const Expected& want = found->second;
        EXPECT_EQ(loaded, want.loads) << relative << "\n" << lines;
        EXPECT_NE(lines.find(want.message), std::string::npos) << relative << "\n" << lines;
        if (!loaded) {
            EXPECT_TRUE(error) << relative << " was refused without an Error";
            continue;
        }
        EXPECT_EQ(model.nodes.size(), want.nodes) << relative;
        EXPECT_EQ(model.meshes.size(), want.meshes) << relative;
        EXPECT_EQ(model.skins.size(), want.skins) << relative;
        EXPECT_EQ(model.clips.size(), want.clips) << relative;
    }
    EXPECT_EQ(seen, expectations().size());
}

} // namespace
