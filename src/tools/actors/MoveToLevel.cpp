// Moving actors of the open scene into another level file. Everything is worked out on the target's JSON in
// memory first: the uids in use (level file and, for a partitioned level, its cell files), new uids for the moved
// actors that clash, attachments kept only between moved actors, groups renumbered above the target's. The file is
// then replaced in one safe write, and only after that succeeded are the actors destroyed in the scene, so a
// failure at any step leaves both as they were. Counters come from files: a uid counter at the highest 64-bit
// value refuses the move rather than wrap to 0, and a group counter there takes the smallest free id.

#include "tools/actors/ActorTools.h"

#include "core/Files.h"
#include "core/JsonParse.h"
#include "scene/Scene.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <limits>
#include <map>
#include <set>

namespace ActorTools {

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

constexpr std::uint64_t kHighest = std::numeric_limits<std::uint64_t>::max();

/// The cells folder of a partitioned level: its path with the extension replaced by ".cells".
fs::path cellsFolderOf(const std::string& levelPath) {
    return fs::path(levelPath).replace_extension(".cells");
}

/// Whether a file name is a cell file's: an integer, "_", an integer and ".json".
bool isCellName(const std::string& name) {
    const std::string suffix = ".json";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    const std::string stem = name.substr(0, name.size() - suffix.size());
    const std::size_t bar = stem.find('_');
    if (bar == std::string::npos) {
        return false;
    }
    const auto isInteger = [](const std::string& text) {
        std::size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
        if (start >= text.size() || text.size() - start > 10) {
            return false;
        }
        for (std::size_t i = start; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return false;
            }
        }
        return true;
    };
    return isInteger(stem.substr(0, bar)) && isInteger(stem.substr(bar + 1));
}

bool readJsonFile(const std::string& path, json& document) {
    std::string text;
    std::string error;
    return Files::readRegularFile(path, text) && Json::parse(text, document, error);
}

std::uint64_t unsignedOf(const json& value) {
    return value.is_number_unsigned()                                   ? value.get<std::uint64_t>()
           : value.is_number_integer() && value.get<std::int64_t>() > 0 ? std::uint64_t(value.get<std::int64_t>())
                                                                        : 0;
}

std::uint64_t memberOf(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() ? unsignedOf(*found) : 0;
}

/// What the target already uses.
struct Target {
    std::set<std::uint64_t> uids;
    std::uint64_t uidCounter = 0;
    std::set<std::uint64_t> groups;
    std::uint64_t groupCounter = 0;

    void scan(const json& entities) {
        for (const json& entity : entities) {
            if (!entity.is_object()) {
                continue;
            }
            const std::uint64_t uid = memberOf(entity, "uid");
            uids.insert(uid);
            uidCounter = std::max(uidCounter, uid);
            const auto group = entity.find("group");
            if (group != entity.end() && group->is_object()) {
                const std::uint64_t id = memberOf(*group, "id");
                groups.insert(id);
                groupCounter = std::max(groupCounter, id);
            }
        }
    }

    /// The next group id: one above the counter, or the smallest free one past the highest value.
    std::uint64_t nextGroup() {
        std::uint64_t id = 1;
        if (groupCounter < kHighest) {
            id = ++groupCounter;
        } else {
            while (groups.count(id) != 0) {
                ++id;
            }
        }
        groups.insert(id);
        return id;
    }
};

bool fail(std::string* error, const std::string& message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

/// Step 5: the cells of a partitioned target. False with the message for a cell that cannot be read.
bool scanCells(const std::string& levelPath, Target& target, std::string& message) {
    std::error_code code;
    const fs::path folder = cellsFolderOf(levelPath);
    if (!fs::is_directory(folder, code)) {
        return true;
    }
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        const std::string name = it->path().filename().string();
        if (!isCellName(name)) {
            continue;
        }
        json cell;
        if (!readJsonFile(it->path().string(), cell) || !cell.is_object() || !cell.contains("entities")) {
            message = "cannot read the cell " + name + " of " + levelPath;
            return false;
        }
        if (cell["entities"].is_array()) {
            target.scan(cell["entities"]);
        }
    }
    return true;
}

std::vector<entt::entity> chooseActors(const Scene& scene, const std::vector<entt::entity>& actors) {
    std::vector<entt::entity> chosen;
    for (const entt::entity actor : actors) {
        if (scene.registry.valid(actor) &&
            scene.registry.all_of<IdComponent, NameComponent, TransformComponent>(actor) &&
            std::find(chosen.begin(), chosen.end(), actor) == chosen.end()) {
            chosen.push_back(actor);
        }
    }
    return chosen;
}

} // namespace

bool moveToLevel(Scene& scene, const std::vector<entt::entity>& actors, const std::string& levelPath,
                 std::string* error) {
    const std::vector<entt::entity> chosen = chooseActors(scene, actors);
    if (chosen.empty()) {
        return fail(error, "nothing to move");
    }
    std::string text;
    if (!Files::readRegularFile(levelPath, text)) {
        return fail(error, "cannot read " + levelPath);
    }
    json level;
    std::string parseError;
    if (!Json::parse(text, level, parseError) || !level.is_object() || !level.contains("entities") ||
        !level["entities"].is_array()) {
        return fail(error, levelPath + " is not a level file");
    }
    Target target;
    target.scan(level["entities"]);
    if (const auto partition = level.find("worldPartition"); partition != level.end() && partition->is_object()) {
        if (const auto next = partition->find("nextUid"); next != partition->end() && next->is_number_unsigned()) {
            target.uidCounter = std::max(target.uidCounter, next->get<std::uint64_t>());
        }
        std::string message;
        if (!scanCells(levelPath, target, message)) {
            return fail(error, message);
        }
    }

    std::vector<json> objects;
    std::map<std::uint64_t, std::uint64_t> newUids;
    for (const entt::entity actor : chosen) {
        json object = scene.writeEntity(actor);
        const std::uint64_t oldUid = memberOf(object, "uid");
        std::uint64_t uid = oldUid;
        if (oldUid == 0 || target.uids.count(oldUid) != 0) {
            if (target.uidCounter == kHighest) {
                return fail(error, "the level has no free uid");
            }
            uid = target.uidCounter + 1;
        }
        target.uids.insert(uid);
        target.uidCounter = std::max(target.uidCounter, uid);
        newUids[oldUid] = uid;
        object["uid"] = uid;
        objects.push_back(std::move(object));
    }
    std::map<std::uint64_t, std::uint64_t> newGroups;
    json& entities = level["entities"];
    for (json& object : objects) {
        if (const auto attach = object.find("attach"); attach != object.end()) {
            const std::uint64_t parent = attach->is_object() ? memberOf(*attach, "parent") : 0;
            const auto moved = newUids.find(parent);
            if (parent != 0 && moved != newUids.end()) {
                (*attach)["parent"] = moved->second;
            } else {
                object.erase("attach");
            }
        }
        if (const auto group = object.find("group"); group != object.end() && group->is_object()) {
            const std::uint64_t oldId = memberOf(*group, "id");
            auto [it, fresh] = newGroups.try_emplace(oldId, 0);
            if (fresh) {
                it->second = target.nextGroup();
            }
            (*group)["id"] = it->second;
        }
        entities.push_back(std::move(object));
    }
    std::string writeError;
    if (!Files::writeSafely(levelPath, Scene::levelJsonText(level), &writeError)) {
        return fail(error, "cannot write " + levelPath + ": " + writeError);
    }
    for (const entt::entity actor : chosen) {
        scene.destroyEntity(actor);
    }
    return true;
}

} // namespace ActorTools
