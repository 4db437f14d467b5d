#include "ProjectToolsSupport.h"

#include "core/Log.h"
#include "files/project/Projects.h"
#include "tools/project/EditorSettings.h"

#include <cstdlib>
#include <filesystem>

EnvironmentScope::~EnvironmentScope() {
    for (const auto& [name, value] : saved_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

void EnvironmentScope::remember(const std::string& name) {
    if (saved_.count(name))
        return;
    const char* value = std::getenv(name.c_str());
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
}

void EnvironmentScope::set(const std::string& name, const std::string& value) {
    remember(name);
    setenv(name.c_str(), value.c_str(), 1);
}

void EnvironmentScope::unset(const std::string& name) {
    remember(name);
    unsetenv(name.c_str());
}

void ProjectToolsFixture::SetUp() {
    root_ = std::filesystem::canonical(temp_.path()).string();
    environment.set("HOME", at("home"));
    environment.set("KELMOR_USER_DIR", at("user"));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "KELMOR_PROJECTS_DIR"})
        environment.unset(name);
    Projects::close();
    ASSERT_TRUE(Projects::setEngineDir(""));
    EditorSettings::forget();
    Log::clear();
}

void ProjectToolsFixture::TearDown() {
    Projects::close();
    Projects::setEngineDir("");
    EditorSettings::forget();
}

void ProjectToolsFixture::touch(const std::string& relative, const std::string& bytes) const {
    ASSERT_TRUE(TestSupport::writeFile(at(relative), bytes)) << relative;
}

std::vector<std::string> ProjectToolsFixture::warnings(const std::string& category) const {
    std::vector<std::string> lines;
    for (const Log::Entry& entry : Log::snapshot())
        if (entry.verbosity == 1 && entry.category == category)
            lines.push_back(entry.message);
    return lines;
}
