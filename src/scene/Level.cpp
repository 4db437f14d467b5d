// Level files.
//
// A level is one scene as one JSON document: "name", "version" (always 1), "demoVersion" (only for levels made
// from the demo), "entities" (every actor with a uid and without the transient marker, ascending by uid) and the
// world-partition keys. Files are written in the fixed level text layout and read as JSON text or cooked JSON.
//
// Loading is a transaction. The file is read and parsed before the scene is touched, so an unreadable or
// malformed file leaves the open level as it is. Only then is the open level kept as a document (with a copy of
// the partition state and a second reference to the built lighting), the scene cleared and the new document read.
// When that fails part way, the scene is cleared again and the kept document read back, so the caller finds the
// level it had. The level therefore exists twice in memory while a load runs.
//
// A player waits on the load, so two parts of it leave the loading thread. The open level is written into its
// kept document on a worker while this thread parses the new text: parsing touches nothing of the scene, and the
// worker is the scene's only user until it is joined, before anything else reads or changes the scene. And the
// two documents, trees of millions of small blocks whose freeing would add about a third to the wait, are freed
// on a worker after the load; one such release runs at a time, and a load that finds one still running frees its
// own documents itself.
//
// Saving builds the whole text in memory and hands it to Files::writeSafely (a temporary file beside the target,
// moved over it), so a failed save leaves the previous file as it was.
//
// World partition and lighting keep data of their own in level files; they join through the scene's hooks
// (SceneHooks.h), which the program fills at start-up. Without them a level reads and writes as a plain level.

#include "core/crash/Crash.h"
#include "core/Files.h"
#include "core/Log.h"
#include "scene/JsonValues.h"
#include "scene/Scene.h"
#include "files/cook/CookJson.h"
#include "files/pak/Pak.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <string_view>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

using nlohmann::json;

namespace {

/// Frees the documents of a finished load on a worker thread of its own (see the top of the file). The worker is
/// not waited for: while one still runs, or when no thread can start, the documents are freed here instead. (A
/// wait could never end in a child process forked while a worker ran: the child has no such thread.)
void releaseInBackground(json&& first, json&& second) {
    static std::atomic<bool> busy{false};
    if (!busy.exchange(true)) {
        try {
            std::thread([a = std::move(first), b = std::move(second)]() mutable {
                a = json();
                b = json();
                busy.store(false);
            }).detach();
            return;
        } catch (const std::system_error&) {
            busy.store(false);
        }
    }
    first = json();
    second = json();
}

} // namespace

json Scene::toJson() {
    json document(json::value_t::object);
    document["name"] = name;
    document["version"] = 1;
    if (demoVersion > 0) {
        document["demoVersion"] = demoVersion;
    }
    std::vector<std::pair<std::uint64_t, entt::entity>> actors;
    const auto& ids = registry.storage<IdComponent>();
    const auto* transient = std::as_const(registry).storage<World::TransientComponent>();
    actors.reserve(ids.size());
    for (auto [entity, id] : ids.each()) {
        if (!transient || !transient->contains(entity)) {
            actors.emplace_back(id.uid, entity);
        }
    }
    std::sort(actors.begin(), actors.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    json entities(json::value_t::array);
    auto& list = entities.get_ref<json::array_t&>();
    list.reserve(actors.size());
    for (const auto& actor : actors) {
        list.push_back(writeEntity(actor.second));
    }
    document["entities"] = std::move(entities);
    if (const auto& write = hooks().writeLevelSettings) {
        write(*this, document);
    }
    return document;
}

void Scene::fromJson(const json& document) {
    readString(document, "name", name);
    demoVersion = SceneJson::valueInt(document, "demoVersion", 0);
    if (const auto& read = hooks().readLevelSettings) {
        read(*this, document);
    }
    for (const json& element : document.at("entities")) {
        entityFromJson(element, true);
    }
    ensureEnvironment();
    if (const auto& refresh = hooks().refreshLevelInstances) {
        refresh(*this);
    }
}

void Scene::reloadFromJson(const json& document) {
    const World::PartitionState before = partition;
    const std::shared_ptr<Lighting::BuiltData> lighting = builtLighting;
    clear();
    builtLighting = lighting;
    fromJson(document);
    partition.cellsFolder = before.cellsFolder;
    partition.allLoaded = before.allLoaded;
    partition.loaded = before.loaded;
    partition.kept = before.kept;
}

bool Scene::loadLevel(const std::string& path, int cellMode) {
    const Crash::Activity activity("loading the level " + path);
    std::string bytes;
    if (!Pak::readFile(path, bytes)) {
        Log::print(2, "LogLevel", "Cannot open %s", path.c_str());
        return false;
    }
    // The worker writes the open level while this thread parses; every road out below joins it first.
    std::future<json> writing = std::async(std::launch::deferred, [this] { return toJson(); });
    if (registry.alive() > 0) {
        try {
            writing = std::async(std::launch::async, [this] { return toJson(); });
        } catch (const std::system_error&) {
            // No thread: the deferred write runs on this thread when it is asked for.
        }
    }
    json document;
    std::string reason;
    const bool parsed = Cook::parseJson(bytes, document, reason);
    bytes = std::string();
    const json* entities = parsed ? SceneJson::member(document, "entities") : nullptr;
    json kept;
    std::string keepFailure;
    try {
        kept = writing.get();
    } catch (const std::exception& failure) {
        keepFailure = failure.what(); // only memory can run out here; the scene is still untouched
    }
    if (!parsed || !entities || !entities->is_array() || !keepFailure.empty()) {
        if (!parsed) {
            Log::print(2, "LogLevel", "Failed to parse %s: %s", path.c_str(), reason.c_str());
        } else if (!entities || !entities->is_array()) {
            Log::print(2, "LogLevel", "Failed to parse %s: %s", path.c_str(), "not a level file (no \"entities\")");
        } else {
            Log::print(2, "LogLevel", "Failed to load %s: %s. The open level was kept.", path.c_str(),
                       keepFailure.c_str());
        }
        releaseInBackground(std::move(document), std::move(kept));
        return false;
    }
    const World::PartitionState keptPartition = partition;
    const std::shared_ptr<Lighting::BuiltData> keptLighting = builtLighting;

    try {
        clear();
        fromJson(document);
        if (const auto& open = hooks().openLevelFiles; open && !open(*this, path, cellMode)) {
            throw std::runtime_error("its cells could not be read");
        }
    } catch (const std::exception& failure) {
        Log::print(2, "LogLevel", "Failed to load %s: %s. The open level was kept.", path.c_str(), failure.what());
        try {
            clear();
            fromJson(kept);
            partition = keptPartition;
            builtLighting = keptLighting;
        } catch (const std::exception&) {
            // Best effort: the scene keeps what was read back up to here.
        }
        releaseInBackground(std::move(document), std::move(kept));
        return false;
    }

    Log::print(0, "LogLevel", "Loaded level %s (%zu actors)", path.c_str(), registry.storage<IdComponent>().size());
    if (const auto& opened = hooks().afterLevelOpened) {
        opened(*this, path);
    } else {
        levelPath = path;
        builtLighting.reset();
    }
    releaseInBackground(std::move(document), std::move(kept));
    return true;
}

bool Scene::saveLevel(const std::string& path) {
    const SceneHooks& hooks = Scene::hooks();
    const auto afterSave = [&] {
        if (hooks.afterLevelSaved) {
            hooks.afterLevelSaved(*this, path);
        } else {
            keepSavedLevelPath(path);
        }
    };
    if (hooks.saveSpreadLevel &&
        (partition.enabled || !partition.cells.empty() || !partition.cellsFolder.empty())) {
        const bool saved = hooks.saveSpreadLevel(*this, path);
        if (saved) {
            afterSave();
        }
        return saved;
    }
    std::error_code ignored;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::filesystem::create_directories(parent, ignored);
    }
    const std::string text = levelJsonText(toJson());
    std::string error;
    if (!Files::writeSafely(path, text, &error)) {
        Log::print(2, "LogLevel", "Could not save %s: %s - the level on disk was left as it was", path.c_str(),
                   error.c_str());
        return false;
    }
    Log::print(0, "LogLevel", "Saved level %s", path.c_str());
    afterSave();
    return true;
}

void Scene::keepSavedLevelPath(const std::string& path) {
    constexpr std::string_view kExtension = ".klevel";
    const std::string fileName = std::filesystem::path(path).filename().string();
    const bool levelFile = fileName.size() >= kExtension.size() &&
                           fileName.compare(fileName.size() - kExtension.size(), kExtension.size(), kExtension) == 0;
    if (levelFile && fileName.find("-backup-") == std::string::npos) {
        levelPath = path;
    }
}

SceneHooks& Scene::hooks() {
    static SceneHooks table;
    return table;
}
