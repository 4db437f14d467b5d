// The template list: the built-in catalogue first, then every folder under
// the engine's "Templates" folder whose project file reads, sorted stably by
// weight. Folder listings are sorted by name, so the list comes out the same
// on every file system. Missing or unreadable folders give no entries and no
// message; only a listing that fails half-way throws.

#include "tools/project/ProjectTemplates.h"

#include "files/project/ProjectDescriptor.h"
#include "files/project/Projects.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace Projects {

namespace {

/// The entries of a folder sorted by name; empty when it cannot be opened.
std::vector<fs::directory_entry> sortedEntries(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            throw fs::filesystem_error("directory_iterator::operator++", folder, error);
        entries.push_back(*it);
    }
    if (error)
        throw fs::filesystem_error("directory_iterator::operator++", folder, error);
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    return entries;
}

bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

std::string pathText(const fs::path& path) {
    return normalPath(path.generic_string());
}

/// The picture named after the id in the templates folder, when it exists.
std::string ownPicture(const std::string& id) {
    if (engineDir().empty())
        return {};
    const fs::path picture = fs::path(templatesDir()) / (id + ".png");
    return isFile(picture) ? pathText(picture) : std::string();
}

std::optional<ProjectDescriptor> readFolderDescriptor(const fs::path& folder) {
    for (const fs::directory_entry& entry : sortedEntries(folder)) {
        if (entry.path().extension() != ".kelmorproject")
            continue;
        ProjectDescriptor descriptor;
        if (readDescriptor(entry.path().string(), descriptor))
            return descriptor;
    }
    return std::nullopt;
}

void appendFolderTemplates(std::vector<ProjectTemplate>& list) {
    if (engineDir().empty())
        return;
    for (const fs::directory_entry& entry : sortedEntries(templatesDir())) {
        std::error_code error;
        if (!fs::is_directory(entry.path(), error))
            continue;
        const std::optional<ProjectDescriptor> descriptor = readFolderDescriptor(entry.path());
        if (!descriptor)
            continue;
        ProjectTemplate folderTemplate;
        folderTemplate.id = entry.path().filename().string();
        const bool taken = std::any_of(list.begin(), list.end(),
                                       [&](const ProjectTemplate& t) { return t.id == folderTemplate.id; });
        if (taken)
            continue;
        folderTemplate.title = descriptor->Name.empty() ? folderTemplate.id : descriptor->Name;
        folderTemplate.description = descriptor->Description;
        folderTemplate.category = descriptor->Category.empty() ? "Games" : descriptor->Category;
        folderTemplate.folder = pathText(entry.path());
        for (const char* candidate : {"Thumbnail.png", "Saved/AutoScreenshot.png"})
            if (isFile(entry.path() / candidate)) {
                folderTemplate.thumbnail = pathText(entry.path() / candidate);
                break;
            }
        if (folderTemplate.thumbnail.empty())
            folderTemplate.thumbnail = ownPicture(folderTemplate.id);
        list.push_back(std::move(folderTemplate));
    }
}

std::vector<ProjectTemplate>& cache() {
    static std::vector<ProjectTemplate> templates;
    return templates;
}

const ProjectTemplate* findIn(const std::vector<ProjectTemplate>& list, const std::string& id) {
    for (const ProjectTemplate& entry : list)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

} // namespace

std::vector<ProjectTemplate> listTemplates() {
    std::vector<ProjectTemplate> list;
    for (const BuiltinTemplate& row : builtinTemplates()) {
        ProjectTemplate entry;
        entry.id = row.id;
        entry.title = row.title;
        entry.description = row.description;
        entry.category = row.category;
        entry.features = row.features;
        entry.order = row.order;
        entry.thumbnail = ownPicture(row.id);
        list.push_back(std::move(entry));
    }
    appendFolderTemplates(list);
    std::stable_sort(list.begin(), list.end(),
                     [](const ProjectTemplate& a, const ProjectTemplate& b) { return a.order < b.order; });
    return list;
}

const ProjectTemplate* findTemplate(const std::string& id) {
    if (const ProjectTemplate* found = findIn(cache(), id))
        return found;
    cache() = listTemplates();
    return findIn(cache(), id);
}

} // namespace Projects
