// KelmorEngine, the tools program, started as a child process on the cook tests' fixture project: the lines and
// exit codes it answers its command line with, and a whole cook in which models go through the real cooked-model
// writer its main installs (the cook's own tests use a stand-in) and read back as the glTF loader loads them.

#include "ChildProcess.h"
#include "TestSupport.h"
#include "assets/mesh/Mesh.h"
#include "assets/model/CookedModel.h"
#include "assets/model/GltfImport.h"
#include "assets/model/Model.h"
#include "tools/cook/CookFixture.h"

#include <glm/common.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int code = -1; ///< the exit code; -1 when the program did not exit by itself
    std::string out;
};

ProgramRun runEngine(const TestSupport::TempDir& dir, const std::vector<std::string>& args) {
    const pid_t pid = ChildProcess::start(KELMOR_ENGINE_PROGRAM, args, dir.file("stdout.txt"), dir.file("stderr.txt"));
    EXPECT_GT(pid, 0);
    ProgramRun run;
    if (pid <= 0)
        return run;
    const int status = ChildProcess::wait(pid, std::chrono::minutes(3));
    if (status >= 0 && WIFEXITED(status))
        run.code = WEXITSTATUS(status);
    run.out = TestSupport::readFile(dir.file("stdout.txt"));
    return run;
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

/// The text without the engine log's lines ("[  time] Category: ...").
std::string withoutLogLines(const std::string& text) {
    std::string kept;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        if (text[start] != '[')
            kept += text.substr(start, end - start);
        start = end;
    }
    return kept;
}

/// Per mesh part in model order: the triangle count and the bounds of the positions the triangles use.
struct PartShape {
    size_t triangles = 0;
    glm::vec3 low{0.0f};
    glm::vec3 high{0.0f};
};

std::vector<PartShape> partShapes(const ModelAsset& model) {
    std::vector<PartShape> shapes;
    for (const ImportedMesh& entry : model.meshes)
        for (const ModelMeshPart& part : entry.parts) {
            PartShape shape;
            const Mesh& mesh = *part.mesh;
            const size_t count = mesh.lods.empty() ? mesh.indices.size() : mesh.lods[0].indexCount;
            shape.triangles = count / 3;
            for (size_t i = 0; i < count; ++i) {
                const glm::vec3 p = mesh.vertices[mesh.indices[i]].position;
                shape.low = i == 0 ? p : glm::min(shape.low, p);
                shape.high = i == 0 ? p : glm::max(shape.high, p);
            }
            shapes.push_back(shape);
        }
    return shapes;
}

void expectSameShapes(const ModelAsset& reference, const ModelAsset& cooked) {
    const std::vector<PartShape> expected = partShapes(reference);
    const std::vector<PartShape> actual = partShapes(cooked);
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].triangles, actual[i].triangles) << i;
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(expected[i].low[axis], actual[i].low[axis], 1e-3f) << i;
            EXPECT_NEAR(expected[i].high[axis], actual[i].high[axis], 1e-3f) << i;
        }
    }
}

TEST(KelmorEngine, RefusesItsCommandLineWithUsageAndCodeTwo) {
    TestSupport::TempDir dir;
    const std::string nowhere = (dir.path() / "nowhere").string();
    const fs::path project = dir.path() / "P";
    TestSupport::writeFile(project / "Demo.kelmorproject", R"({"FileVersion":1,"Name":"Demo"})");
    struct Case {
        std::vector<std::string> args;
        std::string firstLine;
    };
    const Case cases[] = {
        {{}, "COOK FAILED: no command given"},
        {{"--bogus"}, "COOK FAILED: unknown argument \"--bogus\""},
        {{"--cook"}, "COOK FAILED: no project given"},
        {{"--cook", nowhere}, "COOK FAILED: " + nowhere + " is not a project"},
        {{"--cook", project.string(), "--platform", "../x"}, "COOK FAILED: the platform"},
        {{"--cook", project.string(), "--platform"}, "COOK FAILED: unknown argument \"--platform\""},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runEngine(dir, c.args);
        EXPECT_EQ(run.code, 2) << run.out;
        EXPECT_TRUE(startsWith(run.out, c.firstLine)) << run.out;
        EXPECT_NE(run.out.find("usage: KelmorEngine --cook <project> [--platform Windows|Linux]\n"), std::string::npos);
    }
}

TEST(KelmorEngine, CooksAProjectWithRealModelsThenReportsErrorsWithCodeOne) {
    TestSupport::TempDir dir;
    const fs::path project = dir.path() / "P";
    const bool hasModels = CookFixture::writeProject(project);
    const std::string log = dir.file("cook.log");

    const ProgramRun cooked = runEngine(dir, {"--cook", project.string(), "--log", log});
    ASSERT_EQ(cooked.code, 0) << cooked.out;
    EXPECT_NE(cooked.out.find("\nCOOK OK: "), std::string::npos) << cooked.out;
    EXPECT_EQ(TestSupport::readFile(log), withoutLogLines(cooked.out)); // the console also shows the engine's log
    const fs::path output = project / "Saved/Cooked/Linux";
    EXPECT_EQ(TestSupport::readFile(output / "Cooked/Scripts/game.lua.luac").substr(0, 4), "\x1bLua");

    if (!hasModels) {
        ADD_FAILURE() << "the glTF test models are not installed: the model cook went unchecked";
    } else {
        for (const char* source : {"Content/Models/Box/BoxTextured.gltf", "Content/Models/BoxBinary.glb"}) {
            SCOPED_TRACE(source);
            ModelAsset reference;
            std::vector<GltfImport::CapturedTexture> pictures;
            GltfImport::setTextureCapture(&pictures);
            ASSERT_TRUE(reference.loadGltf((project / source).string(), 0.0f));
            GltfImport::setTextureCapture(nullptr);

            ModelAsset model;
            std::string error;
            const std::string bytes = TestSupport::readFile(output / "Cooked" / (std::string(source) + ".kmesh"));
            ASSERT_TRUE(Cook::readCookedModel(bytes, model, 0.0f, false, &error)) << error;
            EXPECT_EQ(model.nodes.size(), reference.nodes.size());
            EXPECT_EQ(model.materials.size(), reference.materials.size());
            expectSameShapes(reference, model);
        }
    }

    // A script that does not compile fails its job and the cook, but the rest is written and cached.
    TestSupport::writeFile(project / "Scripts/broken.lua", "if then");
    const ProgramRun failed = runEngine(dir, {"--cook", project.string(), "--platform", "Windows"});
    EXPECT_EQ(failed.code, 1) << failed.out;
    EXPECT_NE(failed.out.find("\nCOOK FAILED: "), std::string::npos) << failed.out;
    EXPECT_TRUE(fs::exists(project / "Saved/Cooked/Windows/CookCache.json"));
}

TEST(KelmorEngine, CooksGraphsAndFailsAGraphWhoseLibraryLostItsFunction) {
    TestSupport::TempDir dir;
    const fs::path project = dir.path() / "G";
    TestSupport::writeFile(project / "Demo.kelmorproject", R"({"FileVersion":1,"Name":"Demo"})");
    const auto library = [](const std::string& function) {
        return R"({"kelmor_graph":2,"kind":"function_library","name":"Lib","graphs":[{"name":")" + function +
               R"(","kind":"function","nodes":[{"id":1,"type":"FunctionEntry"},{"id":2,"type":"Return"}],)"
               R"("links":[[1,"Then",2,"In"]]}]})";
    };
    TestSupport::writeFile(project / "Scripts/Lib.kbpfl", library("Ping"));
    TestSupport::writeFile(project / "Scripts/logic.kgraph",
                           R"({"kelmor_graph":1,"kind":"class","name":"Logic","graphs":[{"name":"EventGraph",)"
                           R"("kind":"event","nodes":[{"id":1,"type":"Event.BeginPlay"},{"id":2,"type":"CallLibrary",)"
                           R"("props":{"library":"Scripts/Lib.kbpfl","function":"Ping"}}],)"
                           R"("links":[[1,"Then",2,"In"]]}]})");

    const ProgramRun cooked = runEngine(dir, {"--cook", project.string()});
    ASSERT_EQ(cooked.code, 0) << cooked.out;
    const fs::path output = project / "Saved/Cooked/Linux/Cooked/Scripts";
    EXPECT_EQ(TestSupport::readFile(output / "logic.kgraph.luac").substr(0, 4), "\x1bLua");

    TestSupport::writeFile(project / "Scripts/Lib.kbpfl", library("Pong"));
    const ProgramRun failed = runEngine(dir, {"--cook", project.string()});
    EXPECT_EQ(failed.code, 1) << failed.out;
    EXPECT_NE(failed.out.find("Scripts/logic.kgraph: the graph does not compile (open it in the editor: its errors are "
                              "shown on its nodes)"),
              std::string::npos)
        << failed.out;
}

} // namespace
