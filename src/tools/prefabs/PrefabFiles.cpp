// Prefab files.
//
// Paths come from scripts, levels and the network, so a prefab path is opened only when it resolves inside the
// open project, an enabled plugin, the engine folder or the base folder and names a regular file (a pak may serve
// it too); anything else reads as a missing file. Positions are stored relative to the first saved actor.

#include "tools/prefabs/Prefabs.h"

#include "core/Files.h"
#include "core/JsonNumbers.h"
#include "core/Log.h"
#include "files/cook/CookJson.h"
#include "files/pak/Pak.h"
#include "files/plugins/Plugins.h"
#include "files/project/Projects.h"
#include "scene/Components.h"
#include "scene/Scene.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace Prefabs {

namespace {

std::string& baseFolder() {
    static std::string folder = ".";
    return folder;
}

bool existsOnDisk(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error)) && !error;
}

/// Inside a folder the engine may read from, and a regular file on disk (a link to one counts) or served by a pak.
bool mayOpen(const std::string& resolved) {
    if (!Projects::isContained(resolved) && !Projects::liesWithin(resolved, baseFolder()))
        return false;
    std::error_code error;
    if (existsOnDisk(resolved))
        return fs::is_regular_file(fs::status(resolved, error));
    return Pak::exists(resolved);
}

} // namespace

void setBaseFolder(const std::string& folder) {
    baseFolder() = folder;
}

std::string resolvePath(const std::string& path) {
    if (fs::path(path).is_absolute())
        return path;
    fs::path joined = fs::path(baseFolder()) / path;
    if (existsOnDisk(joined))
        return joined.string();
    std::string found = Projects::resolvePath(path);
    if (found != path)
        return found;
    return joined.string();
}

bool load(const std::string& path, nlohmann::json& document) {
    std::string resolved = resolvePath(path);
    std::string bytes;
    if (!mayOpen(resolved) || !Pak::readFile(resolved, bytes)) {
        Log::print(1, "LogGame", "Prefab %s: file not found", path.c_str());
        return false;
    }
    nlohmann::json parsed;
    if (!Cook::parseJson(bytes, parsed) || !parsed.is_object() || !parsed.contains("actors") ||
        !parsed["actors"].is_array()) {
        Log::print(1, "LogGame", "Prefab %s is not a prefab file", path.c_str());
        return false;
    }
    document = std::move(parsed);
    return true;
}

nlohmann::json toJson(Scene& scene, const std::vector<entt::entity>& entities) {
    nlohmann::json document = {{"version", 1}, {"actors", nlohmann::json::array()}};
    bool first = true;
    glm::vec3 origin{0.0f};
    for (entt::entity entity : entities) {
        if (!scene.registry.valid(entity) || !scene.registry.all_of<TransformComponent, NameComponent>(entity))
            continue;
        nlohmann::json actor = scene.writeEntity(entity);
        actor.erase("prefab");
        glm::vec3 position = scene.registry.get<TransformComponent>(entity).position;
        if (first)
            origin = position;
        first = false;
        glm::vec3 relative = position - origin;
        actor["transform"]["position"] = {Json::storedNumber(relative.x), Json::storedNumber(relative.y),
                                          Json::storedNumber(relative.z)};
        document["actors"].push_back(std::move(actor));
    }
    return document;
}

bool save(const std::string& path, const nlohmann::json& document) {
    fs::path resolved(resolvePath(path));
    std::error_code error;
    if (resolved.has_parent_path())
        fs::create_directories(resolved.parent_path(), error);
    return Files::writeSafely(resolved.string(), document.dump(1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::vector<std::string> list() {
    std::string folder = Projects::contentPath(baseFolder(), "Prefabs");
    std::string prefix = fs::path(folder).lexically_relative(baseFolder()).generic_string() + "/";
    std::vector<std::string> entries;
    std::error_code error;
    if (fs::is_directory(folder, error)) {
        for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
            if (it->path().extension() != ".kprefab" || !fs::is_regular_file(it->status()))
                continue;
            entries.push_back(prefix + it->path().lexically_relative(folder).generic_string());
        }
    }
    std::sort(entries.begin(), entries.end());
    for (std::string& plugin : Plugins::listContentFiles(".kprefab", ""))
        entries.push_back(std::move(plugin));
    return entries;
}

} // namespace Prefabs
