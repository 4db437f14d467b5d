#include "tools/cook/CookCommand.h"

#include "tools/content/CookPlatforms.h"
#include "files/project/ProjectDescriptor.h"
#include "files/project/Projects.h"

#include <cstdio>
#include <fstream>

namespace Cook {

namespace {

constexpr const char* kUsage = "usage: KelmorEngine --cook <project> [--platform Windows|Linux]";

std::string projectFolderOf(const std::string& project, std::string& failure) {
    if (project.empty()) {
        failure = "no project given";
        return {};
    }
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(project), error);
    if (error)
        path.clear();
    path = path.lexically_normal();
    if (std::filesystem::is_regular_file(path, error))
        path = path.parent_path();
    std::string folder = path.generic_string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (path.empty() || !std::filesystem::is_directory(path, error) || Projects::findProjectFile(folder).empty()) {
        failure = project + " is not a project (a folder with a .kelmorproject, or the file itself)";
        return {};
    }
    return folder;
}

} // namespace

bool isPlainPlatformName(const std::string& platform) {
    if (platform.empty() || platform == "." || platform == "..")
        return false;
    for (unsigned char c : platform)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

Result cookProject(const std::string& projectFolder, const std::string& platform,
                   const std::function<void(const std::string&)>& log) {
    Options options;
    options.project = projectFolder;
    options.outputFolder = cookedFolder(projectFolder, platform);
    const std::string projectFile = Projects::findProjectFile(projectFolder);
    ProjectDescriptor descriptor;
    if (!projectFile.empty() && Projects::readDescriptor(projectFile, descriptor))
        options.settings = settingsOf(descriptor);
    options.log = log;
    return cook(options);
}

int cookCommand(const std::string& project, const std::string& platform, const std::string& logFile) {
    std::string logText;
    auto print = [&logText](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        logText += line + "\n";
    };
    auto finish = [&](int code) {
        if (!logFile.empty()) {
            std::ofstream out(std::filesystem::path(logFile), std::ios::binary | std::ios::trunc);
            out.write(logText.data(), static_cast<std::streamsize>(logText.size()));
        }
        return code;
    };

    std::string failure;
    const std::string folder = projectFolderOf(project, failure);
    if (failure.empty() && !platform.empty() && !isPlainPlatformName(platform))
        failure = "the platform \"" + platform + "\" is not a platform name";
    if (!failure.empty()) {
        print("COOK FAILED: " + failure);
        print(kUsage);
        return finish(2);
    }
    const std::string target = platform.empty() ? Platforms::hostPlatformName() : platform;
    Result result;
    try {
        result = cookProject(folder, target, print);
    } catch (const std::exception& exception) {
        // A project file or cook cache holding a value of the wrong type.
        result = Result();
        result.ok = false;
        result.errors.push_back(exception.what());
        print("ERROR: " + std::string(exception.what()));
    }
    print(std::string(result.ok ? "COOK OK: " : "COOK FAILED: ") + summaryText(result) + "  ->  " +
          cookedFolder(folder, target));
    return finish(result.ok ? 0 : 1);
}

} // namespace Cook
