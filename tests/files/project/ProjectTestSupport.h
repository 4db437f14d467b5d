#pragma once
// A fixture for tests of the project layer: nothing open, no engine folder,
// the working folder moved into a fresh temporary folder and put back after.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class ProjectFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// The temporary root as text, in canonical form (no links).
    std::string root() const { return root_; }
    /// root() + "/" + relative.
    std::string at(const std::string& relative) const { return root_ + "/" + relative; }
    /// Writes a small file at root()/relative (parents made).
    void touch(const std::string& relative, const std::string& bytes = "x") const;
    void makeFolder(const std::string& relative) const;

private:
    TestSupport::TempDir temp_;
    std::string root_;
    std::filesystem::path previousWorkingFolder_;
};
