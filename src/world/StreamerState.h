#pragma once
/// The streamer's records: cells with their actor sets, the worker's jobs and results, and the state of one play.
/// Seen by the world's own sources (the streamer, data layers at play) and tests; the game sees only `Streamer`.

#include <nlohmann/json.hpp>

#include "world/Cells.h"
#include "world/Streamer.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace World {

/// Actors made and taken away together: one cell, or the data-layer actors outside cells.
struct ActorSet {
    /// Entity objects to make, in order: into the cell's resident JSON (which stays unchanged for the whole play) or
    /// into `owned`.
    std::vector<const nlohmann::json*> entries;
    std::vector<nlohmann::json> owned; ///< the objects of `entries` that the set holds itself (read from a file)
    std::vector<entt::entity> made; ///< per entry: its actor, or null (not made, refused or taken out)
    std::size_t nextEntry = 0; ///< entries before it are settled

    /// Appends the entry's actor to `out` (when it has one) and forgets it.
    void takeOut(std::size_t entry, std::vector<entt::entity>& out);
    void clear();
};

struct Cell {
    CellState state = CellState::unloaded;
    std::vector<nlohmann::json> residentJson; ///< the cell's actors held in memory
    bool hasFile = false; ///< its actors (also) lie in its cell file
    ActorSet actorSet;
    std::uint64_t sequence = 0; ///< read in flight; 0 when none
    bool hasHlod = false;
    entt::entity hlodActor = entt::null;
    float viewerDistance = 1e30f; ///< metres, at the last tick
};

struct StreamingSource {
    glm::vec3 position{0.0f}; ///< metres
    float radius = 0.0f; ///< metres; 0 or less: the loading range
};

struct CellReadJob {
    CellKey key;
    std::uint64_t sequence = 0;
    std::string path;
};

struct CellReadResult {
    CellKey key;
    std::uint64_t sequence = 0;
    std::vector<nlohmann::json> entities;
    std::string reason; ///< empty on success
};

struct Streamer::Impl {
    Impl();
    ~Impl();

    bool active = false;
    bool partitioned = false;
    PartitionState settings;
    std::string cellsFolder;
    std::map<CellKey, Cell> cells;
    std::shared_ptr<const std::set<std::uint64_t>> presentUids;
    ActorSet layerActors;
    std::map<std::string, bool> dataLayers;
    std::map<std::string, StreamingSource> sources;
    Stats stats;
    StreamerHost host;

    // The worker. The mutex guards `stopping`, `jobs` and `results` only.
    std::thread worker;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::deque<CellReadJob> jobs;
    std::vector<CellReadResult> results;
    std::uint64_t nextSequence = 1;
    std::int32_t readsCancelled = 0;
    std::int32_t resultsDropped = 0;

    /// Asks for a cell's actors: at once (read here) or through the worker.
    void requestCell(CellKey key, Cell& cell, bool atOnce);
    /// The cell's entries become its resident actors plus those read that the level does not hold.
    void applyCell(Cell& cell, std::vector<nlohmann::json> entities);
    void workerLoop();
    void startWorker();
    void endWorker();
    /// Removes the cell's queued job, if the worker has not taken it.
    void cancelRead(CellKey key, Cell& cell);
    /// Makes an actor of an entity object (a partition piece gets a fresh uid); null, logged, when the object is
    /// refused.
    entt::entity makeActor(Scene& scene, const nlohmann::json& object);
    /// Destroys the listed actors that still exist, after the host removed their bodies.
    void takeAway(Scene& scene, std::vector<entt::entity>& actors);
    /// Whether the data layers let the entity object in.
    bool layersAllow(const nlohmann::json& object) const;
    void unloadCell(Scene& scene, CellKey key, Cell& cell);
};

} // namespace World
