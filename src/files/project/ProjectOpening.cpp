// Opening, closing and saving the project.
//
// Each operation that changes what is open sets all four values of the state
// (descriptor, project file, project folder, open flag) first and only then
// calls Plugins::reload, because the plugin discovery reads them. A failed
// open touches nothing: the file is read into a fresh descriptor and the paths
// are formed before the first value is written, so the project that was open
// stays open with its plugins.

#include "core/EngineVersion.h"
#include "files/plugins/Plugins.h"
#include "files/project/ProjectState.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Projects {

using namespace detail;

bool open(const std::string& path, std::string* error) {
    ProjectDescriptor read;
    if (!readDescriptor(path, read, error))
        return false;
    std::string absolute;
    if (!absolutePath(path, absolute, error))
        return false;
    std::string file = normalPath(absolute);
    size_t slash = file.rfind('/');
    std::string folder = slash == 0 ? "/" : file.substr(0, slash);

    State& s = state();
    s.descriptor = std::move(read);
    s.projectFile = std::move(file);
    s.projectDir = std::move(folder);
    s.open = true;
    Plugins::reload();
    return true;
}

bool openFolder(const std::string& folder) {
    std::string absolute;
    if (folder.empty() || !absolutePath(folder, absolute))
        return false;
    State& s = state();
    s.descriptor = ProjectDescriptor();
    s.descriptor.Name = lastElement(absolute);
    s.projectFile.clear();
    s.projectDir = normalPath(absolute);
    s.open = true;
    Plugins::reload();
    return true;
}

void close() {
    State& s = state();
    s.projectFile.clear();
    s.open = false;
    s.projectDir.clear();
    s.descriptor = ProjectDescriptor();
    Plugins::reload();
}

bool save() {
    State& s = state();
    if (!s.open || s.projectFile.empty())
        return false;
    s.descriptor.EngineVersion = Engine::kVersion;
    return writeDescriptor(s.projectFile, s.descriptor);
}

std::vector<std::string> findProjects(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code error;
    std::filesystem::directory_iterator it(std::filesystem::path(folder), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code statusError;
        if (!it->is_directory(statusError))
            continue;
        std::string file = findProjectFile(joinPath(folder, it->path().filename().string()));
        if (!file.empty())
            found.push_back(std::move(file));
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace Projects
