#include "ProjectTestSupport.h"

#include "files/project/Projects.h"

void ProjectFixture::SetUp() {
    root_ = std::filesystem::canonical(temp_.path()).string();
    previousWorkingFolder_ = std::filesystem::current_path();
    Projects::close();
    ASSERT_TRUE(Projects::setEngineDir(""));
}

void ProjectFixture::TearDown() {
    Projects::close();
    Projects::setEngineDir("");
    std::filesystem::current_path(previousWorkingFolder_);
}

void ProjectFixture::touch(const std::string& relative, const std::string& bytes) const {
    ASSERT_TRUE(TestSupport::writeFile(at(relative), bytes)) << relative;
}

void ProjectFixture::makeFolder(const std::string& relative) const {
    std::filesystem::create_directories(at(relative));
}
