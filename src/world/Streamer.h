#pragma once
/// World-partition streaming of a level in play: the cells around the viewer and the streaming sources are read (on
/// a worker thread), their actors made a budget at a time, nearest cell first, and far cells taken away again. The
/// level's data layers decide which actors may be present. The game world owns one streamer for its whole life,
/// begins it with each play, ticks it every frame and stops it when play ends; it reaches the game world only through
/// the `StreamerHost` callbacks given at begin. Every member runs on the main thread; the worker only reads files.

#include <glm/vec3.hpp>

#include "ecs/Entity.h"
#include "scene/PartitionState.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Scene;

namespace World {

enum class CellState : std::uint8_t;

/// What the streamer asks of the game world: physics and play state for actors it made or is about to destroy.
struct StreamerHost {
    std::function<void(Scene&, const std::vector<entt::entity>&)> addBodies;
    std::function<void(Scene&, const std::vector<entt::entity>&)> removeBodies;
};

class Streamer {
public:
    /// Counters of one play; zeroed by begin.
    struct Stats {
        std::int32_t cells = 0; ///< cells the streamer knows
        std::int32_t loaded = 0;
        std::int32_t loading = 0; ///< cells read or loading
        std::int32_t reading = 0;
        std::int32_t streamedActors = 0; ///< actors the streamer made that are in the world
        std::int32_t madeThisFrame = 0;
        std::int32_t takenThisFrame = 0;
        std::int32_t mostMadeInAFrame = 0;
        std::int64_t madeTotal = 0;
        std::int64_t takenTotal = 0;
        std::int32_t cellLoads = 0;
        std::int32_t cellUnloads = 0;
        std::int32_t hlodsShown = 0;
        std::int32_t workerReads = 0; ///< worker results applied
        float msThisFrame = 0.0f; ///< milliseconds
        float msWorst = 0.0f; ///< milliseconds, ticks without load-now
    };
    struct Impl;

    Streamer();
    ~Streamer();
    Streamer(const Streamer&) = delete;
    Streamer& operator=(const Streamer&) = delete;

    /// Starts streaming for the scene about to be played, before its physics bodies exist: takes the spatially
    /// loaded actors and the actors of layers that are off out of the scene. True when the streamer is active
    /// (the level is partitioned or has data layers).
    bool begin(Scene& scene, StreamerHost host = {});
    /// One frame of streaming around the viewer (metres). `loadNow` reads on this thread and makes every wanted cell
    /// whole, without budgets. Nothing when inactive.
    void tick(Scene& scene, const glm::vec3& viewer, bool loadNow);
    /// Ends streaming: the worker is joined, cells forgotten; actors made stay in the scene.
    void stop(Scene* scene);
    void stop(Scene& scene) { stop(&scene); }
    bool isActive() const;

    /// Keeps the cells within `radius` (0 or less: the loading range) of the position loaded; replaces a source of
    /// the same name.
    void addStreamingSource(const std::string& name, const glm::vec3& position, float radius);
    void removeStreamingSource(const std::string& name);

    /// The partition settings copied at begin.
    const PartitionState& settings() const;
    /// The state of a known cell; unloaded for any other.
    CellState cellState(CellKey key) const;
    /// True unless a known cell within `radius` of the point is not yet loaded (always true when not partitioned).
    bool areaLoaded(const glm::vec3& point, float radius) const;
    std::vector<std::pair<CellKey, CellState>> cellList() const;
    bool hlodShown(CellKey key) const;
    /// The actors made for the cell, in entry order.
    std::vector<entt::entity> cellActors(CellKey key) const;
    const Stats& stats() const;
    /// A summary of the counters, layers and sources, several lines.
    std::string statusText() const;
    /// The data layers of the play, in name order.
    std::vector<std::string> dataLayerNames() const;

    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace World
