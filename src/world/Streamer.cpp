// World-partition streaming.
//
// At begin every spatially loaded actor leaves the scene as entity JSON, sorted into cells (`gatherCells`), and the
// actors of data layers that are off leave it too. A cell then moves unloaded -> reading -> read -> loading ->
// loaded and back to unloaded. Each tick: finished reads are applied (a result whose sequence number is no longer
// its cell's is stale and dropped), every cell is measured against the viewer and each streaming source (wanted
// within a source's radius, far beyond radius + unload margin, unchanged between the two), wanted cells are
// requested, far ones unloaded, and actors are made nearest cell first within `actorsPerFrame` and `msPerFrame`
// counted from the start of the tick. A load-now tick reads on this thread and makes everything wanted at once.
//
// The worker thread only reads and parses cell files. One mutex guards `stopping`, `jobs` and `results`; the
// worker holds it only to take a job and to hand back a result, and the tick takes all results in one move.
// Cells, actor sets, sources, layers and the scene belong to the main thread.
//
// Changes actors underwent while their cell was loaded are not written back: a cell loaded again is made from the
// same JSON. An entry the scene refuses is logged once and stays unmade.

#include "world/StreamerState.h"

#include "core/Log.h"
#include "scene/Scene.h"
#include "world/ActorKeys.h"
#include "world/DataLayers.h"
#include "world/Pieces.h"

#include <algorithm>
#include <chrono>

namespace World {
namespace {

using Clock = std::chrono::steady_clock;

float millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<float, std::milli>(Clock::now() - start).count();
}

bool alive(const Scene& scene, entt::entity actor) {
    return actor != entt::null && scene.registry.valid(actor);
}

} // namespace

Streamer::Impl::Impl() = default;

Streamer::Impl::~Impl() {
    endWorker();
}

Streamer::Streamer() : impl_(std::make_unique<Impl>()) {}

Streamer::~Streamer() = default;

bool Streamer::isActive() const {
    return impl_->active;
}

void Streamer::Impl::startWorker() {
    if (worker.joinable()) {
        return;
    }
    {
        std::lock_guard lock(mutex);
        stopping = false;
    }
    worker = std::thread([this] { workerLoop(); });
}

void Streamer::Impl::endWorker() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
        jobs.clear();
    }
    wake.notify_all();
    if (worker.joinable()) {
        worker.join();
    }
}

void Streamer::Impl::workerLoop() {
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (stopping) {
            return;
        }
        CellReadJob job = std::move(jobs.front());
        jobs.pop_front();
        lock.unlock();
        CellReadResult result{job.key, job.sequence, {}, {}};
        readCellFile(job.path, result.entities, result.reason);
        lock.lock();
        results.push_back(std::move(result));
    }
}

void Streamer::Impl::requestCell(CellKey key, Cell& cell, bool atOnce) {
    if (!cell.hasFile) {
        applyCell(cell, {});
        return;
    }
    if (atOnce) {
        std::vector<nlohmann::json> entities;
        std::string reason;
        if (!readCellFile(cellPath(cellsFolder, key), entities, reason)) {
            Log::print(2, "LogLevel", "World Partition: %s", reason.c_str());
        }
        applyCell(cell, std::move(entities));
        return;
    }
    startWorker();
    cell.sequence = nextSequence++;
    cell.state = CellState::reading;
    {
        std::lock_guard lock(mutex);
        jobs.push_back({key, cell.sequence, cellPath(cellsFolder, key)});
    }
    wake.notify_one();
}

void Streamer::Impl::cancelRead(CellKey key, Cell& cell) {
    std::lock_guard lock(mutex);
    const auto found = std::find_if(jobs.begin(), jobs.end(), [&](const CellReadJob& job) {
        return job.key == key && job.sequence == cell.sequence;
    });
    if (found != jobs.end()) {
        jobs.erase(found);
        ++readsCancelled;
    }
}

void Streamer::Impl::applyCell(Cell& cell, std::vector<nlohmann::json> entities) {
    cell.actorSet.clear();
    ActorSet& set = cell.actorSet;
    for (nlohmann::json& entity : entities) {
        const std::uint64_t uid = entityUid(entity);
        if (uid == 0 || presentUids == nullptr || presentUids->count(uid) == 0) {
            set.owned.push_back(std::move(entity));
        }
    }
    // The resident JSON is shared, not copied: it outlives the set and never changes during play.
    set.entries.reserve(cell.residentJson.size() + set.owned.size());
    for (const nlohmann::json& entity : cell.residentJson) {
        set.entries.push_back(&entity);
    }
    for (const nlohmann::json& entity : set.owned) {
        set.entries.push_back(&entity);
    }
    cell.actorSet.made.assign(cell.actorSet.entries.size(), entt::null);
    cell.actorSet.nextEntry = 0;
    cell.state = CellState::read;
}

entt::entity Streamer::Impl::makeActor(Scene& scene, const nlohmann::json& object) {
    try {
        const bool piece = object.is_object() && object.contains("partitionPiece");
        const entt::entity actor = scene.entityFromJson(object, !piece);
        ++stats.madeTotal;
        ++stats.madeThisFrame;
        return actor;
    } catch (const std::exception& error) {
        Log::print(2, "LogLevel", "World Partition: an actor cannot be made (%s); it stays out", error.what());
        return entt::null;
    }
}

void Streamer::Impl::takeAway(Scene& scene, std::vector<entt::entity>& actors) {
    actors.erase(std::remove_if(actors.begin(), actors.end(),
                                [&](entt::entity actor) { return !alive(scene, actor); }),
                 actors.end());
    if (!actors.empty() && host.removeBodies) {
        host.removeBodies(scene, actors);
    }
    for (const entt::entity actor : actors) {
        if (alive(scene, actor)) {
            scene.destroyEntity(actor);
            ++stats.takenTotal;
            ++stats.takenThisFrame;
        }
    }
    actors.clear();
}

bool Streamer::Impl::layersAllow(const nlohmann::json& object) const {
    if (!object.is_object()) {
        return true;
    }
    const auto found = object.find("dataLayers");
    if (found == object.end()) {
        return true;
    }
    const auto refuses = [&](const nlohmann::json& name) {
        if (!name.is_string()) {
            return false;
        }
        const auto layer = dataLayers.find(name.get<std::string>());
        return layer != dataLayers.end() && !layer->second;
    };
    if (found->is_array()) {
        return std::none_of(found->begin(), found->end(), refuses);
    }
    return !refuses(*found);
}

void Streamer::Impl::unloadCell(Scene& scene, CellKey key, Cell& cell) {
    std::vector<entt::entity> leaving;
    for (std::size_t i = 0; i < cell.actorSet.made.size(); ++i) {
        cell.actorSet.takeOut(i, leaving);
    }
    takeAway(scene, leaving);
    if (cell.state == CellState::reading) {
        cancelRead(key, cell);
    }
    if (cell.state == CellState::loading || cell.state == CellState::loaded) {
        ++stats.cellUnloads;
    }
    cell.actorSet.clear();
    cell.state = CellState::unloaded;
    cell.sequence = 0;
}

bool Streamer::begin(Scene& scene, StreamerHost host) {
    Impl& s = *impl_;
    stop(&scene);
    s.host = std::move(host);
    s.settings = scene.partition;
    s.partitioned = s.settings.enabled;
    s.dataLayers.clear();
    for (const DataLayer& layer : scene.partition.dataLayers) {
        s.dataLayers[layer.name] = layer.activeAtStart;
    }
    if (!s.partitioned && s.dataLayers.empty()) {
        return false;
    }
    s.active = true;
    s.stats = Stats{};
    s.readsCancelled = 0;
    s.resultsDropped = 0;

    std::vector<entt::entity> takeOut;
    if (s.partitioned) {
        GatheredCells gathered = gatherCells(scene);
        s.cellsFolder = scene.partition.cellsFolder;
        auto present = std::make_shared<std::set<std::uint64_t>>();
        auto ids = scene.registry.view<IdComponent>();
        for (const entt::entity actor : ids) {
            if (!scene.registry.all_of<TransientComponent>(actor)) {
                present->insert(ids.get<IdComponent>(actor).uid);
            }
        }
        s.presentUids = present;
        for (auto& [key, entities] : gathered.cells) {
            s.cells[key].residentJson = std::move(entities);
        }
        const PartitionState& editor = scene.partition;
        if (!editor.allLoaded && !editor.cellsFolder.empty()) {
            for (const auto& [key, document] : editor.kept) {
                if (!document.is_array()) {
                    continue;
                }
                for (const nlohmann::json& entity : document) {
                    if (present->count(entityUid(entity)) == 0) {
                        s.cells[key].residentJson.push_back(entity);
                    }
                }
            }
            for (const auto& [key, count] : editor.cells) {
                if (editor.loaded.count(key) == 0 && editor.kept.count(key) == 0) {
                    s.cells[key].hasFile = true;
                }
            }
        }
        for (const auto& [key, counts] : editor.hlods) {
            s.cells[key].hasHlod = true;
        }
        for (const entt::entity actor : ids) {
            if (!scene.registry.all_of<TransientComponent>(actor) && isSpatiallyLoaded(scene, actor)) {
                takeOut.push_back(actor);
            }
        }
    }

    auto members = scene.registry.view<IdComponent, DataLayersComponent>();
    for (const entt::entity actor : members) {
        if (scene.registry.all_of<TransientComponent>(actor) || (s.partitioned && isSpatiallyLoaded(scene, actor))) {
            continue;
        }
        nlohmann::json object = scene.writeEntity(actor);
        object["dataLayers"] = members.get<DataLayersComponent>(actor).layers; // also without the world's keys
        const bool allowed = s.layersAllow(object);
        s.layerActors.owned.push_back(std::move(object));
        s.layerActors.made.push_back(allowed ? actor : entt::null);
        if (!allowed) {
            takeOut.push_back(actor);
        }
    }
    for (const nlohmann::json& object : s.layerActors.owned) {
        s.layerActors.entries.push_back(&object);
    }
    s.layerActors.nextEntry = s.layerActors.entries.size();
    for (const entt::entity actor : takeOut) {
        if (alive(scene, actor)) {
            scene.destroyEntity(actor);
        }
    }
    s.stats.cells = static_cast<std::int32_t>(s.cells.size());
    Log::print(0, "LogGame", "World streaming: %zu cells (%zu actors taken out until they are near), %zu data layers",
               s.cells.size(), takeOut.size(), s.dataLayers.size());
    return true;
}

namespace {

/// Makes the entries of the cells read or loading, nearest first, within the budgets. The made actors are appended
/// to `made`.
void makeCells(Streamer::Impl& s, Scene& scene, bool loadNow, Clock::time_point start,
               std::vector<entt::entity>& made) {
    std::vector<std::pair<CellKey, Cell*>> order;
    for (auto& [key, cell] : s.cells) {
        if (cell.state == CellState::read || cell.state == CellState::loading) {
            order.emplace_back(key, &cell);
        }
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.second->viewerDistance < b.second->viewerDistance; // key order breaks ties: the list is sorted
    });
    std::int64_t budget = s.settings.actorsPerFrame;
    const auto outOfTime = [&] { return !loadNow && millisecondsSince(start) > s.settings.msPerFrame; };
    for (auto& [key, cell] : order) {
        cell->state = CellState::loading;
        ActorSet& set = cell->actorSet;
        for (;;) {
            if (set.nextEntry >= set.entries.size()) {
                cell->state = CellState::loaded;
                ++s.stats.cellLoads;
                break;
            }
            if (!loadNow && budget <= 0) {
                return;
            }
            if (outOfTime()) {
                return;
            }
            const std::size_t e = set.nextEntry++;
            if (!s.layersAllow(*set.entries[e])) {
                continue;
            }
            const entt::entity actor = s.makeActor(scene, *set.entries[e]);
            set.made[e] = actor;
            if (actor != entt::null) {
                made.push_back(actor);
                --budget;
            }
        }
        if ((!loadNow && budget <= 0) || outOfTime()) {
            return;
        }
    }
}

} // namespace

void Streamer::tick(Scene& scene, const glm::vec3& viewer, bool loadNow) {
    Impl& s = *impl_;
    if (!s.active) {
        return;
    }
    const Clock::time_point start = Clock::now();
    s.stats.madeThisFrame = 0;
    s.stats.takenThisFrame = 0;
    if (s.partitioned) {
        std::vector<CellReadResult> finished;
        {
            std::lock_guard lock(s.mutex);
            finished.swap(s.results);
        }
        for (CellReadResult& result : finished) {
            const auto found = s.cells.find(result.key);
            if (found == s.cells.end() || found->second.state != CellState::reading ||
                found->second.sequence != result.sequence) {
                ++s.resultsDropped;
                continue;
            }
            if (!result.reason.empty()) {
                Log::print(2, "LogLevel", "World Partition: %s", result.reason.c_str());
            }
            ++s.stats.workerReads;
            s.applyCell(found->second, std::move(result.entities));
        }

        std::vector<StreamingSource> sources{{viewer, s.settings.loadingRange}};
        for (const auto& [name, source] : s.sources) {
            sources.push_back({source.position, source.radius > 0.0f ? source.radius : s.settings.loadingRange});
        }
        for (auto& [key, cell] : s.cells) {
            bool wanted = false;
            bool far = true;
            for (const StreamingSource& source : sources) {
                const float d = distanceToCell(source.position.x, source.position.y, source.position.z, key,
                                               s.settings.cellSize);
                wanted = wanted || d <= source.radius;
                far = far && d > source.radius + s.settings.unloadMargin;
            }
            cell.viewerDistance = distanceToCell(viewer.x, viewer.y, viewer.z, key, s.settings.cellSize);
            if (wanted && cell.state == CellState::unloaded) {
                s.requestCell(key, cell, loadNow);
            } else if (far && cell.state != CellState::unloaded) {
                s.unloadCell(scene, key, cell);
            }
        }
        if (loadNow) {
            for (auto& [key, cell] : s.cells) {
                if (cell.state == CellState::reading) {
                    s.cancelRead(key, cell);
                    cell.state = CellState::unloaded;
                    cell.sequence = 0;
                    s.requestCell(key, cell, true);
                }
            }
        }
        std::vector<entt::entity> made;
        makeCells(s, scene, loadNow, start, made);
        if (!made.empty() && s.host.addBodies) {
            s.host.addBodies(scene, made);
        }
        s.stats.hlodsShown = 0;
    }

    Stats& stats = s.stats;
    stats.loaded = stats.loading = stats.reading = stats.streamedActors = 0;
    const auto countMade = [&](const ActorSet& set) {
        for (const entt::entity actor : set.made) {
            stats.streamedActors += actor != entt::null ? 1 : 0;
        }
    };
    for (const auto& [key, cell] : s.cells) {
        stats.loaded += cell.state == CellState::loaded ? 1 : 0;
        stats.loading += cell.state == CellState::read || cell.state == CellState::loading ? 1 : 0;
        stats.reading += cell.state == CellState::reading ? 1 : 0;
        countMade(cell.actorSet);
    }
    countMade(s.layerActors);
    stats.mostMadeInAFrame = std::max(stats.mostMadeInAFrame, stats.madeThisFrame);
    stats.msThisFrame = millisecondsSince(start);
    if (!loadNow) {
        stats.msWorst = std::max(stats.msWorst, stats.msThisFrame);
    }
}

void Streamer::stop(Scene* scene) {
    Impl& s = *impl_;
    s.endWorker();
    s.results.clear();
    if (scene != nullptr) {
        for (auto& [key, cell] : s.cells) {
            if (alive(*scene, cell.hlodActor)) {
                scene->destroyEntity(cell.hlodActor);
            }
        }
    }
    s.cells.clear();
    s.layerActors.clear();
    s.presentUids.reset();
    s.sources.clear();
    s.host = {};
    s.active = false;
    s.partitioned = false;
}

} // namespace World
