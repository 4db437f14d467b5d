#pragma once
// Shared pieces of the project tools' tests: environment variables set for
// one test and put back after, and a fixture with a temporary root, no
// project open, no engine folder, and the user's folders (HOME, XDG,
// KELMOR_USER_DIR) inside the root.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

/// Sets or unsets variables; restores every one it touched when destroyed.
class EnvironmentScope {
public:
    EnvironmentScope() = default;
    ~EnvironmentScope();
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;
    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);

private:
    void remember(const std::string& name);
    std::map<std::string, std::optional<std::string>> saved_;
};

class ProjectToolsFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string root() const { return root_; }
    std::string at(const std::string& relative) const { return root_ + "/" + relative; }
    void touch(const std::string& relative, const std::string& bytes = "x") const;
    /// The warnings logged on `category` since SetUp.
    std::vector<std::string> warnings(const std::string& category) const;

    EnvironmentScope environment;

private:
    TestSupport::TempDir temp_;
    std::string root_;
};
