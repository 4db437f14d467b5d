// Every project made from a built-in template that this build makes cooks
// with the real tools program: exit code 0.

#include "ChildProcess.h"
#include "TestSupport.h"
#include "tools/project/ProjectTemplates.h"
#include "tools/project/templates/ProjectCreation.h"
#include "tools/project/templates/TemplateLevels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

TEST(TemplateProjects, EveryCreatedProjectCooks) {
    TestSupport::TempDir dir;
    size_t cooked = 0;
    for (const Projects::BuiltinTemplate& row : Projects::builtinTemplates()) {
        if (!TemplateLevels::canBuild(row.id))
            continue;
        std::string file, error;
        ASSERT_TRUE(Projects::create(row.id, dir.file("projects"), row.id, &file, &error)) << error;
        const pid_t pid = ChildProcess::start(KELMOR_ENGINE_PROGRAM, {"--cook", file}, dir.file("out.txt"),
                                              dir.file("err.txt"));
        ASSERT_GT(pid, 0);
        const int status = ChildProcess::wait(pid, std::chrono::minutes(3));
        ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << row.id;
        EXPECT_EQ(WEXITSTATUS(status), 0) << row.id << "\n" << TestSupport::readFile(dir.file("out.txt"));
        ++cooked;
    }
    EXPECT_GE(cooked, 10u);
}

} // namespace
