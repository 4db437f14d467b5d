// Project creation.
//
// The checks come first (name, location, template, a free target), then the
// staging folder is made beside the target; from that moment a guard removes
// it on every way out except success. The staging folder is filled either by
// copying the template's folder or by generating a built-in template's level,
// content and settings; then the project file is written and the folder is
// renamed into place with RENAME_NOREPLACE, so a project that appeared at the
// target in the meantime is never replaced.
//
// A template folder is copied file by file in name order. "Saved",
// "Intermediate" and "Packaged" at its top are left out, folder links are not
// descended, and a file is copied only when it lies inside the template
// folder once links are followed: a link to a file elsewhere (a key in the
// user's home) must not land in every new project.

#include "tools/project/templates/ProjectCreation.h"

#include "tools/project/ProjectTemplates.h"
#include "tools/project/templates/TemplateContent.h"
#include "tools/project/templates/TemplateLevels.h"

#include "core/Files.h"
#include "core/Log.h"
#include "files/project/ProjectDescriptor.h"
#include "files/project/Projects.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace Projects {

namespace {

std::string pathText(const fs::path& path) {
    return normalPath(path.generic_string());
}

/// Removes the staging folder on every way out but success.
class StagingGuard {
public:
    explicit StagingGuard(fs::path folder) : folder_(std::move(folder)) {}
    ~StagingGuard() {
        if (!folder_.empty()) {
            std::error_code error;
            fs::remove_all(folder_, error);
        }
    }
    StagingGuard(const StagingGuard&) = delete;
    StagingGuard& operator=(const StagingGuard&) = delete;
    void release() { folder_.clear(); }

private:
    fs::path folder_;
};

std::vector<fs::directory_entry> sortedListing(const fs::path& folder) {
    std::vector<fs::directory_entry> entries{fs::directory_iterator(folder), fs::directory_iterator()};
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    return entries;
}

bool isSkippedTop(const fs::path& relative) {
    const std::string first = relative.begin()->string();
    return first == "Saved" || first == "Intermediate" || first == "Packaged";
}

/// Copies one folder level of the template (recursing into real folders).
void copyTemplateFolder(const fs::path& templateRoot, const fs::path& folder, const fs::path& staging,
                        ProjectDescriptor& descriptor) {
    for (const fs::directory_entry& entry : sortedListing(folder)) {
        const fs::path relative = entry.path().lexically_relative(templateRoot);
        if (isSkippedTop(relative))
            continue;
        if (entry.is_directory()) {
            fs::create_directories(staging / relative);
            if (!entry.is_symlink())
                copyTemplateFolder(templateRoot, entry.path(), staging, descriptor);
            continue;
        }
        if (folder == templateRoot && entry.path().extension() == ".kelmorproject") {
            readDescriptor(entry.path().string(), descriptor);
            continue;
        }
        const std::string source = pathText(entry.path());
        if (!entry.is_regular_file() || !liesWithin(source, pathText(templateRoot))) {
            Log::print(1, "LogProject", "New project: %s is not copied: it is no file inside the template folder",
                       source.c_str());
            continue;
        }
        fs::create_directories((staging / relative).parent_path());
        Files::copyFileOrThrow(entry.path(), staging / relative);
    }
}

/// Generates a built-in template's level, content and settings.
void generateBuiltin(const ProjectTemplate& chosen, const fs::path& staging, ProjectDescriptor& descriptor,
                     std::string& levelError) {
    fs::create_directories(staging / "Content" / "Levels");
    fs::create_directories(staging / "Config");
    auto scene = std::make_unique<Scene>();
    TemplateLevels::build(*scene, chosen.id);
    const std::string mapName = templateMapName(chosen.id);
    scene->name = mapName;
    const std::string level = "Content/Levels/" + mapName + ".klevel";
    if (!scene->saveLevel((staging / level).string())) {
        levelError = "Cannot write the level " + level + ".";
        return;
    }
    descriptor.EditorStartupLevel = level;
    descriptor.StartupLevel = level;
    writeTemplateContent(chosen.id, pathText(staging));
    applyTemplateSettings(chosen.id, descriptor.Settings);
}

std::string systemText(int code) {
    return std::generic_category().message(code);
}

} // namespace

bool failCreate(const std::string& message, std::string* error) {
    if (error)
        *error = message;
    Log::print(1, "LogInit", "New project: %s", message.c_str());
    return false;
}

bool isFreeFolder(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || status.type() == fs::file_type::not_found)
        return true;
    if (!fs::is_directory(status))
        return false;
    fs::directory_iterator it(path, error);
    return error || it == fs::directory_iterator();
}

bool create(const std::string& templateId, const std::string& location, const std::string& name,
            std::string* projectFile, std::string* error) {
    std::string message;
    if (!checkName(name, &message))
        return failCreate(message, error);
    if (location.empty())
        return failCreate("Choose a folder for the project.", error);
    const ProjectTemplate* found = findTemplate(templateId);
    if (!found)
        return failCreate("There is no template called " + templateId + ".", error);
    const ProjectTemplate chosen = *found;

    const fs::path locationFolder = fs::absolute(fs::path(normalPath(location)));
    const fs::path target = fs::path(pathText(locationFolder / name));
    const std::string notEmpty =
        "A folder called " + name + " is already in " + location + " and is not empty: choose another name.";
    if (!isFreeFolder(target.string()))
        return failCreate(notEmpty, error);

    std::error_code fsError;
    fs::create_directories(target.parent_path(), fsError);
    if (fsError)
        return failCreate("Cannot make the folder " + pathText(target.parent_path()) + " (" + fsError.message() + ").",
                          error);
    const fs::path staging = Files::tempPathFor((target.parent_path() / ("." + name)).string(), "creating");
    if (!fs::create_directory(staging, fsError) || fsError)
        return failCreate("Cannot make the folder " + pathText(staging) + " (" +
                              (fsError ? fsError.message() : systemText(EEXIST)) + ").",
                          error);
    StagingGuard guard(staging);

    ProjectDescriptor descriptor;
    const fs::path fileInMaking = staging / (name + ".kelmorproject");
    std::string levelError;
    try {
        if (!chosen.folder.empty())
            copyTemplateFolder(fs::path(chosen.folder), fs::path(chosen.folder), staging, descriptor);
        else
            generateBuiltin(chosen, staging, descriptor, levelError);
    } catch (const std::exception& e) {
        return failCreate(std::string("Cannot make the project: ") + e.what(), error);
    }
    if (!levelError.empty())
        return failCreate(levelError, error);

    descriptor.Name = name;
    descriptor.Template = chosen.id;
    descriptor.EngineVersion = "0.95";
    if (descriptor.Category.empty())
        descriptor.Category = "Games";
    if (!writeDescriptor(fileInMaking.string(), descriptor))
        return failCreate("Cannot write " + pathText(fileInMaking) + ".", error);

    if (fs::symlink_status(target, fsError).type() != fs::file_type::not_found && !fsError) {
        if (!isFreeFolder(target.string()))
            return failCreate(notEmpty, error);
        fs::remove(target, fsError);
    }
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        const int code = errno;
        return failCreate("Cannot put the project in " + pathText(target) + " (" + systemText(code) + ").", error);
    }
    guard.release();

    const std::string file = pathText(target / (name + ".kelmorproject"));
    if (projectFile)
        *projectFile = file;
    Log::print(0, "LogInit", "New project %s from the %s template: %s", name.c_str(), chosen.title.c_str(),
               file.c_str());
    return true;
}

} // namespace Projects
